#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/TCloudThread.h"
#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/ZapiszWyjatek.h"
#include "tests/support/CloudServices.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SlowHttpsPeer.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace std::chrono_literals;
using Fields = std::vector<std::pair<std::string, std::string>>;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Log() {
    return ReadFile(FolderDokumentow() + "/kandor_exception.log");
}

// A temporary folder of the test's own while it lives (TMPDIR): other tests
// running beside it make and remove download folders in the shared one.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder() {
        std::string folder = (std::filesystem::temp_directory_path() / "kandor-test-XXXXXX").string();
        if (mkdtemp(folder.data()))
            folder_ = folder;
        if (const char* previous = std::getenv("TMPDIR"))
            previous_ = previous;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~OwnTemporaryFolder() {
        previous_ ? setenv("TMPDIR", previous_->c_str(), 1) : unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

    bool ready() const { return !folder_.empty(); }
    // The download folders in it.
    std::size_t downloads() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            n += e.path().filename().string().starts_with("kandor-kopia-");
        return n;
    }

private:
    std::filesystem::path folder_;
    std::optional<std::string> previous_;
};

// The main window's routines, as a test scripts them; each call recorded.
class ScriptedWindow : public OknoGlowneChmury {
public:
    std::optional<std::string> KopiaBazyDoFolderu() override {
        calls.push_back("kopia");
        return backup ? backup() : std::nullopt;
    }
    bool UruchomZatrzymajSystem(int tryb) override {
        calls.push_back(tryb == 0 ? "stop" : "start");
        return control ? control(tryb) : tryb == 1;
    }
    bool PrzywrocBazeZdalnie(const std::string& plik) override {
        calls.push_back("przywroc");
        return restore ? restore(plik) : false;
    }
    std::function<std::optional<std::string>()> backup;
    std::function<bool(int)> control;
    std::function<bool(const std::string&)> restore;
    std::vector<std::string> calls;
};

// The cloud link started against the fake service, on the test database's
// server (for real backup archives); the test's thread is the main thread
// and runs what is handed to it.
class TDMCloudTasksTest : public TestDatabase {
protected:
    void SetUp() override {
        TestDatabase::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(service.ready());
        options.settings = {service.host(), "F1", "K1", "8443", 0, "", ""};
        cloud.SetCaFile(service.certFile());
        cloud.UstawUslugi(&options, &mainThread);
        cloud.UstawOknoGlowne(&window);
        cloud.Start();
        // The start's own poll, a task check, ends before a test scripts
        // the cloud's answers.
        ASSERT_TRUE(Until([&] {
            return cloud.Token() == FakeCloud::FacilityToken && !Requests("/facility/checkTasks").empty();
        }));
        WorkerDone();
    }
    void TearDown() override {
        cloud.Stop();
        TestDatabase::TearDown();
    }

    // Waits until the worker has ended what it was given so far: a login
    // queued behind it has handed its token over.
    void WorkerDone() {
        cloud.UstawToken("");
        cloud.LoginFromRegistry();
        ASSERT_TRUE(Until([&] { return cloud.Token() == FakeCloud::FacilityToken; }));
    }

