#include "platform/process/ChildProcess.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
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
    exitCode_ = 1;
    running_ = true;
    started_ = false;
    process();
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
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setReadChannel(QProcess::StandardError);
    }
    if (!inputFile_.isEmpty())
        process_->setStandardInputFile(inputFile_);
    else if (!input_ && !inputFromPipe_)
        process_->setStandardInputFile(QProcess::nullDevice());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
    process_->setChildProcessModifier([account, groups, limit, parent] {
        setsid();
        KeepOnlyStandardDescriptors(limit);
        if (account && (setgroups(groups.size(), groups.data()) != 0 || setgid(account->gid) != 0 ||
                        setuid(account->uid) != 0))
            _exit(127);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);
    });
    process_->setProcessEnvironment(environment);

    connect(process_, &QProcess::readyReadStandardOutput, this, &ChildProcess::readOutput);
    connect(process_, &QProcess::readyReadStandardError, this, &ChildProcess::readOutput);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(1);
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
    {
        const std::lock_guard lock(runningMutex);
        runningChildren.push_back(this);
    }
    process_->start();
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
    if (process_ != nullptr && process_->state() != QProcess::NotRunning)
        process_->kill();
}

// The child leads its session's one process group: the group goes whole.
// The child itself is killed apart as well, in case it has not made its
// session yet.
void ChildProcess::endAll() {
    const std::lock_guard lock(runningMutex);
    for (ChildProcess* child : runningChildren) {
        if (child->spared_)
            continue;
        const pid_t pid = child->process_ != nullptr && child->process_->state() != QProcess::NotRunning
                              ? static_cast<pid_t>(child->process_->processId())
                              : 0;
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    }
}

void ChildProcess::readOutput() {
    if (process_ == nullptr)
        return;
    rest_ += output_ == Output::Merged && !outputReader_ ? process_->readAllStandardOutput()
                                                         : process_->readAllStandardError();
    qsizetype from = 0;
    for (qsizetype end; (end = rest_.indexOf('\n', from)) >= 0; from = end + 1) {
        emit line(LineOf(rest_.mid(from, end - from)));
    }
    rest_.remove(0, from);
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
