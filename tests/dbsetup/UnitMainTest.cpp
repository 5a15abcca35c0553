#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QRegularExpression>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dbsetup/UnitMain.h"
#include "platform/service/Accounts.h"
#include "platform/service/Service.h"
#include "tests/dbsetup/DbsetupFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

struct Switches {
    std::optional<QString> host, port, user, pass, db, installDir;
};

} // namespace

TEST(ParseSwitches, PairsCaseAndDefaults) {
    TestApplication();
    const QString bad = QStringLiteral("Nieprawidłowe przełączniki wiersza polecenia.");
    struct Case {
        const char* name;
        QStringList arguments;
        bool ok;
        Switches expected;
    };
    const Case cases[] = {
        {"none: every default", {}, true, {"localhost", "12345", "postgres", "tarnelis", std::nullopt, "./"}},
        {"all given",
         {"/host", "h", "/port", "5432", "/user", "u", "/pass", "p q", "/db", "d", "/installdir", "/opt/x"},
         true,
         {"h", "5432", "u", "p q", "d", "/opt/x"}},
        {"the later of two wins", {"/user", "a", "/user", "b"}, true, {"localhost", "12345", "b", "tarnelis", std::nullopt, "./"}},
        {"a name in other letter case", {"/Port", "1"}, false, {}},
        {"a value read before the error stays, no defaults",
         {"/port", "1", "/nieznany", "x"},
         false,
         {std::nullopt, "1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"the last switch without its value", {"/host", "h", "/installdir"}, false, {"h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        TFormMain form(c.arguments);
        EXPECT_EQ(form.ParseSwitches(), c.ok);
        EXPECT_EQ(form.Host, c.expected.host);
        EXPECT_EQ(form.Port, c.expected.port);
        EXPECT_EQ(form.User, c.expected.user);
        EXPECT_EQ(form.Pass, c.expected.pass);
        EXPECT_EQ(form.Db, c.expected.db);
        EXPECT_EQ(form.InstallDir, c.expected.installDir);
        ASSERT_EQ(dialogs.messages.size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_EQ(dialogs.messages[0].text, bad);
            EXPECT_EQ(dialogs.messages[0].caption, "Instalowanie bazy danych");
            EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Information);
        }
    }
}

// psql reads a host that begins with "/" as a socket folder, one with a
// comma as a list of hosts, and an empty one as the default socket folder,
// where the load holding its one-time password would talk to whatever
// listens there; a password that is empty leaves the superuser none that
// TCP takes. Such values are refused before anything is made.
TEST(ParseSwitches, AHostIsANameOrAnAddressAndThePasswordIsNotEmpty) {
    TestApplication();
    struct Case {
        QStringList arguments;
        bool ok;
    };
    const Case cases[] = {
        {{"/host", "localhost"}, true},
        {{"/host", "db-1.osiedle.example"}, true},
        {{"/host", "db.example."}, true},
        {{"/host", "127.0.0.1"}, true},
        {{"/host", "::1"}, true},
        {{"/host", "fe80::2a0:c9ff:fe14:5b2"}, true},
        {{"/host", QString(63, 'a') + "." + QString(63, 'b')}, true},
        {{"/host", ""}, false},
        {{"/host", "/tmp"}, false},
        {{"/host", "/run/postgresql"}, false},
        {{"/host", "127.0.0.1,127.0.0.2"}, false},
        {{"/host", "serwer bazy"}, false},
        {{"/host", "-serwer"}, false},
        {{"/host", "serwer-"}, false},
        {{"/host", "a..b"}, false},
        {{"/host", ".a"}, false},
        {{"/host", "[::1]"}, false},
        {{"/host", "localhost:5432"}, false},
        {{"/host", "fe80::1%eth0"}, false},
        {{"/host", "host=127.0.0.2"}, false},
        {{"/host", "serwer_bazy"}, false},
        {{"/host", "bąk.pl"}, false},
        {{"/host", QChar(0xFEFF) + QStringLiteral("localhost")}, false},
        {{"/host", "local\nhost"}, false},
        {{"/host", "localhost\n"}, false},
        {{"/host", QString(64, 'a') + ".pl"}, false},
        {{"/host", QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "." + QString(61, 'd')}, true},
        {{"/host", QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "." + QString(62, 'd')}, false},
        {{"/pass", ""}, false},
        {{"/pass", " "}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ScriptedDialogs dialogs;
        TFormMain form(c.arguments);
        EXPECT_EQ(form.ParseSwitches(), c.ok);
        ASSERT_EQ(dialogs.messages.size(), c.ok ? 0u : 1u);
        if (!c.ok)
            EXPECT_TRUE(dialogs.messages[0].text.contains(c.arguments[0])) << dialogs.messages[0].text.toStdString();
    }
}

// The carry-over's passwords go to /host over TCP: a host that resolves to
// any address where the installed server does not listen (it listens on the
// loopback's 127.0.0.1 and ::1 alone) is refused before anything is made,
// and so is one that resolves to nothing.
TEST(ResolveServerHost, OnlyAddressesTheInstalledServerListensOn) {
    TestApplication();
    struct Case {
        const char* host;
        bool ok;
    };
    const Case cases[] = {
        {"localhost", true}, {"127.0.0.1", true},  {"::1", true},         {"127.0.0.2", false},
        {"0.0.0.0", false},  {"::", false},        {"::ffff:127.0.0.2", false}, {"192.0.2.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        ScriptedDialogs dialogs;
        TFormMain form({"/host", c.host});
        ASSERT_TRUE(form.ParseSwitches());
        EXPECT_EQ(form.ResolveServerHost(), c.ok);
        ASSERT_EQ(dialogs.messages.size(), c.ok ? 0u : 1u);
        if (c.ok)
            EXPECT_FALSE(form.HostAddresses.isEmpty());
        else
            EXPECT_TRUE(dialogs.messages[0].text.contains(c.host)) << dialogs.messages[0].text.toStdString();
    }
}

TEST(TFormMain, InvalidSwitchesRestInTheFailureStateAndOnlyThenClose) {
    TestApplication();
    ScriptedDialogs dialogs;
    TFormMain form({"/installdir"});
    QCloseEvent early;
    QCoreApplication::sendEvent(&form, &early);
    EXPECT_FALSE(early.isAccepted()) << "the window stays while the machine runs";
    for (int i = 0; i < 3; ++i)
        form.ApplicationEventsIdle();
    EXPECT_EQ(form.Step, 1001);
    EXPECT_TRUE(form.Finished);
    EXPECT_EQ(form.ExitCode(), 1);
    EXPECT_EQ(form.LogLines(), (QStringList{"Inicjalizowanie", ""}));
    QCloseEvent late;
    QCoreApplication::sendEvent(&form, &late);
    EXPECT_TRUE(late.isAccepted());
    form.Interrupt(SIGTERM);
    EXPECT_EQ(form.ExitCode(), 1) << "a run that had ended keeps its verdict";
}

// A port the server cannot listen on would otherwise leave an account, a data
// folder and a service record behind a server that never starts.
TEST_F(DbsetupRun, APortThatIsNotANumberFrom1To65535IsRefusedBeforeAnythingIsMade) {
    const std::string account = "kandor_port" + std::to_string(getpid() % 100000);
    platform::service::RemoveAccount(account);
    struct Case {
        QString port;
        QString shown; // as the message shows it
    };
    const Case cases[] = {
        {"abc", "abc"}, {"70000", "70000"}, {"12351 -c listen_addresses=*", "12351 -c listen_addresses=*"},
        {"", ""},       {"0", "0"},         {"-1", "-1"},
        {"65536", "65536"},
        {"1\x1b]0;przejete\x07\x1b[2J", "1␛]0;przejete␇␛[2J"},
    };
    for (const auto& [port, shown] : cases) {
        SCOPED_TRACE(shown.toStdString());
        const Result run = Run({"/port", port, "/user", QString::fromStdString(account)});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join('\n').toStdString();
        EXPECT_TRUE(run.messages[0].contains(QStringLiteral("„%1”").arg(shown))) << run.messages[0].toStdString();
        EXPECT_FALSE(platform::service::FindAccount(account));
        EXPECT_FALSE(std::filesystem::exists(install() / "data"));
        EXPECT_FALSE(platform::service::Services::Local()->exists("Kandoro Database"));
        platform::service::RemoveAccount(account);
    }
}

// Qt reads the arguments as UTF-8: a folder or a password in another code
// page would be taken with U+FFFD in place of its bytes, so the account
// would be made and the run fail on another folder, or the superuser get
// another password than the one given.
TEST_F(DbsetupRun, ValuesThatAreNotUtf8AreRefusedBeforeAnythingIsMade) {
    const std::string account = "kandor_utf" + std::to_string(getpid() % 100000);
    platform::service::RemoveAccount(account);
    struct Case {
        const char* name;
        QString sw;
        std::string value;   // as printf writes it
        QString shown;       // the message shows it so; empty: never shown
    };
    const std::string folder = work().string();
    const Case cases[] = {
        {"a folder in ISO 8859-2", "/installdir", folder + "/pg\\261sql", QString::fromStdString(folder) + "/pg\uFFFDsql"},
        {"a password in ISO 8859-2", "/pass", "has\\263o", ""},
        {"a host in ISO 8859-2", "/host", "serw\\263r", ""},
        // A value ending part-way through a character: read on its own it
        // would lose the byte, not keep it as U+FFFD.
        {"a password ending in a 2-byte lead", "/pass", "tajne\\303", ""},
        {"a password ending in a 3-byte lead", "/pass", "tajne\\342\\202", ""},
        {"a password ending in a 4-byte lead", "/pass", "tajne\\360", ""},
        {"a folder ending in a 2-byte lead", "/installdir", folder + "/y\\303", QString::fromStdString(folder) + "/y\uFFFD"},
        {"a folder ending in a 3-byte lead", "/installdir", folder + "/y\\342", QString::fromStdString(folder) + "/y\uFFFD"},
        {"a folder ending in a 4-byte lead", "/installdir", folder + "/y\\360\\237\\230", ""},
        {"an account ending in a 2-byte lead", "/user", account + "\\303", QString::fromStdString(account) + "\uFFFD"},
        {"an account ending in a 3-byte lead", "/user", account + "\\342", QString::fromStdString(account) + "\uFFFD"},
        {"an account ending in a 4-byte lead", "/user", account + "\\360\\237", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QProcess hands on only what UTF-8 holds: a script adds the value.
        program_ = (desktop() / "dbsetup-latin2").string();
        WriteFile(program_, "#!/bin/sh\nexec '" + DbsetupProgramPath() + "' \"$@\" " + c.sw.toStdString() +
                                " \"$(printf '" + c.value + "')\"\n");
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
        const Result run = Run({"/user", QString::fromStdString(account)});
        EXPECT_EQ(run.exitCode, 1) << run.log.join('\n').toStdString();
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join('\n').toStdString();
        EXPECT_TRUE(run.messages[0].contains(c.sw)) << run.messages[0].toStdString();
        if (!c.shown.isEmpty())
            EXPECT_TRUE(run.messages[0].contains("„" + c.shown + "”")) << run.messages[0].toStdString();
        EXPECT_FALSE(platform::service::FindAccount(account));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work()), {}), 1) << "only the prepared pgsql";
        EXPECT_FALSE(std::filesystem::exists(install() / "data"));
        EXPECT_FALSE(platform::service::Services::Local()->exists("Kandoro Database"));
        platform::service::RemoveAccount(account);
    }
}

// initdb reads the superuser's password from the first line of its file and
// drops a carriage return at its end: a password with a line end would be
// set as another than the one given, and the run would still end well.
TEST_F(DbsetupRun, APasswordWithALineEndIsRefusedBeforeAnythingIsMade) {
    for (const QString password : {"pierwsza\ndruga", "hasło\r"}) {
        SCOPED_TRACE(password.toStdString());
        const Result run = Run({"/pass", password});
        EXPECT_EQ(run.exitCode, 1);
        const QString firstLine = password.section(QRegularExpression("[\r\n]"), 0, 0);
        EXPECT_FALSE(CanLogIn("postgres", firstLine.toStdString())) << "a superuser with another password";
        EXPECT_FALSE(std::filesystem::exists(install() / "data"));
        EXPECT_FALSE(platform::service::Services::Local()->exists("Kandoro Database"));
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join('\n').toStdString();
        EXPECT_TRUE(run.messages[0].contains("/pass")) << run.messages[0].toStdString();
        EXPECT_FALSE(run.messages[0].contains(firstLine)) << "the password is never shown";
    }
}

// Every user of the machine reads a program's arguments in /proc: the
// password blanked there is the one the run takes, even when a value before
// it is the switch's own name.
TEST_F(DbsetupRun, ThePasswordTakenIsBlankedInTheInstallersCommandLine) {
    const QString secret = QStringLiteral("Tajne-po-db 4");
    std::string seen;
    const Result run = Run({"/db", "/pass", "/pass", secret}, {}, [&seen](pid_t installer) {
        std::ifstream file("/proc/" + std::to_string(installer) + "/cmdline", std::ios::binary);
        std::string arguments((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A process that has ended reads empty: the last reading while it ran.
        if (!arguments.empty())
            seen = arguments;
    });
    ASSERT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    EXPECT_TRUE(CanLogIn("postgres", secret.toStdString())) << "the value after the second /pass is the password";
    std::replace(seen.begin(), seen.end(), '\0', ' ');
    EXPECT_EQ(seen.find(secret.toStdString()), std::string::npos) << seen;
    EXPECT_NE(seen.find(std::string(secret.toUtf8().size(), '*')), std::string::npos) << seen;
}

// A byte-order mark is part of the value it starts: no account is made
// without it, and a switch it starts is no switch, so the value after it is
// never taken as the password the blanking would miss.
TEST_F(DbsetupRun, AByteOrderMarkIsPartOfTheValueItStarts) {
    const QString mark = QStringLiteral("\uFEFF");
    const std::string account = "kandsrv" + std::to_string(getpid() % 100000);
    platform::service::RemoveAccount(account);
    struct Case {
        const char* name;
        QStringList switches;
        QString message;
    };
    const Case cases[] = {
        {"before the account", {"/user", mark + QString::fromStdString(account)}, "/user"},
        {"before the switch of the password", {mark + "/pass", "Tajne-z-BOM 7"}, "Nieprawidłowe przełączniki"},
        {"before the host", {"/host", mark + "localhost"}, "/host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result run = Run(c.switches);
        EXPECT_EQ(run.exitCode, 1) << run.log.join('\n').toStdString();
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join('\n').toStdString();
        EXPECT_TRUE(run.messages[0].contains(c.message)) << run.messages[0].toStdString();
        EXPECT_FALSE(platform::service::FindAccount(account));
        EXPECT_FALSE(std::filesystem::exists(install() / "data"));
        EXPECT_FALSE(platform::service::Services::Local()->exists("Kandoro Database"));
        platform::service::RemoveAccount(account);
    }
}

// A name that the account, initdb, the server or its service cannot take as
// it stands is refused before anything is made, the message naming it with
// its control characters shown; any other is taken as exactly that name.
TEST_F(DbsetupRun, NamesAreRefusedBeforeAnythingIsMadeOrTakenAsTheyStand) {
    struct Refused {
        const char* name;
        QString sw;
        QString value;
        QString shown; // the value as the message shows it
    };
    const QString folder = QString::fromStdString(work().string());
    // The server's socket would lie in "sockets" of the folder, at a path
    // longer than a Unix socket's 107 bytes.
    const std::filesystem::path deep = install() / std::string(60, 'd');
    std::filesystem::create_directories(deep);
    const Refused refused[] = {
        {"a folder too deep for the server's socket", "/installdir", QString::fromStdString(deep.string()),
         QString::fromStdString(deep.string())},
        {"a line end in the folder", "/installdir", folder + "/pg\nsql", folder + "/pg\u240asql"},
        {"a quote in the folder", "/installdir", folder + "/pg\"sql", folder + "/pg\"sql"},
        {"an apostrophe in the folder", "/installdir", folder + "/pg'sql", folder + "/pg'sql"},
        {"a backslash in the folder", "/installdir", folder + "/pg\\sql", folder + "/pg\\sql"},
        {"a dollar sign in the folder", "/installdir", folder + "/pg$sql", folder + "/pg$sql"},
        {"a backquote in the folder", "/installdir", folder + "/pg`id`sql", folder + "/pg`id`sql"},
        {"a quote in the account", "/user", "kan\"dor", "kan\"dor"},
        {"a leading dash in the account", "/user", "-kandor", "-kandor"},
        {"a blank in the account", "/user", "kan dor", "kan dor"},
        {"a path in the account", "/user", "../kandor", "../kandor"},
        {"a line end closing the account", "/user", "kandor\n", "kandor\u240a"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const Result run = Run({r.sw, r.value});
        EXPECT_EQ(run.exitCode, 1) << run.log.join('\n').toStdString();
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join('\n').toStdString();
        EXPECT_TRUE(run.messages[0].contains(r.sw) && run.messages[0].contains("„" + r.shown + "”"))
            << run.messages[0].toStdString();
        if (r.sw == "/user")
            EXPECT_FALSE(platform::service::FindAccount(r.value.toStdString()));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work()), {}), 1) << "only the prepared pgsql";
        EXPECT_FALSE(std::filesystem::exists(install() / "data"));
        EXPECT_TRUE(std::filesystem::is_empty(deep));
        EXPECT_FALSE(platform::service::Services::Local()->exists("Kandoro Database"));
        if (r.sw == "/user")
            platform::service::RemoveAccount(r.value.toStdString());
    }

    // A blank, a comma (which would split the server's list of socket
    // folders), a leading dash, "%", "&" and a "..": one folder, taken as it
    // stands once ".." is resolved.
    const std::filesystem::path odd = work() / "-a b,c&d%e" / "pgsql";
    std::filesystem::create_directories(odd);
    std::filesystem::permissions(work() / "-a b,c&d%e",
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec);
    const Result run = Run({"/installdir", "-a b,c&d%e/x/../pgsql"});
    ASSERT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(odd / "data"));
    EXPECT_TRUE(std::filesystem::exists(odd / "sockets" / (".s.PGSQL." + std::to_string(port()))));
    EXPECT_TRUE(CanLogIn("postgres", "tarnelis"));
}
