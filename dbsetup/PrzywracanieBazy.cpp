#include "dbsetup/PrzywracanieBazy.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dbsetup/DumpLines.h"
#include "dbsetup/Instalacja.h"
#include "dbsetup/ScramVerifier.h"
#include "dbsetup/UnitMain.h"
#include "platform/process/ChildProcess.h"
#include "platform/registry/Registry.h"
#include "platform/service/Accounts.h"
#include "platform/ui/Dialogs.h"

namespace service = platform::service;
namespace ui = platform::ui;
using platform::process::ChildProcess;
using platform::registry::Registry;
using platform::registry::Root;

namespace {

constexpr std::string_view ServerKey = "Software\\ZARVO\\Kandoro\\Server";

struct Psql {
    QStringList arguments;
    QString statement;
    // The statement as the log shows it: a password never appears there.
    QString logged;
    // A file for psql's standard input instead of the statement.
    QString inputFile;
    // The folder psql starts in; empty: this program's.
    QString folder{};
    // No signal ends it: the run is not left half-way through it.
    bool spared = false;
    // Milliseconds after which it is ended, whatever it waits for; 0: none.
    int deadline = 0;
    // Run as this program's own user even as root, never as the account.
    bool asInstaller = false;
    // The last line of its standard output is wanted.
    bool result = false;
};

struct PsqlRun {
    // 1 when psql could not start, never 0 once its deadline has ended it.
    int exitCode = 1;
    bool overtime = false;
    // The last line of its standard output, when asked for.
    QString result;
};

// How long the password's return, which no signal ends, may take: a
// minute unless KANDOR_DBSETUP_RETURN_SECONDS says otherwise (tests give it
// seconds). Its statements' own limits lie within it.
int ReturnDeadline() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KANDOR_DBSETUP_RETURN_SECONDS", &ok);
    return (ok && seconds >= 1 && seconds <= 3600 ? seconds : 60) * 1000;
}

// How long psql waits for a server to take it in: one that takes the
// connection and never answers would hold the run for ever.
constexpr int ConnectSeconds = 15;

// -w: with a password missing or refused psql fails rather than asks. The
// database goes as connection settings of its own, quoted: psql would take
// a bare name holding "=" for settings (another host, say). The server's
// reports come as their SQLSTATE alone (below).
QStringList Connection(const TFormMain& form, const QString& host, const QString& user, const QString& database) {
    const QString name = QString(database).replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'"));
    const QString settings =
        QStringLiteral("dbname='") + name + QStringLiteral("' connect_timeout=") + QString::number(ConnectSeconds);
    return {QStringLiteral("-X"), QStringLiteral("-w"), QStringLiteral("-h"), host,
            QStringLiteral("-p"), *form.Port,           QStringLiteral("-U"), user,
            QStringLiteral("-d"), settings,             QStringLiteral("-v"), QStringLiteral("VERBOSITY=sqlstate")};
}

QStringList Connection(const TFormMain& form, const QString& user, const QString& database) {
    return Connection(form, *form.Host, user, database);
}

// psql reports each statement of its input that failed on a line of its
// own, "psql:<input>:<line>: " followed by its report. The server's
// reports are reduced to their severity and SQLSTATE ("ERROR:  42601"):
// the code reads the same in every language, and no text of the server's
// (a notice of an event trigger, say) reaches the output to pass for
// psql's report. psql's own failures read "error: ", since psql runs in
// the C locale, which nothing in the dump changes. The input's name is
// the dump's to choose (a file it includes): it may hold a line end or
// look like a report itself, so a report starts wherever ":<line>: "
// stands, the name before it being no part of it.
const QRegularExpression& ReportStart() {
    static const QRegularExpression start(QStringLiteral(":(\\d+): "));
    return start;
}

// A file found once by its name and held, closed with the object. It is
// only located (O_PATH), not opened for reading: a FIFO held so keeps no
// reader of its own, so its writer neither starts early nor loses what it
// wrote when this lets go.
struct HeldFile {
    explicit HeldFile(const QString& name) {
        if (name.isEmpty())
            return;
        descriptor = ::open(QFile::encodeName(name).constData(), O_PATH | O_CLOEXEC);
        struct stat status {};
        regular = descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    }
    ~HeldFile() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // The file held, for opening anew (a file from its start) while this
    // object lives, whatever its name names by then.
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(descriptor); }

    int descriptor = -1;
    bool regular = false;
};

