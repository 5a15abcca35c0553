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

#include <iterator>
#include <string>

#include "dbsetup/DumpLines.h"
#include "dbsetup/Instalacja.h"
#include "dbsetup/NasluchSerwera.h"
#include "dbsetup/ScramVerifier.h"
#include "dbsetup/UnitMain.h"
#include "platform/process/ChildProcess.h"
#include "platform/registry/Registry.h"
#include "platform/service/Accounts.h"
#include "platform/ui/Dialogs.h"

// The carry-over of an older installation's data is seven steps. Each has
// a bound, and a verdict the server (or the registry's file) gives, never
// text the dump can write. The clean-ups (4 to 6) run whatever the steps
// before them did, failed or cut short; one failing skips no other, and the
// run fails if any failed. 7 runs once all before it passed. Once 3 has
// committed, a signal ends nothing: the rest runs within its bounds and the
// run ends as done, since a rerun would load the dump a second time.
//
//  step       psql runs as (b) reaches                 bound           ended by     verdict
//  1 hand-    account (root),  the socket (root) or    the deadline,   a signal,    exit 0 and the server's clock
//    over     else dbsetup's   TCP (a): superuser      lock and state- the deadline after the one-time password
//             user                                     ment limits
//  2 data-    as 1             TCP (a): the role with  as 1            as 1         exit 0 and the server's
//    base                      the one-time password                                transaction counter after it
//  3 load     as 1             TCP (a): as 2           its session     a signal     the server's answer beside the
//                                                      checks its                   run's own mark: anything written
//                                                      client                       since 2, no transaction left open,
//                                                                                   asked with psql's statement
//                                                                                   settings set back
//  4 return   as 1             as 1                    as 1            the deadline exit 0 of ALTER ROLE, and the
//                                                                                   server's clock after it
//  5 ending   as 1             as 1                    as 1; 5 s a     the deadline the server counts none of the
//    (once 1                                           session                      role's sessions begun since 1
//    gave its clock; 4 and 5 again                                                  (and before 4, when 4 gave its
//    when 4 failed and 5 did not)                                                   clock) left
//  6 login    dbsetup's user   TCP (a): the role with  as 1            the deadline exit 0 of SELECT 1; refused, the
//    check    (root's as root) the registry's password                              server's pg_authid says why
//  7 write-   dbsetup itself   the machine-wide        (a local file)  nothing      each value the key lacked,
//    back                      registry's file                                      read back from the file
//
//  (a) At an address /host resolved to before anything was made, each one
//      the loopback's, and only once the socket listening there at /port is
//      seen held by the postmaster the run started (named by postmaster.pid
//      once, as it started): no local user without rights gets a password
//      by listening where the server does not. The server's own account,
//      its superuser, owns postmaster.pid and may take the server's place:
//      nothing holds against it.
//  (b) Every program dbsetup runs, as the account or as root, gets of the
//      invoker's environment only PATH, HOME, USER and LOGNAME (the
//      account's where it runs as the account), the locale and TZ, and
//      what the step names (psql's password, LC_ALL=C).
//  No psql reads a password file, service file, TLS or GSSAPI setting from
//  anywhere. The deadline is 60 s, or
//  KANDOR_DBSETUP_RETURN_SECONDS; within it a lock waits a sixth and a
//  statement half of it. Every connection gives up after 15 s.

namespace service = platform::service;
namespace ui = platform::ui;
using platform::process::ChildProcess;
using platform::registry::Registry;
using platform::registry::Root;

