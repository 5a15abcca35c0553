#pragma once
// Driving the capture dialogs as the operator does, with the logic tick
// running as the main window's timer runs it.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Mozg.h"
#include "core/Objects_globals.h"
#include "devices/Urzadzenia.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TemporaryRegistry.h"

// What the capture tests stand on: the application, a registry and a model
// of their own, the main window's messages recorded and the message boxes
// answered.
struct CaptureSurroundings {
    bool application_ = (TestApplication(), true);
    TemporaryRegistry registry_;
    bool urzadzenia_ = (RejestrujUrzadzenia(), true); // before the containers are made
    GlobalModel model_;
    RecordingWindow okno_;
    ScriptedDialogs dialogs;

    // The texts of the message boxes shown so far.
    std::vector<std::string> Teksty() const {
        std::vector<std::string> teksty;
        for (const auto& m : dialogs.messages)
            teksty.push_back(m.text.toStdString());
        return teksty;
    }
};

// Ticks the logic and lets the dialog's timer run until the condition holds;
// false when it did not within the time-out.
inline bool TickAndPumpUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (MozgIsRunning())
            MozgTick();
        QCoreApplication::processEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A stop and a start as the desk's start makes them: every container
// made anew and filled again, the same ids in new elements.
inline bool ReloadAndStart(const std::function<void()>& fill) {
    MozgStop();
    ObiektyUsun();
    ObiektyUtworz();
    fill();
    return MozgStart();
}

// Keys typed one by one, each with its character; '\b' is Backspace.
inline void TypeKeys(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        const int key = c == QLatin1Char('\b') ? int(Qt::Key_Backspace)
                        : c.isLetter()         ? Qt::Key_A + (c.toUpper().unicode() - u'A')
                                               : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}
