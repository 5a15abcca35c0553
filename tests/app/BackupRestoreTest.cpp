#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/UnitBackupRestore.h"
#include "database/TDM.h"
#include "platform/db/DateTime.h"
#include "tests/app/ArchiveSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDataModule.h"

namespace ui = platform::ui;

namespace {

// The server's own tools when the version folder is there, so the dump and
// the restore match the test server.
const QString kToolFolder = QStringLiteral("/usr/lib/postgresql/15/bin");

// Read before and after a run to show that the password never entered this process's environment.
std::optional<std::string> PasswordInOurEnvironment() {
    const char* value = std::getenv("PGPASSWORD");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Runs the event loop until the operation has ended (at most 60 s).
bool WaitUntilFinished(TFormBackupRestore& form) {
    // Each pass runs a short nested event loop so the form's process and timer signals are
    // delivered. Returns false once 60 s pass with the operation still running.
    QElapsedTimer timer;
    timer.start();
    while (form.Trwa()) {
        if (timer.elapsed() > 60000)
            return false;
        QEventLoop loop;
        // The 5 ms single-shot ends each nested loop, so Trwa is checked about every 5 ms.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QStringList Lines(const TFormBackupRestore& form) {
    // The memo's text, split at each newline, with empty pieces kept.
    return form.Memo->toPlainText().split('\n');
}

// A stand-in for a tool: a shell script of the given body in a folder of
// its own.
class StandIn {
public:
    // The script takes the tool's name, so pointing the form's tool folder at path() makes the
    // form run it. Only the owner may read, write and run it.
    StandIn(const QString& name, const QByteArray& body) {
        QFile script(folder.filePath(name));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n" + body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
};

class BackupRestoreTest : public TestSchema {
protected:
    void SetUp() override {
        // The application is set up before the schema, so widgets can be created in every test.
        TestApplication();
        TestSchema::SetUp();
    }

    void Configure(TFormBackupRestore& form, const std::string& password) {
        form.UstawParametryBazy(QString::fromStdString(user()), QString::fromStdString(password),
                                QString::fromStdString(database()), QString::fromStdString(host()),
                                static_cast<unsigned>(port()));
        // The tool folder is set only when it exists; otherwise the form is left with whatever it
        // uses by default.
        if (QDir(kToolFolder).exists())
            form.UstawFolderNarzedzi(kToolFolder);
    }

    // The number of tables in schema public, used to show that a restore added or dropped none.
    int PublicTables() { return std::stoi(scalar("SELECT count(*) FROM pg_tables WHERE schemaname='public'")); }

    QTemporaryDir files;
};

} // namespace

TEST(BackupRestoreTool, LinesSplitAcrossWritesArriveWholeAndTheTickGoesOn) {
    TestApplication();
    // The tool holds its line's end until the desk's timer has ticked ten
    // times while it runs, so a form that waited on the tool would be seen
    // however loaded the machine.
    QTemporaryDir signal;
    // The tick handler creates this file on its tenth tick. The script polls for it up to 3000
    // times at 10 ms intervals, about 30 s.
    const QString ticked = signal.filePath("ticked");
    const std::string file = "'" + ticked.toStdString() + "'";
    // Output comes in pieces: "pierwsza lin" now, then "ia\r\n" only after the ticks. The form
    // must join a line across reads and drop the CR. The final "bez konca" has no newline at all.
    StandIn tool("pg_dump",
                 QByteArray::fromStdString(
                     "printf 'pierwsza lin'\n"
                     "i=0\n"
                     "while [ ! -e " + file + " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
                     "[ -e " + file + " ] || printf 'nie doczekał taktów\\n'\n"
                     "printf 'ia\\r\\ndruga\\n'\n"
                     "printf 'haslo=%s\\n' \"$PGPASSWORD\"\n"
                     "printf 'bez konca'\n"
                     // Its copy, as pg_dump writes one, to the file after --file.
                     "for a in \"$@\"; do f=\"$a\"; done; : > \"$f\"\n"));
    const auto before = PasswordInOurEnvironment();
    TFormBackupRestore form;
    form.UstawParametryBazy("kandor", "vemtis", "kandor", "127.0.0.1", 12345);
    form.UstawFolderNarzedzi(tool.path());

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 10)
            QFile(ticked).open(QIODevice::WriteOnly);
    });
    // A 10 ms timer whose ten ticks need the event loop to keep running while the tool waits.
    tick.start(10);
    ASSERT_TRUE(form.RozpocznijKopie(signal.filePath("kopia.kobackup"), true));
    ASSERT_TRUE(WaitUntilFinished(form));

