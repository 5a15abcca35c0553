#include "platform/process/ChildProcess.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::process {

namespace {

// The supplementary groups are read before the fork: after it only calls
// that take no lock may run, and reading the group file takes several.
std::vector<gid_t> GroupsOf(const char* name, gid_t gid) {
    int count = 32;
    std::vector<gid_t> groups(count);
    while (getgrouplist(name, gid, groups.data(), &count) < 0)
        groups.resize(count);
    groups.resize(count);
    return groups;
}

// The highest descriptor number that may be open, read before the fork.
int DescriptorLimit() {
    const long limit = sysconf(_SC_OPEN_MAX);
    return limit > 0 && limit < 1'000'000 ? static_cast<int>(limit) : 1'000'000;
}

// In the child, between the fork and the exec: every descriptor above
// standard error is marked close-on-exec, so the program run gets standard
// input, output and error alone, whatever this program holds without the
// mark (a socket a library opened, a server's listener). Marking rather
// than closing keeps open until the exec the pipe on which QProcess learns
// that the exec failed. Only calls safe after a fork.
void KeepOnlyStandardDescriptors(int limit) {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int fd = 3; fd < limit; ++fd) // kernels before 5.11
        fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child: the input opened for it (without waiting) becomes its
// standard input, and blocks again for the program run. Only calls safe
// after a fork.
bool TakeInput(int input) {
    if (input != STDIN_FILENO && dup2(input, STDIN_FILENO) < 0)
        return false;
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    return flags >= 0 && fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The small environment: where programs are, whose they run as, and how
// they speak (the locale, with the folder a locale named there is found in,
// and the time zone). Each name whole: another variable that begins alike
// (LC_ of somebody's own) is not the locale's.
QProcessEnvironment SmallEnvironment(const QProcessEnvironment& from) {
    static const QStringList kept{
        QStringLiteral("PATH"),         QStringLiteral("HOME"),         QStringLiteral("USER"),
        QStringLiteral("LOGNAME"),      QStringLiteral("LANG"),         QStringLiteral("LANGUAGE"),
        QStringLiteral("LC_ALL"),       QStringLiteral("LC_CTYPE"),     QStringLiteral("LC_NUMERIC"),
        QStringLiteral("LC_TIME"),      QStringLiteral("LC_COLLATE"),   QStringLiteral("LC_MONETARY"),
        QStringLiteral("LC_MESSAGES"),  QStringLiteral("LC_PAPER"),     QStringLiteral("LC_NAME"),
        QStringLiteral("LC_ADDRESS"),   QStringLiteral("LC_TELEPHONE"), QStringLiteral("LC_MEASUREMENT"),
        QStringLiteral("LC_IDENTIFICATION"), QStringLiteral("LOCPATH"), QStringLiteral("TZ"),
    };
    QProcessEnvironment small;
    for (const QString& name : kept)
        if (from.contains(name))
            small.insert(name, from.value(name));
    return small;
}

// What result() is taken from: the end of the standard output.
constexpr qsizetype ResultTail = 4096;

// The children running now, for endAll.
std::mutex runningMutex;
std::vector<ChildProcess*> runningChildren;

void Forget(ChildProcess* child) {
    const std::lock_guard lock(runningMutex);
    runningChildren.erase(std::remove(runningChildren.begin(), runningChildren.end(), child), runningChildren.end());
}

QString LineOf(const QByteArray& bytes) {
    return VisibleText(QString::fromLocal8Bit(bytes.endsWith('\r') ? bytes.chopped(1) : bytes));
}

} // namespace

QString VisibleText(const QString& text) {
    QString visible = text;
    for (QChar& c : visible) {
        if (c.unicode() < 0x20 && c != u'\t')
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
        else if (c.unicode() >= 0x80 && c.unicode() <= 0x9f)
            c = QChar(QChar::ReplacementCharacter);
    }
    return visible;
}

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

ChildProcess::~ChildProcess() {
    Forget(this);
    if (waitingInput_ >= 0)
        ::close(waitingInput_);
    if (process_ != nullptr) {
        process_->disconnect(this);
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
}

void ChildProcess::setProgram(const QString& program, const QStringList& arguments) {
    program_ = program;
    arguments_ = arguments;
}

bool ChildProcess::setAccount(const std::string& account) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(account.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    account_ = Account{found->pw_uid, found->pw_gid, found->pw_name, found->pw_dir ? found->pw_dir : "/"};
    return true;
}

void ChildProcess::pipeOutputTo(ChildProcess& reader) {
    outputReader_ = &reader;
    reader.inputFromPipe_ = true;
}

QProcess* ChildProcess::process() {
    if (process_ == nullptr)
        process_ = new QProcess(this);
    return process_;
}

void ChildProcess::start() {
    rest_.clear();
    resultTail_.clear();
    exitCode_ = 1;
    inputError_ = 0;
    startError_.clear();
    running_ = true;
    started_ = false;
    process();
    // The input file is opened here, with this program's rights, and never
    // waits: the child takes it over.
    int input = -1;
    if (!inputFile_.isEmpty()) {
        input = ::open(QFile::encodeName(inputFile_).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (input < 0) {
            inputError_ = errno;
            running_ = false;
            emit finished(exitCode_);
            return;
        }
    }
    {
        const std::lock_guard lock(runningMutex);
        runningChildren.push_back(this);
    }
    // A named pipe nobody has opened for writing yet would read as empty:
    // the child starts once a writer has written, or has come and gone. The
    // wait is the event loop's, where this program's signals are handled and
    // endAll ends it; a blocking open would hold this program where neither
    // reaches it.
    struct stat status {};
    if (input >= 0 && fstat(input, &status) == 0 && S_ISFIFO(status.st_mode)) {
        waitingInput_ = input;
        inputWait_ = new QSocketNotifier(input, QSocketNotifier::Read, this);
        connect(inputWait_, &QSocketNotifier::activated, this, [this] {
            inputWait_->setEnabled(false);
            inputWait_->deleteLater();
            inputWait_ = nullptr;
            const int ready = std::exchange(waitingInput_, -1);
            launch(ready);
        });
        return;
    }
    launch(input);
}

void ChildProcess::launch(int input) {
    process_->setProgram(program_);
    process_->setArguments(arguments_);
    if (!workingDirectory_.isEmpty())
        process_->setWorkingDirectory(workingDirectory_);
    if (outputReader_) {
        process_->setStandardOutputProcess(outputReader_->process());
        process_->setReadChannel(QProcess::StandardError);
    } else if (output_ == Output::Merged) {
        process_->setProcessChannelMode(QProcess::MergedChannels);
    } else {
        if (output_ == Output::ErrorsOnly)
            process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setReadChannel(QProcess::StandardError);
    }
    if (!input_ && !inputFromPipe_)
        process_->setStandardInputFile(QProcess::nullDevice());

    QProcessEnvironment environment = environment_ == Environment::Small
                                          ? SmallEnvironment(QProcessEnvironment::systemEnvironment())
                                          : QProcessEnvironment::systemEnvironment();
    // Only a password handed in goes to the child, not one this program
    // happened to inherit.
    environment.remove(QStringLiteral("PGPASSWORD"));
    if (!password_.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), password_);
    for (const auto& [name, value] : variables_) {
        if (value.isNull())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    std::optional<Account> account = account_;
    std::vector<gid_t> groups;
    if (account) {
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(account->home));
        environment.insert(QStringLiteral("USER"), QString::fromStdString(account->name));
        environment.insert(QStringLiteral("LOGNAME"), QString::fromStdString(account->name));
        groups = GroupsOf(account->name.c_str(), account->gid);
    }
    // A session of its own leaves the child without a controlling terminal:
    // nothing it runs can stop on a question nobody sees (a password
    // prompt opens /dev/tty), and no signal of the terminal reaches it.
    //
    // The signal at this program's end is asked for last: a change of user
    // clears it. A parent already gone by then would never send it.
    const int limit = DescriptorLimit();
    const pid_t parent = getpid();
    process_->setChildProcessModifier([account, groups, limit, parent, input] {
        setsid();
        KeepOnlyStandardDescriptors(limit);
        if (account && (setgroups(groups.size(), groups.data()) != 0 || setgid(account->gid) != 0 ||
                        setuid(account->uid) != 0))
            _exit(127);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);
        if (input >= 0 && !TakeInput(input))
            _exit(127);
    });
    process_->setProcessEnvironment(environment);

    connect(process_, &QProcess::readyReadStandardOutput, this, &ChildProcess::readOutput);
    connect(process_, &QProcess::readyReadStandardError, this, &ChildProcess::readOutput);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            startError_ = process_->errorString();
            end(1);
        }
    });
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        readOutput();
        if (!rest_.isEmpty()) {
            const QByteArray last = rest_;
            rest_.clear();
            emit line(LineOf(last));
        }
        end(status == QProcess::CrashExit && code == 0 ? 1 : code);
    });
    connect(process_, &QProcess::started, this, [this] {
        started_ = true;
        if (input_) {
            process_->write(*input_);
            process_->closeWriteChannel();
        }
    });
    process_->start();
    if (input >= 0)
        ::close(input);
}

