/*
 * Implements the fixtures that run the real installer. DbsetupRun's SetUp makes a private working
 * folder holding the shipped pg_hba.conf, picks a free port and empties KANDOR_SYSTEMCTL. Run
 * starts the installer through QProcess under a time cap; while it runs it collects output, scans
 * /proc for watched texts in other processes' arguments, and calls the test's during callback.
 * TearDown stops and removes the service and puts the variable back. The helpers write and read
 * files and reach the installed server through libpq. NobodysHome is a folder owned by nobody
 * whose server is stopped, and the folder removed, when the object goes.
 */
#include "tests/dbsetup/DbsetupFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/service/Accounts.h"
#include "platform/service/Service.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FreePort.h"

namespace fs = std::filesystem;

namespace {

// Five minutes in milliseconds: 300000 / 1000 gives the 300 s the failure message prints.
constexpr qint64 kRunCapMs = 300000;

// Splitting "a\nb\n" gives "a", "b", ""; the trailing empty piece is dropped so a final newline
// adds no line. Empty input gives an empty list.
QStringList Lines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every process's arguments but the installer's own, which it blanks
// itself once read.
void WatchArguments(qint64 installer, const QStringList& watch, QStringList& found) {
    std::error_code error;
    // With an error code the iteration ends quietly instead of throwing when /proc cannot be read.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; the installer and this test process are passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(installer) ||
            name == std::to_string(getpid()))
            continue;
        // A process that ends between listing and reading yields an empty or partial string, which
        // simply matches nothing.
        std::string arguments = ProcessArguments(entry.path());
        // The zero bytes between arguments become spaces, so the command line reads as one line in
        // the report.
        for (char& c : arguments)
            if (c == '\0')
                c = ' ';
        // The scan repeats on every poll and once per watched text, so the same command line can
        // be added more than once.
        for (const QString& secret : watch)
            if (arguments.find(secret.toStdString()) != std::string::npos)
                found << QString::fromStdString(arguments);
    }
}

} // namespace

std::string ProcessArguments(const fs::path& process) {
    std::string arguments;
    // O_CLOEXEC keeps the descriptor out of processes started meanwhile.
    const int fd = ::open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return arguments;
    char buffer[4096];
    // Reads until end of file or an error, appending 4096-byte chunks, since a command line can be
    // longer than one buffer.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        arguments.append(buffer, n);
    ::close(fd);
    return arguments;
}

NobodysHome::NobodysHome() {
    const auto nobody = platform::service::FindAccount("nobody");
    // mkdtemp fills in the six X's in place, which is why the pattern is a writable string.
    std::string pattern = "/tmp/kandor-nobody-XXXXXX";
    // Without the account or the folder, path_ stays empty, which is how the caller sees the
    // failure.
    if (!nobody || !mkdtemp(pattern.data()))
        return;
    path_ = pattern;
    fs::create_directory(path_ / "pg");
    // Both the folder and pg must be nobody's. If either chown fails, the folder is removed and
    // path_ cleared, so the object reports empty.
    for (const fs::path& folder : {path_, path_ / "pg"}) {
        if (chown(folder.c_str(), nobody->uid, nobody->gid) != 0) {
            std::error_code error;
            fs::remove_all(path_, error);
            path_.clear();
            return;
        }
    }
}

NobodysHome::~NobodysHome() {
    if (path_.empty())
        return;
    // Stops a server started there as nobody, in immediate mode. The exit status is ignored, so a
    // home where no server ran is removed all the same.
    QProcess::execute("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                  "/usr/lib/postgresql/15/bin/pg_ctl", "stop", "-D",
                                  QString::fromStdString((path_ / "pg/data").string()), "-m", "immediate"});
    std::error_code error;
    fs::remove_all(path_, error);
}

