#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/ChildProcess.h"
#include "platform/process/NamedPipe.h"
#include "platform/service/Accounts.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ScopedVariable.h"

using platform::process::ChildProcess;
using platform::process::NamedPipe;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform-process-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

struct Result {
    int code;
    QStringList lines;
};

Result RunScript(ChildProcess& child, const QString& script) {
    App();
    child.setProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    QStringList lines;
    QObject::connect(&child, &ChildProcess::line, [&lines](const QString& line) { lines << line; });
    const int code = child.run();
    return {code, lines};
}

// Turns the event loop until the condition holds (at most 30 s).
bool PumpUntil(const std::function<bool()>& done) {
    return PollUntil([] { QCoreApplication::processEvents(); }, done, std::chrono::seconds(30),
                     std::chrono::milliseconds(5));
}

} // namespace

TEST(ChildProcess, LinesArriveWholeAndTheLastOneWithoutLineEnd) {
    ChildProcess child;
    const Result result = RunScript(child, "printf 'pierwsza lin'; sleep 0.2; printf 'ia\\r\\ndruga\\n\\n'; "
                                     "echo błąd >&2; printf 'bez końca'; exit 4");
    EXPECT_EQ(result.code, 4);
    EXPECT_EQ(result.lines, (QStringList{"pierwsza linia", "druga", "", "błąd", "bez końca"}));
}

// What a child prints reaches root's terminal and the log: no byte of it may
// drive the terminal (window title, clear screen, colours), nor a bare
// carriage return write over what the line said before.
TEST(ChildProcess, ControlCharactersOfALineAreShownNotObeyed) {
    ChildProcess child;
    const Result result =
        RunScript(child, "printf 'a\\033]0;tytuł\\007b\\tc\\033[2Jd\\177e\\rf\\001\\r\\n'; "
                         "printf 'ostatnia\\033[31m'");
    EXPECT_EQ(result.lines, (QStringList{QString::fromUtf8("a\u241b]0;tytu\u0142\u2407b\tc\u241b[2Jd\u2421e\u240df\u2401"),
                                         QString::fromUtf8("ostatnia\u241b[31m")}));
    EXPECT_EQ(platform::process::VisibleText(QString::fromUtf8("x\ny\x7f\u009b31m")),
              QString::fromUtf8("x\u240ay\u2421\ufffd31m"));
}

TEST(ChildProcess, PasswordReachesTheChildAlone) {
    setenv("PGPASSWORD", "odziedziczone", 1);
    {
        ChildProcess child;
        EXPECT_EQ(RunScript(child, "echo \"[$PGPASSWORD]\"").lines, QStringList{"[]"})
            << "a password this program inherited is not handed on";
    }
    ChildProcess child;
    child.setPassword(QStringLiteral("tajne hasło"));
    const Result result = RunScript(child, "echo \"[$PGPASSWORD]\"; tr '\\0' ' ' < /proc/$$/cmdline; echo");
    EXPECT_EQ(result.lines.value(0), "[tajne hasło]");
    EXPECT_FALSE(result.lines.value(1).contains("tajne")) << result.lines.value(1).toStdString();
    EXPECT_STREQ(std::getenv("PGPASSWORD"), "odziedziczone") << "our own environment is untouched";
    unsetenv("PGPASSWORD");
}

TEST(ChildProcess, InputErrorsOnlyAndAProgramThatIsNotThere) {
    {
        ChildProcess child;
        child.setInput("SELECT 1;\nSELECT 2;\n");
        child.setOutput(ChildProcess::Output::ErrorsOnly);
        const Result result = RunScript(child, "cat; cat >&2");
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.lines, QStringList{}) << "the input went to cat's output, which is discarded";
    }
    {
        ChildProcess child;
        child.setInput("SELECT 1;\n");
        child.setOutput(ChildProcess::Output::ErrorsOnly);
        EXPECT_EQ(RunScript(child, "cat >&2; echo wynik").lines, QStringList{"SELECT 1;"});
    }
    ChildProcess missing;
    missing.setProgram(QStringLiteral("/nie/ma/takiego/programu"), {});
    EXPECT_EQ(missing.run(), 1);
    EXPECT_FALSE(missing.started());
}

