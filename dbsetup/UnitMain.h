#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "dbsetup/NasluchSerwera.h"

namespace platform::ui {
class LogMemo;
}

// The installer's one window: a log that every step writes to, and the
// step machine that runs the steps one after another from the event loop.
// It asks the operator only through message boxes. A run that ends well
// closes the window; after a failure it stays open for the log to be read.
//
// Without a display (Headless) nobody could close it, so the window closes
// at the end of every run, and the program's exit code tells how it went.
class TFormMain : public QWidget {
    Q_OBJECT
public:
    // The arguments after the program's own name.
    explicit TFormMain(const QStringList& arguments, QWidget* parent = nullptr);
    // Sets the step machine going from the event loop.
    void Start();

    // Appends one line to the log (and to the standard output, where a
    // setup script reads it).
    void Log(const QString& line);
    QStringList LogLines() const;

    bool ParseSwitches();
    // The addresses /host resolves to, every one an address the installed
    // server listens on; false with a message box otherwise. Before anything
    // is made: the carry-over's passwords go there.
    bool ResolveServerHost();
    bool FindDesktopFolder();
    // One step of the machine; the next runs from the event loop.
    void ApplicationEventsIdle();
    // The run is being interrupted by the signal: every child running now
    // ends, the step in progress finishes what must not be left half-done
    // (the role's password), and no further step runs. A run that had
    // already ended keeps its verdict; only its window closes. Once the
    // older data is carried over nothing is interrupted: a rerun would load
    // it a second time, so the run ends as done and says the signal came.
    void Interrupt(int signal);

    // 0 after a run that ended, 1 in the failure state, 2 when the run ended
    // but the older database's data could not be carried over, or not all
    // of it (a statement of the dump failed), and 128 with the signal's
    // number added after a run that a signal interrupted.
    int ExitCode() const;

    platform::ui::LogMemo* Memo = nullptr;

    int Step = 0;
    bool Finished = false;
    std::optional<QString> Host, Port, User, Pass, Db, InstallDir;
    // The arguments (counted from 0) whose bytes were no UTF-8: they were
    // read with U+FFFD in place of those bytes.
    QList<qsizetype> ArgumentsNotUtf8;
    // What /host resolved to, in the resolver's order.
    QStringList HostAddresses;
    QString DesktopFolder;
    bool AnyDatabaseFound = false;
    bool CurrentDatabaseFound = false;
    bool ServerStarted = false;
    // The postmaster as the run started the server: the carry-over's
    // passwords go only to its listening socket.
    std::optional<ProcessIdentity> Postmaster;
    bool RestoreFailed = false;
    // The signal that interrupted the run; 0 while none has.
    int Interrupted = 0;
    // The carry-over's load has committed the older data.
    bool DataCarriedOver = false;
    // A signal that came once the data was carried over; 0 while none has.
    int SignalAfterCarryOver = 0;
    bool Headless = false;
    // The password the next children get; never this program's environment.
    QString PgPassword;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ScheduleStep();
    bool RunStep();

    QStringList arguments_;
};

// The standard name of PostgreSQL's first superuser and maintenance database.
inline const QString StandardName = QStringLiteral("postgres");
