#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "dbsetup/DumpLines.h"
#include "dbsetup/NasluchSerwera.h"
#include "dbsetup/PrzywracanieBazy.h"
#include "platform/registry/Registry.h"
#include "platform/service/Accounts.h"
#include "tests/dbsetup/DbsetupFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/QtTestApplication.h"

using platform::registry::Registry;
using platform::registry::Root;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKey = "Software\\ZARVO\\Kandoro\\Server";

const std::string kDump =
    "SET client_encoding = 'UTF8';\n"
    "SELECT pg_catalog.set_config('search_path', '', false);\n"
    "CREATE TABLE public.administratorzy (id integer PRIMARY KEY, nazwa text);\n"
    "INSERT INTO public.administratorzy VALUES (1, 'Portier'), (2, 'Zażółć');\n";

// Whether the log says "Ok" for the carry-over; the installation's own
// steps before it say "Ok" each.
bool CarryOverSaysOk(const QStringList& log) {
    const qsizetype start = log.indexOf("Przywracam dane w nowej bazie danych systemu Kandoro");
    return start >= 0 && log.indexOf("Ok", start) > start;
}

// The shell words that run the program after them with the folder mounted
// read-only in a private mount namespace: no other process sees the mount,
// and it goes with the program.
std::string ReadOnlyFor(const fs::path& folder) {
    return "unshare --mount --propagation private sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"' '" +
           folder.string() + "'";
}

// Why ReadOnlyFor does not work with the programs the environment's PATH
// finds: what unshare or mount said, or that the folder still took a
// write; nothing when a scratch folder so mounted refuses one. A root whose
// "/" is no mount point (a chroot), or without CAP_SYS_ADMIN (an
// unprivileged container), cannot make the namespace private.
std::optional<std::string> ReadOnlyMountFails(const QProcessEnvironment& environment) {
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return "no scratch folder for the read-only mount: " + scratch.errorString().toStdString();
    const std::string folder = scratch.path().toStdString();
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start("/bin/sh", {"-c", QString::fromStdString(ReadOnlyFor(folder) +
                                                         " sh -c 'if touch \"$0/written\" 2>/dev/null; then echo "
                                                         "the folder mounted read-only took a write >&2; exit 1; fi' '" +
                                                         folder + "'")});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return "the read-only mount's probe did not end: " + probe.errorString().toStdString();
    }
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return std::nullopt;
    std::string said = probe.readAllStandardError().trimmed().toStdString();
    if (said.empty())
        said = "exit code " + std::to_string(probe.exitCode());
    return "no folder can be mounted read-only in a private mount namespace here: " + said;
}

} // namespace

