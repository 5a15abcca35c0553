#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

#include "controllers/TFormProgramowanieCentrale.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/SettableClock.h"

// The programming window over emulated controllers on a pseudo-terminal
// line, with the run's log kept out of the user's folders and the logic's
// clock in the test's hand.
class OknoProgramowaniaTest : public DesignerTest {
protected:
    explicit OknoProgramowaniaTest(int com) : line(com) {}

    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dane.isValid());
        poprzedniXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dane.path().toUtf8());
    }
    void TearDown() override {
        delete forma.data();
        qputenv("XDG_DATA_HOME", poprzedniXdg);
        DesignerTest::TearDown();
    }

    // The window as the menu shows it, over the open controller ports.
    void Otworz() {
        ASSERT_TRUE(Centrale->PrzygotujCentrale());
        forma = new TFormProgramowanieCentrale;
        forma->show();
    }
    // Events and ticks until the condition holds; the clock moves by krok
    // seconds per pass while przesun allows.
    bool Pompuj(const std::function<bool()>& koniec, double krok = 0.0, const std::function<bool()>& przesun = {}) {
        using namespace std::chrono_literals;
        for (int n = 0; n < 300000; ++n) {
            if (koniec())
                return true;
            QCoreApplication::processEvents();
            Centrale->Krok();
            if (krok > 0 && (!przesun || przesun()))
                zegar.advance(krok);
            std::this_thread::sleep_for(100us);
        }
        return koniec();
    }

    SettableClock zegar;
    QTemporaryDir dane;
    QByteArray poprzedniXdg;
    PtyPeer line;
    ControllerEmulator emulator{line, false};
    QPointer<TFormProgramowanieCentrale> forma;
};
