// The designer's picture program as scripts/screenshots runs it: on an X
// server of its own, with a database server of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <string>

#include "tests/support/BuildPaths.h"
#include "tests/support/OwnCluster.h"
#include "tests/support/XvfbServer.h"

namespace {

// The desk's other pictures are taken offscreen, and a PC set up for them
// keeps QT_QPA_PLATFORM=offscreen in its environment: the 3-D view cannot
// draw there, and the designer's box saying so sat unseen for ever.
TEST(VisualisationScreenshots, TheDesignerIsDrawnOnTheXServerWhateverPlatformTheEnvironmentNames) {
    OwnCluster cluster;
    ASSERT_TRUE(cluster.ready());
    XvfbServer x;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DISPLAY", QString::fromStdString(x.display()));
    environment.insert("KANDOR_3D_DRIVER", "opengl");
    environment.insert("KANDOR_TEST_PG", QStringLiteral("host=127.0.0.1 port=%1 user=postgres password=tarnelis")
                                             .arg(cluster.port()));
    // No session bus: D-Bus would try to start one on the X server.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    // What Mesa and xcb keep is theirs; this test is about the program ending.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString::fromStdString(VisualisationScreenshotsPath()), {folder.path()});
    ASSERT_TRUE(program.waitForStarted());
    // It takes seconds; a program waiting on a box never ends.
    const bool ended = program.waitForFinished(120000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    const std::string output = program.readAll().toStdString();
    ASSERT_TRUE(ended) << "still running after 120 s:\n" << output;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    EXPECT_EQ(output.find("message box"), std::string::npos) << output;
    for (const char* picture : {"visualisation_designer_plan.png", "visualisation_designer_preview.png",
                                "visualisation_event_kinds_picker.png"})
        EXPECT_TRUE(QDir(folder.path()).exists(picture)) << picture;
}

} // namespace