    // Runs the main thread's hand-overs until the condition holds.
    bool Until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
        return mainThread.runUntil(condition, timeout);
    }
    std::vector<FakeCloud::Request> Requests(const std::string& path) const { return service.requests(path); }
    // The named field of each request to the path, in order.
    std::vector<std::string> Values(const std::string& path, const std::string& field) const {
        std::vector<std::string> values;
        for (const auto& r : Requests(path))
            for (const auto& [name, value] : r.fields)
                if (name == field)
                    values.push_back(value);
        return values;
    }
    void AnswerTasks(const std::string& body) { service.answer("/facility/checkTasks", {200, body}); }
    // One poll, whose action reaches the service before the next: the type
    // of the action queued.
    int PollAndWait() {
        const std::size_t before = service.count();
        const int action = cloud.TimerCloudTimer();
        if (action != 0 && !Until([&] { return service.count() > before; }))
            ADD_FAILURE() << "action " << action << " never reached the service";
        return action;
    }
    // One poll that queues a task check, and its answer acted on.
    void Poll() {
        const std::size_t before = Requests("/facility/checkTasks").size();
        // Queued once the worker's queue is empty.
        ASSERT_TRUE(Until([&] { return cloud.TimerCloudTimer() == TCloudThread::ACTION_CHECK_TASKS; }));
        ASSERT_TRUE(Until([&] { return Requests("/facility/checkTasks").size() > before; }));
    }

    // A custom-format archive of the test database holding about 28 MB of
    // incompressible text, made by pg_dump.
    std::filesystem::path MakeArchive() {
        PGconn* c = connect();
        PQclear(PQexec(c, "CREATE TABLE dane (id int, tekst text); INSERT INTO dane SELECT g, md5(random()::text) "
                          "FROM generate_series(1, 700000) g"));
        const std::filesystem::path file = home.path() / "archiwum.kobackup";
        EXPECT_EQ(WithPassword("pg_dump -Fc -Z0 -h " + host() + " -p " + std::to_string(port()) + " -U " + user() +
                               " -f '" + file.string() + "' " + database()),
                  0);
        return file;
    }
    int Rows() {
        PGresult* r = PQexec(connect(), "SELECT count(*) FROM dane");
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    }
    // pg_restore of the file into the test database, after its table was
    // dropped.
    bool Restore(const std::string& file) {
        PQclear(PQexec(connect(), "DROP TABLE dane"));
        return WithPassword("pg_restore -h " + host() + " -p " + std::to_string(port()) + " -U " + user() + " -d " +
                            database() + " '" + file + "'") == 0;
    }
    // The password goes in the environment, never in a command line that
    // every process of the machine can read (the installer's tests look
    // for it there).
    int WithPassword(const std::string& command) {
        setenv("PGPASSWORD", password().c_str(), 1);
        const int status = std::system(command.c_str());
        unsetenv("PGPASSWORD");
        return status;
    }

    TemporaryHome home;
    FakeCloud service;
    FixedCloudSettings options;
    RecordingMainThread mainThread;
    ScriptedWindow window;
    TDMCloud cloud;
};