// One child's output goes to another's input, its errors to the log; the
// reader meets the end of its input when the writer ends, also when the
// writer never started; then it reads the named pipe, which gives what this
// program wrote into it, before or after the reader opened it, and ends when
// the object goes.
TEST(ChildProcess, APipeBetweenTwoChildrenAndANamedPipeAfterIt) {
    App();
    struct Case {
        const char* name;
        QString writer;
        bool writeEarly;
        QStringList errors, lines;
    };
    const Case cases[] = {
        {"a writer", "/bin/sh", false, {"błąd"}, {"z potoku", "na koniec"}},
        {"written before the reader opens it", "/bin/sh", true, {"błąd"}, {"z potoku", "na koniec"}},
        {"no writer", "/nie/ma/takiego/programu", false, {}, {"na koniec"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NamedPipe> pipe(std::in_place);
        ASSERT_TRUE(pipe->valid());
        ChildProcess writer, reader;
        writer.setProgram(c.writer, {QStringLiteral("-c"), QStringLiteral("echo 'z potoku'; echo błąd >&2")});
        reader.setProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat; cat \"$0\""),
                                                      pipe->path()});
        writer.pipeOutputTo(reader);
        QStringList errors, lines;
        QObject::connect(&writer, &ChildProcess::line, [&errors](const QString& line) { errors << line; });
        QObject::connect(&reader, &ChildProcess::line, [&lines](const QString& line) { lines << line; });
        if (c.writeEarly)
            ASSERT_TRUE(pipe->write("na koniec\n"));
        writer.start();
        reader.start();
        ASSERT_TRUE(PumpUntil([&] { return !writer.running(); }));
        if (!c.writeEarly)
            ASSERT_TRUE(pipe->write("na koniec\n"));
        ASSERT_TRUE(PumpUntil([&] { return lines.size() >= c.lines.size(); }));
        EXPECT_TRUE(reader.running()) << "the named pipe has not ended";
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(lines, c.lines);
        pipe.reset();
        ASSERT_TRUE(PumpUntil([&] { return !reader.running(); }));
        EXPECT_EQ(reader.exitCode(), 0);
    }
}

TEST(ChildProcess, AKilledChildEndsWithAFailure) {
    App();
    ChildProcess child;
    child.setProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    child.start();
    ASSERT_TRUE(PumpUntil([&] { return child.started(); }));
    child.kill();
    ASSERT_TRUE(PumpUntil([&] { return !child.running(); }));
    EXPECT_NE(child.exitCode(), 0);
}

namespace {

// Alive, not a zombie waiting for its parent.
bool Alive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

} // namespace

// An interrupted program ends what its children run too: a shell's own
// child (a "\!" line of psql's, say) does not go on alone. A spared child
// (a password being given back) is left to finish.
TEST(ChildProcess, EndAllEndsEveryChildWithWhatItsSessionRuns) {
    App();
    ChildProcess first, second;
    QStringList pids;
    for (ChildProcess* child : {&first, &second}) {
        child->setProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $!; wait")});
        QObject::connect(child, &ChildProcess::line, [&pids](const QString& line) { pids << line; });
        child->start();
    }
    ChildProcess spared;
    spared.setSpared(true);
    spared.setProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 600")});
    QString sparedPid;
    QObject::connect(&spared, &ChildProcess::line, [&sparedPid](const QString& line) { sparedPid = line; });
    spared.start();
    ASSERT_TRUE(PumpUntil([&] { return pids.size() == 2 && !sparedPid.isEmpty(); }));
    ChildProcess::endAll();
    ASSERT_TRUE(PumpUntil([&] { return !first.running() && !second.running(); }));
    EXPECT_NE(first.exitCode(), 0);
    EXPECT_NE(second.exitCode(), 0);
    for (const QString& pid : pids)
        EXPECT_TRUE(PumpUntil([&] { return !Alive(pid.toInt()); })) << "the shell's sleep " << pid.toStdString();
    EXPECT_TRUE(spared.running());
    EXPECT_TRUE(Alive(sparedPid.toInt()));
    spared.kill();
    EXPECT_TRUE(PumpUntil([&] { return !spared.running(); }));
}