// Where the read-only registry's mount cannot be made, its tests are
// skipped with what was said, never failed as the installer's fault.
TEST(ReadOnlyMount, WhatStopsItIsTold) {
    TestApplication();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    struct Case {
        const char* name;
        std::string unshare;
        std::string said;
    };
    const std::string chroot = "unshare: cannot change root filesystem propagation: Invalid argument";
    const Case cases[] = {
        {"a root whose / is no mount point", "echo '" + chroot + "' >&2; exit 1", chroot},
        // The program runs, but nothing was mounted over its folder.
        {"an unshare that mounts nothing", "shift 7; exec \"$@\"", "took a write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string unshare = bin.filePath("unshare").toStdString();
        std::ofstream(unshare, std::ios::trunc) << "#!/bin/sh\n" << c.unshare << "\n";
        fs::permissions(unshare, fs::perms::owner_all);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", bin.path() + ":" + environment.value("PATH"));
        const auto reason = ReadOnlyMountFails(environment);
        ASSERT_TRUE(reason.has_value());
        EXPECT_NE(reason->find(c.said), std::string::npos) << *reason;
    }
}

class CarryOver : public DbsetupRun {
protected:
    void SetUp() override {
        DbsetupRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterMarker("dbsetup_unknown");
    }
    void Settings(const std::map<std::string, std::string>& values) {
        Registry registry(Root::LocalMachine);
        ASSERT_TRUE(registry.openKey(kKey, true));
        for (const auto& [name, value] : values)
            ASSERT_TRUE(registry.writeString(name, value));
    }
    // The installer run where the machine-wide registry's folder is mounted
    // read-only, for its run alone.
    std::string RegistryReadOnlyProgram() {
        const fs::path machine = Registry(Root::LocalMachine).file().parent_path();
        const std::string program = (work() / "dbsetup-ro").string();
        WriteFile(program, "#!/bin/sh\nexec " + ReadOnlyFor(machine) + " '" + DbsetupProgramPath() + "' \"$@\"\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }
    // Why RegistryReadOnlyProgram cannot run here, asked once a process.
    static const std::optional<std::string>& RegistryReadOnlyUnavailable() {
        static const std::optional<std::string> reason = ReadOnlyMountFails(QProcessEnvironment::systemEnvironment());
        return reason;
    }
    std::map<std::string, std::string> SettingsNow() {
        Registry registry(Root::LocalMachine);
        std::map<std::string, std::string> values;
        if (registry.openKey(kKey, false))
            for (const std::string& name : registry.valueNames())
                values[name] = registry.readString(name).value_or("?");
        return values;
    }
};

TEST_F(CarryOver, OnlyTheRoleNamedTheRestTakesDefaultsAndIsWrittenBack) {
    Settings({{"PSQL_user", "Stary Kandor"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const QString secret = QStringLiteral("Superużytkownik 9z");
    const Result run = Run({"/pass", secret}, {secret, "tarnelis"});
    ASSERT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    EXPECT_TRUE(run.messages.isEmpty()) << run.messages.join('\n').toStdString();
    const qsizetype load = run.log.indexOf(QRegularExpression(".*psql.* -f .*kandor_backup\\.pdb"));
    ASSERT_GE(load, 0) << run.log.join('\n').toStdString();
    // The role, made with a password for the load alone, gets its own back,
    // and the sessions begun with that password are ended.
    EXPECT_TRUE(run.log.value(load + 1).contains("ALTER ROLE \"Stary Kandor\" PASSWORD '***'"))
        << run.log.join('\n').toStdString();
    EXPECT_TRUE(run.log.value(load + 2).contains("pg_terminate_backend")) << run.log.join('\n').toStdString();
    // Then the role logs in with it over TCP, as the desk will, before Ok.
    EXPECT_TRUE(run.log.value(load + 3).contains(" -U \"Stary Kandor\" ") &&
                run.log.value(load + 3).endsWith("<<< SELECT 1;"))
        << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.value(load + 4), "Ok") << "a clean load";

    EXPECT_TRUE(CanLogIn("Stary Kandor", "tarnelis")) << "the role, quoted as it is named, with its password";
    EXPECT_EQ(Scalar("Stary Kandor", "tarnelis", "postgres", "SELECT string_agg(nazwa, ',' ORDER BY id) FROM administratorzy"),
              "Portier,Zażółć");
    EXPECT_EQ(Scalar("Stary Kandor", "tarnelis", "postgres",
                     "SELECT rolsuper AND rolcreatedb AND rolcreaterole FROM pg_roles WHERE rolname = current_user"),
              "t");
    EXPECT_EQ(SettingsNow(), (std::map<std::string, std::string>{{"PSQL_addr", "localhost"},
                                                                  {"PSQL_name", "postgres"},
                                                                  {"PSQL_pass", "tarnelis"},
                                                                  {"PSQL_port", "12345"},
                                                                  {"PSQL_user", "Stary Kandor"}}));

    // Neither password in a log line, a child's arguments or the server's log.
    for (const QString& password : {secret, QStringLiteral("tarnelis")}) {
        EXPECT_EQ(run.log.filter(password), QStringList{});
        EXPECT_EQ(ReadFile(install() / "logs.txt").find(password.toStdString()), std::string::npos);
    }
    EXPECT_EQ(run.argumentsWithSecret, QStringList{});
    EXPECT_EQ(run.log.filter("CREATE ROLE").value(0).contains("PASSWORD '***'"), true)
        << run.log.filter("CREATE ROLE").join('\n').toStdString();

    // A statement that succeeds never reaches the server's log; one that
    // fails does, as it was sent. Again on the same server the role exists.
    Run({"/pass", secret});
    const std::string serverLog = ReadFile(install() / "logs.txt");
    EXPECT_NE(serverLog.find("CREATE ROLE \"Stary Kandor\""), std::string::npos) << serverLog;
    for (const QString& password : {secret, QStringLiteral("tarnelis")})
        EXPECT_EQ(serverLog.find(password.toStdString()), std::string::npos) << serverLog;
}

TEST_F(CarryOver, ADumpWithErrorsLoadsTheRestAndSaysHowManyFailed) {
    Settings({{"PSQL_addr", "serwer"}, {"PSQL_port", "nie liczba"}, {"PSQL_name", "stare_dane"},
              {"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const std::string longLine = "SELECT '\x1b[31m" + std::string(300, 'x') + "' FROM public.nie_ma_takiej;";
    WriteFile(desktop() / "kandor_backup.pdb",
              kDump +
                  "CREATE SCHEMA public;\n"                                   // there already: harmless
                  "INSERT INTO public.nie_ma_takiej VALUES (1);\n"            // a real loss
                  "INSERT INTO public.administratorzy VALUES (3, 'Trzeci');\n" +
                  longLine + "\r\n" +
                  "SELECT 1 /\n0;\n");                                        // reported at its last line
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 2) << "a script must tell a load with losses from a clean one\n"
                               << run.log.join('\n').toStdString();
    const QStringList errors = run.log.filter("ERROR:");
    ASSERT_EQ(errors.size(), 4) << run.log.join('\n').toStdString();
    // Each by the dump's line and its code ("schema already exists", "no
    // such table", "division by zero"), and the dump's own text at that
    // line, at most 200 characters of it, made visible.
    EXPECT_EQ(errors[0], "psql:<stdin>:5: ERROR:  42P06 — w kopii: CREATE SCHEMA public;");
    EXPECT_EQ(errors[1], "psql:<stdin>:6: ERROR:  42P01 — w kopii: INSERT INTO public.nie_ma_takiej VALUES (1);");
    EXPECT_EQ(errors[2], "psql:<stdin>:8: ERROR:  42P01 — w kopii: SELECT '␛[31m" + QString(187, 'x') + "…");
    EXPECT_EQ(errors[3], "psql:<stdin>:10: ERROR:  22012 — w kopii: 0;");
    EXPECT_EQ(run.messages, QStringList{"Kandoro: Kopia bazy systemu Kandoro została przywrócona z błędami. "
                                        "Liczba błędnych poleceń: 4 (zobacz dziennik). [OK]"});
    EXPECT_EQ(run.log.filter("Liczba błędnych poleceń: 4").size(), 1) << "the log says it too, not Ok";
    EXPECT_EQ(Scalar("kandor", "vemtis", "stare_dane", "SELECT count(*) FROM administratorzy"), "3");
    EXPECT_EQ(SettingsNow()["PSQL_port"], "nie liczba") << "a port that is no integer stays as it was";
}

// A dump read from a FIFO is psql's alone: nothing else reads the stream,
// so every statement after a failure loads, and the failure is logged
// without the dump's line, which only a file can show again.
TEST_F(CarryOver, ADumpFromAFifoLoadsWhole) {
    Settings({{"PSQL_user", "kandor"}});
    const fs::path fifo = desktop() / "kandor_backup.pdb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << strerror(errno);
    // More than the pipe's 64 KiB after the failure.
    std::string dump = kDump + "INSERT INTO public.nie_ma_takiej VALUES (1);\n";
    constexpr int rows = 3000;
    for (int i = 3; i < 3 + rows; ++i)
        dump += "INSERT INTO public.administratorzy VALUES (" + std::to_string(i) + ", 'w');\n";
    // A reader that goes early must not end the test with SIGPIPE.
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    std::thread writer([&fifo, &dump] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t written = 0; fd >= 0 && written < dump.size();) {
            const ssize_t n = ::write(fd, dump.data() + written, dump.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        if (fd >= 0)
            ::close(fd);
    });
    const Result run = Run({});
    // A writer still waiting for a reader is let go.
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (release >= 0)
        ::close(release);
    sigaction(SIGPIPE, &saved, nullptr);

    EXPECT_EQ(run.exitCode, 2) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.filter(QRegularExpression("^psql:<stdin>:")).join('\n').toStdString(),
              "psql:<stdin>:5: ERROR:  42P01")
        << "the one failure, without a line from the stream";
    EXPECT_EQ(run.log.filter("Liczba błędnych poleceń: 1").size(), 1) << run.log.join('\n').toStdString();
    EXPECT_EQ(Scalar("kandor", "tarnelis", "postgres", "SELECT count(*) FROM administratorzy"),
              std::to_string(2 + rows));
}

// The superuser's psql reaches the server's socket in the folder whatever
// the folder's name: the client would take a comma for the end of one host
// and the start of another.
TEST_F(CarryOver, AFolderWithACommaCarriesOver) {
    Settings({{"PSQL_user", "kandor"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const fs::path parent = work() / "kandoro,dwa";
    fs::create_directories(parent / "pgsql");
    fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const Result run = Run({"/installdir", QString::fromStdString((parent / "pgsql").string())});
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    EXPECT_TRUE(fs::exists(parent / "pgsql/sockets" / (".s.PGSQL." + std::to_string(port()))));
    EXPECT_EQ(Scalar("kandor", "tarnelis", "postgres", "SELECT count(*) FROM administratorzy"), "2")
        << run.log.join('\n').toStdString();
}

// A statement that succeeds is no failure, whatever the code of a notice it
// brings: a hand-made dump's "IF NOT EXISTS" over what the server has, or
// a name cut to the server's 63 bytes.
TEST_F(CarryOver, NoticesOfStatementsThatSucceedAreNoFailures) {
    Settings({{"PSQL_user", "kandor"}});
    WriteFile(desktop() / "kandor_backup.pdb",
              "CREATE EXTENSION IF NOT EXISTS plpgsql WITH SCHEMA pg_catalog;\n" + kDump +
                  "CREATE TABLE IF NOT EXISTS public.administratorzy (id integer);\n"
                  "CREATE TABLE public." + std::string(70, 'n') + " (id integer);\n");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    EXPECT_EQ(run.log.filter(QRegularExpression("^psql:<stdin>:")).join('\n').toStdString(),
              "psql:<stdin>:1: NOTICE:  42710\n"
              "psql:<stdin>:6: NOTICE:  42P07\n"
              "psql:<stdin>:7: NOTICE:  42622")
        << "the notices are logged as they came, none as a failure";
    EXPECT_EQ(run.messages.join('\n').toStdString(), "");
    EXPECT_EQ(Scalar("kandor", "tarnelis", "postgres", "SELECT count(*) FROM administratorzy"), "2");
}

TEST_F(CarryOver, AShellLineInTheDumpHasNoMoreRightsThanTheServersAccount) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const fs::path rootOnly = work() / "tylko-root";
    fs::create_directories(rootOnly);
    fs::permissions(rootOnly, fs::perms::owner_all);
    const std::string planted = (rootOnly / "podrzucony").string();
    // What the shell finds in its environment and in psql's, which runs as
    // the account too: no password of the registry's.
    const fs::path record = work() / "zapis";
    fs::create_directories(record);
    fs::permissions(record, fs::perms::all);
    const std::string seen = (record / "widzi").string();
    WriteFile(desktop() / "kandor_backup.pdb",
              kDump + "\\! touch " + planted + "\n" +
                  "\\! { env; tr '\\0' '\\n' < /proc/$PPID/environ; } > " + seen + "\n");
    const Result run = Run({});
    EXPECT_FALSE(fs::exists(planted)) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.filter(QString::fromStdString(planted)).size(), 1)
        << "what the shell said is in the log\n" << run.log.join('\n').toStdString();
    const std::string environment = ReadFile(seen);
    EXPECT_NE(environment.find("PATH="), std::string::npos) << "the shell line ran";
    EXPECT_EQ(environment.find("vemtis"), std::string::npos) << "the registry's password reached the shell";
    EXPECT_EQ(Scalar("kandor", "vemtis", "postgres", "SELECT count(*) FROM administratorzy"), "2")
        << "the rest loads, and the role has the registry's password";
}

// Whoever runs the installer as root may hold secrets of his own in its
// environment (a cloud token, an agent's socket): none of it reaches the
// server's account, neither the load, whose "\!" lines run as the account,
// nor the server the installer starts for good.
TEST_F(CarryOver, NothingOfTheInstallersEnvironmentReachesTheServersAccount) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const ScopedVariable token("KANDOR_ROOTS_TOKEN", "Zl0tyKluczRoota");
    const fs::path record = work() / "zapis";
    fs::create_directories(record);
    fs::permissions(record, fs::perms::all);
    const fs::path seen = record / "widzi";
    WriteFile(desktop() / "kandor_backup.pdb",
              kDump + "\\! tr '\\0' '\\n' < /proc/$PPID/environ > " + seen.string() + "\n");
    const Result run = Run({});
    const std::string environment = ReadFile(seen);
    EXPECT_NE(environment.find("PATH="), std::string::npos) << "the shell line ran\n"
                                                            << run.log.join('\n').toStdString();
    EXPECT_EQ(environment.find("Zl0tyKluczRoota"), std::string::npos) << "root's token reached the load";
    const std::string postmaster = ReadFile(install() / "data/postmaster.pid");
    ASSERT_FALSE(postmaster.empty()) << run.log.join('\n').toStdString();
    EXPECT_EQ(ReadFile("/proc/" + postmaster.substr(0, postmaster.find('\n')) + "/environ").find("Zl0tyKluczRoota"),
              std::string::npos)
        << "root's token reached the server";
}

// No child can stop the run on a question: none has a terminal to ask on,
// psql is told never to ask for a password, and initdb, which reads the
// password from its file, gets none in its environment.
TEST_F(CarryOver, NoChildCanAskAndInitdbGetsNoPassword) {
    Settings({{"PSQL_user", "kandor"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const fs::path record = work() / "zapis";
    fs::create_directories(record);
    fs::permissions(record, fs::perms::all);
    const fs::path initdb = install() / "bin/initdb";
    WriteFile(initdb, "#!/bin/sh\n"
                      "{ env; echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$\"; "
                      "echo \"stdin=$(readlink /proc/$$/fd/0)\"; } > " + (record / "initdb").string() + "\n"
                      "exec /usr/lib/postgresql/15/bin/initdb \"$@\"\n");
    fs::permissions(initdb, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const Result run = Run({"/pass", "Tajne 5"});
    ASSERT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();

    const std::string seen = ReadFile(record / "initdb");
    ASSERT_NE(seen.find("stdin="), std::string::npos) << "the stand-in initdb ran";
    EXPECT_EQ(seen.find("PGPASSWORD="), std::string::npos) << seen;
    EXPECT_NE(seen.find("stdin=/dev/null"), std::string::npos) << seen;
    const std::smatch ids = [&seen] {
        std::smatch match;
        std::regex_search(seen, match, std::regex("sid=(\\d+) pid=(\\d+)"));
        return match;
    }();
    ASSERT_EQ(ids.size(), 3u) << seen;
    EXPECT_EQ(ids[1].str(), ids[2].str()) << "a session of its own, without a controlling terminal";

    const QStringList psql = run.log.filter(QRegularExpression("/psql "));
    EXPECT_EQ(psql.size(), 6) << run.log.join('\n').toStdString();
    for (const QString& line : psql)
        EXPECT_TRUE(line.contains(" -w ")) << line.toStdString();

    struct stat registry {};
    ASSERT_EQ(stat(Registry(Root::LocalMachine).file().c_str(), &registry), 0);
    EXPECT_EQ(registry.st_mode & 0777, 0600u) << "the machine-wide file holds the role's password";
}

// psql runs as the server's account, and a "\!" line of the dump runs a
// shell with psql's environment: whoever made the role, and whether or not
// it is the server's superuser, the load never holds the registry's
// password.
TEST_F(CarryOver, TheLoadNeverHoldsTheRegistrysPasswordWhoeverMadeTheRole) {
    const std::string password = "S3cr3tRegPass";
    const fs::path record = work() / "zapis";
    fs::create_directories(record);
    fs::permissions(record, fs::perms::all);
    const fs::path seen = record / "widzi";
    WriteFile(desktop() / "kandor_backup.pdb",
              kDump + "\\! { env; tr '\\0' '\\n' < /proc/$PPID/environ; } >> " + seen.string() + "\n");
    struct Case {
        const char* name;
        std::string role;
        bool roleThere;
    };
    const Case cases[] = {
        {"the role made by this run", "kandor", false},
        {"the role made by an earlier run", "kandor", true},
        {"the server's superuser, named by the registry", "postgres", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings({{"PSQL_user", c.role}, {"PSQL_pass", password}});
        fs::remove(seen);
        const Result run = Run({});
        const std::string environment = ReadFile(seen);
        EXPECT_NE(environment.find("PATH="), std::string::npos) << "the shell line ran\n"
                                                                << run.log.join('\n').toStdString();
        EXPECT_EQ(environment.find(password), std::string::npos) << "the registry's password reached the load";
        EXPECT_TRUE(CanLogIn(c.role, password)) << run.log.join('\n').toStdString();
        if (c.roleThere)
            EXPECT_EQ(run.log.filter(QRegularExpression("^ERROR:  42710$")).size(), 1)
                << "the role there already: its creation's failure is logged\n" << run.log.join('\n').toStdString();
    }
}

namespace {

// The psql processes that talk to the server on the port, whoever started them.
QStringList PsqlOn(int port) {
    QStringList found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string arguments = ProcessArguments(entry.path());
        const std::string program = arguments.substr(0, arguments.find('\0'));
        if (program.ends_with("/psql") && arguments.find(std::string("\0-p\0", 4) + std::to_string(port) + '\0') !=
                                              std::string::npos)
            found << QString::fromStdString(arguments).replace(QChar('\0'), ' ');
    }
    return found;
}

// Waits, for at most the time given, until the installer's children on the
// port have ended.
QStringList PsqlLeftOn(int port, int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    QStringList left = PsqlOn(port);
    while (!left.isEmpty() && waited.elapsed() < milliseconds) {
        usleep(20000);
        left = PsqlOn(port);
    }
    return left;
}

// The query that counts the server's sessions running the statement now.
std::string SessionsRunning(const std::string& statement) {
    return "SELECT count(*) FROM pg_stat_activity WHERE query = '" +
           std::regex_replace(statement, std::regex("'"), "''") + "'";
}

} // namespace

// A run cut short during the load ends its children, and the statement
// the load's session ran then with them, and gives the role the registry's
// password back before it ends; one killed outright cannot give it back,
// and the next run mends that, but its statement is rolled back all the
// same.
TEST_F(CarryOver, ARunCutShortLeavesTheRoleLoggingInWithTheRegistrysPassword) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM},
        {"SIGINT", SIGINT},
        {"SIGHUP", SIGHUP},
        {"SIGKILL", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement it sleeps in names the case: a load's backend that
        // nothing ends sleeps on after its client has gone, and then commits.
        const std::string table = "po_cut_" + QString(c.name).toLower().toStdString();
        const std::string sleep = "CREATE TABLE public." + table + " AS SELECT 1 AS x, pg_sleep(20)::text AS y;";
        const std::string running = SessionsRunning(sleep);
        WriteFile(desktop() / "kandor_backup.pdb", "CREATE TABLE k1 (x int);\n" + sleep + "\nCREATE TABLE k2 (x int);\n");
        bool sent = false;
        const Result run = Run({}, {}, [&](pid_t installer) {
            if (!sent && Scalar("postgres", "tarnelis", "postgres", running) == "1") {
                ::kill(installer, c.signal);
                sent = true;
            }
        });
        ASSERT_TRUE(sent) << "the load never slept\n" << run.log.join('\n').toStdString();
        EXPECT_EQ(PsqlLeftOn(port(), 5000), QStringList{}) << "no psql goes on loading alone";
        // Once the session that ran it has gone, the statement has either
        // committed or not: it must not have, even after a run killed
        // outright, since the session finds its psql gone.
        QElapsedTimer waited;
        waited.start();
        while (Scalar("postgres", "tarnelis", "postgres", running) != "0" && waited.elapsed() < 30000)
            usleep(50000);
        EXPECT_EQ(Scalar("postgres", "tarnelis", "postgres", "SELECT to_regclass('public." + table + "') IS NULL"), "t")
            << "the statement the load ran when it was cut short committed after the run\n"
            << run.log.join('\n').toStdString();
        if (c.signal == SIGKILL) {
            EXPECT_FALSE(CanLogIn("kandor", "vemtis")) << "a killed run cannot clean up";
            WriteFile(desktop() / "kandor_backup.pdb", kDump);
            const Result next = Run({});
            EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << "the next run mends it\n" << next.log.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.log.join('\n').toStdString();
        EXPECT_EQ(run.log.filter("przerwana").size(), 1) << run.log.join('\n').toStdString();
        EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << run.log.join('\n').toStdString();
    }
}

// Once the role's password is being given back, no signal ends that: one
// that comes as the put-back starts, or a second one (Ctrl+C pressed twice)
// while the run is ending the load for the first. A signal that comes once
// the load has committed interrupts nothing: the run ends as done. The
// put-back's psql, the superuser's second, waits to begin until the test
// has sent its signal.
TEST_F(CarryOver, NoSignalEndsThePasswordsReturnOnceItHasBegun) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const fs::path record = work() / "zapis";
    fs::create_directories(install() / "bin");
    const fs::path psql = install() / "bin/psql";
    WriteFile(psql, "#!/bin/sh\n"
                    "case \" $* \" in *\" -U postgres \"*)\n"
                    "    echo >> " + (record / "superuser").string() + "\n"
                    "    if [ \"$(wc -l < " + (record / "superuser").string() + ")\" -eq 2 ]; then\n"
                    "        echo $$ > " + (record / "waiting.new").string() + "\n"
                    "        mv " + (record / "waiting.new").string() + " " + (record / "waiting").string() + "\n"
                    "        while [ ! -e " + (record / "go").string() + " ]; do sleep 0.01; done\n"
                    "    fi;;\n"
                    "esac\n"
                    "exec /usr/lib/postgresql/15/bin/psql \"$@\"\n");
    fs::permissions(psql, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        const char* name;
        bool firstDuringTheLoad;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {"a signal as the password goes back", false, 0, "po przeniesieniu danych"},
        {"a second signal while the first one's load is being ended", true, 128 + SIGTERM, "przerwana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(record);
        fs::create_directories(record);
        fs::permissions(record, fs::perms::all);
        WriteFile(desktop() / "kandor_backup.pdb", kDump + (c.firstDuringTheLoad ? "SELECT pg_sleep(20);\n" : ""));
        int sent = 0;
        const Result run = Run({}, {}, [&](pid_t installer) {
            if (c.firstDuringTheLoad && sent == 0 && PsqlOn(port()).filter(" -f - ").size() == 1) {
                ::kill(installer, SIGTERM);
                ++sent;
            }
            const std::string waiting = ReadFile(record / "waiting");
            if (waiting.empty() || fs::exists(record / "go"))
                return;
            ::kill(installer, SIGTERM);
            ++sent;
            // Nothing shows that the installer has taken the signal: the
            // put-back gets the time a child it ends would take to go.
            const std::string alive = "/proc/" + waiting.substr(0, waiting.find('\n'));
            QElapsedTimer waited;
            waited.start();
            while (fs::exists(alive) && waited.elapsed() < 1000)
                usleep(10000);
            WriteFile(record / "go", "");
        });
        ASSERT_EQ(sent, c.firstDuringTheLoad ? 2 : 1) << run.log.join('\n').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log.join('\n').toStdString();
        EXPECT_EQ(run.log.filter(c.said).size(), 1) << run.log.join('\n').toStdString();
        EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << run.log.join('\n').toStdString();
    }
}

// The ending ends the sessions that could have the load's password, begun
// between the hand-over and the return: a desk that logs in with the
// registry's password once it is back keeps its session. The ending's psql,
// the superuser's third, waits to begin until the desk is in.
TEST_F(CarryOver, TheEndingLeavesASessionBegunWithThePasswordGivenBack) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const fs::path record = work() / "zapis";
    fs::create_directories(record);
    fs::permissions(record, fs::perms::all);
    fs::create_directories(install() / "bin");
    const fs::path psql = install() / "bin/psql";
    WriteFile(psql, "#!/bin/sh\n"
                    "case \" $* \" in *\" -U postgres \"*)\n"
                    "    echo >> " + (record / "superuser").string() + "\n"
                    "    if [ \"$(wc -l < " + (record / "superuser").string() + ")\" -eq 3 ]; then\n"
                    "        touch " + (record / "waiting").string() + "\n"
                    "        while [ ! -e " + (record / "go").string() + " ]; do sleep 0.01; done\n"
                    "    fi;;\n"
                    "esac\n"
                    "exec /usr/lib/postgresql/15/bin/psql \"$@\"\n");
    fs::permissions(psql, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    PGconn* desk = nullptr;
    const Result run = Run({}, {}, [&](pid_t) {
        if (desk || !fs::exists(record / "waiting"))
            return;
        desk = PQconnectdb(Conninfo("kandor", "vemtis").c_str());
        WriteFile(record / "go", "");
    });
    ASSERT_TRUE(desk) << "the ending never waited\n" << run.log.join('\n').toStdString();
    EXPECT_EQ(PQstatus(desk), CONNECTION_OK) << PQerrorMessage(desk);
    PGresult* result = PQexec(desk, "SELECT 1");
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << "the desk's session was ended\n"
                                                       << run.log.join('\n').toStdString();
    PQclear(result);
    PQfinish(desk);
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString();
}

// No signal ends the password's return once it has begun, so nothing on
// the server may hold it for ever: another session holding the role's row
// (a transaction that altered the role and never ended) makes the return
// fail after a short wait, and the run ends saying the copy was not
// restored, rather than waiting with no way out but SIGKILL.
TEST_F(CarryOver, APasswordsReturnBlockedByAnotherSessionEndsAndSaysSo) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const std::string sleep = "SELECT pg_sleep(3);";
    WriteFile(desktop() / "kandor_backup.pdb", kDump + sleep + "\n");
    PGconn* holder = nullptr;
    QElapsedTimer held;
    bool released = false;
    const Result run = Run({}, {}, [&](pid_t) {
        if (!holder && Scalar("postgres", "tarnelis", "postgres", SessionsRunning(sleep)) == "1") {
            holder = PQconnectdb(Conninfo("postgres", "tarnelis").c_str());
            PGresult* begun = PQexec(holder, "BEGIN; ALTER ROLE kandor CONNECTION LIMIT 5;");
            EXPECT_EQ(PQresultStatus(begun), PGRES_COMMAND_OK) << PQerrorMessage(holder);
            PQclear(begun);
            held.start();
        }
        // A ceiling for the run that waits on: the lock goes, and the
        // return then succeeds, which the assertions below tell apart.
        if (holder && !released && held.elapsed() > 60000) {
            PQclear(PQexec(holder, "ROLLBACK"));
            released = true;
        }
    });
    ASSERT_TRUE(holder) << "the load never slept\n" << run.log.join('\n').toStdString();
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
    EXPECT_FALSE(released) << "the run waited for the lock until it went\n" << run.log.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 2) << run.log.join('\n').toStdString();
    EXPECT_FALSE(run.log.filter("55P03").isEmpty()) << "the return's failure is logged\n"
                                                   << run.log.join('\n').toStdString();
    EXPECT_FALSE(run.messages.filter("nie została poprawnie").isEmpty()) << run.messages.join('\n').toStdString();
}

// A lock another session keeps on the role fails the return's ALTER ROLE,
// and the role keeps the one-time password; the sessions the load started
// are ended all the same, so the statement a signal cut short is rolled
// back, never committed after the run.
TEST_F(CarryOver, AStatementCutShortIsRolledBackThoughTheRolesRowIsHeld) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const std::string sleep = "CREATE TABLE public.po_cut AS SELECT 1 AS x, pg_sleep(8)::text AS y;";
    WriteFile(desktop() / "kandor_backup.pdb", kDump + sleep + "\n");
    PGconn* holder = nullptr;
    const Result run = Run({}, {}, [&](pid_t installer) {
        if (holder || Scalar("postgres", "tarnelis", "postgres", SessionsRunning(sleep)) != "1")
            return;
        holder = PQconnectdb(Conninfo("postgres", "tarnelis").c_str());
        PQclear(PQexec(holder, "BEGIN; ALTER ROLE kandor CONNECTION LIMIT 5;"));
        ::kill(installer, SIGTERM);
    });
    ASSERT_TRUE(holder) << "the load never slept\n" << run.log.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.log.join('\n').toStdString();
    EXPECT_FALSE(run.log.filter("55P03").isEmpty()) << run.log.join('\n').toStdString();
    // Once the session that ran it has gone, the statement has either
    // committed or not: it must not have.
    QElapsedTimer waited;
    waited.start();
    while (Scalar("postgres", "tarnelis", "postgres", SessionsRunning(sleep)) != "0" && waited.elapsed() < 30000)
        usleep(50000);
    EXPECT_EQ(Scalar("postgres", "tarnelis", "postgres", "SELECT to_regclass('public.po_cut') IS NULL"), "t")
        << "the statement the load ran when it was cut short committed after the run\n"
        << run.log.join('\n').toStdString();
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
}

// Whatever the load started with the one-time password is ended with it,
// before or after it holds the role's row: a session a dump's "\!" line
// opened that keeps the role locked, or one over the replication protocol
// (which runs statements too). None of them commits after the run.
TEST_F(CarryOver, NoSessionTheLoadStartedOutlivesTheRun) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    struct Case {
        const char* name;
        std::string connection;
        std::string statements;
    };
    const std::string server = "host=127.0.0.1 port=" + std::to_string(port()) + " user=kandor dbname=postgres";
    const Case cases[] = {
        {"a session that keeps the role's row", server,
         "-c \"BEGIN; ALTER ROLE kandor CONNECTION LIMIT 7; SELECT pg_sleep(15); CREATE TABLE public.late_0 (x int); "
         "COMMIT;\""},
        {"a replication session", server + " replication=database",
         "-c \"SELECT pg_sleep(15)\" -c \"CREATE TABLE public.late_1 (x int)\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string index = std::to_string(&c - cases);
        Settings({{"PSQL_name", "kopia_" + index}});
        WriteFile(desktop() / "kandor_backup.pdb",
                  kDump + "\\! setsid /usr/lib/postgresql/15/bin/psql -X -w \"" + c.connection + "\" " + c.statements +
                      " </dev/null >/dev/null 2>&1 &\nSELECT pg_sleep(1);\n");
        const Result run = Run({});
        // A session that outlived the run goes on until it has done what it
        // was to do, and ends then.
        QElapsedTimer waited;
        waited.start();
        while (Scalar("postgres", "tarnelis", "postgres",
                      "SELECT count(*) FROM pg_stat_activity WHERE usename = 'kandor'") != "0" &&
               waited.elapsed() < 30000)
            usleep(50000);
        const std::string gone = "SELECT to_regclass('public.late_" + index + "') IS NULL";
        EXPECT_EQ(Scalar("postgres", "tarnelis", "postgres", gone), "t")
            << "a session the load started committed after the run\n" << run.log.join('\n').toStdString();
    }
}

// The password's return runs as the server's superuser in "postgres", where
// a dump loaded by a superuser may have made functions of its own, even put
// one in place of the server's. No signal ends the return, so nothing the
// dump made may hold it: a function of the dump's own schema never runs in
// it, and whatever a dump did to the server's own, the run ends in time and
// says so when the role is left without its password.
TEST_F(CarryOver, NothingADumpMadeHoldsThePasswordsReturn) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    struct Case {
        const char* name;
        std::string function;
        bool givenBack;
    };
    const Case cases[] = {
        {"a function of the public schema taking the arguments as the return writes them",
         "CREATE FUNCTION public.pg_terminate_backend(integer, integer) RETURNS boolean LANGUAGE sql "
         "AS 'SELECT pg_catalog.pg_sleep(600) IS NULL';",
         true},
        {"the server's own function replaced",
         "CREATE OR REPLACE FUNCTION pg_catalog.pg_terminate_backend(pid integer, timeout bigint DEFAULT 0) "
         "RETURNS boolean LANGUAGE sql AS 'SELECT pg_catalog.pg_sleep(600) IS NULL';",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement it sleeps in names the case: the first case's
        // session may still sleep when the second begins.
        const std::string sleep = "SELECT pg_sleep(20), " + std::to_string(&c - cases) + ";";
        WriteFile(desktop() / "kandor_backup.pdb", kDump + c.function + "\n" + sleep + "\n");
        bool sent = false;
        QElapsedTimer since;
        const Result run = Run({}, {}, [&](pid_t installer) {
            if (!sent && Scalar("postgres", "tarnelis", "postgres", SessionsRunning(sleep)) == "1") {
                ::kill(installer, SIGTERM);
                sent = true;
                since.start();
            }
            // A return held by the dump's function would wait its ten
            // minutes: a minute is far more than any return takes.
            if (sent && since.elapsed() > 60000)
                ::kill(installer, SIGKILL);
        });
        ASSERT_TRUE(sent) << "the load never slept\n" << run.log.join('\n').toStdString();
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << "the return still ran a minute after the signal\n"
                                               << run.log.join('\n').toStdString();
        if (c.givenBack)
            EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << run.log.join('\n').toStdString();
        else if (!CanLogIn("kandor", "vemtis"))
            EXPECT_FALSE(run.messages.filter("nie została poprawnie").isEmpty())
                << "a role left without its password is a failed carry-over\n" << run.messages.join('\n').toStdString();
    }
}

// The sessions the return ends are the load's: a desk already working with
// the role's password on the installed server, when a later run carries
// the older data over again, keeps its connection and the work in it.
TEST_F(CarryOver, ACarryOverEndsNoSessionOfTheDesk) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const Result first = Run({});
    ASSERT_EQ(first.exitCode, 0) << first.log.join('\n').toStdString();
    PGconn* desk = PQconnectdb(Conninfo("kandor", "vemtis").c_str());
    ASSERT_EQ(PQstatus(desk), CONNECTION_OK) << PQerrorMessage(desk);
    PQclear(PQexec(desk, "BEGIN; INSERT INTO public.administratorzy VALUES (10, 'Dyżurny');"));
    const Result again = Run({});
    PGresult* committed = PQexec(desk, "COMMIT");
    EXPECT_EQ(PQresultStatus(committed), PGRES_COMMAND_OK)
        << PQerrorMessage(desk) << again.log.join('\n').toStdString();
    PQclear(committed);
    PQfinish(desk);
    EXPECT_EQ(Scalar("kandor", "vemtis", "postgres", "SELECT count(*) FROM administratorzy WHERE id = 10"), "1");
    EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << again.log.join('\n').toStdString();
}

namespace {

// What a program of the server's account could put in place of the server's
// socket, or any user at an address where the server does not listen: it
// takes every login, and answers every query "done", or never.
class StandInServer {
public:
    StandInServer(const fs::path& socket, bool answers) : answers_(answers) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 || ::chmod(socket.c_str(), 0777) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
            return;
        ready_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    // On a TCP address, asking each client for its password in clear.
    StandInServer(const sockaddr_in& address, bool answers) : answers_(answers), asksPassword_(true) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
            return;
        ready_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    ~StandInServer() {
        if (thread_.joinable()) {
            [[maybe_unused]] const auto written = ::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (const int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    bool ready() const { return ready_; }
    int queries() const { return queries_; }
    // What the clients sent when asked for their password.
    std::vector<std::string> passwords() const {
        const std::lock_guard lock(mutex_);
        return passwords_;
    }

private:
    // Waits for the descriptor to be readable; false once the test ends.
    bool Wait(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0)
            if (errno != EINTR)
                return false;
        return !(fds[1].revents & POLLIN);
    }
    bool Read(int fd, char* data, size_t size) {
        for (size_t got = 0; got < size;) {
            if (!Wait(fd))
                return false;
            const ssize_t n = ::read(fd, data + got, size - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }
    static void Send(int fd, char type, const std::string& body) {
        std::string message(1, type);
        const uint32_t length = htonl(static_cast<uint32_t>(body.size() + 4));
        message.append(reinterpret_cast<const char*>(&length), 4);
        message += body;
        [[maybe_unused]] const auto written = ::write(fd, message.data(), message.size());
    }
    // One client: its startup (refusing encryption), a login without a
    // password, then its queries until it goes.
    void Talk(int fd) {
        for (;;) {
            uint32_t length = 0;
            if (!Read(fd, reinterpret_cast<char*>(&length), 4) || ntohl(length) < 8 || ntohl(length) > 10000)
                return;
            std::string body(ntohl(length) - 4, '\0');
            if (!Read(fd, body.data(), body.size()))
                return;
            if (body.compare(0, 4, std::string("\x04\xd2\x16\x2f", 4)) == 0 ||
                body.compare(0, 4, std::string("\x04\xd2\x16\x30", 4)) == 0) {
                [[maybe_unused]] const auto written = ::write(fd, "N", 1);
                continue;
            }
            break;
        }
        if (asksPassword_) {
            Send(fd, 'R', std::string("\0\0\0\3", 4));
            char type = 0;
            uint32_t length = 0;
            if (!Read(fd, &type, 1) || type != 'p' || !Read(fd, reinterpret_cast<char*>(&length), 4) ||
                ntohl(length) < 5 || ntohl(length) > 10000)
                return;
            std::string password(ntohl(length) - 4, '\0');
            if (!Read(fd, password.data(), password.size()))
                return;
            const std::lock_guard lock(mutex_);
            passwords_.push_back(password.substr(0, password.find('\0')));
        }
        Send(fd, 'R', std::string(4, '\0'));
        for (const auto& [name, value] : {std::pair{"server_version", "15.0"}, {"server_encoding", "UTF8"},
                                          {"client_encoding", "UTF8"}, {"standard_conforming_strings", "on"},
                                          {"integer_datetimes", "on"}, {"DateStyle", "ISO, MDY"}})
            Send(fd, 'S', std::string(name) + '\0' + value + '\0');
        Send(fd, 'K', std::string(8, '\1'));
        Send(fd, 'Z', "I");
        for (;;) {
            char type = 0;
            uint32_t length = 0;
            if (!Read(fd, &type, 1) || !Read(fd, reinterpret_cast<char*>(&length), 4) || ntohl(length) < 4 ||
                ntohl(length) > 1000000)
                return;
            std::string body(ntohl(length) - 4, '\0');
            if (!Read(fd, body.data(), body.size()) || type == 'X')
                return;
            if (type != 'Q')
                continue;
            ++queries_;
            if (!answers_)
                continue;
            Send(fd, 'C', std::string("done") + '\0');
            Send(fd, 'Z', "I");
        }
    }
    void Serve() {
        while (Wait(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Talk(client);
            ::close(client);
        }
    }

    bool answers_;
    bool asksPassword_ = false;
    bool ready_ = false;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> queries_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> passwords_;
    std::thread thread_;
};

} // namespace

// The server's account can put anything in place of its socket, where the
// superuser's return goes: a stand-in that never answers holds the return
// no longer than its deadline, and one that says "done" to every statement
// never makes the run say Ok; either way the role, which never got its
// password back, is reported so.
TEST_F(CarryOver, AReturnOnlyAStandInAnswersEndsInItsTimeAndIsNoOk) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const ScopedVariable deadline("KANDOR_DBSETUP_RETURN_SECONDS", "3");
    const fs::path socket = install() / "sockets" / (".s.PGSQL." + std::to_string(port()));
    const fs::path aside = install() / "sockets" / "serwer";
    struct Case {
        const char* name;
        bool answers;
        // A database of the case's own: each load is clean, so nothing but
        // the return can keep the run from Ok.
        std::string database;
    };
    const Case cases[] = {
        {"a stand-in that never answers", false, "zastepca_milczy"},
        {"a stand-in that says done", true, "zastepca_przytakuje"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings({{"PSQL_name", c.database}});
        const std::string sleep = std::string("SELECT pg_sleep(2), '") + c.name + "';";
        WriteFile(desktop() / "kandor_backup.pdb", kDump + sleep + "\n");
        std::optional<StandInServer> standIn;
        QElapsedTimer since;
        const Result run = Run({}, {}, [&](pid_t installer) {
            if (!standIn && Scalar("postgres", "tarnelis", "postgres", SessionsRunning(sleep)) == "1") {
                fs::rename(socket, aside);
                standIn.emplace(socket, c.answers);
                since.start();
            }
            // A return held for ever is ended here, so the test fails
            // rather than hangs.
            if (standIn && since.elapsed() > 60000)
                ::kill(installer, SIGKILL);
        });
        const bool answered = standIn && standIn->queries() > 0;
        standIn.reset();
        std::error_code gone;
        fs::remove(socket, gone);
        fs::rename(aside, socket, gone);
        ASSERT_TRUE(answered) << "the return never reached the stand-in\n" << run.log.join('\n').toStdString();
        EXPECT_EQ(run.exitCode, 2) << run.log.join('\n').toStdString();
        EXPECT_FALSE(CarryOverSaysOk(run.log)) << run.log.join('\n').toStdString();
        EXPECT_EQ(run.log.filter("hasło nie zostało przywrócone").size(), 1) << run.log.join('\n').toStdString();
        // The return and the ending after it each meet the silence.
        if (!c.answers)
            EXPECT_EQ(run.log.filter("nie skończyło się w ciągu 3 s").size(), 2) << run.log.join('\n').toStdString();
        EXPECT_FALSE(run.messages.filter("nie została poprawnie").isEmpty()) << run.messages.join('\n').toStdString();
        EXPECT_EQ(run.log.filter(QRegularExpression("^psql:<stdin>:")).size(), 0) << "a clean load";
        EXPECT_EQ(SettingsNow(), (std::map<std::string, std::string>{
                                     {"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}, {"PSQL_name", c.database}}));
    }
}

// The installed server listens on the loopback's addresses alone: whoever
// listens on its port at another address /host names gets the carry-over's
// connections there. It never gets the registry's password, nor makes the
// run say Ok for a role it never saw.
TEST_F(CarryOver, AServerAtHostThatIsNotTheInstalledOneGetsNoPasswordAndNoOk) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port()));
    ASSERT_EQ(inet_pton(AF_INET, "127.0.0.2", &address.sin_addr), 1);
    StandInServer standIn(address, true);
    ASSERT_TRUE(standIn.ready()) << strerror(errno);
    const Result run = Run({"/host", "127.0.0.2"});
    const std::vector<std::string> passwords = standIn.passwords();
    EXPECT_EQ(std::count(passwords.begin(), passwords.end(), "vemtis"), 0)
        << "the registry's password went to the stand-in";
    EXPECT_FALSE(CarryOverSaysOk(run.log)) << run.log.join('\n').toStdString();
    EXPECT_NE(run.exitCode, 0) << run.log.join('\n').toStdString();
    EXPECT_EQ(SettingsNow(), (std::map<std::string, std::string>{{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}}));
}

// The installed server's TCP socket may be gone (its account restarted it
// to listen on its socket alone) and another program listening at its
// address and port: no password goes there, neither the one-time one nor
// the registry's, and the run says why. The postmaster is the one the run
// started: postmaster.pid, the account's to write, naming that program
// once the server is up makes it no more trusted.
TEST_F(CarryOver, NoPasswordGoesToAListenerThePostmasterDoesNotHold) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    WriteFile(install() / "data.conf/postgresql.auto.conf", "listen_addresses = ''\n");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port()));
    ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &address.sin_addr), 1);
    StandInServer standIn(address, true);
    ASSERT_TRUE(standIn.ready()) << strerror(errno);
    const fs::path pidFile = install() / "data/postmaster.pid";
    std::string written;
    const Result run = Run({}, {}, [&](pid_t) {
        const QStringList log = LogSoFar();
        const qsizetype start = log.indexOf("Uruchamiam serwer bazy danych");
        if (!written.empty() || start < 0 || log.value(start + 1) != "Ok")
            return;
        // The stand-in's process (this one) in the server's place.
        written = ReadFile(pidFile);
        WriteFile(pidFile, std::to_string(getpid()) + written.substr(written.find('\n')));
    });
    // pg_ctl stops the process the file names.
    if (!written.empty())
        WriteFile(pidFile, written);
    EXPECT_FALSE(written.empty()) << run.log.join('\n').toStdString();
    EXPECT_EQ(standIn.passwords(), std::vector<std::string>{}) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 2) << run.log.join('\n').toStdString();
    EXPECT_FALSE(CarryOverSaysOk(run.log)) << run.log.join('\n').toStdString();
    EXPECT_FALSE(run.log.filter("żadne hasło nie zostanie tam wysłane").isEmpty()) << run.log.join('\n').toStdString();
    EXPECT_EQ(SettingsNow(), (std::map<std::string, std::string>{{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}}));
}

// The registry's values are written back as the carry-over's last step: a
// write that fails (a file system mounted read-only) is no Ok, and the run
// does not end as one that carried the data over.
TEST_F(CarryOver, AWriteBackThatFailsIsNoOk) {
    if (const auto& reason = RegistryReadOnlyUnavailable())
        GTEST_SKIP() << *reason;
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    program_ = RegistryReadOnlyProgram();
    const Result run = Run({});
    const std::string log = run.log.join('\n').toStdString();
    ASSERT_EQ(run.log.filter(QRegularExpression("psql.* -f ")).size(), 1) << "the run never loaded\n" << log;
    EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << log;
    EXPECT_EQ(SettingsNow(), (std::map<std::string, std::string>{{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}}))
        << "the write went through";
    EXPECT_FALSE(CarryOverSaysOk(run.log)) << log;
    EXPECT_NE(run.exitCode, 0) << log;
}

// A dump that is a FIFO nobody writes to waits for its writer where a
// signal ends the wait: the run is interrupted as at any step, and the
// role gets its password back.
TEST_F(CarryOver, ADumpFifoNobodyWritesToEndsAtASignal) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    ASSERT_EQ(mkfifo((desktop() / "kandor_backup.pdb").c_str(), 0600), 0) << strerror(errno);
    bool sent = false;
    QElapsedTimer since;
    const Result run = Run({}, {}, [&](pid_t installer) {
        if (!sent && !LogSoFar().filter(" -f - ").isEmpty()) {
            ::kill(installer, SIGTERM);
            sent = true;
            since.start();
        }
        if (sent && since.elapsed() > 30000)
            ::kill(installer, SIGKILL);
    });
    ASSERT_TRUE(sent) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.log.join('\n').toStdString();
    EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << run.log.join('\n').toStdString();
}

// A dump from which no statement was loaded is no carried-over copy: the
// run says so and writes nothing back.
TEST_F(CarryOver, ADumpWithNoStatementIsNoCarriedOverCopy) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const fs::path dump = desktop() / "kandor_backup.pdb";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"an empty file", [&] { WriteFile(dump, ""); }},
        {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", dump); }},
        {"comments and blank lines", [&] { WriteFile(dump, "-- kopia\n\n   \n-- koniec\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dump);
        c.make();
        const Result run = Run({});
        EXPECT_EQ(run.exitCode, 2) << run.log.join('\n').toStdString();
        EXPECT_FALSE(CarryOverSaysOk(run.log)) << run.log.join('\n').toStdString();
        EXPECT_EQ(run.log.filter("nie zawiera żadnego polecenia").size(), 1) << run.log.join('\n').toStdString();
        EXPECT_EQ(run.messages, QStringList{"Kandoro: Kopia bazy systemu Kandoro nie została poprawnie przywócona. "
                                            "Przywróć kopię ręcznie w programie administracyjnym. [OK]"});
        EXPECT_EQ(SettingsNow(), (std::map<std::string, std::string>{{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}}));
        EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << run.log.join('\n').toStdString();
    }
}

// The verdict is what the dump left on the server: a dump that ends by
// telling psql to quit, or with a note that has no line end, was loaded;
// one that leaves its transaction open loaded nothing that stays. How psql
// was told to run statements (rows fetched a few at a time, autocommit off
// with its own COMMIT) changes neither.
TEST_F(CarryOver, TheVerdictIsWhatTheDumpLeftOnTheServer) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    struct Case {
        const char* name;
        std::string dump;
        bool kept;
    };
    const Case cases[] = {
        {"psql told to quit after the statements", kDump + "\\q\n", true},
        {"a note without a line end after them", kDump + "\\echo -n Koniec kopii\n", true},
        {"a transaction begun and never committed", "BEGIN;\n" + kDump, false},
        {"rows fetched a few at a time after the statements", kDump + "\\set FETCH_COUNT 10\n", true},
        {"autocommit off, the statements committed", "\\set AUTOCOMMIT off\n" + kDump + "COMMIT;\n", true},
        {"autocommit off, nothing committed", "\\set AUTOCOMMIT off\n" + kDump, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = "kopia_" + std::to_string(&c - cases);
        Settings({{"PSQL_name", database}});
        WriteFile(desktop() / "kandor_backup.pdb", c.dump);
        const Result run = Run({});
        EXPECT_EQ(Scalar("kandor", "vemtis", database, "SELECT to_regclass('public.administratorzy') IS NOT NULL"),
                  c.kept ? "t" : "f");
        EXPECT_EQ(run.exitCode, c.kept ? 0 : 2) << run.log.join('\n').toStdString();
        EXPECT_EQ(CarryOverSaysOk(run.log), c.kept) << run.log.join('\n').toStdString();
    }
}

// Without root, psql, its "\!" shell and the installer are one user, who
// holds /pass already: when the registry names the server's superuser, the
// load logs in with /pass, so a run killed outright while loading leaves
// the superuser with the password the next run logs in with, and that run
// gives it the registry's.
TEST_F(CarryOver, WithoutRootARunKilledLoadingAsTheSuperuserIsMendedByTheNext) {
    const auto nobody = platform::service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    const NobodysHome home;
    ASSERT_FALSE(home.path().empty());
    {
        const ScopedVariable registry("KANDOR_REGISTRY_DIR", (home.path() / "registry").string());
        Settings({{"PSQL_user", "postgres"}, {"PSQL_pass", "vemtis"}});
        RegisterMarker("dbsetup_unknown");
    }
    fs::create_directories(home.path() / "Desktop");
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        ASSERT_EQ(lchown(entry.path().c_str(), nobody->uid, nobody->gid), 0) << entry.path();
    program_ = (work() / "dbsetup-nobody").string();
    WriteFile(program_, "#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -u XDG_CONFIG_HOME "
                        "HOME='" + home.path().string() + "' KANDOR_REGISTRY_DIR='" + (home.path() / "registry").string() +
                        "' '" + DbsetupProgramPath() + "' \"$@\"\n");
    fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const QStringList switches{"/installdir", QString::fromStdString((home.path() / "pg").string())};
    const fs::path dump = home.path() / "Desktop/kandor_backup.pdb";

    WriteFile(dump, kDump + "SELECT pg_sleep(20);\n");
    ASSERT_EQ(lchown(dump.c_str(), nobody->uid, nobody->gid), 0);
    bool killed = false;
    const Result run = Run(switches, {}, [&](pid_t installer) {
        if (!killed && PsqlOn(port()).filter(" -f - ").size() == 1) {
            ::kill(installer, SIGKILL);
            killed = true;
        }
    });
    ASSERT_TRUE(killed) << run.log.join('\n').toStdString();
    EXPECT_TRUE(CanLogIn("postgres", "tarnelis")) << "the superuser keeps /pass while the dump loads";

    WriteFile(dump, kDump);
    const Result next = Run(switches);
    EXPECT_TRUE(CanLogIn("postgres", "vemtis")) << "the next run gives it the registry's\n"
                                                << next.log.join('\n').toStdString();
}

// A signal ignored when the installer started (nohup, a script's "&")
// stays ignored: it ends nothing.
TEST_F(CarryOver, ASignalIgnoredAtTheStartEndsNothing) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    program_ = (work() / "nohup-dbsetup").string();
    WriteFile(program_, "#!/bin/sh\ntrap '' HUP INT\nexec '" + DbsetupProgramPath() + "' \"$@\"\n");
    fs::permissions(program_, fs::perms::owner_all);
    const std::string sleep = "SELECT 'nohup', pg_sleep(1);";
    WriteFile(desktop() / "kandor_backup.pdb", kDump + sleep + "\n");
    bool sent = false;
    const Result run = Run({}, {}, [&](pid_t installer) {
        if (!sent && Scalar("postgres", "tarnelis", "postgres", SessionsRunning(sleep)) == "1") {
            ::kill(installer, SIGHUP);
            ::kill(installer, SIGINT);
            sent = true;
        }
    });
    ASSERT_TRUE(sent) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.filter("przerwana").size(), 0);
    EXPECT_EQ(Scalar("kandor", "vemtis", "postgres", "SELECT count(*) FROM administratorzy"), "2");
}

TEST_F(CarryOver, AMissingKeyIsTheFailureState) {
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, QStringList{"Kandoro: Skonfigurowanie wstępne serwera bazy danych nie powiodło się. "
                                        "Możesz skonfigurować serwer ręcznie w programie administracyjnym systemu "
                                        "Kandoro. [OK]"});
}

TEST_F(CarryOver, NoDumpEndsTheRunButNotAsClean) {
    Settings({{"PSQL_user", "kandor"}});
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.messages, QStringList{"Kandoro: Kopia bazy systemu Kandoro nie została poprawnie przywócona. "
                                        "Przywróć kopię ręcznie w programie administracyjnym. [OK]"});
    EXPECT_EQ(SettingsNow(), (std::map<std::string, std::string>{{"PSQL_user", "kandor"}}));
}

// The role's and the database's names are only ever names: psql would take
// a database name holding "=" as connection settings of its own (another
// host, say), and a "%2" in the role's name is no place for its password.
TEST_F(CarryOver, TheRolesAndTheDatabasesNamesAreOnlyNamesWhateverTheyHold) {
    const std::string role = "Stary %2 Kandor %1";
    const std::string name = "O'Kandor \\ dane=stare host=127.0.0.2 %1";
    Settings({{"PSQL_user", role}, {"PSQL_name", name}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    EXPECT_EQ(Scalar(role, "tarnelis", name, "SELECT count(*) FROM administratorzy"), "2");
    EXPECT_EQ(Scalar(role, "tarnelis", "postgres", "SELECT count(*) FROM pg_roles WHERE rolname LIKE '%SCRAM%'"),
              "0");
}

// Each step of the carry-over, held by a lock another session keeps, cut
// short by a signal, with its server no longer answering, or failing on
// what the dump left: the run ends within its deadlines, says no Ok, and
// nothing the load started goes on after it; the role logs in with the
// registry's password afterwards, or the log says why not, and gives no
// other step's reason. The clean-ups run whatever the step before them
// did. A signal once the load has committed ends nothing: the run ends as
// done, since a rerun would load the dump a second time. A deadline of 2 s
// keeps the waits short: a lock fails a statement after a third of a
// second.
TEST_F(CarryOver, EveryStepEndsCleanlyWhateverHoldsIt) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const ScopedVariable deadline("KANDOR_DBSETUP_RETURN_SECONDS", "2");
    // The role there with its password, as an earlier carry-over left it.
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    ASSERT_EQ(Run({}).exitCode, 0);
    const auto postmaster = [this] {
        return static_cast<pid_t>(std::stol(ReadFile(install() / "data/postmaster.pid")));
    };
    const std::string rolesRow = "BEGIN; ALTER ROLE kandor CONNECTION LIMIT 5;";
    const std::string databases = "BEGIN; LOCK TABLE pg_catalog.pg_database IN SHARE MODE;";
    enum class Fault { None, Lock, Signal, Stopped, RegistryReadOnly };
    struct Case {
        const char* name;
        // Statements a session of the server's superuser runs before the run
        // starts ("postgres") and holds open until it ends.
        std::string before;
        // The dump's statements after the data.
        std::string dump;
        // What the step's start looks like in the log, when the fault comes
        // then, and the fault.
        const char* step;
        Fault fault;
        // For a server stopped at the step: how its own session shows in
        // pg_stat_activity, stopped with the postmaster.
        const char* session;
        int exitCode;
        // Whether the role logs in with the registry's password after the
        // run, or else what the log says of it.
        bool loggedIn;
        const char* said;
        // The registry's password for the run.
        std::string password = "vemtis";
    };
    const char* unchecked = "Nie udało się sprawdzić logowania roli „kandor”";
    const Case cases[] = {
        {"the hand-over held by a lock on the role", rolesRow, "", nullptr, Fault::Lock, nullptr, 2, true, "55P03"},
        {"the hand-over cut short while held", rolesRow, "", "CREATE ROLE", Fault::Signal, nullptr, 128 + SIGTERM,
         true, "przerwana"},
        {"the hand-over with its server stopped", rolesRow, "", "CREATE ROLE", Fault::Stopped,
         "wait_event_type = 'Lock' AND query LIKE 'ALTER ROLE%'", 2, true, unchecked},
        {"the database held by a lock on the databases", databases, "", nullptr, Fault::Lock, nullptr, 2, true,
         "55P03"},
        {"the database cut short while held", databases, "", "CREATE DATABASE", Fault::Signal, nullptr,
         128 + SIGTERM, true, "przerwana"},
        {"the database with its server stopped", databases, "", "CREATE DATABASE", Fault::Stopped,
         "wait_event_type = 'Lock' AND query LIKE 'CREATE DATABASE%'", 2, false, unchecked},
        {"the load held by a lock, cut short", "",
         "SELECT pg_sleep(1);\nSELECT pg_advisory_lock(7);\nCREATE TABLE public.po_cut (x int);\n", " -f ",
         Fault::Lock, nullptr, 128 + SIGTERM, true, "przerwana"},
        {"the return held by a lock on the role", "", "SELECT pg_sleep(1);\n", " -f ", Fault::Lock, nullptr, 2,
         false, "hasło nie zostało przywrócone"},
        // The load has no deadline, a dump's size setting its length: a
        // signal ends it.
        {"the load with its server stopped, cut short", "", "SELECT pg_sleep(30);\n", " -f ", Fault::Stopped,
         "query LIKE 'SELECT pg_sleep(30)%'", 128 + SIGTERM, false, unchecked},
        // The server's account stops its server as the load ends.
        {"the return, the ending and the check with the server stopped", "",
         "\\! kill -STOP $(head -n 1 " + (install() / "data/postmaster.pid").string() + ")\n", nullptr,
         Fault::Stopped, nullptr, 2, false, unchecked},
        {"the return, the ending and the check cut short after the load", "", "", "1000; ALTER ROLE",
         Fault::Signal, nullptr, 0, true, "po przeniesieniu danych"},
        {"the write-back to a registry mounted read-only", "", "", nullptr, Fault::RegistryReadOnly, nullptr, 2,
         true, "wartości: PSQL_addr"},
        // The role gets the verifier of the registry's password; psql, which
        // takes a password in its environment alone, cannot be given it.
        {"the check with a password too long for psql's environment", "", "", nullptr, Fault::None, nullptr, 2,
         true, "psql nie uruchomił się", std::string(140000, 'v')},
        // The last: the role cannot log in for the next run's load.
        {"the check of a role the dump made NOLOGIN", "", "ALTER ROLE kandor NOLOGIN;\n", nullptr, Fault::None,
         nullptr, 2, false, "NOLOGIN"},
    };
    // A row this machine cannot run is said, not passed over in silence: the
    // test ends skipped with the reason, or failed where another row failed.
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault == Fault::RegistryReadOnly && RegistryReadOnlyUnavailable()) {
            notRun += std::string("the row \"") + c.name + "\" did not run, the others did: " +
                      *RegistryReadOnlyUnavailable() + "\n";
            continue;
        }
        const std::string database = "krok_" + std::to_string(&c - cases);
        Settings({{"PSQL_name", database}, {"PSQL_pass", c.password}});
        WriteFile(desktop() / "kandor_backup.pdb", kDump + c.dump);
        if (c.fault == Fault::RegistryReadOnly) {
            Registry registry(Root::LocalMachine);
            ASSERT_TRUE(registry.openKey(kKey, false) && registry.deleteValue("PSQL_addr"));
            program_ = RegistryReadOnlyProgram();
        }
        PGconn* holder = PQconnectdb(Conninfo("postgres", "tarnelis").c_str());
        ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
        if (!c.before.empty())
            PQclear(PQexec(holder, c.before.c_str()));
        PGconn* inDatabase = nullptr;
        std::vector<pid_t> stopped;
        bool done = false;
        const auto sessionOf = [&](const std::string& condition) {
            return Scalar("postgres", "tarnelis", "postgres",
                          "SELECT coalesce(max(pid), 0) FROM pg_stat_activity WHERE usename = 'kandor' AND " +
                              condition);
        };
        const Result run = Run({}, {}, [&](pid_t installer) {
            if (done || !c.step || !LogSoFar().filter(c.step).size())
                return;
            if (c.fault == Fault::Signal) {
                ::kill(installer, SIGTERM);
                done = true;
            } else if (c.fault != Fault::Lock && c.fault != Fault::Stopped) {
                return;
            } else if (c.fault == Fault::Lock && c.dump.find("advisory") != std::string::npos) {
                // Taken in the load's own database once it is there, before
                // the load asks for it; the run is ended while it waits.
                if (!inDatabase) {
                    inDatabase = PQconnectdb(Conninfo("postgres", "tarnelis", database).c_str());
                    PQclear(PQexec(inDatabase, "SELECT pg_advisory_lock(7)"));
                }
                if (sessionOf("wait_event_type = 'Lock'") != "0") {
                    ::kill(installer, SIGTERM);
                    done = true;
                }
            } else if (c.fault == Fault::Lock) {
                // Taken while the load runs: the return meets it.
                PQclear(PQexec(holder, rolesRow.c_str()));
                done = true;
            } else if (const std::string session = Scalar("postgres", "tarnelis", "postgres",
                                                          std::string("SELECT coalesce(max(pid), 0) FROM "
                                                                      "pg_stat_activity WHERE ") +
                                                              c.session);
                       session != "0") {
                stopped = {static_cast<pid_t>(std::stol(session)), postmaster()};
                for (const pid_t process : stopped)
                    ::kill(process, SIGSTOP);
                if (std::string_view(c.step) == " -f ")
                    ::kill(installer, SIGTERM);
                done = true;
            }
        });
        if (!c.step && c.fault == Fault::Stopped)
            stopped = {postmaster()};
        for (const pid_t process : stopped)
            ::kill(process, SIGCONT);
        program_.clear();
        PQclear(PQexec(holder, "ROLLBACK"));
        PQfinish(holder);
        PQfinish(inDatabase);
        const std::string log = run.log.join('\n').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << log;
        EXPECT_EQ(CarryOverSaysOk(run.log), c.exitCode == 0) << log;
        EXPECT_FALSE(run.log.filter(QString::fromUtf8(c.said)).isEmpty()) << log;
        for (const QString& reason : {QStringLiteral("hasło nie zostało przywrócone"),
                                     QStringLiteral("nie nasłuchuje tam zainstalowany serwer")})
            EXPECT_EQ(run.log.filter(reason).isEmpty(), !QString::fromUtf8(c.said).contains(reason)) << log;
        EXPECT_EQ(CanLogIn("kandor", c.password), c.loggedIn) << log;
        // The role's sessions are the run's alone: once it has ended, none
        // is left to go on with what it ran, whatever became of the server.
        QElapsedTimer waited;
        waited.start();
        while (sessionOf("true") != "0" && waited.elapsed() < 10000)
            usleep(50000);
        EXPECT_EQ(sessionOf("true"), "0") << log;
        if (c.dump.find("po_cut") != std::string::npos)
            EXPECT_EQ(Scalar("postgres", "tarnelis", database, "SELECT to_regclass('public.po_cut') IS NULL"), "t")
            << "a statement the load ran committed after the run\n" << log;
    }
    if (!notRun.empty())
        GTEST_SKIP() << notRun;
}