TEST(TDMCloudTasks, TheTaskCheckAnswerIsReadMemberByMember) {
    struct Case {
        const char* answer;
        bool createBackup;
        std::optional<int> doRestore;
        bool stop, start, rent;
        std::size_t errors;
    };
    const Case cases[] = {
        {R"({"createBackup":null})", false, {}, false, false, false, 0},
        {R"({"createBackup":0})", true, {}, false, false, false, 0},
        {R"({"doRestore":{"idFacilityBackup":"12"}})", false, 12, false, false, false, 0},
        {R"({"doRestore":{"idFacilityBackup":null}})", false, {}, false, false, false, 0},
        {R"({"control":{"stop":1,"start":1}})", false, {}, true, true, false, 0},
        {R"({"control":{"stop":"x","start":1}})", false, {}, false, false, false, 1},
        {R"({"doRestore":{"idFacilityBackup":"abc"},"control":{"start":0},"updateRentParkingPlaces":1})", false, {},
         false, true, true, 1},
        {R"({"updateRentParkingPlaces":2})", false, {}, false, false, false, 0},
        {R"({"doRestore":{"idFacilityBackup":18446744073709551615}})", false, {}, false, false, false, 1},
        {R"({"doRestore":{"idFacilityBackup":2147483647}})", false, 2147483647, false, false, false, 0},
        {R"([1,2])", false, {}, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto z = TDMCloud::CzytajZadania(nlohmann::json::parse(c.answer));
        EXPECT_EQ(z.createBackup, c.createBackup);
        EXPECT_EQ(z.doRestore, c.doRestore);
        EXPECT_EQ(z.stop, c.stop);
        EXPECT_EQ(z.start, c.start);
        EXPECT_EQ(z.updateRentParkingPlaces, c.rent);
        EXPECT_EQ(z.bledy.size(), c.errors);
    }
}

TEST(TDMCloudTasks, DownloadNamesStayInsideTheirFolder) {
    struct Case {
        const char* header;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {R"(attachment; filename="../../etc/x")", "x"},
        {R"(attachment; filename="")", "kopia.kobackup"},
        {R"(attachment; filename=".hidden")", "kopia.kobackup"},
        {R"(attachment; filename="a*b")", "ab"},
        {R"(attachment; filename=C:\kopie\baza 1.kobackup)", "baza 1.kobackup"},
        {R"(attachment; FileName="a;b.kobackup"; size=3)", "ab.kobackup"},
        {R"(attachment; filename="..")", "kopia.kobackup"},
        {"attachment", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(TDMCloud::NazwaPlikuKopii(c.header), c.name);
    }
}

TEST(TDMCloudTasks, TheRegisterEntryNeedsBothItsIdAndKey) {
    EXPECT_TRUE(TDMCloud::CzytajWpisRejestru(nlohmann::json::parse(R"({"idFacilityBackupRegister":"5",
        "facilityBackupKey":"k"})")).Kompletny());
    for (const char* answer : {R"({"facilityBackupKey":"k"})", R"({"idFacilityBackupRegister":5,"facilityBackupKey":""})",
                               R"({"idFacilityBackupRegister":0,"facilityBackupKey":"k"})"})
        EXPECT_FALSE(TDMCloud::CzytajWpisRejestru(nlohmann::json::parse(answer)).Kompletny()) << answer;
    EXPECT_THROW(TDMCloud::CzytajWpisRejestru(nlohmann::json::parse(R"({"idFacilityBackupRegister":"x"})")),
                 std::exception);
}

TEST_F(TDMCloudTasksTest, ThePollQueuesOneActionAndNoCheckBehindAnother) {
    constexpr int Places = TCloudThread::ACTION_SYNCHRO_PARKING_PLACES;
    constexpr int Devices = TCloudThread::ACTION_SYNCHRO_USERS_DEVICES;
    constexpr int Check = TCloudThread::ACTION_CHECK_TASKS;
    // The places before the devices, each until its synchronisation
    // succeeds, and a task check after each synchronisation.
    service.answer("/facility/synchroParkingPlaces", {200, R"({"error":"Chwilowa awaria"})"});
    cloud.parkingPlacesChanged = true;
    cloud.usersDevicesChanged = true;
    std::vector<int> actions;
    for (int i = 0; i < 4; ++i)
        actions.push_back(PollAndWait());
    service.answer("/facility/synchroParkingPlaces", {200, "{}"});
    for (int i = 0; i < 5; ++i)
        actions.push_back(PollAndWait());
    EXPECT_EQ(actions, (std::vector<int>{Places, Check, Places, Check, Places, Check, Devices, Check, Check}));
    EXPECT_FALSE(cloud.parkingPlacesChanged);
    EXPECT_FALSE(cloud.usersDevicesChanged);
    service.hold();
    Poll();
    // The worker waits for the service; the next check queues, the one after
    // waits behind it.
    EXPECT_EQ(cloud.TimerCloudTimer(), TCloudThread::ACTION_CHECK_TASKS);
    EXPECT_EQ(cloud.TimerCloudTimer(), 0);
    service.release();
    const auto check = Requests("/facility/checkTasks")[0];
    EXPECT_EQ(check.fields, (Fields{{"idFacility", "F1"}, {"facilityKey", "K1"}, {"statusWorking", "0"},
                                    {"statusInfrastructure", "0"}, {"idTask", "0"}}));
    cloud.Stop();
    EXPECT_EQ(cloud.TimerCloudTimer(), 0) << "no worker, no poll";
}

// The start polls right behind its login, not a timer's minute later; so
// does a start after a stop, as the restart of a restore makes.
TEST_F(TDMCloudTasksTest, TheStartPollsRightBehindItsLogin) {
    const auto paths = [&](std::size_t from) {
        std::vector<std::string> found;
        const auto all = service.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            found.push_back(all[i].path);
        return found;
    };
    ASSERT_TRUE(Until([&] { return !Requests("/facility/checkTasks").empty(); })) << "no poll of the timer";
    EXPECT_EQ(paths(0).at(1), "/facility/checkTasks") << "behind the login";
    cloud.Stop();
    const std::size_t before = service.count();
    cloud.parkingPlacesChanged = true;
    cloud.Start();
    ASSERT_TRUE(Until([&] { return !Requests("/facility/synchroParkingPlaces").empty(); }));
    EXPECT_EQ(paths(before), (std::vector<std::string>{"/facility/login", "/facility/synchroParkingPlaces"}));
}

// A rental of a space the desk does not know sets the places' flag at every
// pass; a flag set at every poll still lets the task check through at every
// other poll, so the cloud can still correct the rentals or stop the desk.
TEST_F(TDMCloudTasksTest, AFlagSetAtEveryPollLeavesEveryOtherPollToTheTaskCheck) {
    constexpr int Check = TCloudThread::ACTION_CHECK_TASKS;
    struct Case {
        const char* name;
        std::atomic<bool> TDMCloud::*flag;
        int action;
    };
    const Case cases[] = {
        {"parking places", &TDMCloud::parkingPlacesChanged, TCloudThread::ACTION_SYNCHRO_PARKING_PLACES},
        {"users' devices", &TDMCloud::usersDevicesChanged, TCloudThread::ACTION_SYNCHRO_USERS_DEVICES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> actions;
        for (int i = 0; i < 6; ++i) {
            cloud.*c.flag = true;
            actions.push_back(PollAndWait());
        }
        EXPECT_EQ(actions, (std::vector<int>{c.action, Check, c.action, Check, c.action, Check}));
        cloud.*c.flag = false;
        EXPECT_EQ(PollAndWait(), Check);
    }
}

TEST_F(TDMCloudTasksTest, AStopAndAStartInOneAnswerStopOnly) {
    // The real routine stops the link when the system stops.
    window.control = [&](int tryb) {
        if (tryb == 0)
            cloud.Stop();
        return tryb == 1;
    };
    AnswerTasks(R"({"control":{"stop":1,"start":1}})");
    Poll();
    ASSERT_TRUE(Until([&] { return !Requests("/facility/controlDone").empty(); }));
    std::this_thread::sleep_for(300ms);
    mainThread.runPending();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(Values("/facility/controlDone", "statusWorking"), (std::vector<std::string>{"0"}));
}

TEST_F(TDMCloudTasksTest, AStopCancelledByTheOperatorReportsTheSystemRunning) {
    window.control = [](int) { return true; };
    AnswerTasks(R"({"control":{"stop":"1"},"createBackup":null,"updateRentParkingPlaces":2})");
    Poll();
    ASSERT_TRUE(Until([&] { return !Requests("/facility/controlDone").empty(); }));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(Values("/facility/controlDone", "statusWorking"), (std::vector<std::string>{"1"}));
}

TEST_F(TDMCloudTasksTest, ABadBackupIdIsLoggedAndTheControlStillRead) {
    window.control = [](int tryb) { return tryb == 1; };
    AnswerTasks(R"({"doRestore":{"idFacilityBackup":"abc"},"control":{"start":1}})");
    Poll();
    ASSERT_TRUE(Until([&] { return !Requests("/facility/controlDone").empty(); }));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(Requests("/facility/getBackupRegister").empty());
    EXPECT_NE(Log().find("idFacilityBackup is not a number"), std::string::npos);
}

TEST_F(TDMCloudTasksTest, ACreatedBackupIsReportedAndUploadedFromTheWorker) {
    const std::filesystem::path archive = MakeArchive();
    const std::string bytes = ReadFile(archive);
    ASSERT_GT(bytes.size(), 20u << 20);
    // Status 1 goes out before the backup is made. (The main thread that
    // makes it is the test's, which runs its tasks while it waits.)
    std::vector<std::string> reportedBeforeTheBackup;
    window.backup = [&] {
        reportedBeforeTheBackup = Values("/facility/createBackupStatus", "backupStatus");
        return archive.string();
    };
    AnswerTasks(R"({"createBackup":1})");
    const std::size_t first = service.count();
    service.hold();
    Poll();
    service.release();
    // A ceiling only: the upload of the 20 MB under the sanitizers takes
    // seconds alone and a minute or more beside the rest of the suite. An
    // upload that failed ends the backup's action, and no status comes
    // after it: the wait ends there too.
    ASSERT_TRUE(Until([&] { return Values("/facility/createBackupStatus", "backupStatus").size() == 3 ||
                                   Log().find("/facility/sendBackup: ") != std::string::npos; },
                      300s))
        << ::testing::PrintToString(Values("/facility/createBackupStatus", "backupStatus")) << "\n"
        << Log();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"kopia"}));
    EXPECT_EQ(reportedBeforeTheBackup, (std::vector<std::string>{"1"}));
    EXPECT_EQ(Values("/facility/createBackupStatus", "backupStatus"), (std::vector<std::string>{"1", "2", "100"}))
        << Log();
    std::vector<std::string> order;
    const auto requests = service.requests();
    for (std::size_t i = first; i < requests.size(); ++i)
        order.push_back(requests[i].path);
    EXPECT_EQ(order, (std::vector<std::string>{"/facility/checkTasks", "/facility/createBackupStatus",
                                               "/facility/createBackupStatus", "/facility/sendBackup",
                                               "/facility/createBackupStatus"}));
    const auto upload = Requests("/facility/sendBackup").at(0);
    ASSERT_EQ(upload.parts.size(), 3u);
    EXPECT_EQ(upload.parts[0].name, "idFacility");
    EXPECT_EQ(upload.parts[0].data, "F1");
    EXPECT_EQ(upload.parts[1].name, "facilityKey");
    EXPECT_EQ(upload.parts[1].data, "K1");
    EXPECT_EQ(upload.parts[2].name, "backup");
    EXPECT_EQ(upload.parts[2].fileName, "archiwum.kobackup");
    EXPECT_TRUE(upload.parts[2].data == bytes) << "the archive arrives whole";
}

TEST_F(TDMCloudTasksTest, AFailedUploadEndsAtStatusTwoAndAMissingBackupAtOne) {
    const std::filesystem::path file = home.path() / "maly.kobackup";
    std::ofstream(file) << "kopia";
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made);
        const std::size_t before = Values("/facility/createBackupStatus", "backupStatus").size();
        window.backup = [&]() -> std::optional<std::string> {
            return made ? std::optional<std::string>(file.string()) : std::nullopt;
        };
        service.answer("/facility/sendBackup", {500, "{}"});
        AnswerTasks(R"({"createBackup":1})");
        Poll();
        ASSERT_TRUE(Until([&] { return window.calls.size() == (made ? 2u : 1u); }));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(Values("/facility/createBackupStatus", "backupStatus").size() - before, made ? 2u : 1u);
        AnswerTasks("{}");
        // The backup is over: the poll checks again.
        const std::size_t checks = Requests("/facility/checkTasks").size();
        ASSERT_TRUE(Until([&] { return cloud.TimerCloudTimer() == TCloudThread::ACTION_CHECK_TASKS; }));
        ASSERT_TRUE(Until([&] { return Requests("/facility/checkTasks").size() > checks; }));
        std::this_thread::sleep_for(100ms);
    }
}