// A child given the small environment gets of ours only where programs
// are, whose it is, the locale and the time zone: not a token, an agent's
// socket, a libpq setting, nor a variable that only begins like the
// locale's. What the step sets itself comes on top.
TEST(ChildProcess, TheSmallEnvironmentKeepsOnlyWhatItNames) {
    App();
    const std::pair<const char*, const char*> ours[] = {
        {"LANG", "pl_PL.UTF-8"},     {"LC_MESSAGES", "C"},         {"LOCPATH", "/tmp/lokalizacje"},
        {"TZ", "Europe/Warsaw"},     {"USER", "ktos"},             {"KANDOR_TOKEN", "tajny"},
        {"SSH_AUTH_SOCK", "/tmp/a"}, {"PGHOST", "gdzies"},         {"LC_TOKEN", "tajny"},
        {"LANGUAGES", "tajny"},      {"TZDIR", "/tmp/strefy"},
    };
    QStringList lines;
    {
        std::list<ScopedVariable> set;
        for (const auto& [name, value] : ours)
            set.emplace_back(name, value);
        ChildProcess child;
        child.setProgram(QStringLiteral("/usr/bin/env"), {});
        child.setEnvironment(ChildProcess::Environment::Small);
        child.setVariable(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        QObject::connect(&child, &ChildProcess::line, [&lines](const QString& line) { lines << line; });
        EXPECT_EQ(child.run(), 0);
    }
    QStringList names;
    for (const QString& line : lines)
        names << line.section('=', 0, 0);
    names.removeAll(QStringLiteral("PATH"));
    names.removeAll(QStringLiteral("HOME"));
    names.removeAll(QStringLiteral("LOGNAME"));
    names.sort();
    const std::string seen = lines.join('\n').toStdString();
    EXPECT_EQ(names, (QStringList{"LANG", "LC_ALL", "LC_MESSAGES", "LOCPATH", "TZ", "USER"})) << seen;
    EXPECT_TRUE(lines.contains("TZ=Europe/Warsaw")) << seen;
    EXPECT_TRUE(lines.contains("LC_ALL=C")) << "what the step sets itself\n" << seen;
}

TEST(ChildProcess, RunsAsAnotherAccount) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs a child as another account";
    const auto nobody = platform::service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    // This program holds a group of root's beside its own, which the child
    // must not keep.
    std::vector<gid_t> saved(static_cast<std::size_t>(getgroups(0, nullptr)));
    ASSERT_EQ(getgroups(static_cast<int>(saved.size()), saved.data()), static_cast<int>(saved.size()));
    const gid_t held[] = {0};
    ASSERT_EQ(setgroups(1, held), 0);
    ChildProcess child;
    ASSERT_TRUE(child.setAccount("nobody"));
    const Result result = RunScript(child, "id -u; id -g; echo $HOME; id -G");
    ASSERT_EQ(setgroups(saved.size(), saved.data()), 0);
    EXPECT_EQ(result.lines.mid(0, 3),
              (QStringList{QString::number(nobody->uid), QString::number(nobody->gid), "/nonexistent"}));
    const QStringList groups = result.lines.value(3).split(' ', Qt::SkipEmptyParts);
    EXPECT_TRUE(groups.contains(QString::number(nobody->gid))) << result.lines.value(3).toStdString();
    EXPECT_FALSE(groups.contains("0")) << "none of root's groups stays: " << result.lines.value(3).toStdString();
    EXPECT_FALSE(child.setAccount("nie-ma-takiego-konta"));
}

// Nothing a child runs can reach a terminal to ask on; what it reads may
// come from a file this program opened for it, which the child's account
// itself could not open.
TEST(ChildProcess, ASessionOfItsOwnAndInputFromAFileOnlyThisProgramOpens) {
    std::string path = "/tmp/kandor-wejscie-XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "z pliku\n", 8), 8);
    close(fd);
    ChildProcess child;
    child.setInputFile(QString::fromStdString(path));
    if (geteuid() == 0)
        ASSERT_TRUE(child.setAccount("nobody"));
    const Result result = RunScript(child, "cut -d' ' -f6 /proc/$$/stat; echo $$; cat");
    EXPECT_EQ(result.code, 0);
    ASSERT_EQ(result.lines.size(), 3) << result.lines.join('\n').toStdString();
    EXPECT_EQ(result.lines[0], result.lines[1]) << "the child leads a session of its own";
    EXPECT_EQ(result.lines[2], "z pliku");
    unlink(path.c_str());

    ChildProcess missing;
    missing.setInputFile(QStringLiteral("/nie/ma/takiego/pliku"));
    EXPECT_EQ(RunScript(missing, "cat").code, 1);
    EXPECT_FALSE(missing.started());
}

