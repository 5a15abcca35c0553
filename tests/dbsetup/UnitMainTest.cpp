#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QRegularExpression>

#include "dbsetup/UnitMain.h"
#include "platform/service/Accounts.h"
#include "platform/service/Service.h"
#include "tests/dbsetup/DbsetupFixture.h"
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
}

// A port the server cannot listen on would otherwise leave an account, a data
// folder and a service record behind a server that never starts.
TEST_F(DbsetupRun, APortThatIsNotANumberFrom1To65535IsRefusedBeforeAnythingIsMade) {
    const std::string account = "kandor_port" + std::to_string(getpid() % 100000);
    platform::service::RemoveAccount(account);
    for (const QString port : {"abc", "70000", "12351 -c listen_addresses=*", "", "0", "-1", "65536"}) {
        SCOPED_TRACE(port.toStdString());
        const Result run = Run({"/port", port, "/user", QString::fromStdString(account)});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join('\n').toStdString();
        EXPECT_TRUE(run.messages[0].contains(QStringLiteral("„%1”").arg(port))) << run.messages[0].toStdString();
        EXPECT_FALSE(platform::service::FindAccount(account));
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
