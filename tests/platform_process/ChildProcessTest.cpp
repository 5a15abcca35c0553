#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/process/ChildProcess.h"
#include "platform/service/Accounts.h"

using platform::process::ChildProcess;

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

} // namespace

TEST(ChildProcess, LinesArriveWholeAndTheLastOneWithoutLineEnd) {
    ChildProcess child;
    const Result result = RunScript(child, "printf 'pierwsza lin'; sleep 0.2; printf 'ia\\r\\ndruga\\n\\n'; "
                                     "echo błąd >&2; printf 'bez końca'; exit 4");
    EXPECT_EQ(result.code, 4);
    EXPECT_EQ(result.lines, (QStringList{"pierwsza linia", "druga", "", "błąd", "bez końca"}));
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

TEST(ChildProcess, RunsAsAnotherAccount) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs a child as another account";
    const auto nobody = platform::service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    ChildProcess child;
    ASSERT_TRUE(child.setAccount("nobody"));
    EXPECT_EQ(RunScript(child, "id -u; id -g; echo $HOME").lines,
              (QStringList{QString::number(nobody->uid), QString::number(nobody->gid), "/nonexistent"}));
    EXPECT_FALSE(child.setAccount("nie-ma-takiego-konta"));
}

TEST(ChildProcess, CommandLineQuotesWhatHoldsBlanks) {
    EXPECT_EQ(ChildProcess::commandLine("/usr/bin/psql", {"-h", "localhost", "-f", "/home/a b/kopia.pdb", ""}),
              "/usr/bin/psql -h localhost -f \"/home/a b/kopia.pdb\" \"\"");
}
