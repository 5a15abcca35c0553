#pragma once
#include <QApplication>

#include <cstdlib>

#include "platform/ui/Application.h"

// The one QApplication of a test program, the program's own kind, made on
// first use, on the offscreen platform unless the caller chose another, so
// window tests run without a display. It lives until the process ends.
inline QApplication& TestApplication() {
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "kandor-tests";
        static char* argv[] = {name, nullptr};
        return new platform::ui::Application(argc, argv);
    }();
    return *application;
}