// A named pipe nobody writes yet holds only the child, never this program,
// whose event loop and signals go on: the child waits for a writer and then
// reads all it writes, or ends with every other child when this program is
// interrupted.
TEST(ChildProcess, InputFromANamedPipeNobodyWritesHoldsOnlyTheChild) {
    App();
    std::string folder = "/tmp/kandor-fifo-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder.data()));
    const std::string fifo = folder + "/wejscie";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "a writer comes");
        ChildProcess child;
        child.setInputFile(QString::fromStdString(fifo));
        child.setProgram(QStringLiteral("/bin/cat"), {});
        QStringList lines;
        QObject::connect(&child, &ChildProcess::line, [&lines](const QString& line) { lines << line; });
        // Were the start to wait for a writer, this one lets it go after a
        // while, so the test fails rather than hangs.
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false, released = false;
        std::thread guard([&] {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return returned; })) {
                released = true;
                const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (release >= 0)
                    ::close(release);
            }
        });
        child.start();
        {
            const std::lock_guard lock(mutex);
            returned = true;
        }
        changed.notify_all();
        guard.join();
        ASSERT_FALSE(released) << "the start waited for a writer";
        ASSERT_TRUE(child.running());
        if (interrupted) {
            ChildProcess::endAll();
            ASSERT_TRUE(PumpUntil([&] { return !child.running(); }));
            EXPECT_NE(child.exitCode(), 0);
            continue;
        }
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, "z kolejki\n", 10), 10);
        ::close(writer);
        ASSERT_TRUE(PumpUntil([&] { return !child.running(); }));
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_EQ(lines, QStringList{"z kolejki"});
    }
    std::filesystem::remove_all(folder);
}

// Whatever this program holds without the close-on-exec mark (a socket a
// library made, a pipe, a listening server's socket), a child starts with
// standard input, output and error alone.
TEST(ChildProcess, AChildGetsOnlyStandardInputOutputAndError) {
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    ChildProcess child;
    const Result result = RunScript(child, "ls /proc/$$/fd");
    ChildProcess asAnotherAccount;
    if (geteuid() == 0)
        ASSERT_TRUE(asAnotherAccount.setAccount("nobody"));
    const Result otherResult = RunScript(asAnotherAccount, "ls /proc/$$/fd");
    close(leaked[0]);
    close(leaked[1]);
    close(socket);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.lines, (QStringList{"0", "1", "2"}));
    EXPECT_EQ(otherResult.lines, (QStringList{"0", "1", "2"}));
}

// A detached child (a viewer the desk opens and leaves open) is started
// from an argument vector too, holding none of the program's descriptors,
// in a session of its own, and is not the program's child: it outlives it.
TEST(ChildProcess, ADetachedChildGetsOnlyStandardDescriptorsAndIsNotOurs) {
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0);
    const QString out = QStringLiteral("/tmp/kandor-odlaczony-%1").arg(getpid());
    // The script's own descriptors (dash keeps the script open, and saves
    // the standard output of a redirection) are its; the listing is of
    // the process the desk started.
    const QString script = QStringLiteral("{ ls -l /proc/$$/fd; echo sesja $(cut -d' ' -f6 /proc/$$/stat); "
                                          "echo rodzic $(cut -d' ' -f4 /proc/$$/stat); echo \"$0\" \"$1\"; } > %1.tmp; "
                                          "mv %1.tmp %1")
                               .arg(out);
    const QStringList arguments{QStringLiteral("-c"), script, QStringLiteral("a b"), QStringLiteral("c")};
    EXPECT_TRUE(ChildProcess::startDetached(QStringLiteral("sh"), arguments));
    EXPECT_FALSE(ChildProcess::startDetached(QStringLiteral("/nie/ma/programu"), {}));
    EXPECT_FALSE(ChildProcess::startDetached(QStringLiteral("nie-ma-takiego-programu"), {}));
    const std::string pipeName = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(leaked[0])).string();
    close(leaked[0]);
    close(leaked[1]);

    QFile file(out);
    ASSERT_TRUE(PumpUntil([&] { return file.exists(); }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    file.remove();
    EXPECT_FALSE(text.contains(QString::fromStdString(pipeName))) << text.toStdString();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[lines.size() - 3].startsWith(QStringLiteral("sesja ")));
    EXPECT_NE(lines[lines.size() - 3], QStringLiteral("sesja %1").arg(getsid(0))) << "a session of its own";
    EXPECT_NE(lines[lines.size() - 2], QStringLiteral("rodzic %1").arg(getpid()));
    EXPECT_EQ(lines.last(), QStringLiteral("a b c"));
}

TEST(ChildProcess, CommandLineQuotesWhatHoldsBlanks) {
    EXPECT_EQ(ChildProcess::commandLine("/usr/bin/psql", {"-h", "localhost", "-f", "/home/a b/kopia.pdb", ""}),
              "/usr/bin/psql -h localhost -f \"/home/a b/kopia.pdb\" \"\"");
}
