#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <sys/types.h>

class QProcess;
class QSocketNotifier;

namespace platform::process {

// A text from outside as it may be shown on a terminal or in a log: every
// control character but the tab (line ends included), and DEL, becomes its
// visible picture (ESC is "␛"), and a control of the C1 range (U+0080 to
// U+009F, which some terminals obey as well) becomes U+FFFD, so nothing in
// it can drive the terminal (window title, clear screen, colours) or write
// over a line.
QString VisibleText(const QString& text);

// One child program, started from an argument vector (never through a
// shell), with its output handed on line by line as it comes.
//
// A password reaches the child only in its own environment as PGPASSWORD:
// never in an argument, which every user of the machine can read in /proc,
// and never in this program's environment, where every later child would
// inherit it. Input for the child (statements for psql) is written to its
// standard input, or comes from a file; without either the child reads an
// empty input. The child runs in a session of its own, without a
// controlling terminal.
//
// Whatever this program holds, the child gets standard input, output and
// error alone: every other descriptor is closed at its exec.
//
// Nobody would read a child's output once this program has gone: the child
// is killed as soon as the thread that started it ends, whatever ended it
// (SIGKILL too).
//
// Lines end at a line feed; a carriage return before it is dropped, and the
// text after the last line end is a line too. Bytes are read in the
// system's 8-bit code page, and every line is handed on as VisibleText.
class ChildProcess : public QObject {
    Q_OBJECT
public:
    enum class Output { Merged, ErrorsOnly, ErrorsAndResult };

    explicit ChildProcess(QObject* parent = nullptr);
    // A child still running is killed: nobody would read its output.
    ~ChildProcess() override;

    void setProgram(const QString& program, const QStringList& arguments);
    void setPassword(const QString& password) { password_ = password; }
    void setInput(const QByteArray& input) { input_ = input; }
    // Opened by this program as it starts the child, so the child needs no
    // right to the file; a file that cannot be opened fails the start. A
    // named pipe nobody writes to yet never holds this program: the child
    // waits for its writer before its program runs.
    void setInputFile(const QString& path) { inputFile_ = path; }
    void setWorkingDirectory(const QString& folder) { workingDirectory_ = folder; }
    // A variable of the child's environment set to the value, or removed
    // when the value is null.
    void setVariable(const QString& name, const QString& value) { variables_.append({name, value}); }
    // What the child gets of this program's environment, before the
    // password and the variables set above: all of it, or a small fixed set
    // (PATH, HOME, USER, LOGNAME, the locale's LANG, LANGUAGE, LC_ALL, each
    // LC_ category and LOCPATH, and TZ, each where this program has it), so
    // that nothing else it holds (a token, an agent's socket) reaches a
    // child that runs as another account or starts a server.
    enum class Environment { Inherited, Small };
    void setEnvironment(Environment environment) { environment_ = environment; }
    // ErrorsOnly discards the standard output and reads the standard error.
    // ErrorsAndResult reads the standard error alike and keeps the end of
    // the standard output, whose last line result() gives.
    void setOutput(Output output) { output_ = output; }
    // The standard output goes to the reader's standard input through a pipe
    // between the two, as in a shell's "a | b"; the standard error is read
    // here. Set before either starts, and this one is started first; the
    // reader sees the end of its input when this child ends, whichever way
    // (it may never have started).
    void pipeOutputTo(ChildProcess& reader);
    // The child runs as this account (its user, group and supplementary
    // groups), which takes root, with the account's HOME, USER and LOGNAME;
    // false when the account does not exist.
    bool setAccount(const std::string& account);
    // endAll leaves this child to finish: what it does must not be left
    // half-done whatever comes (a password being given back).
    void setSpared(bool spared) { spared_ = spared; }

    // Starts without waiting: line for each line, then finished.
    void start();
    // Starts and waits for the end through an event loop of its own, so the
    // windows keep painting and timers keep firing; the exit code.
    int run();
    // Ends a running child at once (SIGKILL); finished follows.
    void kill();
    // Ends every child running now but a spared one, with all that runs in
    // its session (a shell it started, say), at once; each one's finished
    // follows. Main thread only, as this program is being interrupted.
    static void endAll();
    bool running() const { return running_; }
    // The child was started (it may have ended since).
    bool started() const { return started_; }
    // 1 while nothing has ended, then the exit code.
    int exitCode() const { return exitCode_; }
    // With ErrorsAndResult: the last line of the standard output so far,
    // without its line end (at most its last 4096 bytes).
    QString result() const;
    // With ErrorsAndResult: the last 4096 bytes of the standard output.
    QByteArray resultTail() const { return resultTail_; }
    // Why the input file could not be opened (an errno) when that failed
    // the start; 0 otherwise.
    int inputError() const { return inputError_; }
    // Why the program itself could not be started, in the system's words
    // ("execve: Argument list too long"); empty otherwise.
    QString startError() const { return startError_; }

    // Starts a program this program does not wait for and may outlive (a
    // viewer opened for the operator): from an argument vector, found on the
    // search path unless the name holds a slash, in a session of its own,
    // with no input, this program's output and error, none of its other
    // descriptors and no PGPASSWORD. False when it could not be run.
    static bool startDetached(const QString& program, const QStringList& arguments);

    // The program and its arguments as one line for a log, each argument
    // with blanks or quotes in double quotes.
    static QString commandLine(const QString& program, const QStringList& arguments);
    QString commandLine() const { return commandLine(program_, arguments_); }

signals:
    void line(const QString& text);
    // The exit code: 1 when the child could not start, and never 0 for a
    // child killed by a signal.
    void finished(int exitCode);

private:
    // The process object, made before the start when a writer piped into
    // this child needs it first.
    QProcess* process();
    // Starts the process itself, its input (or -1) open.
    void launch(int input);
    void abandonInput();
    void readOutput();
    void end(int exitCode);

    QString program_;
    QStringList arguments_;
    QString password_;
    std::optional<QByteArray> input_;
    QString inputFile_;
    QString workingDirectory_;
    QList<std::pair<QString, QString>> variables_;
    Environment environment_ = Environment::Inherited;
    Output output_ = Output::Merged;
    ChildProcess* outputReader_ = nullptr;
    bool inputFromPipe_ = false;
    bool spared_ = false;
    struct Account {
        uid_t uid;
        gid_t gid;
        std::string name;
        std::string home;
    };
    std::optional<Account> account_;

    QProcess* process_ = nullptr;
    // While the input, a named pipe, waits for its writer.
    QSocketNotifier* inputWait_ = nullptr;
    int waitingInput_ = -1;
    QByteArray rest_;
    QByteArray resultTail_;
    bool running_ = false;
    bool started_ = false;
    int exitCode_ = 1;
    int inputError_ = 0;
    QString startError_;
};

} // namespace platform::process