// Runs psql with the password in its environment alone and the statement
// (or the file) on its standard input; the exit code, 1 when psql could not
// start. Run as root, psql runs as the server's account: a dump is text
// from the Desktop, and its "\!" lines run a shell with psql's rights. What
// psql writes to its standard error goes to the log, and when errors is
// given its failed statements are counted.
PsqlRun RunAndWait(TFormMain& form, const Psql& command, int* errors = nullptr) {
    const QString psql = PostgresTool(form, QStringLiteral("psql"));
    QString line = ChildProcess::commandLine(psql, command.arguments);
    if (!command.logged.isEmpty())
        line += QStringLiteral(" <<< ") + command.logged;
    if (!command.inputFile.isEmpty())
        line += QStringLiteral(" < ") + ChildProcess::commandLine(command.inputFile, {});
    if (!command.folder.isEmpty())
        line = QStringLiteral("cd ") + ChildProcess::commandLine(command.folder, {}) + QStringLiteral(" && ") + line;
    form.Log(line);

    ChildProcess child;
    child.setProgram(psql, command.arguments);
    child.setPassword(form.PgPassword);
    child.setOutput(command.result ? ChildProcess::Output::ErrorsAndResult : ChildProcess::Output::ErrorsOnly);
    child.setSpared(command.spared);
    // psql's own messages in English whatever the installer runs in: in the
    // C locale gettext ignores LANGUAGE too, even one a dump's "\setenv" sets.
    child.setVariable(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    child.setVariable(QStringLiteral("LANGUAGE"), QString());
    if (!command.asInstaller && service::IsAdministrator() && !child.setAccount(form.User->toStdString()))
        return {};
    if (!command.folder.isEmpty())
        child.setWorkingDirectory(command.folder);
    // The file is found once, here: psql reads the file held, and the
    // dump's lines come from that same file.
    const HeldFile input(command.inputFile);
    if (!command.inputFile.isEmpty())
        child.setInputFile(input.descriptor >= 0 ? input.path() : command.inputFile);
    else if (!command.statement.isEmpty())
        child.setInput(command.statement.toUtf8() + '\n');
    // Beside each failed statement of the dump stands the dump's own text at
    // the line psql names, read here: the server's words could be anything.
    // Only a regular file can be read a second time: a second reader of a
    // FIFO would take statements from psql's stream. A FIFO's failures are
    // logged without the line.
    std::optional<DumpLines> dump;
    if (errors != nullptr && input.regular)
        dump.emplace(input.path());
    QObject::connect(&child, &ChildProcess::line, &form, [&form, errors, &dump](const QString& text) {
        const std::optional<FailedReport> failed = errors != nullptr ? FailedStatement(text) : std::nullopt;
        if (!failed) {
            form.Log(text);
            return;
        }
        ++*errors;
        const std::optional<QString> head =
            dump && failed->standardInput ? dump->Head(failed->line) : std::optional<QString>();
        form.Log(head ? text + QStringLiteral(" — w kopii: ") + *head : text);
    });
    PsqlRun outcome;
    QTimer deadline;
    if (command.deadline > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &form, [&outcome, &child] {
            outcome.overtime = true;
            child.kill();
        });
        deadline.start(command.deadline);
    }
    outcome.exitCode = child.run();
    if (outcome.overtime && outcome.exitCode == 0)
        outcome.exitCode = 1;
    outcome.result = child.result();
    return outcome;
}

void Message(TFormMain& form, const QString& text, ui::Icon icon) {
    ui::MessageBox(&form, QStringLiteral("Kandoro"), text, icon, ui::Ok, ui::Ok);
}

} // namespace

std::optional<FailedReport> FailedStatement(const QString& line) {
    // What is no failure: psql's own notes, its echo of a failed statement
    // (ECHO errors), a server's report of success, a warning or no data
    // (with its text when a dump set VERBOSITY verbose), and a notice or a
    // warning, whatever its code (a statement that brings one succeeded).
    // Only the server's English words say a report is a notice: no
    // language the server speaks gives an error one of them, and a notice
    // in another language, read by its code alone, counts.
    static const QRegularExpression harmless(
        QStringLiteral("^(?:warning|detail|hint): |^STATEMENT:  |^[^:]+:  (?:00|01|02)[0-9A-Z]{3}(?![0-9A-Z])|"
                       "^(?:NOTICE|WARNING|INFO|LOG|DEBUG):  [0-9A-Z]{5}(?![0-9A-Z])"));
    // A dump's "\warn -n" or "\!" may leave text without a line end before
    // a report, which may itself look like one: the line is a failure when
    // any report in it is.
    QList<QRegularExpressionMatch> reports;
    for (auto found = ReportStart().globalMatch(line); found.hasNext();)
        reports << found.next();
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const qsizetype from = reports[i].capturedEnd();
        const qsizetype to = i + 1 < reports.size() ? reports[i + 1].capturedStart() : line.size();
        if (!harmless.match(line.mid(from, to - from)).hasMatch())
            return FailedReport{reports[i].captured(1).toLongLong(),
                                line.first(reports[i].capturedStart()).endsWith(QStringLiteral("psql:<stdin>"))};
    }
    return std::nullopt;
}