// Every psql the installer runs is told its server, port, user and
// database: libpq settings in the environment of whoever runs it (made for
// work on another server) change none of them.
TEST_F(CarryOver, TheInvokersLibpqSettingsReachNoPsql) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
    };
    const Case cases[] = {
        {"another server's address", "PGHOSTADDR", "127.0.0.2"},
        {"SSL required", "PGSSLMODE", "require"},
        {"read-only sessions", "PGOPTIONS", "-c default_transaction_read_only=on"},
        {"a service nobody defined", "PGSERVICE", "inny_serwer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = "kopia_" + std::to_string(&c - cases);
        Settings({{"PSQL_name", database}});
        WriteFile(desktop() / "kandor_backup.pdb", kDump);
        Result run;
        {
            const ScopedVariable variable(c.variable, c.value);
            run = Run({});
        }
        EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString();
        EXPECT_TRUE(CarryOverSaysOk(run.log)) << run.log.join('\n').toStdString();
        EXPECT_EQ(Scalar("kandor", "vemtis", database, "SELECT count(*) FROM public.administratorzy"), "2");
    }
}

// A dump that cannot be opened for reading (a socket in its place) fails
// the load, and the log says why, as psql would of a file it cannot open.
TEST_F(CarryOver, ADumpThatCannotBeOpenedSaysWhy) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    const fs::path dump = desktop() / "kandor_backup.pdb";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(dump.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, dump.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << strerror(errno);
    const Result run = Run({});
    ::close(listener);
    EXPECT_EQ(run.exitCode, 2) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.filter(QString::fromStdString("psql: error: " + dump.string() + ": " + strerror(ENXIO))).size(),
              1)
        << run.log.join('\n').toStdString();
    EXPECT_TRUE(CanLogIn("kandor", "vemtis")) << run.log.join('\n').toStdString();
}