// Only a successful status says the copy arrived: a redirect that goes
// nowhere is no answer, whatever its body.
TEST_F(TDMCloudTasksTest, AnUploadAnsweredWithoutSuccessFails) {
    const std::filesystem::path file = home.path() / "maly.kobackup";
    std::ofstream(file) << "kopia";
    for (const int status : {302, 399, 500}) {
        SCOPED_TRACE(status);
        service.answer("/facility/sendBackup", {status, "{}"});
        EXPECT_FALSE(cloud.SendBackup(file.string()));
    }
    service.answer("/facility/sendBackup", {200, "{}"});
    EXPECT_TRUE(cloud.SendBackup(file.string()));
}

TEST_F(TDMCloudTasksTest, ADownloadedArchiveIsRestoredAndItsFolderRemoved) {
    const std::filesystem::path archive = MakeArchive();
    const std::string bytes = ReadFile(archive);
    ASSERT_GT(bytes.size(), 20u << 20);
    service.answer("/facility/getBackupRegister", {200, R"({"idFacilityBackupRegister":5,"facilityBackupKey":"k5"})"});
    // A report asking for another restore of the same copy asks in vain.
    service.answer("/facility/doRestoreStatus", {200, R"({"idFacilityBackupRegister":5,"facilityBackupKey":"k5"})"});
    service.answer("/facility/getBackup", {200, bytes, "application/octet-stream",
                                           {{"Content-Disposition", R"(attachment; filename="../../etc/x")"}}});
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        const std::size_t before = Requests("/facility/doRestoreStatus").size();
        std::string restored;
        window.restore = [&](const std::string& file) {
            restored = file;
            const auto folder = std::filesystem::path(file).parent_path();
            EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
            EXPECT_EQ(std::filesystem::path(file).filename(), "x");
            struct stat s {};
            EXPECT_EQ(::stat(folder.c_str(), &s), 0);
            EXPECT_EQ(s.st_mode & 0777, 0700u);
            EXPECT_TRUE(ReadFile(file) == bytes);
            return succeeds && Restore(file);
        };
        AnswerTasks(R"({"doRestore":{"idFacilityBackup":3}})");
        Poll();
        // A ceiling only, as for the upload; a download that failed ends the
        // restore's action with no further status, and the wait with it.
        ASSERT_TRUE(Until([&] { return (Requests("/facility/doRestoreStatus").size() == before + (succeeds ? 3 : 2) &&
                                        !restored.empty() && !std::filesystem::exists(restored)) ||
                                       Log().find("/facility/getBackup: ") != std::string::npos; },
                          300s))
            << Log();
        ASSERT_EQ(Log().find("/facility/getBackup: "), std::string::npos) << Log();
        std::this_thread::sleep_for(300ms);
        mainThread.runPending();
        const auto reports = Requests("/facility/doRestoreStatus");
        std::vector<std::string> statuses;
        for (std::size_t i = before; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].fields.at(2), (std::pair<std::string, std::string>{"idFacilityBackup", "3"}));
            statuses.push_back(reports[i].fields.at(3).second);
        }
        EXPECT_EQ(statuses, succeeds ? (std::vector<std::string>{"1", "2", "100"})
                                     : (std::vector<std::string>{"1", "2"}));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(restored).parent_path()));
        EXPECT_EQ(Requests("/facility/getBackup").size(), succeeds ? 1u : 2u) << "no second restore";
        const auto download = Requests("/facility/getBackup").back();
        EXPECT_EQ(download.fields.at(2), (std::pair<std::string, std::string>{"idFacilityBackupRegister", "5"}));
        EXPECT_EQ(download.fields.at(3), (std::pair<std::string, std::string>{"facilityBackupKey", "k5"}));
    }
    EXPECT_EQ(Rows(), 700000) << "the first restore brought the table back";
    EXPECT_NE(Log().find("doRestoreStatus asks for a restore of backup 3"), std::string::npos);
}