QString QuotedIdentifier(const QString& name) {
    return '"' + QString(name).replace('"', QStringLiteral("\"\"")) + '"';
}

QString QuotedLiteral(const QString& text) {
    return '\'' + QString(text).replace('\'', QStringLiteral("''")) + '\'';
}

bool ReadServerSettings(ServerSettings& settings) {
    Registry registry(Root::LocalMachine);
    if (!registry.openKey(ServerKey, false))
        return false;
    settings.name = settings.user = StandardName;
    const auto text = [&registry](std::string_view name, QString& value) {
        if (const auto read = registry.readString(name))
            value = QString::fromStdString(*read);
    };
    text("PSQL_addr", settings.address);
    text("PSQL_name", settings.name);
    text("PSQL_user", settings.user);
    text("PSQL_pass", settings.password);
    if (const auto port = registry.readInteger("PSQL_port"))
        settings.port = *port;
    return true;
}

bool WriteServerSettings(const ServerSettings& settings) {
    Registry registry(Root::LocalMachine);
    if (!registry.openKey(ServerKey, false))
        return false;
    bool ok = true;
    const auto text = [&](std::string_view name, const QString& value) {
        if (!registry.valueExists(name))
            ok = registry.writeString(name, value.toStdString()) && ok;
    };
    text("PSQL_addr", settings.address);
    if (!registry.valueExists("PSQL_port"))
        ok = registry.writeInteger("PSQL_port", settings.port) && ok;
    text("PSQL_name", settings.name);
    text("PSQL_user", settings.user);
    text("PSQL_pass", settings.password);
    return ok;
}

