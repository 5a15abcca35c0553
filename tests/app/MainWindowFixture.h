#pragma once
// The main window's test fixtures: its surroundings stood in for, with or
// without a database of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <string>
#include <vector>

#include "app/UnitMain.h"
#include "app/UnitOptions.h"
#include "core/MD5.h"
#include "core/Mozg.h"
#include "devices/Urzadzenia.h"
#include "database/Wersje.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TemporaryRegistry.h"
#include "tests/support/TestDataModule.h"

inline void Pump(int ms = 0) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Condition>
inline bool PumpUntil(Condition done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        Pump(5);
    }
    return true;
}

inline std::string ExceptionLog() {
    QFile log(QDir(qEnvironmentVariable("HOME")).filePath("Documents/kandor_exception.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
}

inline std::vector<std::string> Captions(const ScriptedDialogs& dialogs) {
    std::vector<std::string> captions;
    for (const auto& m : dialogs.messages)
        captions.push_back(m.caption.toStdString());
    return captions;
}

// What the main window's tests put in place of the program's surroundings:
// the model, the registry, the message boxes, the login, the sounds and the
// windows the menu opens.
struct StandIns {
    bool devices = (RejestrujUrzadzenia(), true);
    GlobalModel model;
    TemporaryRegistry registry;
    ScriptedDialogs dialogs;
    ScriptedLogins logins;
    RecordingSounds sounds;
    StandInWindows windows;
};

// The main window and the forms made with it, on the model and registry of
// the test; without a database.
class MainWindow : public ::testing::Test, protected StandIns {
protected:
    void SetUp() override {
        TestApplication();
        UtworzFormy();
        FormMain->UstawOdtwarzacz(&sounds);
    }
    void TearDown() override {
        if (MozgIsRunning())
            MozgStop();
        UsunFormy();
    }

};

// The same on a database of its own with the schema, the data module
// connected before the window is made, as after the first connection.
class MainWindowOnDatabase : public TestSchema, protected StandIns {
protected:
    void SetUp() override {
        TestApplication();
        TestSchema::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WersjaBazy = KrokWersji();
        UtworzFormy();
        FormMain->UstawOdtwarzacz(&sounds);
        FormOptions->EditDbAddress->setText(QString::fromStdString(host()));
        FormOptions->EditDbPort->setText(QString::number(port()));
        FormOptions->EditDbName->setText(QString::fromStdString(database()));
        FormOptions->EditDbUser->setText(QString::fromStdString(user()));
        FormOptions->EditDbPassword->setText(QString::fromStdString(password()));
    }
    void TearDown() override {
        if (FormMain) {
            if (MozgIsRunning())
                MozgStop();
            UsunFormy();
        }
        TestSchema::TearDown();
    }

    void AddOperator(const std::string& name, const std::string& password, int role) {
        exec("INSERT INTO administratorzy (Nazwa, Haslo, Rodzaj) VALUES ('" + name + "', '" + SkrotHasla(password) +
             "', " + std::to_string(role) + ")");
    }
    int Events(int builtIn) {
        return std::stoi(scalar("SELECT count(*) FROM zdarzenia WHERE IdRodzajZdarzeniaWbudowane = " +
                                std::to_string(builtIn)));
    }

};