    EXPECT_EQ(form.Wynik(), 0);
    // The split line arrives whole and without its CR, and the unterminated tail is kept. The
    // result line and Sukces close the log.
    EXPECT_EQ(Lines(form), (QStringList{"pierwsza linia", "druga", "haslo=vemtis", "bez konca", "",
                                        "Proces zwrócił rezultat 0", "Sukces"}));
    EXPECT_GE(ticks, 10) << "the 10 ms timer kept running while the tool worked";
    EXPECT_EQ(PasswordInOurEnvironment(), before) << "the password went to the tool only";
}

TEST(BackupRestoreTool, SilentToolWithoutOutputOrMissingTool) {
    TestApplication();
    ScriptedDialogs dialogs;
    {
        // A tool that prints nothing and exits with 3. The call fails, Wynik is 3, and the log
        // holds an empty line and the result line.
        StandIn tool("pg_dump", "exit 3\n");
        TFormBackupRestore form;
        form.UstawFolderNarzedzi(tool.path());
        EXPECT_FALSE(form.WykonajKopie("/tmp/nie-powstanie.kobackup", true));
        EXPECT_EQ(form.Wynik(), 3);
        EXPECT_EQ(Lines(form), (QStringList{"", "Proces zwrócił rezultat 3"}));
    }
    {
        QTemporaryDir empty;
        TFormBackupRestore form;
        // An empty tool folder and an empty PATH leave pg_dump unfindable. PATH is restored right
        // after the call, before any check can abort the test.
        form.UstawFolderNarzedzi(empty.path());
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", empty.path().toLocal8Bit().constData(), 1);
        const bool ok = form.WykonajKopie("/tmp/nie-powstanie.kobackup", true);
        setenv("PATH", path.c_str(), 1);
        EXPECT_FALSE(ok);
        // Wynik is 1 when the tool never started.
        EXPECT_EQ(form.Wynik(), 1);
        EXPECT_EQ(form.Memo->toPlainText(), "") << "a tool that never started logs nothing";
    }
    {
        TFormBackupRestore form;
        // An empty file name fails before any tool runs.
        EXPECT_FALSE(form.WykonajKopie("", false)) << "no file, nothing runs";
    }
    // None of the three runs shows a message.
    EXPECT_TRUE(dialogs.messages.empty()) << "silent operations show no message";
}

TEST_F(BackupRestoreTest, BackupAndRestoreRoundTrip) {
    exec("CREATE TABLE dane_testu (x integer)");
    exec("INSERT INTO dane_testu VALUES (7)");
    // The file name contains spaces, and the copy must still appear under exactly that name.
    const QString file = files.filePath("kopia-2026-12-11 06-30-00.kobackup");
    const auto before = PasswordInOurEnvironment();
    {
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.WykonajKopie(file, true)) << form.Memo->toPlainText().toStdString();
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(Lines(form).last(), "Sukces");
        // The line just before Sukces reports the tool's zero result.
        EXPECT_EQ(Lines(form).at(Lines(form).size() - 2), "Proces zwrócił rezultat 0");
    }
    // Counted after the backup but before the extra table and view, so the restore must drop obca
    // and its view to get back to this count.
    const int tables = PublicTables();
    exec("UPDATE dane_testu SET x = 8");
    exec("CREATE TABLE obca (y integer)");
    exec("CREATE VIEW obca_widok AS SELECT y FROM obca");
    {
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.PrzywrocKopie(file, true)) << form.Memo->toPlainText().toStdString();
        EXPECT_EQ(Lines(form).last(), "Sukces");
    }
    // The restore brings back the value 7, removes the table the archive lacks, and leaves the
    // table count as it was at the backup.
    EXPECT_EQ(scalar("SELECT x FROM dane_testu"), "7");
    EXPECT_EQ(scalar("SELECT to_regclass('public.obca') IS NULL"), "t") << "tables outside the archive go";
    EXPECT_EQ(PublicTables(), tables);
    EXPECT_EQ(PasswordInOurEnvironment(), before);
}