void DbsetupRun::SetUp() {
    TestApplication();
    if (geteuid() != 0)
        GTEST_SKIP() << "the installer makes accounts and hands files to them: root only";
    // The caller's value is kept so TearDown can restore it, or unset the variable when there was
    // none.
    if (const char* systemctl = std::getenv("KANDOR_SYSTEMCTL"))
        savedSystemctl_ = systemctl;
    setenv("KANDOR_SYSTEMCTL", "", 1);
    std::string pattern = "/tmp/kandor-dbsetup-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    work_ = pattern;
    // The server's account has to reach its folder.
    fs::permissions(work_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // install() is work_/pgsql, so this makes pgsql/data.conf, the prepared folder the tests
    // expect to be emptied into the data folder.
    fs::create_directories(install() / "data.conf");
    fs::copy_file(SourcePath("dbsetup/pgsql/data.conf/pg_hba.conf"),
                  install() / "data.conf/pg_hba.conf");
    fs::create_directories(desktop());
    port_ = PortBelowTheSystemsRange();
}

void DbsetupRun::TearDown() {
    // SetUp may have skipped before work_ was set; then there is nothing to undo.
    if (work_.empty())
        return;
    const auto services = platform::service::Services::Local();
    // The service is stopped before its record is removed.
    services->stop("Kandoro Database");
    services->remove("Kandoro Database");
    if (savedSystemctl_)
        setenv("KANDOR_SYSTEMCTL", savedSystemctl_->c_str(), 1);
    else
        unsetenv("KANDOR_SYSTEMCTL");
    std::error_code error;
    fs::remove_all(work_, error);
}

DbsetupRun::Result DbsetupRun::Run(QStringList switches, const QStringList& watch,
                                   const std::function<void(pid_t)>& during) {
    // A /port the test passes wins; otherwise the fixture's free port is added.
    if (!switches.contains("/port"))
        switches << "/port" << QString::number(port_);
    // With installDirSwitch_ false no switch is added, and the working folder set below serves as
    // the installation.
    if (installDirSwitch_ && !switches.contains("/installdir"))
        switches << "/installdir" << QString::fromStdString(install().string());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password's return has a deadline of a minute: a test-sized one,
    // unless the test sets its own.
    if (!environment.contains("KANDOR_DBSETUP_RETURN_SECONDS"))
        environment.insert("KANDOR_DBSETUP_RETURN_SECONDS", "12");
    // The display variables are removed so the run has no display.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(work_.string()));
    program.start(QString::fromStdString(program_.empty() ? DbsetupProgramPath() : program_), switches);
    Result result;
    output_.clear();
    // A program that does not start within ten seconds gives exit code -1 and an empty log.
    if (!program.waitForStarted(10000))
        return result;
    // An installer that waits on something that never comes is killed
    // here, so the test fails instead of hanging.
    QElapsedTimer running;
    running.start();
    // Polling every 10 ms while watching catches short-lived children and signals; otherwise once
    // a second is enough.
    const bool watching = !watch.isEmpty() || during;
    while (!program.waitForFinished(watching ? 10 : 1000)) {
        // waitForFinished also returns false for a process that has already stopped, so the state
        // ends the loop.
        if (program.state() == QProcess::NotRunning)
            break;
        if (running.elapsed() > kRunCapMs) {
            program.kill();
            program.waitForFinished(10000);
            ADD_FAILURE() << "dbsetup still ran after " << kRunCapMs / 1000 << " s";
            break;
        }
        // Output is taken during the loop so that LogSoFar can show it to a during callback.
        output_ += program.readAllStandardOutput();
        if (!watch.isEmpty())
            WatchArguments(program.processId(), watch, result.argumentsWithSecret);
        if (during)
            during(static_cast<pid_t>(program.processId()));
    }
    // A crashed or killed program gives -1; only a normal exit reports its own code.
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    output_ += program.readAllStandardOutput();
    result.log = Lines(output_);
    // Only standard-error lines holding " [" count as messages, as in the expected "... [OK]"
    // lines.
    result.messages = Lines(program.readAllStandardError()).filter(QStringLiteral(" ["));
    return result;
}

QStringList DbsetupRun::LogSoFar() const {
    return Lines(output_);
}

void DbsetupRun::RegisterMarker(const std::string& name) {
    fs::create_directories(platform::service::ServiceRecordFolder());
    WriteFile(platform::service::ServiceRecordFolder() / name, "name=" + name + "\n");
}

void DbsetupRun::WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string DbsetupRun::ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string DbsetupRun::Conninfo(const std::string& user, const std::string& password,
                                 const std::string& database) const {
    // Each value is put in single quotes, with quotes and backslashes escaped by a backslash: it's
    // becomes 'it\'s'.
    const auto quoted = [](std::string text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return out + "'";
    };
    return "host=127.0.0.1 port=" + std::to_string(port_) + " connect_timeout=10 user=" + quoted(user) +
           " password=" + quoted(password) + " dbname=" + quoted(database);
}

bool DbsetupRun::CanLogIn(const std::string& user, const std::string& password, const std::string& database) {
    // PQconnectdb returns an object even when it fails, so PQfinish runs in both cases.
    PGconn* connection = PQconnectdb(Conninfo(user, password, database).c_str());
    const bool ok = PQstatus(connection) == CONNECTION_OK;
    PQfinish(connection);
    return ok;
}

std::string DbsetupRun::Scalar(const std::string& user, const std::string& password, const std::string& database,
                               const std::string& sql) {
    PGconn* connection = PQconnectdb(Conninfo(user, password, database).c_str());
    // Errors come back in angle brackets, so a comparison against a real value fails with the
    // message shown.
    std::string value = "<" + std::string(PQerrorMessage(connection)) + ">";
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult* result = PQexec(connection, sql.c_str());
        // A query that returns no rows also gives a bracketed error text, which may be empty:
        // "<>".
        value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                    ? PQgetvalue(result, 0, 0)
                    : "<" + std::string(PQresultErrorMessage(result)) + ">";
        PQclear(result);
    }
    PQfinish(connection);
    return value;
}