int ChildProcess::run() {
    QEventLoop loop;
    connect(this, &ChildProcess::finished, &loop, &QEventLoop::quit);
    start();
    if (running_)
        loop.exec();
    return exitCode_;
}

void ChildProcess::kill() {
    if (inputWait_ != nullptr)
        abandonInput();
    else if (process_ != nullptr && process_->state() != QProcess::NotRunning)
        process_->kill();
}

// A child still waiting for the writer of its input never starts.
void ChildProcess::abandonInput() {
    if (inputWait_ == nullptr)
        return;
    inputWait_->setEnabled(false);
    inputWait_->deleteLater();
    inputWait_ = nullptr;
    ::close(std::exchange(waitingInput_, -1));
    end(1);
}

// The child leads its session's one process group: the group goes whole.
// The child itself is killed apart as well, in case it has not made its
// session yet.
void ChildProcess::endAll() {
    // Those still waiting for their input end after the list is let go: an
    // end is announced, and its receivers may start or delete children.
    QList<QPointer<ChildProcess>> waiting;
    {
        const std::lock_guard lock(runningMutex);
        for (ChildProcess* child : runningChildren) {
            if (child->spared_)
                continue;
            if (child->inputWait_ != nullptr) {
                waiting << child;
                continue;
            }
            const pid_t pid = child->process_ != nullptr && child->process_->state() != QProcess::NotRunning
                                  ? static_cast<pid_t>(child->process_->processId())
                                  : 0;
            if (pid > 0) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
            }
        }
    }
    for (const QPointer<ChildProcess>& child : waiting)
        if (child)
            child->abandonInput();
}