TEST_F(BackupRestoreTest, WrongPasswordFailsTheBackupAndSaysSo) {
    ScriptedDialogs dialogs;
    TFormBackupRestore form;
    // With a wrong password, the real pg_dump fails at login.
    Configure(form, "zle-haslo");
    const QString file = files.filePath("kopia.kobackup");
    // Started asynchronously with false as the second argument; this run must show exactly one
    // error message.
    ASSERT_TRUE(form.RozpocznijKopie(file, false));
    ASSERT_TRUE(WaitUntilFinished(form));

    EXPECT_NE(form.Wynik(), 0);
    const QStringList lines = Lines(form);
    EXPECT_TRUE(lines.last().startsWith("Proces zwrócił rezultat ")) << lines.join('\n').toStdString();
    EXPECT_NE(lines.last(), "Proces zwrócił rezultat 0");
    EXPECT_FALSE(lines.contains("Sukces"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Wystąpił błąd podczas tworzenia kopii bazy danych.");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
    // After the failure the form stays visible until ButtonClose is clicked.
    EXPECT_TRUE(form.isVisible()) << "the log stays until the operator closes it";
    form.ButtonClose->click();
    EXPECT_FALSE(form.isVisible());
}

// A backup often goes to the name of an earlier one: one that fails, at
// the login or half-way, leaves that copy as it was and no part of its own.
TEST_F(BackupRestoreTest, AFailedBackupLeavesTheCopyItWouldReplaceAndNoPartOfItself) {
    exec("CREATE TABLE dane_testu (x integer)");
    const QString file = files.filePath("kopia.kobackup");
    {
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.WykonajKopie(file, true)) << form.Memo->toPlainText().toStdString();
    }
    QFile good(file);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray earlier = good.readAll();
    good.close();
    // A real earlier copy, compared byte for byte after each failing attempt.
    ASSERT_FALSE(earlier.isEmpty());

    struct Case {
        const char* name;
        std::string password;
        const char* tool; // a stand-in pg_dump that writes part of a copy and fails; null for the real one
    };
    const Case cases[] = {
        {"the login refused", "zle-haslo", nullptr},
        {"broken off half-way", password(), "for a in \"$@\"; do f=\"$a\"; done; printf czesc > \"$f\"; exit 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the form, so the form is destroyed first and the script's folder after
        // it.
        std::optional<StandIn> tool;
        TFormBackupRestore form;
        Configure(form, c.password);
        if (c.tool) {
            tool.emplace("pg_dump", c.tool);
            form.UstawFolderNarzedzi(tool->path());
        }
        // Writing over the existing name must leave the earlier bytes untouched.
        EXPECT_FALSE(form.WykonajKopie(file, true));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        EXPECT_TRUE(good.readAll() == earlier) << "the earlier copy changed";
        good.close();
        // Only the earlier copy remains in the folder, hidden files included, so no temporary or
        // partial file was left behind.
        EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "kopia.kobackup");

        const QString fresh = files.filePath("nowa.kobackup");
        // A new name: the failure must leave no file under it either.
        EXPECT_FALSE(form.WykonajKopie(fresh, true));
        EXPECT_FALSE(QFile::exists(fresh));
        EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "kopia.kobackup");
    }
}

