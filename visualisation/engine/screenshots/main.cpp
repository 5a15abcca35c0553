// Renders a sample building with its caption into a PNG file, for people to
// look at (scripts/screenshots starts the X server it draws under):
//   kandor_engine_screenshots FOLDER
#include <QDir>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/Czas.h"
#include "visualisation/engine/EngineDevice.h"
#include "visualisation/engine/screenshots/SampleScene.h"

int main(int argc, char** argv) {
    // Qt only renders the caption's text; the engine opens its own window.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(folder.path())) return 1;

    constexpr int width = 640, height = 480;
    auto engine = visualisation::engine::EngineDevice::create(0, width, height,
                                                              visualisation::engine::EngineDriver::OpenGL);
    if (!engine) {
        std::fprintf(stderr, "kandor_engine_screenshots: no OpenGL device (is DISPLAY an X server with GLX?)\n");
        return 1;
    }
    SampleScene sample(engine->device(), width, height);
    // Frames until the camera's flight has ended.
    const std::uint32_t until = Czas::TickMs() + 300;
    while (static_cast<std::int32_t>(Czas::TickMs() - until) < 0) {
        sample.renderFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sample.renderFrame();
    sample.turn();
    const QImage frame = sample.renderFrame(true);
    const QString path = folder.filePath(QStringLiteral("Wizualizacja-Budynek.png"));
    if (!frame.save(path)) return 1;
    std::printf("%s\n", qPrintable(path));
    return 0;
}
