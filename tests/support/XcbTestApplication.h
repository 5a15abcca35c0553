#pragma once
#include <QGuiApplication>

#include <cstdlib>

#include "tests/support/QtTestApplication.h"
#include "tests/support/XvfbServer.h"

// The test program's QApplication on Qt's xcb platform over the shared
// Xvfb, for tests that need windows of the X server. False when the program
// already runs Qt on another platform (a test that ran before in the same
// process chose it): such a test needs a process of its own, which ctest
// gives every test of a suite whose name ends in "OnX"
// (tests/TestGroups.cmake).
inline bool XcbTestApplication() {
    if (!QCoreApplication::instance()) {
        XvfbServer::shared();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    TestApplication();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
