// Tests that draw: under an Xvfb of their own, with Mesa's software OpenGL.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <QTemporaryDir>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include "tests/support/SettableClock.h"
#include "tests/support/XcbTestApplication.h"
#include "tests/support/XvfbServer.h"
#include "visualisation/engine/screenshots/SampleScene.h"
#include "visualisation/engine/EngineWidget.h"
#include "visualisation/engine/DesignerSceneNodes.h"
#include "visualisation/engine/IrrlichtSceneDesigner.h"
#include "tests/support/BuildPaths.h"

using visualisation::engine::EngineDevice;
using visualisation::engine::EngineDriver;

namespace {

// Counts of the process's open descriptors, taken before and after repeated device cycles.
struct Descriptors {
    int all = 0;
    int sockets = 0; // X connections among them
};

// Lists /proc/self/fd, skipping . and ..; the directory's own descriptor is listed too, but each
// call opens one, so two counts compare evenly. fstatat with flags 0 follows each link to the open
// file, so S_ISSOCK sees sockets.
Descriptors openDescriptors() {
    Descriptors d;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        ++d.all;
        struct stat s {};
        if (fstatat(dirfd(dir), entry->d_name, &s, 0) == 0 && S_ISSOCK(s.st_mode)) ++d.sockets;
    }
    closedir(dir);
    return d;
}

// Mesa loads its software driver for every X connection that draws and
// unloads it when the connection closes; kept loaded, what it allocates
// stays attributed to it (tests/lsan.supp says why it is suppressed).
void keepMesaDriverLoaded() {
    // The static makes dlopen run once per process, and RTLD_NODELETE keeps the library mapped
    // even when every handle to it is closed.
    static void* driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    (void)driver;
}

// The order is: driver kept, shared X server started, Qt application made, then the OpenGL device
// of the given size. The device may be null, which each caller asserts against.
std::unique_ptr<EngineDevice> windowOfItsOwn(int width, int height) {
    keepMesaDriverLoaded();
    XvfbServer::shared();
    TestApplication();
    return EngineDevice::create(0, width, height, EngineDriver::OpenGL);
}

} // namespace

TEST(EngineOnX, CaptionTextureIsWrittenAndReadsBack) {
    auto engine = windowOfItsOwn(320, 240);
    ASSERT_NE(engine, nullptr);
    ObjectNodeDescription caption(engine->device()->getSceneManager(), 3);
    caption.setText("Garaż");
    auto* texture = caption.getTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->getColorFormat(), irr::video::ECF_A8R8G8B8);
    const auto size = caption.getSize();
    ASSERT_GE(texture->getSize().Width, size.Width);

    // Texels are 32-bit ARGB; the locked texture may be wider than the caption.
    const auto* texels = static_cast<const irr::u32*>(texture->lock(irr::video::ETLM_READ_ONLY));
    ASSERT_NE(texels, nullptr);
    // getPitch is bytes per row, so dividing by 4 gives texels per row, the step from one row to
    // the next.
    const irr::u32 stride = texture->getPitch() / 4;
    EXPECT_EQ(texels[0], 0x4CFFFFFFu); // the white ground, alpha 76
    int text = 0;
    for (irr::u32 y = 0; y < static_cast<irr::u32>(size.Height); ++y)
        for (irr::u32 x = 0; x < static_cast<irr::u32>(size.Width); ++x)
            if (texels[y * stride + x] >> 24 > 200) ++text;
    texture->unlock();
    EXPECT_GT(text, 20);
}

TEST(EngineOnX, FrameMatchesTheReferencePicture) {
    SettableClock clock;
    auto engine = windowOfItsOwn(320, 240);
    ASSERT_NE(engine, nullptr);
    SampleScene sample(engine->device(), 320, 240);
    clock.advance(1);
    sample.renderFrame();
    sample.turn();
    const QImage frame = sample.renderFrame(true);
    ASSERT_EQ(frame.size(), QSize(320, 240));

    const QString referencePath = QString::fromStdString(SourcePath("tests/fixtures/visualisation/building.png"));
    // With KANDOR_UPDATE_REFERENCE set, the frame overwrites the reference first, so the
    // comparison below then passes by construction.
    if (qEnvironmentVariableIsSet("KANDOR_UPDATE_REFERENCE")) frame.save(referencePath);
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), frame.size()) << referencePath.toStdString();

    // Another Mesa may round an edge or a glyph differently: a few pixels
    // may differ, the picture may not.
    int differing = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb a = frame.pixel(x, y), b = reference.pixel(x, y);
            // A pixel differs when any channel is off by more than 24 of 255.
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
                std::abs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    // Fewer than 1% of pixels may differ: 320 × 240 / 100 = 768.
    EXPECT_LT(differing, frame.width() * frame.height() / 100);
}