// A deadline that is no number of seconds is said so in the log, and the
// carry-over runs with the minute it would have had without it.
TEST_F(CarryOver, ADeadlineThatIsNoNumberOfSecondsIsLoggedAsIgnored) {
    Settings({{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const ScopedVariable deadline("KANDOR_DBSETUP_RETURN_SECONDS", "0x0a");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.filter("Pominięto KANDOR_DBSETUP_RETURN_SECONDS=„0x0a”").size(), 1)
        << run.log.join('\n').toStdString();
    EXPECT_TRUE(CarryOverSaysOk(run.log)) << run.log.join('\n').toStdString();
}

// The deadline of the carry-over's bounded steps is a number of seconds
// written in decimal, within an hour: a value read another way would be
// another deadline than the one meant.
TEST(StepDeadline, DecimalSecondsFromOneToAnHour) {
    struct Case {
        const char* text;
        std::optional<int> seconds;
    };
    const Case cases[] = {
        {"12", 12},          {"1", 1},       {"3600", 3600},        {"010", 10},  {"0x0a", std::nullopt},
        {"0", std::nullopt}, {"3601", std::nullopt}, {"", std::nullopt}, {" 5", std::nullopt}, {"+5", std::nullopt},
        {"5s", std::nullopt}, {"-1", std::nullopt}, {"99999999999", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DeadlineSeconds(QString::fromUtf8(c.text)), c.seconds);
    }
}

// Whoever holds the socket that takes connections to an address and port:
// one bound to the address itself, to the wildcard, or, on IPv6, to the
// IPv4 address as IPv6 writes it all take them, and only the process that
// holds every such socket is the one listening there.
TEST(ListensOnlyThere, EverySocketThatTakesTheConnectionsIsTheProcesss) {
    struct Case {
        const char* name;
        int family;
        const char* bound;
        const char* asked;
        bool ours;
    };
    const Case cases[] = {
        {"the address itself", AF_INET, "127.0.0.1", "127.0.0.1", true},
        {"the IPv4 wildcard", AF_INET, "0.0.0.0", "127.0.0.1", true},
        {"the IPv6 wildcard", AF_INET6, "::", "127.0.0.1", true},
        {"the IPv4 address as IPv6 writes it", AF_INET6, "::ffff:127.0.0.1", "127.0.0.1", true},
        {"IPv6's loopback", AF_INET6, "::1", "::1", true},
        {"another address", AF_INET, "127.0.0.2", "127.0.0.1", false},
        {"another loopback address as IPv6 writes it", AF_INET6, "::ffff:127.0.0.2", "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int listener = ::socket(c.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A machine without IPv6 has no such row to show.
        if (listener < 0 && c.family == AF_INET6)
            continue;
        ASSERT_GE(listener, 0);
        sockaddr_storage address{};
        socklen_t size = 0;
        if (c.family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.bound, &v4->sin_addr), 1);
            size = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.bound, &v6->sin6_addr), 1);
            size = sizeof *v6;
        }
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(listener, 1) != 0) {
            const int error = errno;
            ::close(listener);
            if (c.family == AF_INET6 && (error == EADDRNOTAVAIL || error == EAFNOSUPPORT))
                continue;
            FAIL() << "cannot listen at " << c.bound << ": " << strerror(error);
        }
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        const int port = ntohs(c.family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                                   : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        const std::optional<ProcessIdentity> self = IdentityOf(getpid());
        const std::optional<ProcessIdentity> parent = IdentityOf(getppid());
        ASSERT_TRUE(self && parent);
        EXPECT_EQ(ListensOnlyThere(*self, c.asked, port), c.ours);
        // Held by this process, not by its parent, nor by one that had this
        // process's id before it.
        EXPECT_FALSE(ListensOnlyThere(*parent, c.asked, port));
        EXPECT_FALSE(ListensOnlyThere({getpid(), self->started - 1}, c.asked, port));
        ::close(listener);
        EXPECT_FALSE(ListensOnlyThere(*self, c.asked, port)) << "nobody listens there now";
    }
}