void ChildProcess::readOutput() {
    if (process_ == nullptr)
        return;
    if (output_ == Output::ErrorsAndResult && !outputReader_) {
        resultTail_ += process_->readAllStandardOutput();
        if (resultTail_.size() > ResultTail)
            resultTail_.remove(0, resultTail_.size() - ResultTail);
    }
    rest_ += output_ == Output::Merged && !outputReader_ ? process_->readAllStandardOutput()
                                                         : process_->readAllStandardError();
    qsizetype from = 0;
    for (qsizetype end; (end = rest_.indexOf('\n', from)) >= 0; from = end + 1) {
        emit line(LineOf(rest_.mid(from, end - from)));
    }
    rest_.remove(0, from);
}

QString ChildProcess::result() const {
    QByteArray text = resultTail_;
    if (text.endsWith('\n'))
        text.chop(1);
    return LineOf(text.mid(text.lastIndexOf('\n') + 1));
}

// The process object is let go before the end is announced, so a receiver
// may start the next child at once or delete this one.
void ChildProcess::end(int exitCode) {
    if (!running_)
        return;
    Forget(this);
    running_ = false;
    exitCode_ = exitCode;
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    process->deleteLater();
    emit finished(exitCode);
}

bool ChildProcess::startDetached(const QString& program, const QStringList& arguments) {
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    // Everything the children need is made before the fork: after it, in a
    // program with threads, only calls that take no lock may run.
    std::vector<QByteArray> texts{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    const QStringList variables = environment.toStringList();
    std::vector<QByteArray> variableTexts;
    for (const QString& variable : variables)
        variableTexts.push_back(variable.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    for (QByteArray& text : variableTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const int limit = DescriptorLimit();

    // The program's exec failure comes back on this pipe; a successful exec
    // closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Two forks: the middle child ends at once, so the program is nobody's
    // child here, outlives this program and leaves no process to reap.
    const pid_t middle = fork();
    if (middle == 0) {
        const auto fail = [&] {
            const int error = errno;
            [[maybe_unused]] const auto written = write(report[1], &error, sizeof error);
            _exit(127);
        };
        setsid();
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGPIPE, SIG_DFL);
            if (input >= 0)
                dup2(input, STDIN_FILENO);
            KeepOnlyStandardDescriptors(limit);
            execve(argv[0], argv.data(), envp.data());
            fail();
        }
        if (child < 0)
            fail();
        _exit(0);
    }
    close(report[1]);
    if (input >= 0)
        close(input);
    bool started = false;
    if (middle > 0) {
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        started = got == 0;
    }
    close(report[0]);
    return started;
}

QString ChildProcess::commandLine(const QString& program, const QStringList& arguments) {
    QStringList parts;
    for (const QString& part : QStringList{program} + arguments) {
        if (part.isEmpty() || part.contains(' ') || part.contains('"') || part.contains('\''))
            parts << '"' + QString(part).replace('"', QStringLiteral("\\\"")) + '"';
        else
            parts << part;
    }
    return parts.join(' ');
}

} // namespace platform::process