// A copy that replaces an earlier one takes its place as the earlier one
// stood: a copy kept private stays private, and a name that links to a copy
// elsewhere keeps linking to it, which now holds the new copy.
TEST_F(BackupRestoreTest, ABackupOverAnEarlierCopyKeepsItsModeAndItsLink) {
    // The folder outside files that will hold the copy the link points to.
    const QString elsewhere = files.filePath("gdzie-indziej");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString linked = elsewhere + "/kopia.kobackup";
    struct Case {
        const char* name;
        QString file;      // the name the backup is given
        QString copy;      // the file that holds the copy
        QFile::Permissions mode;
    };
    const Case cases[] = {
        {"a private copy", files.filePath("prywatna.kobackup"), files.filePath("prywatna.kobackup"),
         QFile::ReadOwner | QFile::WriteOwner},
        {"a link to a copy elsewhere", files.filePath("lacze.kobackup"), linked,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
    };
    // lacze.kobackup becomes a symlink to the copy in gdzie-indziej before that file exists.
    ASSERT_TRUE(QFile::link(linked, cases[1].file));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile earlier(c.copy);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("stara");
        earlier.close();
        // Each earlier copy gets its own mode, which the new backup must keep.
        ASSERT_TRUE(earlier.setPermissions(c.mode));

        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.WykonajKopie(c.file, true)) << form.Memo->toPlainText().toStdString();
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        // A pg_dump custom-format archive begins with PGDMP, so the old "stara" bytes were
        // replaced.
        EXPECT_TRUE(earlier.readAll().startsWith("PGDMP")) << "the copy holds the new backup";
        earlier.close();
        // Qt's user-level flags describe the current user's access, not the file's mode, so they
        // are masked off before comparing.
        const QFile::Permissions others = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        EXPECT_EQ(QFileInfo(c.copy).permissions() & ~others, c.mode) << "the copy keeps its mode";
        // For the link case, the name must still be a symlink to the same target.
        if (c.file != c.copy)
            EXPECT_EQ(QFileInfo(c.file).symLinkTarget().toStdString(), c.copy.toStdString()) << "the name still links";
    }
}

// The program may end while a scheduled backup runs: its window goes with
// the tool, and the part written so far goes too.
TEST_F(BackupRestoreTest, ABackupCutOffByItsWindowsEndLeavesNoPartOfItself) {
    StandIn tool("pg_dump", "for a in \"$@\"; do f=\"$a\"; done; printf czesc > \"$f\"; exec sleep 60\n");
    auto form = std::make_unique<TFormBackupRestore>();
    Configure(*form, password());
    form->UstawFolderNarzedzi(tool.path());
    ASSERT_TRUE(form->RozpocznijKopie(files.filePath("kopia.kobackup"), true));
    QElapsedTimer timer;
    timer.start();
    const auto written = [&] { return !QDir(files.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(); };
    while (!written() && timer.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_TRUE(written()) << "the stand-in never wrote";
    // The backup is still running when the form is destroyed.
    ASSERT_TRUE(form->Trwa());
    // Destroying the form mid-run must also remove the part written so far.
    form.reset();
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "");
}

TEST_F(BackupRestoreTest, RestoreRefusesBeforeDroppingAnything) {
    const QString good = files.filePath("dobra.kobackup");
    {
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.WykonajKopie(good, true));
    }
    const QString notAnArchive = files.filePath("tekst.kobackup");
    {
        // Plain text saved under the archive's extension.
        QFile text(notAnArchive);
        text.open(QIODevice::WriteOnly);
        text.write("to nie jest kopia\n");
    }
    struct Case {
        const char* name;
        QString database;
        unsigned port;
        std::string password;
        QString file;
        const char* reason;
    };
    const QString ours = QString::fromStdString(database());
    // Each case changes one thing from the working setup and names the text the memo must contain.
    // A port one above the server's is refused with the same text as another database.
    const Case cases[] = {
        {"another database", "inna_baza", static_cast<unsigned>(port()), password(), good, "inną bazę"},
        {"another port", ours, static_cast<unsigned>(port()) + 1, password(), good, "inną bazę"},
        {"wrong password", ours, static_cast<unsigned>(port()), "zle-haslo", good, "zalogować"},
        {"not an archive", ours, static_cast<unsigned>(port()), password(), notAnArchive, "czytelną kopią"},
    };
    // Counted once; every case must leave the count unchanged, so each refusal happens before
    // anything is dropped.
    const int tables = PublicTables();
    ScriptedDialogs dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormBackupRestore form;
        // Configure sets the tool folder; the second call replaces the connection with this case's
        // database, port and password.
        Configure(form, c.password);
        form.UstawParametryBazy(QString::fromStdString(user()), QString::fromStdString(c.password), c.database,
                                QString::fromStdString(host()), c.port);
        ASSERT_TRUE(form.RozpocznijPrzywracanie(c.file, false));
        ASSERT_TRUE(WaitUntilFinished(form));
        EXPECT_EQ(form.Wynik(), 1);
        EXPECT_TRUE(form.Memo->toPlainText().contains(QString::fromUtf8(c.reason)))
            << form.Memo->toPlainText().toStdString();
        EXPECT_EQ(PublicTables(), tables) << "nothing dropped";
        // messages accumulates across the cases, so only the latest one is checked.
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().text, "Wystąpił błąd podczas przywracania kopii bazy danych.");
    }
}