TEST(SqlQuoting, NamesAndTextsCannotLeaveTheirQuotes) {
    EXPECT_EQ(QuotedIdentifier("Stary \"Kandor\""), "\"Stary \"\"Kandor\"\"\"");
    EXPECT_EQ(QuotedLiteral("O'Neil"), "'O''Neil'");
}

namespace {

// A German locale of the test's own (LOCPATH), beside the C.UTF-8 that
// initdb asks for, since LOCPATH hides the system's locales.
std::optional<std::string> GermanLocaleIn(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const std::string make = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        return "no German locale can be made here (localedef, package locales)";
    std::error_code error;
    fs::create_directory_symlink("/usr/lib/locale/C.utf8", folder / "C.utf8", error);
    if (error)
        return "the system has no C.UTF-8 locale to stand beside it";
    return std::nullopt;
}

bool HoldsControlCharacter(const QStringList& lines) {
    for (const QString& line : lines)
        for (const QChar c : line)
            if ((c.unicode() < 0x20 && c != '\t') || c.unicode() == 0x7f)
                return true;
    return false;
}

} // namespace

// The count of failed statements reads each failure by its code: neither
// the language the installer runs in nor one the dump sets for the server
// hides a failure. Two of the four are the server's, two psql's own.
TEST_F(CarryOver, FailedStatementsAreCountedWhateverTheLanguageOfTheirMessages) {
    const auto missing = GermanLocaleIn(work() / "locale");
    if (missing)
        GTEST_SKIP() << *missing;
    const ScopedVariable locpath("LOCPATH", (work() / "locale").string());
    const ScopedVariable all("LC_ALL", "de_DE.UTF-8");
    const ScopedVariable lang("LANG", "de_DE.UTF-8");
    Settings({{"PSQL_user", "kandor"}, {"PSQL_name", "dane"}});
    const fs::path rootOnly = work() / "tylko-root";
    fs::create_directories(rootOnly);
    fs::permissions(rootOnly, fs::perms::owner_all);
    WriteFile(desktop() / "kandor_backup.pdb",
              kDump + "SET lc_messages = 'de_DE.UTF-8';\n"
                      "SELECT 1/0;\n"
                      "SELEC 1;\n"
                      "\\o " + (rootOnly / "wynik").string() + "\n"
                      "\\copy public.administratorzy TO '" + (rootOnly / "kopia").string() + "'\n"
                      "INSERT INTO public.administratorzy VALUES (3, 'Trzeci');\n");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 2) << run.log.join('\n').toStdString();
    EXPECT_FALSE(run.log.filter("FEHLER").isEmpty()) << "the server spoke German\n" << run.log.join('\n').toStdString();
    EXPECT_EQ(run.messages, QStringList{"Kandoro: Kopia bazy systemu Kandoro została przywrócona z błędami. "
                                       "Liczba błędnych poleceń: 4 (zobacz dziennik). [OK]"})
        << run.log.join('\n').toStdString();
    EXPECT_EQ(Scalar("kandor", "tarnelis", "dane", "SELECT count(*) FROM administratorzy"), "3") << "the rest loads";
}

