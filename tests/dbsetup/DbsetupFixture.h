#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryRegistry.h"

// A process's arguments from /proc, each ended by a zero byte; what could
// be read of them when the process ends meanwhile, nothing when it has gone.
std::string ProcessArguments(const std::filesystem::path& process);

// A folder in /tmp of the account nobody's own, with "pg" in it for an
// installation, for runs without root; the server a run started there is
// stopped and the folder removed when it goes. Empty when it could not be
// made.
class NobodysHome {
public:
    NobodysHome();
    ~NobodysHome();
    NobodysHome(const NobodysHome&) = delete;
    NobodysHome& operator=(const NobodysHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A run of the real installer as root without a display: its own registry
// and home (whose Desktop holds the dump to carry over), a working folder
// with the shipped configuration in "pgsql/data.conf", the installation in
// "pgsql" and a free port. The server a run started is stopped afterwards.
class DbsetupRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Result {
        int exitCode = -1;
        QStringList log;      // standard output: the window's log
        QStringList messages; // standard error: the message boxes
        // Processes other than the installer whose arguments held a
        // watched text while it ran.
        QStringList argumentsWithSecret;
    };
    // Runs dbsetup with the switches; /port and /installdir are added
    // unless given. Texts in watch are looked for in every process's
    // arguments while it runs, and during is called with the installer's
    // process id every few milliseconds while it runs.
    Result Run(QStringList switches, const QStringList& watch = {},
               const std::function<void(pid_t)>& during = {});

    // The log a run has written so far, for a during callback.
    QStringList LogSoFar() const;

    // A service record in the registry's service folder, as the package
    // that installs the desk's server leaves it.
    void RegisterMarker(const std::string& name);
    void WriteFile(const std::filesystem::path& path, const std::string& content);
    std::string ReadFile(const std::filesystem::path& path);
    // A libpq connection string to the installed server.
    std::string Conninfo(const std::string& user, const std::string& password,
                         const std::string& database = "postgres") const;
    bool CanLogIn(const std::string& user, const std::string& password, const std::string& database = "postgres");
    std::string Scalar(const std::string& user, const std::string& password, const std::string& database,
                       const std::string& sql);

    std::filesystem::path install() const { return work_ / "pgsql"; }
    std::filesystem::path desktop() const { return registry_.home() / "Desktop"; }
    std::filesystem::path work() const { return work_; }
    int port() const { return port_; }

    TemporaryRegistry registry_;
    // The runs register their server as a record of the test's registry,
    // never with the machine's systemd; KANDOR_SYSTEMCTL as it was before.
    std::optional<std::string> savedSystemctl_;
    std::filesystem::path work_;
    int port_ = 0;
    // Without it a run gets no /installdir: the working folder is the installation.
    bool installDirSwitch_ = true;
    // What Run starts in place of the installer (a script that adds
    // arguments QProcess cannot pass); empty: the installer itself.
    std::string program_;
    std::string account_ = "postgres";
    // The standard output of the run under way.
    QByteArray output_;
};