namespace {

constexpr std::string_view ServerKey = "Software\\ZARVO\\Kandoro\\Server";

// A psql run of one step of the carry-over.
struct Psql {
    QStringList arguments;
    QString statement;
    // The statement as the log shows it: a password never appears there.
    QString logged;
    // A file for psql's standard input instead of the statement.
    QString inputFile{};
    // The folder psql starts in; empty: this program's.
    QString folder{};
    // Over TCP to the installed server, at an address of /host where its
    // postmaster is seen listening; psql is told that address.
    bool tcp = false;
    // No signal ends it: the run is not left half-way through it.
    bool spared = false;
    // Milliseconds after which it is ended, whatever it waits for; 0: none.
    int deadline = 0;
    // What the step does, for the log when its deadline ends it.
    QString what{};
    // Run as this program's own user even as root, never as the account.
    bool asInstaller = false;
    // The end of its standard output is wanted.
    bool result = false;
};

struct PsqlRun {
    // 1 when psql could not start, never 0 once its deadline has ended it.
    int exitCode = 1;
    bool overtime = false;
    // Why psql did not start, for the log.
    QString notStarted = QStringLiteral("psql nie uruchomił się");
    // The last line of its standard output, and the end of that output,
    // when asked for.
    QString result;
    QByteArray output;
    // psql ran: its address was checked and it started.
    bool started = false;
};

constexpr int DefaultStepSeconds = 60;

// How long a step of the carry-over but the load may take: a minute
// unless KANDOR_DBSETUP_RETURN_SECONDS says otherwise (tests give it
// seconds). Its statements' own limits lie within it. A value that is no
// number of seconds is said so in the log, not taken for another.
int StepDeadline(TFormMain& form) {
    const QString text = qEnvironmentVariable("KANDOR_DBSETUP_RETURN_SECONDS");
    if (text.isEmpty())
        return DefaultStepSeconds * 1000;
    if (const std::optional<int> seconds = DeadlineSeconds(text))
        return *seconds * 1000;
    form.Log(QStringLiteral("Pominięto KANDOR_DBSETUP_RETURN_SECONDS=„%1”: to nie liczba sekund od 1 do 3600; "
                            "obowiązuje %2 s.")
                 .arg(text)
                 .arg(DefaultStepSeconds));
    return DefaultStepSeconds * 1000;
}

// How long psql waits for a server to take it in: one that takes the
// connection and never answers would hold the run for ever.
constexpr int ConnectSeconds = 15;

// -w: with a password missing or refused psql fails rather than asks. The
// database goes as connection settings of its own, quoted: psql would take
// a bare name holding "=" for settings (another host, say). Every setting
// libpq would otherwise take from the environment or a home folder is
// named: dbsetup drops the invoker's PG variables as it starts, no password
// file is read (the path cannot exist: /dev/null is no folder), no service
// is named (so no service file is read), and neither TLS nor GSSAPI is
// tried (the installed server has neither), so root's certificates and
// tickets go nowhere. The host is added by the step: the server's socket
// or an address checked just before. The server's reports come as their
// SQLSTATE alone (below).
QStringList Connection(const TFormMain& form, const QString& user, const QString& database,
                       const QString& options = {}) {
    const auto quoted = [](const QString& value) {
        return '\'' + QString(value).replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'")) + '\'';
    };
    QString settings = QStringLiteral("dbname=") + quoted(database) + QStringLiteral(" connect_timeout=") +
                       QString::number(ConnectSeconds) +
                       QStringLiteral(" passfile=/dev/null/pgpass sslmode=disable gssencmode=disable");
    if (!options.isEmpty())
        settings += QStringLiteral(" options=") + quoted(options);
    return {QStringLiteral("-X"), QStringLiteral("-w"), QStringLiteral("-p"), *form.Port,
            QStringLiteral("-U"), user,                 QStringLiteral("-d"), settings,
            QStringLiteral("-v"), QStringLiteral("VERBOSITY=sqlstate")};
}

// The address of /host at which the installed server's postmaster itself
// listens on /port, checked as a password is about to go there; nullopt,
// said in the log, when at none of them.
std::optional<QString> CheckedAddress(TFormMain& form) {
    if (form.Postmaster)
        for (const QString& address : form.HostAddresses)
            if (ListensOnlyThere(*form.Postmaster, address, form.Port->toInt()))
                return address;
    form.Log(QStringLiteral("Pod adresem %1 (port %2) nie nasłuchuje serwer zainstalowany w %3: żadne hasło nie "
                            "zostanie tam wysłane.")
                 .arg(*form.Host, *form.Port, InstallPath(form, QStringLiteral("data"))));
    return std::nullopt;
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
    QStringList arguments = command.arguments;
    if (command.tcp) {
        const std::optional<QString> address = CheckedAddress(form);
        if (!address) {
            PsqlRun refused;
            refused.notStarted = QStringLiteral("nie nasłuchuje tam zainstalowany serwer");
            return refused;
        }
        arguments = QStringList{QStringLiteral("-h"), *address} + arguments;
    }
    QString line = ChildProcess::commandLine(psql, arguments);
    if (!command.logged.isEmpty())
        line += QStringLiteral(" <<< ") + command.logged;
    if (!command.inputFile.isEmpty())
        line += QStringLiteral(" < ") + ChildProcess::commandLine(command.inputFile, {});
    if (!command.folder.isEmpty())
        line = QStringLiteral("cd ") + ChildProcess::commandLine(command.folder, {}) + QStringLiteral(" && ") + line;
    form.Log(line);

    ChildProcess child;
    child.setProgram(psql, arguments);
    child.setEnvironment(ChildProcess::Environment::Small);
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
    PsqlRun outcome;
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
    outcome.started = child.started();
    if (!child.startError().isEmpty())
        outcome.notStarted += QStringLiteral(" (%1)").arg(child.startError());
    outcome.result = child.result();
    outcome.output = child.resultTail();
    // What psql itself would say of an input it cannot open (a socket file).
    if (!child.started() && child.inputError() != 0)
        form.Log(QStringLiteral("psql: error: %1: %2")
                     .arg(command.inputFile, QString::fromLocal8Bit(strerror(child.inputError()))));
    if (outcome.overtime)
        form.Log(QStringLiteral("%1 nie skończyło się w ciągu %2 s i zostało zatrzymane.")
                     .arg(command.what)
                     .arg(command.deadline / 1000));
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

QStringList WriteServerSettings(const ServerSettings& settings) {
    const QString values[] = {settings.address, QString::number(settings.port), settings.name, settings.user,
                              settings.password};
    const std::string_view names[] = {"PSQL_addr", "PSQL_port", "PSQL_name", "PSQL_user", "PSQL_pass"};
    Registry registry(Root::LocalMachine);
    const bool key = registry.openKey(ServerKey, false);
    QStringList unwritten;
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (!key || (!registry.valueExists(names[i]) && !registry.writeString(names[i], values[i].toStdString())))
            unwritten << QString::fromLatin1(names[i].data(), static_cast<qsizetype>(names[i].size()));
    return unwritten;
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
    const QString role = QuotedLiteral(settings.user);
    const QString dumpFile = form.DesktopFolder + QStringLiteral("/kandor_backup.pdb");

    // Every step but the load is bounded: by its deadline, whatever holds
    // it, and within it by a lock another session keeps (a transaction that
    // altered the role and never ended) and by a statement held otherwise.
    // A dump loaded by a superuser may have made functions and operators of
    // its own: the steps call only the server's own, by their full names,
    // with a search path of the server's schema alone.
    const int deadline = StepDeadline(form);
    const QString limits = QStringLiteral("SET search_path = pg_catalog, pg_temp; SET lock_timeout = %1; "
                                          "SET statement_timeout = %2; SET client_connection_check_interval = 1000;")
                               .arg(deadline / 6)
                               .arg(deadline / 2);
    const auto bounded = [deadline](Psql command, const QString& what, bool spared = false) {
        command.deadline = deadline;
        command.what = what;
        command.spared = spared;
        command.arguments << QStringLiteral("-q") << QStringLiteral("-A") << QStringLiteral("-t");
        command.result = true;
        return command;
    };
    // Statements before ON_ERROR_STOP may fail (logged); psql ends with the
    // first of the others that fails, and says so in its exit code.
    const auto script = [](const QString& tolerated, const QString& checked) {
        return tolerated + QStringLiteral("\n\\set ON_ERROR_STOP on\n") + checked;
    };
    // As root the superuser's work goes over the server's own socket, where
    // the account logs in as the superuser by its name: no password is
    // needed, so it works whatever password any role has been left with
    // (the superuser's own too, when the registry names it). Without root
    // it logs in over TCP with its password.
    //
    // psql would split a folder's name at a comma (a list of hosts) and
    // try a socket in the part before it: it starts in the socket folder
    // and reaches the socket through its own working folder, whatever the
    // folder's name.
    const bool overSocket = service::IsAdministrator();
    const QString superuserPassword = overSocket ? QString() : *form.Pass;
    const auto asSuperuser = [&](const QString& tolerated, const QString& checked, const QString& logged) {
        Psql command{Connection(form, *form.User, StandardName), script(limits + ' ' + tolerated, checked),
                     limits + ' ' + logged};
        if (overSocket) {
            command.arguments = QStringList{QStringLiteral("-h"), QStringLiteral("/proc/self/cwd")} + command.arguments;
            command.folder = ServerSocketFolder(form);
        } else {
            command.tcp = true;
        }
        return command;
    };
    const auto asRole = [&](const QString& database, const QString& tolerated, const QString& checked,
                            const QString& logged) {
        Psql command{Connection(form, settings.user, database), script(limits + ' ' + tolerated, checked),
                     limits + ' ' + logged};
        command.tcp = true;
        return command;
    };

    // 1. The hand-over. psql runs as the server's account, which may read
    // all that psql holds, and a dump's "\!" line runs its shell with psql's
    // environment: the role logs in for the load with a password made for
    // the load alone, whoever made the role, and gets the registry's once
    // the load has ended. Its creation fails when it is there already (an
    // earlier run made it, or it is the server's superuser): the failure is
    // logged and the one-time password set all the same.
    //
    // Without root psql, its "\!" shell and this program are one user, who
    // holds /pass already: the server's superuser, when the registry names
    // it, keeps /pass for the load. A run killed outright would otherwise
    // leave it with a password nobody knows, and the next run could not log
    // in to mend that.
    //
    // The server's clock as the password is set marks the sessions that can
    // have it: the ones the ending may end. Sessions older than that (a desk
    // already at work with the role) are nobody's but their own.
    const bool superuserLoads = !overSocket && settings.user == *form.User;
    const QString once =
        superuserLoads ? *form.Pass
                       : QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
                                             QByteArray::number(QRandomGenerator::system()->generate64(), 36));
    const QString masked = QStringLiteral("'***'");
    const QString moment = QStringLiteral("SELECT EXTRACT(epoch FROM pg_catalog.clock_timestamp());");
    SetPgPassword(form, superuserPassword);
    const PsqlRun handOver = RunAndWait(
        form, bounded(asSuperuser(createRole(registryPassword),
                                  alterRole(QuotedLiteral(QString::fromStdString(ScramSha256Verifier(once.toStdString())))) +
                                      ' ' + moment,
                                  createRole(masked) + ' ' + alterRole(masked) + ' ' + moment),
                      QStringLiteral("Przekazanie roli „%1” do wczytania kopii").arg(settings.user)));
    static const QRegularExpression seconds(QStringLiteral("^[0-9]{1,12}(?:\\.[0-9]{1,9})?\\z"));
    const std::optional<QString> since = handOver.exitCode == 0 && seconds.match(handOver.result).hasMatch()
                                             ? std::optional<QString>(handOver.result)
                                             : std::nullopt;

    // 2. The database, and the server's transaction counter once it is
    // made: whatever the load writes moves the counter past it. A run being
    // interrupted starts nothing more but the clean-ups.
    std::optional<QString> counter;
    if (since && form.Interrupted == 0) {
        SetPgPassword(form, once);
        const QString createDatabase = QStringLiteral("CREATE DATABASE %1;").arg(QuotedIdentifier(settings.name));
        const QString next = QStringLiteral("SELECT pg_catalog.pg_snapshot_xmax(pg_catalog.pg_current_snapshot());");
        const PsqlRun made =
            RunAndWait(form, bounded(asRole(StandardName, createDatabase, next, createDatabase + ' ' + next),
                                     QStringLiteral("Tworzenie bazy danych „%1”").arg(settings.name)));
        static const QRegularExpression number(QStringLiteral("^[0-9]{1,20}\\z"));
        if (made.exitCode == 0 && number.match(made.result).hasMatch())
            counter = made.result;
    }

    // 3. The load. Older dumps hold statements that fail harmlessly (what
    // the new server already has), so it goes on past errors, as psql does;
    // each one is logged and counted, and a load with errors is never called
    // clean. A dump that sets VERBOSITY back hides no failure: a report
    // without a code counts as one.
    //
    // What the load left is the server's to say, not the dump's: psql's
    // output and variables are the dump's to write. Once the dump has ended,
    // in the same session, psql's output is set back to its own, and so is
    // the way it runs statements: with autocommit off psql would begin a
    // transaction before the verdict, with FETCH_COUNT run it in a cursor's
    // (either reads as one left open), with ON_ERROR_ROLLBACK add a
    // savepoint, and in single steps ask first. The server then answers,
    // beside a mark made for this run alone, whether any transaction was
    // finished since the database was made (an empty dump, /dev/null or
    // comments alone load nothing) and whether the dump left its own open
    // (what it did there is rolled back as psql leaves). A dump's "\q" ends
    // only the dump. The session checks its client while a
    // statement runs, so a statement whose psql a signal ended is rolled
    // back even where the ending below cannot reach the server.
    int errors = 0;
    int result = 1;
    if (since && counter && form.Interrupted == 0) {
        const QString mark = QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 36));
        const QString verdict =
            QStringLiteral("SELECT pg_catalog.concat('%1', ':', pg_catalog.pg_snapshot_xmax(pg_catalog.pg_current_snapshot()) "
                           "OPERATOR(pg_catalog.>) '%2'::pg_catalog.xid8, ':', pg_catalog.now() OPERATOR(pg_catalog.=) "
                           "pg_catalog.statement_timestamp())")
                .arg(mark, *counter);
        Psql load{Connection(form, settings.user, settings.name,
                             QStringLiteral("-c client_connection_check_interval=1000"))
                      << QStringLiteral("-f") << QStringLiteral("-"),
                  {}, {}, dumpFile};
        for (const QString& own : {QStringLiteral("\\set AUTOCOMMIT on"), QStringLiteral("\\set FETCH_COUNT 0"),
                                   QStringLiteral("\\set ON_ERROR_ROLLBACK off"), QStringLiteral("\\set SINGLESTEP off"),
                                   QStringLiteral("\\o"), QStringLiteral("\\pset format unaligned"),
                                   QStringLiteral("\\pset tuples_only on"), QStringLiteral("\\pset expanded off"), verdict})
            load.arguments << QStringLiteral("-c") << own;
        load.tcp = true;
        load.result = true;
        const PsqlRun loaded = RunAndWait(form, load, &errors);
        result = loaded.exitCode;
        const QRegularExpression said(QRegularExpression::escape(mark) + QStringLiteral(":([tf]):([tf])"));
        QRegularExpressionMatch last;
        for (auto found = said.globalMatch(QString::fromLatin1(loaded.output)); found.hasNext();)
            last = found.next();
        // A run interrupted, or a load that never started (its reason is in
        // the log), has nothing more to say of it.
        if (form.Interrupted != 0 || !loaded.started) {
        } else if (!last.hasMatch()) {
            form.Log(QStringLiteral("Serwer nie potwierdził końca wczytywania kopii %1: nie wiadomo, co z niej "
                                    "zostało.")
                         .arg(dumpFile));
            result = result == 0 ? 1 : result;
        } else if (last.captured(2) != QLatin1String("t")) {
            form.Log(QStringLiteral("Kopia %1 zostawiła otwartą transakcję: to, co w niej wczytano, nie zostało "
                                    "zatwierdzone.")
                         .arg(dumpFile));
            result = result == 0 ? 1 : result;
        } else if (last.captured(1) != QLatin1String("t") && result == 0 && errors == 0) {
            form.Log(QStringLiteral("Kopia %1 nie zawiera żadnego polecenia: nic nie zostało wczytane.").arg(dumpFile));
            result = 1;
        } else if (last.captured(1) == QLatin1String("t")) {
            form.DataCarriedOver = true;
        }
    }

    // The clean-ups run whatever the steps before them did, failed or cut
    // short, and one failing skips none of the others. No signal ends them:
    // each has its deadline instead. Once the load has committed, a signal
    // interrupts nothing (see TFormMain::Interrupt).
    //
    // 4. The return. A role left without the registry's password is a
    // failed carry-over. It is put back even when the hand-over seemed not to
    // take: psql may have failed after the server had set it. The password
    // goes back in a statement that calls no function.
    // The server's clock once it is back closes the window of the sessions
    // that could have the load's password: one begun later logged in with
    // the registry's (a desk), and is nobody's to end.
    SetPgPassword(form, superuserPassword);
    const QString what = QStringLiteral("Przywracanie hasła roli „%1”").arg(settings.user);
    const Psql giveBack = bounded(
        asSuperuser({}, alterRole(registryPassword) + ' ' + moment, alterRole(masked) + ' ' + moment), what, true);
    std::optional<QString> until;
    const auto giveItBack = [&] {
        const PsqlRun run = RunAndWait(form, giveBack);
        if (run.exitCode == 0 && seconds.match(run.result).hasMatch())
            until = run.result;
        return run.exitCode == 0;
    };
    bool returned = giveItBack();
    // 5. The ending of every session of the role begun since the hand-over
    // and before the password was back, whatever its kind (a replication
    // session runs statements too): those
    // the load started, with whatever a "\!" line started with its
    // password, which would go on with their statement and commit it after
    // the run. All are signalled first, then each is waited for (5 s at
    // most); the server then counts those still there. A lock that failed
    // the return may have been one of theirs: once they have gone the
    // password is given back again, and what began meanwhile is ended.
    std::optional<bool> ended;
    if (since) {
        const auto endSessions = [&] {
            QString mine = QStringLiteral("FROM pg_catalog.pg_stat_activity WHERE usename = %1::pg_catalog.name AND "
                                          "pid <> pg_catalog.pg_backend_pid() AND EXTRACT(epoch FROM backend_start) "
                                          ">= %2::pg_catalog.numeric")
                               .arg(role, *since);
            if (until)
                mine += QStringLiteral(" AND EXTRACT(epoch FROM backend_start) < %1::pg_catalog.numeric").arg(*until);
            const QString end = QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) %1; SELECT "
                                               "pg_catalog.pg_terminate_backend(pid, 5000::pg_catalog.int8) %1; "
                                               "SELECT pg_catalog.count(*) %1;")
                                    .arg(mine);
            const PsqlRun run = RunAndWait(
                form, bounded(asSuperuser({}, end, end),
                              QStringLiteral("Kończenie sesji roli „%1” z wczytywania kopii").arg(settings.user), true));
            return run.exitCode == 0 && run.result == QLatin1String("0");
        };
        ended = endSessions();
        if (!returned && *ended) {
            returned = giveItBack();
            ended = endSessions();
        }
        if (!*ended)
            form.Log(QStringLiteral("Nie wszystkie sesje roli „%1” rozpoczęte od przekazania jej hasła zostały "
                                    "zakończone.")
                         .arg(settings.user));
    }
    // 6. The login check. Whatever psql said, the password counts as given
    // back only when the role logs in with it as the desk will: over TCP,
    // from this program's own user, never through the server's account or
    // its socket.
    SetPgPassword(form, settings.password);
    Psql check{Connection(form, settings.user, StandardName), QStringLiteral("\\set ON_ERROR_STOP on\nSELECT 1;"),
               QStringLiteral("SELECT 1;")};
    check.tcp = true;
    check = bounded(check, QStringLiteral("Sprawdzanie logowania roli „%1”").arg(settings.user), true);
    check.asInstaller = true;
    const PsqlRun loggedIn = RunAndWait(form, check);
    SetPgPassword(form, QString());
    // A server that never answered, or a psql that never asked it, leaves
    // the login unchecked. One that answered and refused says the password
    // is not the registry's, whatever the return's psql said (a stand-in in
    // place of the socket says "done" to anything), unless the server
    // itself, asked once the return seemed to take, shows the registry's
    // password on a role that may not log in for another reason.
    if (loggedIn.exitCode != 0 && (!loggedIn.started || loggedIn.overtime)) {
        form.Log(QStringLiteral("Nie udało się sprawdzić logowania roli „%1” hasłem z rejestru na %2:%3: %4.")
                     .arg(settings.user, *form.Host, *form.Port,
                          loggedIn.overtime ? QStringLiteral("serwer nie odpowiedział w ciągu %1 s").arg(deadline / 1000)
                                            : loggedIn.notStarted));
    } else if (loggedIn.exitCode != 0) {
        QString reason = QStringLiteral("hasło nie zostało przywrócone");
        if (returned) {
            SetPgPassword(form, superuserPassword);
            const QString state =
                QStringLiteral("SELECT pg_catalog.concat(coalesce(rolpassword OPERATOR(pg_catalog.=) %1::pg_catalog.text, "
                               "rolpassword IS NULL AND %1::pg_catalog.text IS NULL), ':', rolcanlogin, ':', "
                               "coalesce(rolvaliduntil OPERATOR(pg_catalog.<) pg_catalog.now(), false)) FROM "
                               "pg_catalog.pg_authid WHERE rolname OPERATOR(pg_catalog.=) %2::pg_catalog.name;");
            const PsqlRun asked =
                RunAndWait(form, bounded(asSuperuser({}, state.arg(registryPassword, role), state.arg(masked, role)),
                                         QStringLiteral("Sprawdzanie stanu roli „%1”").arg(settings.user), true));
            SetPgPassword(form, QString());
            static const QRegularExpression answer(QStringLiteral("^t:([tf]):([tf])\\z"));
            const QRegularExpressionMatch said = answer.match(asked.result);
            if (asked.exitCode == 0 && said.hasMatch())
                reason = said.captured(1) == QLatin1String("f")   ? QStringLiteral("rola nie ma prawa logowania (NOLOGIN)")
                         : said.captured(2) == QLatin1String("t") ? QStringLiteral("ważność hasła roli minęła (VALID UNTIL)")
                                                                  : QStringLiteral("serwer odmówił logowania, choć rola ma "
                                                                                   "hasło z rejestru");
        }
        form.Log(QStringLiteral("Rola „%1” nie loguje się hasłem z rejestru na %2:%3: %4.")
                     .arg(settings.user, *form.Host, *form.Port, reason));
    }
    const bool handedBack = returned && loggedIn.exitCode == 0 && ended.value_or(true);

    const QString errorCount =
        errors > 0 ? QStringLiteral("\nLiczba błędnych poleceń: %1 (zobacz dziennik).").arg(errors) : QString();
    const auto failed = [&] {
        form.RestoreFailed = true;
        Message(form,
                QStringLiteral("Kopia bazy systemu Kandoro nie została poprawnie przywócona.\nPrzywróć kopię ręcznie w "
                               "programie administracyjnym.") +
                    errorCount,
                ui::Icon::Error);
        return true;
    };
    if (result != 0 || !handedBack)
        return failed();
    // 7. The write-back of the values the key lacks, which the desk reads
    // to find its server. Each write's verdict is the file read back after
    // it: a registry that cannot take them (a file system mounted
    // read-only, a full disk, a folder only root may write) leaves the desk
    // without them, and the carry-over is not done.
    if (const QStringList unwritten = WriteServerSettings(settings); !unwritten.isEmpty()) {
        form.Log(QStringLiteral("Nie udało się zapisać w rejestrze %1 wartości: %2.")
                     .arg(QString::fromStdString(Registry(Root::LocalMachine).file().string()),
                          unwritten.join(QStringLiteral(", "))));
        return failed();
    }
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

std::optional<int> DeadlineSeconds(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,9}\\z"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    const int seconds = text.toInt();
    return seconds >= 1 && seconds <= 3600 ? std::optional<int>(seconds) : std::nullopt;
}
