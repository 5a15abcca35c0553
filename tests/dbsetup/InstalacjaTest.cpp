#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbsetup/Instalacja.h"
#include "platform/service/Accounts.h"
#include "platform/service/Service.h"
#include "tests/dbsetup/DbsetupFixture.h"
#include "tests/support/BuildPaths.h"

namespace fs = std::filesystem;

namespace {

const QString kSecret = QStringLiteral("Hasło-tajne 7Qx");

// The secret in any line of a text.
QStringList LinesWith(const QStringList& lines, const QString& secret) {
    return lines.filter(secret);
}

} // namespace

TEST_F(DbsetupRun, FreshInstallThenAgainOnTheDataItMade) {
    const Result first = Run({"/pass", kSecret}, {kSecret});
    ASSERT_EQ(first.exitCode, 0) << first.log.join('\n').toStdString() << first.messages.join('\n').toStdString();
    EXPECT_TRUE(first.messages.isEmpty()) << first.messages.join('\n').toStdString();
    EXPECT_EQ(first.log.mid(0, 6), (QStringList{"Inicjalizowanie", "", "", "Rozpoczynanie instalacji",
                                                "Rozpoznawanie aktualnej wersji bazy danych",
                                                "Nie ma zainstalowanej żadnej bazy danych"}));
    EXPECT_TRUE(first.log.contains(QStringLiteral("Tworze bazy danych w katalogu %1/data")
                                       .arg(QString::fromStdString(install().string()))));
    EXPECT_EQ(first.log.filter("Uruchamiam serwer").size(), 1);

    EXPECT_TRUE(CanLogIn("postgres", kSecret.toStdString())) << "the desk's superuser logs in over TCP";
    EXPECT_FALSE(CanLogIn("postgres", "tarnelis")) << "a wrong password is refused";
    EXPECT_FALSE(CanLogIn("postgres", "")) << "nobody is trusted without a password";
    EXPECT_EQ(Scalar("postgres", kSecret.toStdString(), "postgres", "SHOW server_encoding"), "UTF8");

    // The prepared configuration went in exactly and its folder is gone.
    EXPECT_EQ(ReadFile(install() / "data/pg_hba.conf"),
              ReadFile(SourcePath("dbsetup/pgsql/data.conf/pg_hba.conf")));
    EXPECT_FALSE(fs::exists(install() / "data.conf"));
    struct stat data {};
    ASSERT_EQ(stat((install() / "data").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 0777, 0700u);
    EXPECT_EQ(data.st_uid, platform::service::FindAccount("postgres")->uid);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(install(), error))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".initdb-")) << "the password file is gone";

    // A second run without the marker of a current installation: the data
    // folder is there, so nothing is initialised, and the running server
    // counts as started.
    const Result second = Run({"/pass", kSecret});
    EXPECT_EQ(second.exitCode, 0) << second.log.join('\n').toStdString();
    EXPECT_TRUE(second.log.contains(QStringLiteral("Baza danych istnieje w katalogu %1/data")
                                        .arg(QString::fromStdString(install().string()))));
    EXPECT_TRUE(second.log.filter("Tworze bazy").isEmpty());

    // The password is in no log line, no child's arguments and no server log.
    for (const Result* run : {&first, &second}) {
        EXPECT_EQ(LinesWith(run->log, kSecret), QStringList{});
        EXPECT_EQ(LinesWith(run->messages, kSecret), QStringList{});
    }
    EXPECT_EQ(first.argumentsWithSecret, QStringList{});
    EXPECT_EQ(ReadFile(install() / "logs.txt").find(kSecret.toStdString()), std::string::npos);
}

TEST_F(DbsetupRun, CurrentInstallationPresentInstallsNothing) {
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
    EXPECT_TRUE(fs::exists(install() / "data/PG_VERSION"));
}

TEST_F(DbsetupRun, StartFailureOnAnOldDataFolderIsAnsweredNoAndKeepsIt) {
    WriteFile(install() / "data/stare.dat", "dane sprzed lat");
    const Result run = Run({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.messages.size(), 2) << run.messages.join('\n').toStdString();
    EXPECT_TRUE(run.messages[0].startsWith("Kandoro: Uruchomienie bazy danych systemu Kandoro nie powiodło sę. Być"));
    EXPECT_TRUE(run.messages[0].endsWith("[Nie]"));
    EXPECT_TRUE(run.log.filter("Usuwam").isEmpty());
    EXPECT_EQ(ReadFile(install() / "data/stare.dat"), "dane sprzed lat");
}

TEST_F(DbsetupRun, AThrowawayAccountIsMadeRunsTheServerAndGoes) {
    const std::string name = "kandor_proba" + std::to_string(getpid() % 100000);
    platform::service::RemoveAccount(name);
    const Result run = Run({"/user", QString::fromStdString(name)});
    const auto account = platform::service::FindAccount(name);
    ASSERT_TRUE(account) << run.log.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.log.join('\n').toStdString() << run.messages.join('\n').toStdString();
    struct stat data {};
    ASSERT_EQ(stat((install() / "data").c_str(), &data), 0);
    EXPECT_EQ(data.st_uid, account->uid);
    EXPECT_TRUE(CanLogIn(name, "tarnelis")) << "the account's name is the server's superuser";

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
    EXPECT_FALSE(fs::exists(to / ".ukryty"));
    EXPECT_FALSE(fs::exists(from / "pg_hba.conf"));

    EXPECT_TRUE(MoveDirectoryFiles(QString::fromStdString((home.path() / "brak").string()), "/nie/ma"))
        << "no prepared folder: nothing to do";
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
    fs::create_directory_symlink(wal, data / "pg_wal");

    EXPECT_TRUE(DeleteTree(QString::fromStdString(data.string())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
    EXPECT_TRUE(fs::exists(wal / "000000010000000000000001")) << "the link's target stays";
}

TEST(ShippedConfiguration, TrustsNobody) {
    std::ifstream file(SourcePath("dbsetup/pgsql/data.conf/pg_hba.conf"));
    int rules = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word && !word.starts_with('#');)
            fields.push_back(word);
        if (fields.empty())
            continue;
        ++rules;
        EXPECT_TRUE(fields.back() == "peer" || fields.back() == "scram-sha-256") << line;
    }
    EXPECT_GT(rules, 0);
}