bool RestoreOldDatabase(TFormMain& form) {
    if (!form.AnyDatabaseFound || form.CurrentDatabaseFound)
        return true;
    form.Log(QStringLiteral("Przywracam dane w nowej bazie danych systemu Kandoro"));
    ServerSettings settings;
    if (!ReadServerSettings(settings)) {
        Message(form,
                QStringLiteral("Skonfigurowanie wstępne serwera bazy danych nie powiodło się. Możesz skonfigurować "
                               "serwer ręcznie w programie administracyjnym systemu Kandoro."),
                ui::Icon::Error);
        return false;
    }

    // The role gets the verifier of its password, not the password: a
    // statement that fails lands in the server's log as it was sent.
    const QString verifier = QString::fromStdString(ScramSha256Verifier(settings.password.toStdString()));
    const QString registryPassword = verifier.isEmpty() ? QStringLiteral("NULL") : QuotedLiteral(verifier);
    // Both places filled in one pass: a "%2" in the role's name stays text.
    const auto createRole = [&settings](const QString& password) {
        return QStringLiteral("CREATE ROLE %1 PASSWORD %2 SUPERUSER CREATEDB CREATEROLE INHERIT LOGIN;")
            .arg(QuotedIdentifier(settings.user), password);
    };
    const auto alterRole = [&settings](const QString& password) {
        return QStringLiteral("ALTER ROLE %1 PASSWORD %2;").arg(QuotedIdentifier(settings.user), password);
    };
    // As root the superuser's work goes over the server's own socket, where
    // the account logs in as the superuser by its name: no password is
    // needed, so it works whatever password any role has been left with
    // (the superuser's own too, when the registry names it). Without root
    // it logs in over TCP with its password. psql's exit code tells whether
    // the statements checked succeeded (it stops at the first that fails);
    // those tolerated before them may fail.
    //
    // psql would split a folder's name at a comma (a list of hosts) and
    // try a socket in the part before it: it starts in the socket folder
    // and reaches the socket through its own working folder, whatever the
    // folder's name.
    const bool overSocket = service::IsAdministrator();
    const QString superuserPassword = overSocket ? QString() : *form.Pass;
    // Statements before ON_ERROR_STOP may fail (logged); psql ends with the
    // first of the others that fails, and says so in its exit code.
    const auto asSuperuser = [&](const QString& tolerated, const QString& checked, const QString& logged) {
        return Psql{Connection(form, overSocket ? QStringLiteral("/proc/self/cwd") : *form.Host, *form.User,
                               StandardName),
                    tolerated + QStringLiteral("\n\\set ON_ERROR_STOP on\n") + checked, logged, {},
                    overSocket ? ServerSocketFolder(form) : QString()};
    };
    // psql runs as the server's account, which may read all that psql holds,
    // and a dump's "\!" line runs its shell with psql's environment: the
    // role logs in for the load with a password made for the load alone,
    // whoever made the role, and gets the registry's once the load has
    // ended. Its creation fails when it is there already (an earlier run
    // made it, or it is the server's superuser): the failure is logged and
    // the one-time password set all the same.
    //
    // Without root psql, its "\!" shell and this program are one user, who
    // holds /pass already: the server's superuser, when the registry names
    // it, keeps /pass for the load. A run killed outright would otherwise
    // leave it with a password nobody knows, and the next run could not log
    // in to mend that.
    //
    // The server's clock as the password is set marks the sessions the load
    // can start: the ones the return may end. Sessions older than that (a
    // desk already at work with the role) are nobody's but their own.
    const bool superuserLoads = !overSocket && settings.user == *form.User;
    const QString once =
        superuserLoads ? *form.Pass
                       : QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
                                             QByteArray::number(QRandomGenerator::system()->generate64(), 36));
    const QString masked = QStringLiteral("'***'");
    const QString moment = QStringLiteral("SELECT EXTRACT(epoch FROM pg_catalog.clock_timestamp());");
    Psql handOverCommand = asSuperuser(
        createRole(registryPassword),
        alterRole(QuotedLiteral(QString::fromStdString(ScramSha256Verifier(once.toStdString())))) + ' ' + moment,
        createRole(masked) + ' ' + alterRole(masked) + ' ' + moment);
    handOverCommand.arguments << QStringLiteral("-q") << QStringLiteral("-A") << QStringLiteral("-t");
    handOverCommand.result = true;
    SetPgPassword(form, superuserPassword);
    const PsqlRun handOver = RunAndWait(form, handOverCommand);
    static const QRegularExpression seconds(QStringLiteral("^[0-9]{1,12}(?:\\.[0-9]{1,9})?\\z"));
    const std::optional<QString> since = handOver.exitCode == 0 && seconds.match(handOver.result).hasMatch()
                                             ? std::optional<QString>(handOver.result)
                                             : std::nullopt;

    // A run being interrupted starts nothing more but the password's return.
    int errors = 0;
    int result = 1;
    bool anyStatement = false;
    if (since && form.Interrupted == 0) {
        SetPgPassword(form, once);
        const QString createDatabase = QStringLiteral("CREATE DATABASE %1;").arg(QuotedIdentifier(settings.name));
        RunAndWait(form, {Connection(form, settings.user, StandardName), createDatabase, createDatabase, {}});
    }
    if (since && form.Interrupted == 0) {
        // Older dumps hold statements that fail harmlessly (what the new
        // server already has), so the load goes on past errors, as psql
        // does; each one is logged and counted, and a load with errors is
        // never called clean. A dump that sets VERBOSITY back hides no
        // failure: a report without a code counts as one. Once the dump has
        // ended psql says whether any statement of it reached the server:
        // an empty dump (or /dev/null, or comments alone) loads nothing.
        const QString dump = form.DesktopFolder + QStringLiteral("/kandor_backup.pdb");
        Psql load{Connection(form, settings.user, settings.name)
                      << QStringLiteral("-f") << QStringLiteral("-") << QStringLiteral("-c")
                      << QStringLiteral("\\echo :{?SQLSTATE}"),
                  {}, {}, dump};
        load.result = true;
        const PsqlRun loaded = RunAndWait(form, load, &errors);
        result = loaded.exitCode;
        anyStatement = loaded.result == QLatin1String("TRUE");
    }
    // A role left without the registry's password is a failed carry-over.
    // It is put back even when the one-time password seemed not to take:
    // psql may have failed after the server had set it. The password goes
    // back first, in a statement that calls no function. Then the sessions
    // the load started that outlived its psql (ended by a signal), which
    // would go on with their statement and commit it after the run, are
    // ended, their statement rolled back, and waited for, 5 s each at most.
    //
    // Once begun, the return is no signal's to end, so nothing may hold it
    // for ever: it runs in "postgres", where a dump loaded by a superuser may
    // have made functions and operators of its own, so it calls only the
    // server's own, by their full names, with a search path of the
    // server's schema alone; a lock another session keeps on the role (a
    // transaction that altered it and never ended) fails it after a short
    // wait, a statement held otherwise after a longer one; and whatever
    // holds it (the server's account can stop its server, or put a
    // stand-in in place of its socket) ends at the return's deadline.
    const int deadline = ReturnDeadline();
    const QString limits = QStringLiteral("SET search_path = pg_catalog, pg_temp; SET lock_timeout = %1; "
                                          "SET statement_timeout = %2; SET client_connection_check_interval = 1000;")
                               .arg(deadline / 6)
                               .arg(deadline / 2);
    const QString endSessions =
        since ? QStringLiteral(" SELECT pg_catalog.pg_terminate_backend(pid, 5000::pg_catalog.int8) FROM "
                               "pg_catalog.pg_stat_activity WHERE usename = %1::pg_catalog.name AND backend_type = "
                               "'client backend'::pg_catalog.text AND pid <> pg_catalog.pg_backend_pid() AND "
                               "EXTRACT(epoch FROM backend_start) >= %2::pg_catalog.numeric;")
                    .arg(QuotedLiteral(settings.user), *since)
              : QString();
    const auto spared = [deadline](Psql command) {
        command.spared = true;
        command.deadline = deadline;
        return command;
    };
    SetPgPassword(form, superuserPassword);
    const PsqlRun returned =
        RunAndWait(form, spared(asSuperuser({}, limits + ' ' + alterRole(registryPassword) + endSessions,
                                             limits + ' ' + alterRole(masked) + endSessions)));
    if (returned.overtime)
        form.Log(QStringLiteral("Przywracanie hasła roli „%1” nie skończyło się w ciągu %2 s i zostało zatrzymane.")
                     .arg(settings.user, QString::number(deadline / 1000)));
    // Whatever psql said, the password counts as given back only when the
    // role logs in with it as the desk will: over TCP, from this program's
    // own user, never through the server's account or its socket.
    SetPgPassword(form, settings.password);
    Psql check = spared({Connection(form, settings.user, StandardName),
                         QStringLiteral("\\set ON_ERROR_STOP on\nSELECT 1;"), QStringLiteral("SELECT 1;"), {}});
    check.asInstaller = true;
    const PsqlRun loggedIn = RunAndWait(form, check);
    SetPgPassword(form, QString());
    if (loggedIn.overtime)
        form.Log(QStringLiteral("Sprawdzanie logowania roli „%1” nie skończyło się w ciągu %2 s i zostało zatrzymane.")
                     .arg(settings.user, QString::number(deadline / 1000)));
    if (loggedIn.exitCode != 0)
        form.Log(QStringLiteral("Rola „%1” nie loguje się hasłem z rejestru na %2:%3: hasło nie zostało przywrócone.")
                     .arg(settings.user, *form.Host, *form.Port));
    const bool handedBack = returned.exitCode == 0 && loggedIn.exitCode == 0;
    if (result == 0 && errors == 0 && !anyStatement) {
        form.Log(QStringLiteral("Kopia %1 nie zawiera żadnego polecenia: nic nie zostało wczytane.")
                     .arg(form.DesktopFolder + QStringLiteral("/kandor_backup.pdb")));
        result = 1;
    }

    const QString errorCount =
        errors > 0 ? QStringLiteral("\nLiczba błędnych poleceń: %1 (zobacz dziennik).").arg(errors) : QString();
    if (result != 0 || !handedBack) {
        form.RestoreFailed = true;
        Message(form,
                QStringLiteral("Kopia bazy systemu Kandoro nie została poprawnie przywócona.\nPrzywróć kopię ręcznie w "
                               "programie administracyjnym.") +
                    errorCount,
                ui::Icon::Error);
        return true;
    }
    WriteServerSettings(settings);
    if (errors > 0) {
        form.RestoreFailed = true;
        form.Log(QStringLiteral("Liczba błędnych poleceń: %1").arg(errors));
        Message(form, QStringLiteral("Kopia bazy systemu Kandoro została przywrócona z błędami.") + errorCount,
                ui::Icon::Warning);
        return true;
    }
    form.Log(QStringLiteral("Ok"));
    return true;
}