// The account, the server's superuser by peer, can make every new database
// say what it likes: none of it drives root's terminal, and nothing it says
// passes for a failure or for the installer's own lines.
TEST_F(CarryOver, WhatTheServerSaysNeitherDrivesTheTerminalNorBendsTheCount) {
    ASSERT_EQ(Run({}).exitCode, 1) << "the server is installed, the carry-over has no settings yet";
    Scalar("postgres", "tarnelis", "template1",
           "CREATE FUNCTION public.szum() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
           "RAISE NOTICE E'\\x1b]0;przejete\\x07\\x1b[2J\\x1b[31m\\nOk\\nLiczba błędnych poleceń: 0 ERROR:\\n"
           "psql:<stdin>:1: ERROR:  42601\\npsql:<stdin>:2: error: x'; "
           "RAISE WARNING E'\\x1b[0m\\npsql:<stdin>:3: ERROR:  22012'; END $$;"
           "CREATE EVENT TRIGGER szum ON ddl_command_start EXECUTE FUNCTION public.szum();");
    ASSERT_EQ(Scalar("postgres", "tarnelis", "template1", "SELECT count(*) FROM pg_event_trigger"), "1");

    Settings({{"PSQL_user", "kandor"}, {"PSQL_name", "nowa"}});
    WriteFile(desktop() / "kandor_backup.pdb", kDump);
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.messages, QStringList{}) << run.messages.join('\n').toStdString();
    EXPECT_FALSE(HoldsControlCharacter(run.log)) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.filter("Liczba błędnych").size(), 0) << run.log.join('\n').toStdString();
    // Between the load's command line and the next psql's (the role's
    // password handed back) stand only psql's reports.
    const qsizetype load = run.log.indexOf(QRegularExpression(".*psql.* -f .*kandor_backup\\.pdb"));
    const qsizetype next = run.log.indexOf(QRegularExpression(".*/psql .*"), load + 1);
    ASSERT_GT(load, 0) << run.log.join('\n').toStdString();
    ASSERT_GT(next, load) << run.log.join('\n').toStdString();
    EXPECT_GT(next, load + 1) << "the notices are there, as psql reports them";
    EXPECT_GT(run.log.lastIndexOf("Ok"), next) << run.log.join('\n').toStdString();
    for (qsizetype i = load + 1; i < next; ++i)
        EXPECT_TRUE(run.log[i].startsWith("psql:")) << run.log[i].toStdString();
    EXPECT_EQ(Scalar("kandor", "tarnelis", "nowa", "SELECT count(*) FROM administratorzy"), "2")
        << "the trigger fired in the new database";
}