// A picture of one colour laid under the designer's plan as the designer
// lays it: the frame shows the picture's own colour, whatever order of
// channels the picture's format, the texture and the driver use.
TEST(EngineOnX, ABackgroundPictureIsDrawnInItsOwnColours) {
    keepMesaDriverLoaded();
    XvfbServer::shared();
    TestApplication();
    IrrlichtSceneDesigner scene;
    ASSERT_TRUE(scene.init(0, 64, 64, EngineDriver::OpenGL));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    struct Case {
        const char* name;
        QColor colour;
        const char* format;
    };
    const Case cases[] = {
        {"red PNG", QColor(255, 0, 0), "PNG"},
        {"green PNG", QColor(0, 255, 0), "PNG"},
        {"blue PNG", QColor(0, 0, 255), "PNG"},
        {"orange BMP", QColor(255, 128, 0), "BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A one-colour 16 × 16 picture is saved in the case's format, and the file's extension
        // follows that format.
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(c.colour);
        const QString file = folder.filePath(QStringLiteral("plan.") + QString::fromLatin1(c.format).toLower());
        ASSERT_TRUE(picture.save(file, c.format));

        auto background = visualisation::engine::DesignerPictureNode::create(scene, IrrlichtSceneDesigner::PictureId);
        ASSERT_TRUE(background.loadTexture(file.toUtf8().constData()));
        background.setVisible(true);
        background.setSize(16, 16);
        background.setOrigin(-8, -10, -8);

        auto* driver = scene.engine()->driver();
        driver->beginScene(true, true, irr::video::SColor(255, 255, 255, 255));
        scene.sceneManager()->drawAll();
        QRgb seen = 0;
        glReadBuffer(GL_BACK);
        // Reads the pixel at the centre of the 64 × 64 window from the back buffer, before
        // endScene ends the frame. GL_BGRA bytes land in the 32-bit QRgb as 0xAARRGGBB on a
        // little-endian machine, so qRed, qGreen and qBlue read the matching channels.
        glReadPixels(32, 32, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &seen);
        driver->endScene();
        // Pure red and pure blue fail here if red and blue are swapped anywhere on the way; the
        // tolerance of 8 allows for rounding.
        EXPECT_NEAR(qRed(seen), c.colour.red(), 8);
        EXPECT_NEAR(qGreen(seen), c.colour.green(), 8);
        EXPECT_NEAR(qBlue(seen), c.colour.blue(), 8);
        // Removed so that the next case draws only its own picture.
        background.remove();
    }
}

TEST(EngineOnX, DeviceInTheWidgetLeavesNoDescriptorOrConnectionBehind) {
    keepMesaDriverLoaded();
    if (!XcbTestApplication()) GTEST_SKIP() << "Qt already runs offscreen in this process";
    for (const auto driver : {EngineDriver::OpenGL, EngineDriver::Burnings}) {
        SCOPED_TRACE(driver == EngineDriver::OpenGL ? "OpenGL" : "software");
        // Each cycle makes a device in a widget, resizes the engine and closes it; closeDevice
        // must leave engine() null.
        const auto cycle = [driver] {
            visualisation::engine::EngineWidget widget;
            widget.resize(200, 150);
            ASSERT_TRUE(widget.createDevice(driver));
            ASSERT_EQ(widget.engine()->driver()->getDriverType(),
                      driver == EngineDriver::OpenGL ? irr::video::EDT_OPENGL : irr::video::EDT_BURNINGSVIDEO);
            widget.engine()->resize(100, 80);
            widget.closeDevice();
            ASSERT_EQ(widget.engine(), nullptr);
        };
        cycle(); // what Qt and Mesa open once and keep
        // The warm-up cycle above brings the one-time resources into this count; after it, a
        // descriptor left open by each cycle would show as 50 extra.
        const Descriptors before = openDescriptors();
        for (int i = 0; i < 50; ++i) cycle();
        const Descriptors after = openDescriptors();
        EXPECT_EQ(after.sockets, before.sockets);
        EXPECT_EQ(after.all, before.all);
    }
}