// Another session reads a table while the restore drops them all: the drop
// of that table waits for it past the statement time-out. It is the last the
// drop comes to (the catalogue's order) of those no key ties to another, so
// every other table has been dropped by then; the failure undoes all of it,
// and the archive is not restored over what is left.
TEST_F(BackupRestoreTest, ADropRefusedHalfWayLeavesEveryTableAndSaysSo) {
    const QString file = files.filePath("kopia.kobackup");
    {
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.WykonajKopie(file, true)) << form.Memo->toPlainText().toStdString();
    }
    // A row added after the backup, which shows whether anything from the archive was restored.
    exec("INSERT INTO tagi (Nazwa) VALUES ('po kopii')");
    const std::string listing = "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables "
                                "WHERE schemaname = 'public'";
    const std::string tables = scalar(listing);
    // The last public table, in pg_tables' scan order as numbered by row_number, that no foreign
    // key ties to another table on either side.
    const std::string held = scalar(
        "SELECT tablename FROM (SELECT tablename, row_number() OVER () AS n FROM pg_tables t "
        "WHERE schemaname = 'public' AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.contype = 'f' AND "
        "('public.' || quote_ident(t.tablename))::regclass IN (c.conrelid, c.confrelid))) AS k "
        "ORDER BY n DESC LIMIT 1");
    ASSERT_FALSE(held.empty());
    PGconn* reader = connect();
    PQclear(PQexec(reader, "BEGIN"));
    // ACCESS SHARE conflicts with the ACCESS EXCLUSIVE lock that DROP TABLE needs, so the
    // restore's drop of this table waits.
    PGresult* lock = PQexec(reader, ("LOCK TABLE public." + held + " IN ACCESS SHARE MODE").c_str());
    ASSERT_EQ(PQresultStatus(lock), PGRES_COMMAND_OK) << PQerrorMessage(reader);
    PQclear(lock);

    ScriptedDialogs dialogs;
    {
        // A 300 ms statement time-out on DM's connection for this block. The waiting drop runs
        // into it.
        db::StatementTimeoutScope czas(DM->FDConnection, std::chrono::milliseconds(300));
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.RozpocznijPrzywracanie(file, false));
        ASSERT_TRUE(WaitUntilFinished(form));
        EXPECT_EQ(form.Wynik(), 1);
        EXPECT_TRUE(form.Memo->toPlainText().contains("statement timeout")) << form.Memo->toPlainText().toStdString();
        EXPECT_FALSE(Lines(form).contains("Sukces"));
    }
    // The lock is released only after the form has finished, so the drop could never have gone
    // through.
    PQclear(PQexec(reader, "ROLLBACK"));

    // The same tables remain, and tagi holds only the row added after the backup.
    EXPECT_EQ(scalar(listing), tables);
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM tagi"), "po kopii") << "nothing restored over it";
    // The failure leaves no transaction open on DM's connection.
    EXPECT_FALSE(DM->FDConnection.inTransaction());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Wystąpił błąd podczas przywracania kopii bazy danych.");
    // The failure's text is also written to kandor_exception.log in the Documents folder under
    // HOME.
    QFile log(QDir(qEnvironmentVariable("HOME")).filePath("Documents/kandor_exception.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("statement timeout"));
}

// A restore that fails half-way leaves the database as it was, every table,
// constraint, sequence and row, those the archive does not hold too, and the
// log and the memo say so: an archive whose table of contents reads but
// whose data breaks off in its last table, after every other table's; and
// an archive with a table the server refuses to make (its column's type is
// gone), after every table before it in the archive's order was made.
TEST_F(BackupRestoreTest, ARestoreThatFailsHalfWayLeavesTheDatabaseAsItWas) {
    struct Case {
        const char* name;
        std::string beforeBackup, afterBackup;
        bool cut;
    };
    // The first case makes a large last table, cuts the archive with TruncatedArchive, then
    // changes one row. The second stores a column of a domain in schema inny and drops inny after
    // the backup, so the restore cannot create that table.
    const Case cases[] = {
        {"breaks off", kMakeLastTable, "UPDATE zzz_archiwum SET tekst = 'po kopii' WHERE id = 7", true},
        {"refused",
         "CREATE SCHEMA inny; CREATE DOMAIN inny.kod AS text; CREATE TABLE zzz_kody (k inny.kod); "
         "INSERT INTO zzz_kody VALUES ('a')",
         "DROP SCHEMA inny CASCADE", false},
    };
    ScriptedDialogs dialogs;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The suffix keeps each case's files, tag row and extra table apart.
        const std::string suffix = std::to_string(++n);
        exec(c.beforeBackup);
        QString file = files.filePath(QString::fromStdString("kopia" + suffix + ".kobackup"));
        {
            TFormBackupRestore form;
            Configure(form, password());
            ASSERT_TRUE(form.WykonajKopie(file, true)) << form.Memo->toPlainText().toStdString();
        }
        if (c.cut)
            file = TruncatedArchive(file, files.filePath(QString::fromStdString("ucieta" + suffix + ".kobackup")));
        exec(c.afterBackup);
        // After the backup, a tag row and a table outside the archive are added; the fingerprint
        // taken below must still show both after the failed restore.
        exec("INSERT INTO tagi (Nazwa) VALUES ('po kopii " + suffix + "')");
        exec("CREATE TABLE obca" + suffix + " (y integer)");
        const std::string before = scalar(kSchemaFingerprint);

        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.RozpocznijPrzywracanie(file, false));
        ASSERT_TRUE(WaitUntilFinished(form));
        EXPECT_NE(form.Wynik(), 0);
        const QStringList lines = Lines(form);
        EXPECT_FALSE(lines.contains("Sukces"));
        EXPECT_EQ(lines.last(), "Kopia nie została przywrócona: baza danych pozostała bez zmian.")
            << lines.join('\n').toStdString();
        EXPECT_EQ(scalar(kSchemaFingerprint), before);
        EXPECT_FALSE(DM->FDConnection.inTransaction());
        // One error message per case so far.
        ASSERT_EQ(dialogs.messages.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(dialogs.messages.back().text, "Wystąpił błąd podczas przywracania kopii bazy danych.");
        QFile log(QDir(qEnvironmentVariable("HOME")).filePath("Documents/kandor_exception.log"));
        // If the log cannot be read, the text is empty and both checks below fail.
        const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        EXPECT_TRUE(text.contains("restore from \"" + file + "\" failed")) << text.toStdString();
        EXPECT_TRUE(text.contains("the database is unchanged")) << text.toStdString();
    }
}