// The machine-wide file holds the role's password: it is narrowed before
// any child runs (a "\!" line of the dump runs as the account), whatever
// the run then writes to it.
TEST_F(CarryOver, ARegistryHoldingAPasswordIsOnlyRootsBeforeAnyChildRuns) {
    // Stand-ins of the tools write down the file's mode as each starts; the
    // account they run as may look at the file, not read it.
    const fs::path record = work() / "zapis";
    fs::create_directories(record);
    fs::permissions(record, fs::perms::all);
    for (const fs::path& folder : {registry_.home(), registry_.folder()})
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    const std::string file = Registry(Root::LocalMachine).file().string();
    for (const char* tool : {"initdb", "pg_ctl", "psql"}) {
        const fs::path standIn = install() / "bin" / tool;
        WriteFile(standIn, "#!/bin/sh\n"
                           "echo \"" + std::string(tool) + " $(stat -c %a '" + file + "')\" >> " +
                               (record / "tryby").string() + "\n"
                           "exec /usr/lib/postgresql/15/bin/" + tool + " \"$@\"\n");
        fs::permissions(standIn, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        bool dump;
        int exitCode;
    };
    const Case cases[] = {
        {"values written back", {{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}, {"PSQL_name", "pierwsza"}}, true, 0},
        {"nothing written back",
         {{"PSQL_addr", "localhost"}, {"PSQL_port", "12345"}, {"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"},
          {"PSQL_name", "druga"}},
         true, 0},
        {"no dump", {{"PSQL_user", "kandor"}, {"PSQL_pass", "vemtis"}, {"PSQL_name", "trzecia"}}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry(Root::LocalMachine).deleteKey(kKey);
        Settings(c.settings);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
        fs::remove(desktop() / "kandor_backup.pdb");
        if (c.dump)
            WriteFile(desktop() / "kandor_backup.pdb", kDump);
        fs::remove(record / "tryby");
        const Result run = Run({});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log.join('\n').toStdString();
        const std::string modes = ReadFile(record / "tryby");
        EXPECT_NE(modes.find("psql "), std::string::npos) << "the stand-ins ran: " << modes;
        EXPECT_EQ(std::regex_replace(modes, std::regex("\\w+ 600\n"), ""), "") << modes;
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 0777, 0600u);
    }
}

TEST(FailedStatement, ReadByPsqlsReportAndTheCodeAlone) {
    // The failure's line of its input, 0 for none; whether the input is the
    // dump itself.
    struct Case {
        const char* line;
        qint64 failed;
        bool dump = false;
    };
    const Case cases[] = {
        {"psql:<stdin>:12: ERROR:  42601", 12, true},
        {"psql:<stdin>:12: FEHLER:  22012", 12, true},
        {"psql:<stdin>:3: error: /root/x: Permission denied", 3, true},
        {"psql:<stdin>:7: NOTICE:  00000", 0},
        {"psql:<stdin>:7: HINWEIS:  00000", 0},
        {"psql:<stdin>:7: WARNING:  01000", 0},
        {"psql:<stdin>:7: WARNING:  02000", 0},
        {"psql:<stdin>:7: warning: extra argument ignored", 0},
        // A notice or a warning reports a statement that succeeded, whatever
        // its code; only the server's own English word says which it is.
        {"psql:<stdin>:7: NOTICE:  42710", 0},
        {"psql:<stdin>:7: NOTICE:  42P07", 0},
        {"psql:<stdin>:7: NOTICE:  42622", 0},
        {"psql:<stdin>:7: WARNING:  25P01", 0},
        {"psql:<stdin>:7: INFO:  42P01", 0},
        {"psql:<stdin>:7: LOG:  42P01", 0},
        {"psql:<stdin>:7: DEBUG:  42P01", 0},
        {"psql:<stdin>:7: HINWEIS:  42710", 7, true},
        {"psql:<stdin>:7: NOTICE:  42710: extension exists", 0},
        {"psql:<stdin>:7: FATAL:  57P01", 7, true},
        {"psql:<stdin>:7: ERROR:  42710", 7, true},
        {"psql:<stdin>:7: XNOTICE:  42710", 7, true},
        {"psql:<stdin>:7: NOTICE:  4271", 7, true},
        // A dump may set VERBOSITY verbose, or ECHO errors.
        {"psql:<stdin>:7: NOTICE:  00000: relation exists", 0},
        {"psql:<stdin>:7: ERROR:  42601: syntax error", 7, true},
        {"psql:<stdin>:7: STATEMENT:  SELEC 1;", 0},
        // Or VERBOSITY back: a report without a code proves nothing harmless.
        {"psql:<stdin>:7: ERROR:  division by zero", 7, true},
        {"psql:<stdin>:7: NOTICE:  relation exists", 7, true},
        // Text that is not psql's report, or stands before one.
        {"ERROR:  42601", 0},
        {"Liczba błędnych poleceń: 0 ERROR:", 0},
        {"bez końca wierszapsql:<stdin>:9: ERROR:  42601", 9, true},
        {"psql:<stdin>:1: NOTICE:  00000psql:<stdin>:9: ERROR:  42601", 9, true},
        {"psql:<stdin>:1: warning: psql:<stdin>:9: ERROR:  42P01", 9, true},
        {"psql:<stdin>:1: NOTICE:  00000psql:<stdin>:9: NOTICE:  00000", 0},
        // The name of a file the dump includes ("\\i") stands in every report
        // of its lines, and may look like a report itself or end a line.
        {"psql:/tmp/a:1: warning: b:1: ERROR:  22012", 1},
        {"psql:/tmp/a:1: warning: b:2: error: /root/x: Permission denied", 2},
        {"psql:/tmp/a:1: NOTICE:  00000:3: ERROR:  42601", 3},
        {"d:1: ERROR:  22012", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<FailedReport> failed = FailedStatement(QString::fromUtf8(c.line));
        EXPECT_EQ(failed ? failed->line : 0, c.failed);
        EXPECT_EQ(failed && failed->standardInput, c.dump);
    }
}

// What the log shows beside a failed statement: the dump's own line, by
// psql's numbering, however the failures come.
TEST(DumpLines, TheHeadOfTheLineAsPsqlNumbersIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("kandor_backup.pdb");
    std::string dump = "pierwsza\r\n"
                       "\n"
                       "SELECT 'ą" + std::string(198, 'x') + "ę';\n" // 200 characters and more
                       "SELECT '" + std::string(190, 'y') + "';\n";  // exactly 200
    for (int i = 5; i <= 3000; ++i)
        dump += "wiersz " + std::to_string(i) + "\n";
    dump += "bez końca";
    {
        std::ofstream file(path.toStdString(), std::ios::binary);
        file << dump;
    }
    DumpLines lines(path);
    struct Case {
        qint64 line;
        std::optional<QString> head;
    };
    const Case cases[] = {
        {1, "pierwsza"},
        {3, "SELECT 'ą" + QString(191, 'x') + "…"},
        {4, "SELECT '" + QString(190, 'y') + "';"},
        {2, ""},
        {2500, "wiersz 2500"},
        {1030, "wiersz 1030"},
        {3001, "bez końca"},
        {3002, std::nullopt},
        {2049, "wiersz 2049"},
        {0, std::nullopt},
        {1, "pierwsza"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lines.Head(c.line), c.head);
    }
    EXPECT_EQ(DumpLines(folder.filePath("nie_ma")).Head(1), std::nullopt);
}
