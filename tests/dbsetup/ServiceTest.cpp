/*
 * Tests that register the database server as a service, either as a unit for a systemd whose
 * systemctl is a shell script the test writes, or as a record file when KANDOR_SYSTEMCTL is set
 * empty. StandInSystemd points KANDOR_SYSTEMCTL and KANDOR_SYSTEMD_UNIT_DIR at a temporary home,
 * then logs each systemctl call there so tests can compare them. In every test the backend is set
 * up before Services::Local() is asked for services. The tests check how the unit text is escaped,
 * which folders are refused, file modes under a zero umask, and that line ends are refused. The
 * DbsetupRun tests run the dbsetup program itself: with a unit already installed, with a record
 * folder that cannot be made, and as the account nobody.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/service/Accounts.h"
#include "platform/service/Service.h"
#include "tests/dbsetup/DbsetupFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TemporaryRegistry.h"

namespace fs = std::filesystem;
namespace service = platform::service;

namespace {

// A file that cannot be opened gives an empty string: the failed stream hands over no characters.
std::string Read(const fs::path& path) {
    std::stringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

// A systemd of the test's own: a systemctl that writes down how it was
// called and knows the units of its own folder, so no test reaches the
// machine's service manager or leaves a unit behind.
class StandInSystemd {
public:
    // The members are built in the order they are declared, so home_ already exists when the two
    // variables take their paths from it.
    StandInSystemd()
        : systemctl_("KANDOR_SYSTEMCTL", (home_.path() / "systemctl").string()),
          units_("KANDOR_SYSTEMD_UNIT_DIR", (home_.path() / "units").string()) {
        fs::create_directories(units());
        // The script appends its arguments as one line to "calls" beside it. For "show", the empty
        // loop leaves $unit holding the last argument, and the answer is LoadState=loaded only if
        // that file lies in the units folder. Every other command is only logged.
        std::ofstream(home_.path() / "systemctl")
            << "#!/bin/sh\n"
               "echo \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
               "if [ \"$1\" = show ]; then\n"
               "    for unit; do :; done\n"
               "    if [ -f \"$(dirname \"$0\")/units/$unit\" ]; then echo LoadState=loaded;\n"
               "    else echo LoadState=not-found; fi\n"
               "fi\n";
        // Without the execute bit the script could not be run as systemctl.
        fs::permissions(home_.path() / "systemctl", fs::perms::owner_all);
    }

    fs::path units() const { return home_.path() / "units"; }
    // Lines come back in call order. If no call was ever made there is no "calls" file, and the
    // result is empty, which tests compare with an empty vector.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream file(home_.path() / "calls");
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

private:
    // Must stay declared before systemctl_ and units_, which take their paths from it.
    TemporaryHome home_;
    ScopedVariable systemctl_;
    ScopedVariable units_;
};

// Services as units of the stand-in systemd or, with no systemctl at all,
// as records.
struct ServiceBackend {
    explicit ServiceBackend(bool systemd) {
        if (systemd)
            standIn.emplace();
        else
            noSystemd.emplace("KANDOR_SYSTEMCTL", "");
    }
    std::optional<StandInSystemd> standIn;
    std::optional<ScopedVariable> noSystemd;
};

// Fields in order: name, account, bin folder, data folder, port, log file and socket folder. The
// socket folder is the folder itself, which the unit's -k argument shows.
service::ServerService ServerIn(const std::string& folder) {
    return {"Kandoro Database", "postgres", folder + "/bin", folder + "/data", "12345", folder + "/logs.txt", folder};
}

bool IsRoot() {
    return geteuid() == 0;
}

} // namespace

TEST(SystemdServices, TheUnitHoldsEveryValueAsSystemdReadsItAndIsEnabled) {
    if (!IsRoot())
        GTEST_SKIP() << "services are systemd units only for root";
    TestApplication();
    TemporaryRegistry registry;
    // systemd expands specifiers everywhere and variables only in the
    // arguments (argv[0] included), never in the program's path: "@" gives
    // the path, then argv[0], each spelt for where it stands.
    struct Case {
        const char* name;
        std::string folder;
        std::string path; // the folder in the program's path
        std::string word; // the folder inside a quoted argument
    };
    // Example: for "/opt/a$b/pgsql" the program's path keeps "$" as it is, while the quoted
    // argument doubles it to "$$". A "%" is doubled in both places.
    const Case cases[] = {
        {"a blank and a specifier's percent sign", "/opt/a b%c", "/opt/a b%%c", "/opt/a b%%c"},
        {"a dollar sign", "/opt/a$b/pgsql", "/opt/a$b/pgsql", "/opt/a$$b/pgsql"},
        {"a dollar sign that would name a variable", "/opt/$HOME", "/opt/$HOME", "/opt/$$HOME"},
        {"a variable in braces", "/opt/a${X}b", "/opt/a${X}b", "/opt/a$${X}b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInSystemd systemd;
        const auto services = service::Services::Local();
        ASSERT_TRUE(services->add(ServerIn(c.folder)));
        // "#" stands for the folder in the program's path, "~" in a word.
        std::string expected = "[Unit]\nDescription=Kandoro Database\nAfter=network.target\n\n"
                               "[Service]\nType=forking\nUser=postgres\n"
                               "ExecStart=@\"#/bin/pg_ctl\" \"~/bin/pg_ctl\" start -D \"~/data\" -l \"~/logs.txt\" "
                               "-o \"-p '12345' -k '\\\"~\\\"'\" -w -t 60\n"
                               "ExecStop=@\"#/bin/pg_ctl\" \"~/bin/pg_ctl\" stop -D \"~/data\" -m fast\n"
                               "TimeoutSec=120\n\n[Install]\nWantedBy=multi-user.target\n";
        // Each search starts again from the beginning of the text, so a replacement text holding
        // its own mark would never end. No case holds "#" or "~".
        for (const auto& [mark, text] : {std::pair{'#', c.path}, std::pair{'~', c.word}})
            for (std::size_t at; (at = expected.find(mark)) != std::string::npos;)
                expected.replace(at, 1, text);
        EXPECT_EQ(Read(systemd.units() / "kandoro-database.service"), expected);
        // Adding a service makes exactly two calls, reload first and then enable. No show call
        // comes before them.
        EXPECT_EQ(systemd.calls(), (std::vector<std::string>{"daemon-reload", "enable kandoro-database.service"}));
        EXPECT_TRUE(services->exists("Kandoro Database"));
        EXPECT_FALSE(fs::exists(service::ServiceRecordFolder())) << "no record beside the unit";

        EXPECT_TRUE(services->remove("Kandoro Database"));
        EXPECT_FALSE(fs::exists(systemd.units() / "kandoro-database.service"));
        // at(3) throws if fewer than four calls were made. One more call comes after add's two and
        // before the disable.
        EXPECT_EQ(systemd.calls().at(3), "disable kandoro-database.service");
        EXPECT_FALSE(services->exists("Kandoro Database"));
    }
}

// systemd refuses a program path holding a quote, an apostrophe, a
// backslash or a control character ("special characters"): such a folder
// gets no unit at all rather than one that never starts.
TEST(SystemdServices, AProgramPathSystemdCannotTakeGetsNoUnit) {
    if (!IsRoot())
        GTEST_SKIP() << "services are systemd units only for root";
    TestApplication();
    TemporaryRegistry registry;
    // The literal is split after "\x7f" so that "b" is not read as another hex digit of the
    // escape.
    for (const std::string folder : {"/opt/a\"b/pgsql", "/opt/a'b", "/opt/a\\b", "/opt/a\tb", "/opt/a\x7f" "b"}) {
        SCOPED_TRACE(folder);
        StandInSystemd systemd;
        const auto services = service::Services::Local();
        EXPECT_FALSE(services->add(ServerIn(folder)));
        EXPECT_FALSE(services->failure().empty());
        EXPECT_FALSE(fs::exists(systemd.units() / "kandoro-database.service"));
        // A refused folder makes no systemctl call at all, not even daemon-reload.
        EXPECT_EQ(systemd.calls(), std::vector<std::string>{});
    }
}

// What systemd itself makes of the unit, where its tools are here: the
// program is found under folders with "$", "%", "${...}" and blanks.
TEST(SystemdServices, SystemdFindsTheProgramTheUnitNames) {
    if (!IsRoot())
        GTEST_SKIP() << "services are systemd units only for root";
    // Any nonzero status, including a shell that could not run, skips the test.
    const int found = std::system("command -v systemd-analyze >/dev/null 2>&1");
    if (found != 0)
        GTEST_SKIP() << "systemd-analyze is not installed (Debian's package systemd): the unit's text is checked "
                        "by TheUnitHoldsEveryValueAsSystemdReadsItAndIsEnabled alone";
    TestApplication();
    TemporaryRegistry registry;
    TemporaryHome home;
    // "a$$b" checks that a folder name that already holds "$$" is doubled again rather than left
    // as it is.
    for (const std::string name : {"a$b", "a$$b", "a%b", "a${X}b", "a b"}) {
        SCOPED_TRACE(name);
        const fs::path folder = home.path() / name;
        fs::create_directories(folder / "bin");
        // A stub pg_ctl that can be executed, so that verify finds a real program at the path the
        // unit names.
        std::ofstream(folder / "bin/pg_ctl") << "#!/bin/sh\n";
        fs::permissions(folder / "bin/pg_ctl", fs::perms::owner_all);
        StandInSystemd systemd;
        ASSERT_TRUE(service::Services::Local()->add(ServerIn(folder.string())));
        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start("systemd-analyze", {"verify", "--man=no",
                                         QString::fromStdString((systemd.units() / "kandoro-database.service").string())});
        // waitForFinished returns false if verify has not ended within 60 seconds.
        ASSERT_TRUE(verify.waitForFinished(60000));
        const QString said = QString::fromUtf8(verify.readAll());
        EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
        // The exit code alone is not enough: a complaint that names the executable means systemd
        // resolved some other path.
        EXPECT_FALSE(said.contains("executable")) << said.toStdString();
    }
}

// What root writes the service into decides which program root starts as
// which account: whatever the umask, nobody else may write the record, the
// unit or a folder made for them, and a record or unit that others could
// write is narrowed as it is written again.
TEST(Services, NobodyElseMayWriteTheRecordTheUnitOrTheFoldersMadeForThem) {
    TestApplication();
    // If lstat fails the path counts as writable, so a missing file or folder fails the test too.
    const auto othersMayWrite = [](const fs::path& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    };
    // Records are always tested. The systemd backend only runs as root.
    for (const bool systemd : {false, true}) {
        if (systemd && !IsRoot())
            continue;
        SCOPED_TRACE(systemd ? "systemd" : "record");
        TemporaryRegistry registry;
        const ServiceBackend backend(systemd);
        const fs::path written = systemd ? backend.standIn->units() / "kandoro-database.service"
                                         : service::ServiceRecordFolder() / "kandoro-database";
        // umask(0) runs as the member is built, so any file or folder made without an explicit
        // mode would be open to everyone. The destructor puts the old mask back when the iteration
        // ends.
        struct Umask {
            mode_t saved = umask(0);
            ~Umask() { umask(saved); }
        } open;
        const auto services = service::Services::Local();
        ASSERT_TRUE(services->add(ServerIn("/opt/k"))) << services->failure();
        EXPECT_FALSE(othersMayWrite(written));
        // Only the record backend makes these folders, so only there are they checked.
        if (!systemd)
            for (const fs::path& made : {registry.folder(), service::ServiceRecordFolder()})
                EXPECT_FALSE(othersMayWrite(made)) << made;
        // Opens the written file to everyone. The second add must narrow it again and rewrite it,
        // which the content check below confirms.
        fs::permissions(written, fs::perms::all);
        ASSERT_TRUE(services->add(ServerIn("/opt/k"))) << services->failure();
        EXPECT_FALSE(othersMayWrite(written));
        EXPECT_NE(Read(written).find("/opt/k/bin"), std::string::npos);
    }
}

// A line end would end the setting and start another of the caller's making.
TEST(Services, ALineEndInAnyValueIsRefusedAndNothingIsWritten) {
    if (!IsRoot())
        GTEST_SKIP() << "services are systemd units only for root";
    TestApplication();
    TemporaryRegistry registry;
    using Field = std::string service::ServerService::*;
    const std::pair<const char*, Field> texts[] = {{"name", &service::ServerService::name},
                                                   {"account", &service::ServerService::account},
                                                   {"port", &service::ServerService::port}};
    const std::pair<const char*, fs::path service::ServerService::*> paths[] = {
        {"bin", &service::ServerService::binFolder},
        {"data", &service::ServerService::dataFolder},
        {"log", &service::ServerService::logFile},
        {"sockets", &service::ServerService::socketFolder}};
    for (const bool systemd : {true, false}) {
        for (const char* end : {"\n", "\r"}) {
            std::vector<std::pair<std::string, service::ServerService>> cases;
            for (const auto& [name, field] : texts) {
                service::ServerService s = ServerIn("/opt/k");
                // Example: the name becomes "Kandoro Database\nExecStartPre=/bin/sh". Written as
                // it is, that would add a setting of its own to the unit.
                s.*field += std::string(end) + "ExecStartPre=/bin/sh";
                cases.emplace_back(name, s);
            }
            for (const auto& [name, field] : paths) {
                service::ServerService s = ServerIn("/opt/k");
                // Path fields get the line end in the middle, followed by "x".
                s.*field = (s.*field).string() + end + "x";
                cases.emplace_back(name, s);
            }
            for (const auto& [name, s] : cases) {
                SCOPED_TRACE(std::string(systemd ? "systemd, " : "record, ") + name + (*end == '\n' ? " \\n" : " \\r"));
                // A fresh backend for each case, so nothing one case left behind is seen by the
                // next.
                const ServiceBackend backend(systemd);
                EXPECT_FALSE(service::Services::Local()->add(s));
                std::error_code error;
                // The overload with error_code returns false instead of throwing when the path
                // cannot be examined.
                EXPECT_FALSE(fs::exists(service::ServiceRecordFolder() / "kandoro-database", error));
                if (backend.standIn) {
                    // Nothing written and no systemctl call made: the refusal comes before any
                    // step.
                    EXPECT_TRUE(fs::is_empty(backend.standIn->units()));
                    EXPECT_EQ(backend.standIn->calls(), std::vector<std::string>{});
                }
            }
        }
    }
}

TEST_F(DbsetupRun, AnInstalledDbsetupUnitIsTheCurrentInstallation) {
    StandInSystemd systemd;
    std::ofstream(systemd.units() / "dbsetup.service") << "[Service]\nExecStart=/bin/true\n";
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString();
    EXPECT_TRUE(run.log.contains("Zainstalowana jest aktualna wersja bazy danych")) << run.log.join('\n').toStdString();
    // The single load query is the only call; the run neither reloads nor enables anything.
    EXPECT_EQ(systemd.calls(), std::vector<std::string>{"show --property=LoadState dbsetup.service"});
    // No data folder is made, so no new installation was started.
    EXPECT_FALSE(fs::exists(install() / "data"));
}

TEST_F(DbsetupRun, ARecordThatCannotBeWrittenIsLoggedWithItsReason) {
    // Where the record's folder should be, a file.
    WriteFile(service::ServiceRecordFolder(), "");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 1);
    // The expected reason is taken from the system's own text for ENOTDIR, so it matches whatever
    // wording the C library uses.
    const QString reason = QString::fromStdString(std::system_category().message(ENOTDIR));
    EXPECT_EQ(run.log.filter(reason).size(), 1) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.messages.filter("Nie udało sie zarejestrować").size(), 1) << run.messages.join('\n').toStdString();
}

// Without root the server runs as the user who installs it, and its record
// lives in that user's own configuration, where scripts/run finds it.
TEST_F(DbsetupRun, WithoutRootTheRecordIsTheUsersOwnAndStartsTheServerAsScriptsRunDoes) {
    // An empty path means no home could be made for nobody, and the test stops there.
    const NobodysHome home;
    ASSERT_FALSE(home.path().empty());

    // A new environment holding only HOME, PATH and any sanitizer options, so sanitized builds
    // keep their settings when run as nobody.
    QProcessEnvironment environment;
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.insert(name, value);
    // setpriv runs the program as nobody:nogroup with no extra groups. Each run is given up to 180
    // seconds. A crash or a kill gives -1 instead of an exit code.
    const auto asNobody = [&](const QString& program, const QStringList& arguments, QString* output = nullptr) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(QString::fromStdString(home.path().string()));
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("setpriv",
                    QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program} + arguments);
        child.waitForFinished(180000);
        if (output != nullptr)
            *output = QString::fromUtf8(child.readAll());
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    };

    QString output;
    const QString installDir = QString::fromStdString((home.path() / "pg").string());
    ASSERT_EQ(asNobody(QString::fromStdString(DbsetupProgramPath()),
                       {"/port", QString::number(port()), "/installdir", installDir}, &output),
              0)
        << output.toStdString();
    EXPECT_TRUE(CanLogIn("postgres", "tarnelis"));
    // Without root the record goes to the account's own configuration folder, not the system
    // record folder.
    const fs::path record = home.path() / ".config/kandor/services/kandoro-database";
    const std::string text = Read(record);
    // The account is the user who ran the install, here nobody, not postgres.
    EXPECT_NE(text.find("account=nobody\n"), std::string::npos) << text;
    EXPECT_NE(text.find("port=" + std::to_string(port()) + "\n"), std::string::npos) << text;

    // Stopped, then started again from the record alone.
    ASSERT_EQ(asNobody("/usr/lib/postgresql/15/bin/pg_ctl", {"stop", "-D", installDir + "/data", "-m", "fast", "-w"}),
              0);
    // This proves the server is down, so a later login can only succeed after the script starts it
    // again.
    ASSERT_FALSE(CanLogIn("postgres", "tarnelis"));
    // A copy in the account's own folder: the checkout may lie where the
    // account cannot read (under /root, say).
    const fs::path script = home.path() / "registered-server.sh";
    // copy_file returns false if the target already exists. The home is new, so true is expected.
    ASSERT_TRUE(fs::copy_file(SourcePath("scripts/lib/registered-server.sh"), script));
    fs::permissions(script, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // bash -c gives the script's path as $0. The script is sourced, and start_registered then
    // reads the record by its name.
    EXPECT_EQ(asNobody("bash",
                       {"-c", "source \"$0\" && start_registered kandoro-database",
                        QString::fromStdString(script.string())},
                       &output),
              0)
        << output.toStdString();
    EXPECT_TRUE(CanLogIn("postgres", "tarnelis"));
}