TEST_F(TDMCloudTasksTest, ADownloadThatIsNoCopyLeavesStatusOneAndNothingOnDisk) {
    service.answer("/facility/getBackupRegister", {200, R"({"idFacilityBackupRegister":5,"facilityBackupKey":"k"})"});
    const OwnTemporaryFolder own;
    ASSERT_TRUE(own.ready());
    const std::vector<std::pair<std::string, std::string>> named = {{"Content-Disposition", "attachment; filename=a"}};
    struct Case {
        const char* name;
        FakeCloud::Answer answer;
        const char* logged;
    };
    const Case cases[] = {
        {"no name", {200, "kopia", "application/octet-stream"}, "the answer has no Content-Disposition"},
        // Restoring nothing would still stop the system.
        {"an empty body", {200, "", "application/octet-stream", named}, "the answer is empty"},
        {"a redirect not followed", {302, "kopia", "application/octet-stream", named}, "HTTP 302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("/facility/getBackup", c.answer);
        window.calls.clear();
        const std::size_t before = own.downloads();
        const std::size_t downloads = Requests("/facility/getBackup").size();
        const std::size_t reports = Values("/facility/doRestoreStatus", "restoreStatus").size();
        AnswerTasks(R"({"doRestore":{"idFacilityBackup":3}})");
        Poll();
        ASSERT_TRUE(Until([&] { return Requests("/facility/getBackup").size() > downloads; }));
        std::this_thread::sleep_for(300ms);
        mainThread.runPending();
        WorkerDone();
        const auto statuses = Values("/facility/doRestoreStatus", "restoreStatus");
        EXPECT_EQ(std::vector<std::string>(statuses.begin() + static_cast<std::ptrdiff_t>(reports), statuses.end()),
                  (std::vector<std::string>{"1"}));
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(own.downloads(), before);
        EXPECT_NE(Log().find(c.logged), std::string::npos);
    }
}

// A copy is downloaded only once its answer has reached the end it set
// itself (its length, its last chunk): an answer that ends where the
// connection ends cannot be told from one a broken line or a crashed server
// cut short, and restored it would stop the system for a truncated archive.
// Nor is a copy the disk could not hold whole. The peer drops each
// connection as a cut would, without TLS's closing alert.
TEST(TDMCloudDownload, OnlyAnAnswerThatReachesItsOwnEndIsACopy) {
    TemporaryHome home;
    const OwnTemporaryFolder own;
    ASSERT_TRUE(own.ready());
    const std::string body(5000, 'k');
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                             "Content-Disposition: attachment; filename=\"kopia.kobackup\"\r\n";
    struct Case {
        const char* name;
        std::string answer;
        bool whole;
        // Not 0: the disk takes no file past this many bytes.
        rlim_t diskLimit = 0;
    };
    const Case cases[] = {
        {"with its length", head + "Content-Length: 5000\r\n\r\n" + body, true},
        {"on a disk that fills half-way", head + "Content-Length: 5000\r\n\r\n" + body, false, 2500},
        {"in chunks to the last", head + "Transfer-Encoding: chunked\r\n\r\n1388\r\n" + body + "\r\n0\r\n\r\n", true},
        {"cut before its length", head + "Content-Length: 10000\r\n\r\n" + body, false},
        {"cut before its last chunk", head + "Transfer-Encoding: chunked\r\n\r\n1388\r\n" + body + "\r\n", false},
        {"ended only by the connection", head + "\r\n" + body, false},
        {"ended by the connection, its length too large to read",
         head + "Content-Length: 99999999999999999999999\r\n\r\n" + body, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowHttpsPeer peer("/facility/getBackup", SlowHttpsPeer::Pace::Verbatim, {{"/facility/getBackup", c.answer}});
        ASSERT_TRUE(peer.ready());
        TDMCloud cloud;
        cloud.SetCaFile(peer.certFile());
        cloud.SetCredentials(peer.host(), "F1", "K1");
        std::string file;
        {
            std::optional<FileSizeLimit> disk;
            if (c.diskLimit)
                ASSERT_TRUE(disk.emplace(c.diskLimit).active());
            EXPECT_EQ(cloud.GetBackup(9, "klucz", file), c.whole);
        }
        if (c.whole) {
            EXPECT_TRUE(ReadFile(file) == body);
            std::filesystem::remove_all(std::filesystem::path(file).parent_path());
        } else {
            EXPECT_EQ(file, "0");
        }
        EXPECT_EQ(own.downloads(), 0u);
    }
    EXPECT_NE(Log().find("a copy cut short could not be told"), std::string::npos);
}

// The restore stops the link and starts a new one; the new worker's task
// check asks for the same copy while its restore runs: dropped. Asked
// again once it has ended, the copy is restored again.
TEST_F(TDMCloudTasksTest, ACopyBeingRestoredIsNotRestoredTwiceButLaterAgain) {
    service.answer("/facility/getBackupRegister", {200, R"({"idFacilityBackupRegister":5,"facilityBackupKey":"k"})"});
    service.answer("/facility/getBackup",
                   {200, "kopia", "application/octet-stream", {{"Content-Disposition", "attachment; filename=a*b"}}});
    AnswerTasks(R"({"doRestore":{"idFacilityBackup":3}})");
    int restores = 0;
    window.restore = [&](const std::string& file) {
        ++restores;
        EXPECT_EQ(std::filesystem::path(file).filename(), "ab");
        if (restores == 1) {
            cloud.Stop();
            cloud.Start();
            // The event loop turns while the restore runs.
            EXPECT_TRUE(Until([&] {
                cloud.TimerCloudTimer();
                return Requests("/facility/getBackupRegister").size() == 2;
            }));
            std::this_thread::sleep_for(300ms);
            mainThread.runPending();
        }
        return true;
    };
    Poll();
    ASSERT_TRUE(Until([&] { return Values("/facility/doRestoreStatus", "restoreStatus").size() == 3; }));
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(Requests("/facility/getBackup").size(), 1u);
    EXPECT_EQ(Values("/facility/doRestoreStatus", "restoreStatus"), (std::vector<std::string>{"1", "2", "100"}))
        << "the report of the part that had begun goes out after the stop";
    EXPECT_NE(Log().find("Restore of backup 3 already queued or running"), std::string::npos);
    ASSERT_TRUE(Until([&] {
        cloud.TimerCloudTimer();
        return restores == 2;
    }));
}

TEST_F(TDMCloudTasksTest, AStopDropsAMainThreadPartNotYetBegun) {
    AnswerTasks(R"({"createBackup":1})");
    const std::size_t before = service.count();
    Poll();
    ASSERT_TRUE(service.waitForRequests(before + 2, 10s)) << "status 1";
    for (int i = 0; i < 500 && mainThread.pending() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(mainThread.pending(), 1u);
    cloud.Stop();
    std::this_thread::sleep_for(300ms);
    mainThread.runPending();
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(TDMCloudTasksTest, TheScheduleSendsOneFieldPerLine) {
    struct Case {
        std::vector<std::string> lines;
        Fields fields;
    };
    const Case cases[] = {
        {{}, {{"idFacility", "F1"}, {"facilityKey", "K1"}}},
        {{"1 07:05", "5 07:05"},
         {{"idFacility", "F1"}, {"facilityKey", "K1"}, {"backup[]", "1 07:05"}, {"backup[]", "5 07:05"}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(cloud.UpdateBackupSchedule(c.lines));
        EXPECT_EQ(Requests("/facility/updateBackupSchedule").back().fields, c.fields);
    }
    service.answer("/facility/updateBackupSchedule", {200, R"({"error":"Brak uprawnień"})"});
    EXPECT_FALSE(cloud.UpdateBackupSchedule({}));
}

TEST_F(TDMCloudTasksTest, QueueSendBackupNeedsTheWorker) {
    const std::filesystem::path file = home.path() / "k.kobackup";
    std::ofstream(file) << "kopia";
    cloud.Stop();
    EXPECT_FALSE(cloud.QueueSendBackup(file.string()));
    cloud.Start();
    EXPECT_TRUE(cloud.QueueSendBackup(file.string()));
    ASSERT_TRUE(Until([&] { return !Requests("/facility/sendBackup").empty(); }));
    EXPECT_EQ(Requests("/facility/sendBackup")[0].parts.at(2).data, "kopia");
}

} // namespace