// A backup whose event logs hold rows under ids the writer had reserved
// before: once it is restored, the writer numbers its next rows from the
// restored sequences, and the closing of a new event never lands on a
// restored row.
TEST_F(BackupRestoreTest, ARestoreGivesTheNextEventsFreshIds) {
    const DataCzas czas = *db::parseDateTime("2026-12-01 08:00:00");
    // Queues an event through DM's writer and returns the shared slot the writer fills with the
    // new row's id.
    const auto zdarzenie = [&](TabelaZdarzen tabela, int rodzaj) {
        auto id = std::make_shared<std::atomic<std::int32_t>>(0);
        DM->ZapiszZdarzenie({tabela, {{"IdRodzajZdarzeniaWbudowane", rodzaj}, {"DataCzasWystapienie", czas}}, 1}, id);
        return id;
    };
    struct Tabela {
        TabelaZdarzen rodzaj;
        std::string nazwa, klucz;
    };
    const Tabela tabele[] = {{TabelaZdarzen::Zdarzenia, "zdarzenia", "IdZdarzenia"},
                             {TabelaZdarzen::ZdarzeniaCentrali, "zdarzenia_centrali", "IdZdarzeniaCentrali"}};
    for (const Tabela& t : tabele) {
        zdarzenie(t.rodzaj, 1);
        // Waits up to 30 s for the writer to flush, so its row is written before rows 2 to 11 are
        // inserted with explicit ids. Explicit ids do not advance the table's sequence.
        ASSERT_TRUE(DM->Pisarz.Oproznij(std::chrono::seconds(30)));
        exec("INSERT INTO " + t.nazwa + " (" + t.klucz + ", IdRodzajZdarzeniaWbudowane, DataCzasWystapienie) "
             "SELECT i, 7, '2020-01-01' FROM generate_series(2, 11) AS i");
    }
    const QString file = files.filePath("kopia.kobackup");
    {
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.WykonajKopie(file, true)) << form.Memo->toPlainText().toStdString();
    }
    {
        TFormBackupRestore form;
        Configure(form, password());
        ASSERT_TRUE(form.PrzywrocKopie(file, true)) << form.Memo->toPlainText().toStdString();
    }
    for (const Tabela& t : tabele) {
        SCOPED_TRACE(t.nazwa);
        const auto nowe = zdarzenie(t.rodzaj, 9);
        if (t.rodzaj == TabelaZdarzen::Zdarzenia)
            DM->ZakonczZdarzenie(nowe, czas);
        // Ordered by key: the writer's first row, the ten inserted by hand, and the new kind-9 row
        // after them all.
        EXPECT_EQ(scalar("SELECT string_agg(IdRodzajZdarzeniaWbudowane::text, ' ' ORDER BY " + t.klucz + ") FROM " +
                         t.nazwa),
                  "1 7 7 7 7 7 7 7 7 7 7 9");
        // The new row's id lies beyond 11, the highest id inserted by hand.
        EXPECT_GT(nowe->load(), 11);
    }
    // Exactly one event is closed, and it is the new kind-9 one, so the closing did not land on a
    // restored row.
    EXPECT_EQ(scalar("SELECT count(*) FROM zdarzenia WHERE DataCzasZakonczenie IS NOT NULL"), "1");
    EXPECT_EQ(scalar("SELECT IdRodzajZdarzeniaWbudowane FROM zdarzenia WHERE DataCzasZakonczenie IS NOT NULL"), "9");
    QFile log(QDir(qEnvironmentVariable("HOME")).filePath("Documents/kandor_exception.log"));
    // The exception log, when present, must not contain the "held by another row" text.
    EXPECT_FALSE(log.open(QIODevice::ReadOnly) && log.readAll().contains("held by another row"));
}
