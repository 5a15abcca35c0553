/*
 * Tests the installer end to end through DbsetupRun, and tests its helpers on their own:
 * MoveDirectoryFiles, DeleteTree, PostgresTool and the shipped pg_hba.conf. The fixture tests run
 * the real installer as root on a free port. They then check its exit code, its log and message
 * lines, the owners and modes of what it made, and logins over TCP to the server it started.
 * Several tests change the installation from outside while a run goes on, to show that the
 * password and root's files stay out of reach. The outside changes are a fake initdb, a signal,
 * and a thread acting as the folder's owner through inotify. The remaining tests build a small
 * tree in a TemporaryHome and call one function on it.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "dbsetup/Instalacja.h"
#include "dbsetup/UnitMain.h"
#include "platform/registry/Registry.h"
#include "platform/service/Accounts.h"
#include "platform/service/Service.h"
#include "tests/dbsetup/DbsetupFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TemporaryHome.h"

namespace fs = std::filesystem;

namespace {

// The password given to the runs, and the text searched for in logs, messages, the server log and
// other processes' arguments.
const QString kSecret = QStringLiteral("Hasło-tajne 7Qx");

// The secret in any line of a text.
QStringList LinesWith(const QStringList& lines, const QString& secret) {
    // filter matches substrings, case-sensitively.
    return lines.filter(secret);
}

} // namespace

TEST_F(DbsetupRun, FreshInstallThenAgainOnTheDataItMade) {
    // The second argument has the fixture watch every other process's arguments for the password
    // while the run goes on.
    const Result first = Run({"/pass", kSecret}, {kSecret});
    ASSERT_EQ(first.exitCode, 0) << first.log.join('\n').toStdString() << first.messages.join('\n').toStdString();
    EXPECT_TRUE(first.messages.isEmpty()) << first.messages.join('\n').toStdString();
    // Only the first six log lines are compared; the rest depend on what the run finds.
    EXPECT_EQ(first.log.mid(0, 6), (QStringList{"Inicjalizowanie", "", "", "Rozpoczynanie instalacji",
                                                "Rozpoznawanie aktualnej wersji bazy danych",
                                                "Nie ma zainstalowanej żadnej bazy danych"}));
    EXPECT_TRUE(first.log.contains(QStringLiteral("Tworze bazy danych w katalogu %1/data")
                                       .arg(QString::fromStdString(install().string()))));
    EXPECT_EQ(first.log.filter("Uruchamiam serwer").size(), 1);

    // The desk's superuser logs in with the given password; the password the later runs without
    // /pass use is refused here because this run gave its own.
    EXPECT_TRUE(CanLogIn("postgres", kSecret.toStdString())) << "the desk's superuser logs in over TCP";
    EXPECT_FALSE(CanLogIn("postgres", "tarnelis")) << "a wrong password is refused";
    EXPECT_FALSE(CanLogIn("postgres", "")) << "nobody is trusted without a password";
    EXPECT_EQ(Scalar("postgres", kSecret.toStdString(), "postgres", "SHOW server_encoding"), "UTF8");

    // The prepared configuration went in exactly and its folder is gone.
    EXPECT_EQ(ReadFile(install() / "data/pg_hba.conf"),
              ReadFile(SourcePath("dbsetup/pgsql/data.conf/pg_hba.conf")));
    // The prepared folder has been emptied into data and removed.
    EXPECT_FALSE(fs::exists(install() / "data.conf"));
    struct stat data {};
    ASSERT_EQ(stat((install() / "data").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 0777, 0700u);
    EXPECT_EQ(data.st_uid, platform::service::FindAccount("postgres")->uid);
    std::error_code error;
    // No leftover file with the initdb prefix in the installation.
    for (const auto& entry : fs::directory_iterator(install(), error))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".initdb-")) << "the password file is gone";

    // A second run without the marker of a current installation: the data
    // folder is there, so nothing is initialised, and the running server
    // counts as started. An older installation's marker makes it carry over
    // a role that exists already: the statement that fails, the only one
    // the server logs, holds the password's verifier.
    RegisterMarker("dbsetup_unknown");
    {
        // The inner scope ends the Registry object before the installer runs.
        platform::registry::Registry registry(platform::registry::Root::LocalMachine);
        ASSERT_TRUE(registry.openKey("Software\\ZARVO\\Kandoro\\Server", true));
        ASSERT_TRUE(registry.writeString("PSQL_user", "postgres"));
        ASSERT_TRUE(registry.writeString("PSQL_pass", kSecret.toStdString()));
    }
    WriteFile(desktop() / "kandor_backup.pdb", "CREATE TABLE przeniesiona (id integer);\n");
    const Result second = Run({"/pass", kSecret});
    EXPECT_EQ(second.exitCode, 0) << second.log.join('\n').toStdString();
    EXPECT_TRUE(second.log.contains(QStringLiteral("Baza danych istnieje w katalogu %1/data")
                                        .arg(QString::fromStdString(install().string()))));
    // The data folder exists, so no creation line is logged.
    EXPECT_TRUE(second.log.filter("Tworze bazy").isEmpty());

    // The password is in no log line, no child's arguments and no server log.
    for (const Result* run : {&first, &second}) {
        EXPECT_EQ(LinesWith(run->log, kSecret), QStringList{});
        EXPECT_EQ(LinesWith(run->messages, kSecret), QStringList{});
    }
    // Only the first run watched other processes' arguments.
    EXPECT_EQ(first.argumentsWithSecret, QStringList{});
    const std::string serverLog = ReadFile(install() / "logs.txt");
    // The failing statement names the role, yet the password itself never appears in the server
    // log.
    EXPECT_NE(serverLog.find("CREATE ROLE \"postgres\""), std::string::npos) << serverLog;
    EXPECT_EQ(serverLog.find(kSecret.toStdString()), std::string::npos) << serverLog;
}

TEST_F(DbsetupRun, CurrentInstallationPresentInstallsNothing) {
    // The marker of the current installation: the whole log is compared, down to its four empty
    // lines, and no data folder is made.
    RegisterMarker("dbsetup");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log, (QStringList{"Inicjalizowanie", "", "", "Rozpoczynanie instalacji",
                                    "Rozpoznawanie aktualnej wersji bazy danych",
                                    "Zainstalowana jest aktualna wersja bazy danych", "", "", "", ""}));
    EXPECT_FALSE(fs::exists(install() / "data"));
}

TEST_F(DbsetupRun, StartFailureRightAfterInitdbAsksNothing) {
    // A configuration the server refuses to start with.
    WriteFile(install() / "data.conf/postgresql.auto.conf", "shared_buffers = 'nie liczba'\n");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, QStringList{"Kandoro: Uruchomienie bazy danych systemu Kandoro nie powiodło się. "
                                        "Instalacja nie może być kontynuowana. [OK]"});
    // initdb had already run, and the data folder it made stays.
    EXPECT_TRUE(fs::exists(install() / "data/PG_VERSION"));
}

TEST_F(DbsetupRun, StartFailureOnAnOldDataFolderIsAnsweredNoAndKeepsIt) {
    // A data folder from before the run that holds no cluster; the run must not remove it, so no
    // removal line appears and the file keeps its content.
    WriteFile(install() / "data/stare.dat", "dane sprzed lat");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.messages.size(), 2) << run.messages.join('\n').toStdString();
    EXPECT_TRUE(run.messages[0].startsWith("Kandoro: Uruchomienie bazy danych systemu Kandoro nie powiodło sę. Być"));
    EXPECT_TRUE(run.messages[0].endsWith("[Nie]"));
    EXPECT_TRUE(run.log.filter("Usuwam").isEmpty());
    EXPECT_EQ(ReadFile(install() / "data/stare.dat"), "dane sprzed lat");
}

// A signal while initdb runs ends it with what it started, removes the
// data folder it was making and starts nothing further: no service.
TEST_F(DbsetupRun, ASignalDuringInitdbEndsItAndMakesNothingFurther) {
    const fs::path record = work() / "zapis";
    fs::create_directories(record);
    // The fake initdb writes its pid here and may not run as root, so the folder is opened to
    // everyone.
    fs::permissions(record, fs::perms::all);
    const fs::path started = record / "initdb";
    const fs::path initdb = install() / "bin/initdb";
    // The fake initdb starts sleep in the background, writes its pid and waits. The pid file
    // appearing shows initdb is under way.
    WriteFile(initdb, "#!/bin/sh\nsleep 30 &\necho $! > " + started.string() + "\nwait\n");
    fs::permissions(initdb, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    bool sent = false;
    const Result run = Run({}, {}, [&](pid_t installer) {
        // A missing file reads as empty, so SIGTERM goes once, on the first poll after the pid is
        // written.
        if (!sent && !ReadFile(started).empty()) {
            ::kill(installer, SIGTERM);
            sent = true;
        }
    });
    ASSERT_TRUE(sent) << run.log.join('\n').toStdString();
    // 128 + SIGTERM, 143 on Linux, is the code the installer is expected to exit with.
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.log.value(run.log.size() - 1), "Instalacja została przerwana (sygnał SIGTERM).");
    EXPECT_FALSE(fs::exists(install() / "data"));
    EXPECT_FALSE(platform::service::Services::Local()->exists("Kandoro Database"));
    const std::string sleeper = ReadFile(started);
    // The sleeper's pid may be reused, so the check fails only if that pid still runs a sleep.
    EXPECT_FALSE(fs::exists("/proc/" + sleeper.substr(0, sleeper.find('\n')) + "/cmdline") &&
                 ReadFile("/proc/" + sleeper.substr(0, sleeper.find('\n')) + "/cmdline").starts_with("sleep"))
        << "what initdb started goes with it";
}

TEST_F(DbsetupRun, AThrowawayAccountIsMadeRunsTheServerAndGoes) {
    // The pid modulo 100000 gives each test process its own name of at most five extra digits; a
    // leftover account of that name is removed first.
    const std::string name = "kandor_proba" + std::to_string(getpid() % 100000);
    platform::service::RemoveAccount(name);
    const Result run = Run({"/user", QString::fromStdString(name)});
    const auto account = platform::service::FindAccount(name);
    ASSERT_TRUE(account) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    struct stat data {};
    ASSERT_EQ(stat((install() / "data").c_str(), &data), 0);
    EXPECT_EQ(data.st_uid, account->uid);
    // The run gave no /pass, and this password is the one such runs are expected to log in with.
    EXPECT_TRUE(CanLogIn(name, "tarnelis")) << "the account's name is the server's superuser";

    // The server runs as the account, so it is stopped before the account is removed;
    // RemoveAccount returns 0 on success.
    platform::service::Services::Local()->stop("Kandoro Database");
    EXPECT_EQ(platform::service::RemoveAccount(name), 0);
    EXPECT_FALSE(platform::service::FindAccount(name));
}

TEST(MoveDirectoryFiles, CopiesExactlyAndOnlyPlainFiles) {
    TemporaryHome home;
    const fs::path from = home.path() / "data.conf", to = home.path() / "data";
    fs::create_directories(from / "podfolder");
    fs::create_directories(to);
    std::ofstream(from / "pg_hba.conf") << "host all all 127.0.0.1/32 scram-sha-256\n";
    std::ofstream(from / ".ukryty") << "x";
    // A 5000-character file already there must end up exactly as long as the prepared content.
    std::ofstream(to / "pg_hba.conf") << std::string(5000, '#');
    std::ofstream(to / "zostaje.conf") << "bez zmian";
    const auto read = [](const fs::path& path) {
        std::stringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    };

    EXPECT_TRUE(MoveDirectoryFiles(QString::fromStdString(from.string()), QString::fromStdString(to.string())));
    EXPECT_EQ(read(to / "pg_hba.conf"), "host all all 127.0.0.1/32 scram-sha-256\n")
        << "a longer file there before ends with exactly the prepared content";
    EXPECT_EQ(read(to / "zostaje.conf"), "bez zmian");
    // A file whose name starts with a dot is not carried over.
    EXPECT_FALSE(fs::exists(to / ".ukryty"));
    // The files are moved: the prepared copy is gone afterwards.
    EXPECT_FALSE(fs::exists(from / "pg_hba.conf"));

    // A prepared folder that does not exist counts as success.
    EXPECT_TRUE(MoveDirectoryFiles(QString::fromStdString((home.path() / "brak").string()), "/nie/ma"))
        << "no prepared folder: nothing to do";
    // The folder now holds no plain file to move, and that is reported as failure.
    EXPECT_FALSE(MoveDirectoryFiles(QString::fromStdString(from.string()), QString::fromStdString(to.string())))
        << "a folder without a plain file";
}

TEST(DeleteTree, RemovesLinksAsLinksAndNeverTheirTargets) {
    TemporaryHome home;
    const fs::path data = home.path() / "data", wal = home.path() / "wal-gdzie-indziej";
    fs::create_directories(data / "base/1");
    fs::create_directories(wal);
    std::ofstream(wal / "000000010000000000000001") << "wal";
    std::ofstream(data / "base/1/1259") << "tabela";
    fs::permissions(data / "base/1/1259", fs::perms::owner_read);
    // pg_wal as a link to a folder outside the tree, as a separate WAL location would be.
    fs::create_directory_symlink(wal, data / "pg_wal");

    EXPECT_TRUE(DeleteTree(QString::fromStdString(data.string())));
    // symlink_status, so even a dangling link left at data would count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
    EXPECT_TRUE(fs::exists(wal / "000000010000000000000001")) << "the link's target stays";
}

TEST(ShippedConfiguration, TrustsNobody) {
    std::ifstream file(SourcePath("dbsetup/pgsql/data.conf/pg_hba.conf"));
    int rules = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        // Reading stops at the first word that starts with '#', so a trailing comment is not taken
        // for the method.
        for (std::string word; words >> word && !word.starts_with('#');)
            fields.push_back(word);
        if (fields.empty())
            continue;
        ++rules;
        // The last field of each rule is the authentication method; it must be peer or
        // scram-sha-256.
        EXPECT_TRUE(fields.back() == "peer" || fields.back() == "scram-sha-256") << line;
    }
    // An empty or all-comment file would pass the loop for nothing.
    EXPECT_GT(rules, 0);
}

TEST_F(DbsetupRun, WithoutInstallDirOnlyTheServersOwnFilesChangeHands) {
    // No /installdir switch, so the working folder is the installation and data is made in
    // work()/data.
    installDirSwitch_ = false;
    const auto nobody = platform::service::FindAccount("nobody");
    const auto server = platform::service::FindAccount("postgres");
    ASSERT_TRUE(nobody && server);
    const fs::path notes = work() / "notatki.txt";
    WriteFile(notes, "cudze");
    // Another account's file in the working folder must keep its owner and mode 0600.
    ASSERT_EQ(chown(notes.c_str(), nobody->uid, nobody->gid), 0);
    fs::permissions(notes, fs::perms::owner_read | fs::perms::owner_write);
    struct stat folder {};
    // The working folder's mode is taken before the run, so the check after it can demand that
    // nothing changed.
    ASSERT_EQ(stat(work().c_str(), &folder), 0);

    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    EXPECT_TRUE(CanLogIn("postgres", "tarnelis"));

    struct Expected {
        fs::path path;
        uid_t uid;
        mode_t mode;
    };
    // pgsql and its data.conf are what SetUp made; they stay root's with their modes, and only
    // data belongs to the server's account.
    const Expected expected[] = {
        {notes, nobody->uid, 0600},
        {work(), 0, folder.st_mode & 07777},
        {install(), 0, 0755},
        {install() / "data.conf/pg_hba.conf", 0, 0644},
        {work() / "data", server->uid, 0700},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path.string());
        struct stat info {};
        ASSERT_EQ(lstat(e.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, e.uid);
        EXPECT_EQ(info.st_mode & 07777, e.mode);
    }
}

// An installation folder that another account owns: whatever that account
// puts in place of a file root writes there for initdb, the superuser's
// password stays the one given.
TEST_F(DbsetupRun, TheOwnerOfTheInstallationCannotChooseTheSuperusersPassword) {
    const auto nobody = platform::service::FindAccount("nobody");
    ASSERT_TRUE(nobody);
    ASSERT_EQ(chown(install().c_str(), nobody->uid, nobody->gid), 0);
    // What the owner may do in its folder: each file written there is
    // replaced, as soon as it is closed, by one of its own making.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, install().c_str(), IN_CLOSE_WRITE), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> swapped{0};
    std::thread owner([&] {
        // Aligned so the buffer can be read as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        while (!stop) {
            pollfd ready{watch, POLLIN, 0};
            // The 50 ms timeout lets the loop see stop soon after the run ends.
            if (poll(&ready, 1, 50) <= 0)
                continue;
            // Events have variable length, each one its header plus len bytes of name, so at
            // advances by both.
            for (ssize_t n = read(watch, buffer, sizeof buffer), at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len > 0 ? event->name : "";
                // The thread's own swap file and the server log are skipped, so the thread neither
                // reacts to itself nor touches the log.
                if (name.empty() || name == "zamiana" || name == "logs.txt")
                    continue;
                const fs::path own = install() / "zamiana";
                std::ofstream(own) << "intruz\n";
                fs::permissions(own, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                // rename replaces the name in one step; only successful swaps are counted.
                if (std::rename(own.c_str(), (install() / name).c_str()) == 0)
                    ++swapped;
            }
        }
    });
    const Result run = Run({"/pass", kSecret});
    stop = true;
    owner.join();
    close(watch);
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    // The number of files swapped is printed to show whether the owner got in at all.
    EXPECT_FALSE(CanLogIn("postgres", "intruz")) << "files swapped: " << swapped;
    EXPECT_TRUE(CanLogIn("postgres", kSecret.toStdString()));
    std::error_code error;
    // No leftover file with the initdb prefix in /tmp.
    for (const auto& entry : fs::directory_iterator("/tmp", error))
        EXPECT_FALSE(entry.path().filename().string().starts_with("kandor-initdb-")) << "the password file is gone";
}

TEST(PostgresTool, RootRunsNoProgramFromAFolderTheAccountCanWrite) {
    TestApplication();
    if (geteuid() != 0)
        GTEST_SKIP() << "only root's choice of program matters here";
    const auto server = platform::service::FindAccount("postgres");
    ASSERT_TRUE(server);
    // lchown, so an entry is given to the account itself, never what a link points at.
    const auto toAccount = [&](const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), server->uid, server->gid), 0); };
    struct Case {
        const char* name;
        std::function<void(const fs::path& install)> change;
        bool own;
    };
    // Only the untouched case expects the installation's own initdb. Each other case is expected
    // to fall back to the system program: bin owned by the account, bin writable by anyone, the
    // program owned by the account, or the installation owned by the account.
    const Case cases[] = {
        {"root's folder and program", [](const fs::path&) {}, true},
        {"bin the account's", [&](const fs::path& install) { toAccount(install / "bin"); }, false},
        {"bin others may write", [](const fs::path& install) { fs::permissions(install / "bin", fs::perms::all); }, false},
        {"the program the account's", [&](const fs::path& install) { toAccount(install / "bin/initdb"); }, false},
        {"the installation the account's", [&](const fs::path& install) { toAccount(install); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        const fs::path install = home.path() / "pgsql";
        fs::create_directories(install / "bin");
        fs::permissions(install, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(install / "bin", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(install / "bin/initdb") << "#!/bin/sh\n";
        fs::permissions(install / "bin/initdb", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
        c.change(install);
        // The form reads /installdir from its switches, the folder PostgresTool looks in.
        TFormMain form({"/installdir", QString::fromStdString(install.string())});
        ASSERT_TRUE(form.ParseSwitches());
        EXPECT_EQ(PostgresTool(form, "initdb").toStdString(),
                  c.own ? (install / "bin/initdb").string() : "/usr/lib/postgresql/15/bin/initdb");
    }
}

TEST(MoveDirectoryFiles, NeverWritesThroughALinkNorTakesFilesTheAccountCouldPlant) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root's copy can be steered";
    const auto server = platform::service::FindAccount("postgres");
    ASSERT_TRUE(server);
    struct Case {
        const char* name;
        std::function<void(const fs::path& from, const fs::path& data, const fs::path& cron)> change;
    };
    const Case cases[] = {
        {"the data folder a link",
         [](const fs::path&, const fs::path& data, const fs::path& cron) {
             fs::remove(data);
             fs::create_directory_symlink(cron, data);
         }},
        {"the prepared folder the account's",
         [&](const fs::path& from, const fs::path&, const fs::path&) {
             ASSERT_EQ(chown(from.c_str(), server->uid, server->gid), 0);
         }},
        {"anybody may write the prepared folder",
         [](const fs::path& from, const fs::path&, const fs::path&) {
             fs::permissions(from, fs::perms::others_write, fs::perm_options::add);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        const fs::path from = home.path() / "data.conf", data = home.path() / "data", cron = home.path() / "cron.d";
        fs::create_directories(from);
        fs::create_directories(data);
        fs::create_directories(cron);
        // A job line; the checks show it reaches neither cron.d nor data.
        std::ofstream(from / "pg_hba.conf") << "* * * * * root sh -c 'id > /tmp/x'\n";
        // Each case changes the tree so MoveDirectoryFiles must refuse: data a link to cron.d, the
        // prepared folder the account's, or the prepared folder writable by anyone.
        c.change(from, data, cron);
        EXPECT_FALSE(MoveDirectoryFiles(QString::fromStdString(from.string()), QString::fromStdString(data.string())));
        EXPECT_TRUE(fs::is_empty(cron));
        // When data was turned into a link, its target cron.d is checked; otherwise the data
        // folder itself.
        EXPECT_TRUE(fs::is_empty(fs::symlink_status(data).type() == fs::file_type::symlink ? cron : data));
    }

    // Only into the data folder the run made, not one put in its place.
    TemporaryHome home;
    const fs::path from = home.path() / "data.conf", made = home.path() / "data";
    fs::create_directories(from);
    fs::create_directories(made);
    std::ofstream(from / "pg_hba.conf") << "host all all 127.0.0.1/32 scram-sha-256\n";
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    // The device and inode of the folder this run made, as GiveFolder returns them.
    const platform::service::FileIdentity identity{info.st_dev, info.st_ino};
    // A new folder under the same name has another inode, so the identity no longer matches.
    fs::rename(made, home.path() / "data.old");
    fs::create_directories(made);
    // The folder put in place of the one that was made is refused and stays empty.
    EXPECT_FALSE(MoveDirectoryFiles(QString::fromStdString(from.string()), QString::fromStdString(made.string()),
                                    identity));
    EXPECT_TRUE(fs::is_empty(made));
    // The folder that was made, under its new name, still matches the identity and is accepted.
    EXPECT_TRUE(MoveDirectoryFiles(QString::fromStdString(from.string()),
                                   QString::fromStdString((home.path() / "data.old").string()), identity));
    EXPECT_TRUE(fs::exists(home.path() / "data.old/pg_hba.conf"));
}
