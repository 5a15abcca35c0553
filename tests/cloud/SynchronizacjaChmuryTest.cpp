/*
 * Tests the cloud synchronisation in two layers: first the functions that turn the global model
 * into request JSON and read the cloud's answers, run on a bare model; then a TDMCloud talking to
 * FakeCloud over a test database, with this test's thread standing in as the main thread. A poll
 * with TimerCloudTimer queues one action on the worker. The worker hands request building and
 * answer applying to the main thread through WatekGlownyChmury, which the tests drive with
 * runPending and runUntil. Flags on TDMCloud hold pending changes, and most tests check when a
 * flag clears. A replaced operator new can fail one allocation on a chosen thread to stand for
 * running out of memory.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "cloud/SynchronizacjaChmury.h"
#include "cloud/TCloudThread.h"
#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Brama.h"
#include "core/Object_Lokal.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Object_Uzytkownik_Urzadzenie.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/Urzadzenia.h"
#include "tests/support/CloudServices.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/TestDataModule.h"

// Running out of memory is what building a synchronisation's request can
// really fail on, so this program's plain new can be made to fail once: set
// on a thread, the next allocation of that thread throws. The other forms
// stay the sanitizer's, and each pairs with its own delete.
namespace {
// One flag per thread, so only the thread that set it sees a failure. It is cleared as it fires,
// so exactly one allocation throws per setting.
thread_local bool failNextAllocation = false;
} // namespace

// Every plain new comes here. A size of 0 is asked of malloc as 1 so that new(0) still gives a
// distinct non-null pointer. A malloc failure throws like the armed one.
void* operator new(std::size_t size) {
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Routed through the plain form so an armed failure also reaches nothrow callers, as nullptr
// instead of an exception, and the block comes from malloc like the plain one's.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// The replaced new forms take their blocks from malloc, so each delete here hands them back with
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form ignores the size: free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using namespace std::chrono_literals;

// The global containers, the device layer's keypads among them.
struct Model {
    // The comma expression makes the registration run as the first member initializer. Members are
    // built in declaration order, so moving this field below model would build the containers
    // before the devices are registered.
    bool registered = (RejestrujUrzadzenia(), true); // before the containers are made
    GlobalModel model;
};

void Brama(int id, double szerokosc, double dlugosc) {
    // Only the id, latitude and longitude vary. The name is always "B" and the other fields are
    // zero.
    Bramy->DodajRekord(id, "B", 0, 0, 0, 0, 0, 0, 0, 0, szerokosc, dlugosc);
}

void Miejsce(int id, int idAdresu, int idLokalu, bool doWynajecia, int idChmury, int idBramy, int najemca = 0) {
    // The name is "P" and the id, so id 5 gives "P5". The renter defaults to 0; the rentals tests
    // give 42, which the download request sends as idUser.
    MiejscaParkingowe->DodajRekord(id, idAdresu, idLokalu, "P" + std::to_string(id), doWynajecia, najemca, 0, idChmury,
                                   0, idBramy);
}

// Spaces 1 and 2 of one address (2 at a gate without latitude), 3 of
// another at a gate at 50.06, 4 without an address, 5 of the first address
// again.
void MiejscaParkingoweModelu() {
    Adresy->DodajRekord(1, "31000", "Kraków", "Lipowa", "7");
    Adresy->DodajRekord(2, "30001", "Kraków", "Długa \"1\"", "1");
    Brama(1, 50.06, 19.94);
    // BrakPolozenia marks a missing latitude. The expected JSON gives space 2 a null entranceLat
    // while its longitude 19.5 is still sent.
    Brama(2, BrakPolozenia, 19.5);
    Miejsce(1, 1, 3, true, 0, 0);
    Miejsce(2, 1, 0, false, 77, 2);
    Miejsce(3, 2, 0, true, 0, 1);
    Miejsce(4, 0, 0, true, 0, 0);
    Miejsce(5, 1, 0, true, 0, 0);
    // Called once every record is in, as both model builders do before the tests build requests
    // from them.
    ObiektyInicjalizuj();
}

// Flat 3 with four residents, three of them with e-mails, and flat 4; keypad
// 7. Device 1 (flat 3, keypad 7) is new; device 2's keypad is missing;
// device 3 is gone from the estate; device 4 is known and there.
void UrzadzeniaModelu() {
    Adresy->DodajRekord(1, "31000", "Kraków", "Lipowa", "7");
    // Flat 3's phone appears as "phone" in the places list. Flat 4's last argument, 44, appears
    // there as its IdPlaceCloud.
    Lokale->DodajRekord(3, 1, "12", 0, 0, false, 0, false, "600100200", 0, false, false, 0);
    Lokale->DodajRekord(4, 1, "14", 0, 0, false, 0, false, "", 0, false, false, 44);
    const char* emaile[] = {"a@x.pl", "b@x.pl", "c@x.pl", ""};
    // Users 1 to 4 all live in flat 3. The fourth has an empty e-mail, and the expected devices
    // JSON has no row for that user.
    for (int i = 1; i <= 4; ++i) {
        Uzytkownicy->DodajRekord(i, 0, "Imię", "Nazwisko", "", "", "", emaile[i - 1], 0, false, "");
        UzytkownicyLokale->DodajRekord(i, i, 3, {});
    }
    Klawiatury->Dodaj(7, 0, 1, "Klatka A", 0);
    // Fields in order as the expected JSON reads them: user device id, cloud id, device type,
    // flat, e-mail, the boolean, keypad.
    UzytkownicyUrzadzenia->DodajRekord(1, 0, 1, 3, 0, "a@x.pl", 1, true, 7, {});
    UzytkownicyUrzadzenia->DodajRekord(2, 0, 1, 4, 0, "a@x.pl", 1, true, 99, {});
    // Cloud id 55 with the boolean false is sent only as a deletion. Device 4, with cloud id 56
    // and true, appears nowhere in the expected JSON.
    UzytkownicyUrzadzenia->DodajRekord(3, 55, 1, 3, 0, "a@x.pl", 1, false, 7, {});
    UzytkownicyUrzadzenia->DodajRekord(4, 56, 1, 3, 0, "a@x.pl", 1, true, 7, {});
    ObiektyInicjalizuj();
}

TEST(SynchronizacjaChmury, TheParkingPlacesAsSent) {
    Model model;
    MiejscaParkingoweModelu();
    const ZapytanieMiejsc z = ZbudujParkingPlaces();
    // Addresses are grouped by runs of consecutive spaces, not by address: space 5 opens a second
    // "Lipowa 7" entry after space 3. Space 4 has no address and is left out of the JSON.
    // Coordinates come from the space's gate; gate 0 gives both as null.
    EXPECT_EQ(z.json,
              R"({"addresses":[{"postalCode":"31000","city":"Kraków","street":"Lipowa","number":"7","parkingPlaces":[)"
              R"({"idParkingPlace":1,"idPlace":3,"name":"P1","IdParkingPlaceCloud":0,"rent":true,"entranceLat":null,"entranceLon":null},)"
              R"({"idParkingPlace":2,"idPlace":0,"name":"P2","IdParkingPlaceCloud":77,"rent":false,"entranceLat":null,"entranceLon":"19.5000000000"}]},)"
              R"({"postalCode":"30001","city":"Kraków","street":"Długa \"1\"","number":"1","parkingPlaces":[)"
              R"({"idParkingPlace":3,"idPlace":0,"name":"P3","IdParkingPlaceCloud":0,"rent":true,"entranceLat":"50.0600000000","entranceLon":"19.9400000000"}]},)"
              R"({"postalCode":"31000","city":"Kraków","street":"Lipowa","number":"7","parkingPlaces":[)"
              R"({"idParkingPlace":5,"idPlace":0,"name":"P5","IdParkingPlaceCloud":0,"rent":true,"entranceLat":null,"entranceLon":null}]}]})");
    // The spaces left out for lack of an address are reported by id.
    EXPECT_EQ(z.bezAdresu, std::vector<int>{4});
    // Coordinates are sent as text with ten decimals; a NaN is sent as null.
    EXPECT_EQ(Wspolrzedna(-0.5).dump(), R"("-0.5000000000")");
    EXPECT_TRUE(Wspolrzedna(std::numeric_limits<double>::quiet_NaN()).is_null());
}

TEST(SynchronizacjaChmury, TheDevicesAsSent) {
    Model model;
    UrzadzeniaModelu();
    // Deletions come first, with isDeleted as the text "true". User device 1 is repeated once for
    // each resident e-mail of its flat: a, b and c, but not the empty one. Device 2, whose keypad
    // 99 is missing, is not sent. The keypad is listed once.
    EXPECT_EQ(ZbudujDevices(),
              R"({"usersDevices":[{"idUserDeviceCloud":55,"isDeleted":"true"},)"
              R"({"idUserDevice":1,"idPlace":3,"email":"a@x.pl","idKeypad":7,"idDeviceType":1},)"
              R"({"idUserDevice":1,"idPlace":3,"email":"b@x.pl","idKeypad":7,"idDeviceType":1},)"
              R"({"idUserDevice":1,"idPlace":3,"email":"c@x.pl","idKeypad":7,"idDeviceType":1}],)"
              R"("places":[{"idPlace":3,"IdPlaceCloud":0,"postalCode":"31000","city":"Kraków","street":"Lipowa","number":"7","Place":"12","phone":"600100200","email":null},)"
              R"({"idPlace":4,"IdPlaceCloud":44,"postalCode":"31000","city":"Kraków","street":"Lipowa","number":"7","Place":"14","phone":"","email":null}],)"
              R"("devices":[{"idKeypad":7,"idDeviceType":1,"name":"Klatka A"}]})");
}

// Only "YYYY-MM-DD" optionally followed by a space and "HH:MM" or "HH:MM:SS" is accepted, with
// two-digit fields and a real calendar day. February 30, a "T" separator, hour 24, minute 60,
// other orders, fractions of seconds, the empty text and a sign all give no date.
TEST(SynchronizacjaChmury, CloudDatesAreReadStrictly) {
    const struct {
        const char* tekst;
        const char* wynik; // "" when not a date
    } przypadki[] = {
        {"2026-12-12", "2026-12-12 00:00:00"},     {"2026-12-12 08:30", "2026-12-12 08:30:00"},
        {"2026-12-12 08:30:15", "2026-12-12 08:30:15"}, {"2026-02-30", ""},
        {"2026-12-12T08:30", ""},                   {"2026-12-12 24:00", ""},
        {"2026-12-12 08:60", ""},                   {"12.12.2026", ""},
        {"2026-1-12", ""},                          {"2026-12-12 08:30:15.5", ""},
        {"", ""},                                   {"+026-12-12", ""},
    };
    for (const auto& p : przypadki) {
        const auto data = CzytajDate(p.tekst);
        // A read date is formatted back, so a date alone shows midnight. No date compares as the
        // empty text.
        EXPECT_EQ(data ? platform::db::formatDateTime(*data) : "", p.wynik) << p.tekst;
    }
}

TEST(SynchronizacjaChmury, RentalsAreReadOneByOne) {
    // One row is made per identifier of a rental. The first rental gives two rows and the second
    // one, for 3 in all. A missing or non-text dateTo, an empty identifier list and an entry that
    // is not an object give none.
    const auto o = CzytajWynajmy(nlohmann::json::parse(R"({"parkingPlaces":[
        {"idParkingPlaceFacility":10,"name":"Anna","surname":"Nowak","dateFrom":"2026-12-01","dateTo":"2026-12-31 23:59",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":1,"serial":"CC33","idIdentifierType":1,"dateCreated":"2026-11-30"},
                                     {"idRentIdentifier":0,"serial":null,"idIdentifierType":"1"}]},
        {"idParkingPlaceFacility":11,"surname":"Bez imienia","dateFrom":"2026-12-01","dateTo":"2026-12-31",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":2,"serial":"EE55","idIdentifierType":2}]},
        {"idParkingPlaceFacility":12,"name":"Bez daty","dateFrom":"2026-12-01",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":3,"serial":"FF66","idIdentifierType":1}]},
        {"idParkingPlaceFacility":13,"name":"Zła data","dateFrom":"2026-12-01","dateTo":20261231,
         "parkingPlacesIdentifiers":[{"idRentIdentifier":4,"serial":"GG77","idIdentifierType":1}]},
        {"idParkingPlaceFacility":14,"name":"Bez identyfikatorów","dateFrom":"2026-12-01","dateTo":"2026-12-31",
         "parkingPlacesIdentifiers":[]}, "not an object"]})"));
    ASSERT_TRUE(o.tablica);
    ASSERT_EQ(o.wiersze.size(), 3u) << "a missing or unreadable dateTo writes no rows";
    EXPECT_EQ(o.wiersze[0].imie, "Anna");
    EXPECT_EQ(platform::db::formatDateTime(o.wiersze[0].dataDo), "2026-12-31 23:59:00");
    EXPECT_EQ(o.wiersze[0].numerSeryjny, "CC33");
    // The second identifier has id 0, a null serial, read as the empty text, and its type sent as
    // text.
    EXPECT_EQ(o.wiersze[1].idRentIdentifier, 0);
    EXPECT_EQ(o.wiersze[1].numerSeryjny, "");
    EXPECT_EQ(o.wiersze[1].rodzaj, 0) << "a number sent as text counts as missing";
    // Rental 11 has no name member. Its row must not keep the previous rental's name, so fields
    // are read afresh for each rental.
    EXPECT_EQ(o.wiersze[2].idMiejsca, 11);
    EXPECT_EQ(o.wiersze[2].imie, "") << "not the rental before's name";
    EXPECT_EQ(o.wiersze[2].nazwisko, "Bez imienia");
    // tablica reports whether parkingPlaces was an array. An object there is refused as a whole.
    EXPECT_FALSE(CzytajWynajmy(nlohmann::json::parse(R"({"parkingPlaces":{}})")).tablica);
}

TEST(SynchronizacjaChmury, AnswersAreReadMemberByMember) {
    // The third entry, 7, is not an object and is skipped. The entry without idParkingPlaceCloud
    // is kept with cloud id 0.
    const auto m = CzytajParkingPlaces(nlohmann::json::parse(
        R"({"parkingPlacesCloud":[{"idParkingPlaceCloud":5,"idParkingPlace":1},{"idParkingPlace":2},7]})"));
    ASSERT_EQ(m.miejsca.size(), 2u);
    EXPECT_EQ(m.miejsca[1].chmury, 0);
    EXPECT_TRUE(m.bezBledu);
    // bezBledu is false as soon as an "error" member exists, even when its value is null.
    EXPECT_FALSE(CzytajParkingPlaces(nlohmann::json::parse(R"({"error":null})")).bezBledu);
    // Every usersDevicesCloud entry is kept. A device becomes a keypad only with idDeviceType 1,
    // so the type 2 entry gives none.
    const auto u = CzytajUsersDevices(nlohmann::json::parse(R"({"devicesCloud":[
        {"idDeviceCloud":9,"idDevice":7,"idDeviceType":1},{"idDeviceCloud":9,"idDevice":8,"idDeviceType":2}],
        "usersDevicesCloud":[{"idUserDeviceCloud":55,"isDeleted":true},{"idUserDeviceCloud":56,"isDeleted":"true"},
        {"idUserDeviceCloud":57,"idUserDevice":1,"idDevice":7,"idDeviceType":1,"idPlace":3},
        {"idUserDeviceCloud":58,"idUserDevice":2,"idDevice":7,"idDeviceType":1},
        {"idUserDeviceCloud":59,"idUserDevice":-1,"idDevice":7,"idDeviceType":1,"idPlace":3},
        {"idUserDeviceCloud":-60,"idUserDevice":4,"idDevice":7,"idDeviceType":1,"idPlace":3}]})"));
    ASSERT_EQ(u.klawiatury.size(), 1u) << "keypads are of type 1";
    ASSERT_EQ(u.urzadzenia.size(), 6u);
    EXPECT_TRUE(u.urzadzenia[0].usuniete);
    EXPECT_FALSE(u.urzadzenia[1].usuniete) << "the text \"true\" is no boolean";
    // An entry gets its id only when the flat is given and both idUserDevice and idUserDeviceCloud
    // are at least 1. Otherwise the id stays 0, as the next three entries show.
    EXPECT_EQ(u.urzadzenia[2].id, 1);
    EXPECT_EQ(u.urzadzenia[3].id, 0) << "without its flat";
    EXPECT_EQ(u.urzadzenia[4].id, 0) << "a device id below 1";
    EXPECT_EQ(u.urzadzenia[5].id, 0) << "a cloud id below 1";
}

// The two synchronisations: their flags, actions and operations.
struct Flag {
    const char* name;
    // A member pointer, so one loop can reach either flag through cloud.*f.flag.
    std::atomic<bool> TDMCloud::*flag;
    // The action TimerCloudTimer reports when it queues this synchronisation.
    int action;
    // The fake service's path that receives the request and whose count tells whether it was sent.
    const char* path;
};
// flags[0] is the parking places and flags[1] the users' devices; tests pick them by index.
const Flag flags[] = {
    {"parking places", &TDMCloud::parkingPlacesChanged, TCloudThread::ACTION_SYNCHRO_PARKING_PLACES,
     "/facility/synchroParkingPlaces"},
    {"users' devices", &TDMCloud::usersDevicesChanged, TCloudThread::ACTION_SYNCHRO_USERS_DEVICES,
     "/facility/synchroUsersDevices"},
};

// Hands the tasks over to the test's main thread; once armed, the first
// allocation of the next task fails: the request's build runs out of memory.
class OutOfMemoryHandOver : public WatekGlownyChmury {
public:
    // Wraps the real hand-over, so tasks still run wherever next runs them, on the test's thread
    // here.
    explicit OutOfMemoryHandOver(WatekGlownyChmury& next) : next_(next) {}
    void arm() { armed_ = true; }
    // How many armed tasks have run.
    int failed() const { return failed_; }
    void Zlec(std::function<void()> task) override {
        // exchange disarms at once, so only the first task handed over after arm gets the failure.
        // arm must therefore come before the poll that queues that task.
        const bool fail = armed_.exchange(false);
        next_.Zlec([this, fail, task = std::move(task)] {
            // Set on the thread that runs the task, just before it runs, so the failing allocation
            // is the task's own first one and not the hand-over's.
            failNextAllocation = fail;
            task();
            failNextAllocation = false;
            // The bool adds as 0 or 1, so only armed tasks are counted.
            failed_ += fail;
        });
    }

private:
    WatekGlownyChmury& next_;
    std::atomic<bool> armed_{false};
    std::atomic<int> failed_{0};
};

// The cloud link against the fake service, with the data module on the
// test database; the test's thread is the main thread.
class SynchronizacjaChmuryTest : public TestSchema {
protected:
    void SetUp() override {
        // A skipped base setup returns before anything is started, so TearDown stops a cloud that
        // never ran.
        TestSchema::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(service.ready());
        // The fake service's host with the facility, key and port; the remaining fields are zero
        // or empty.
        options.settings = {service.host(), "F1", "K1", "8443", 0, "", ""};
        // The fake service's certificate is given to the cloud so it can check the service's TLS
        // connection.
        cloud.SetCaFile(service.certFile());
        // The services are set before Start. Tests may set them again with the out-of-memory
        // hand-over, which wraps the same main thread.
        cloud.UstawUslugi(&options, &mainThread);
        cloud.Start();
        // The start's own poll, a task check, ends before a test scripts
        // the cloud's answers.
        ASSERT_TRUE(Until([&] {
            return cloud.Token() == FakeCloud::FacilityToken &&
                   service.count("/facility/checkTasks") > 0;
        }));
        // Waits for the worker to finish any start-up work still queued, so no late request mixes
        // with a test's counts.
        WorkerDone();
    }
    void TearDown() override {
        cloud.Stop();
        TestSchema::TearDown();
    }
    // Runs the main thread's tasks while it waits, so conditions that need main-thread work, such
    // as applying an answer, can come true.
    bool Until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
        return mainThread.runUntil(condition, timeout);
    }
    static std::string ReadLog() {
        // The whole exception log as one string, empty if the file cannot be opened. Assertions
        // print it to show why something failed.
        std::ifstream in(FolderDokumentow() + "/kandor_exception.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string Field(const std::string& path, std::size_t n, const std::string& name) {
        // at throws when fewer than n + 1 requests reached the path, so asking past the end fails
        // the test instead of reading garbage.
        const auto requests = service.requests(path);
        for (const auto& [k, v] : requests.at(n).fields)
            if (k == name)
                return v;
        // "-" marks a field that the n-th request did not carry.
        return "-";
    }
    // The poll queues the synchronisation: the main thread builds the
    // request, then takes the answer.
    void Synchronise(int action) {
        // A poll after a synchronisation owes the task check first.
        int queued = cloud.TimerCloudTimer();
        // The poll reports the action it queued. A check owed after an earlier synchronisation
        // comes first, so one more poll reaches the synchronisation.
        if (queued == TCloudThread::ACTION_CHECK_TASKS)
            queued = cloud.TimerCloudTimer();
        ASSERT_EQ(queued, action);
        int ran = 0;
        const auto end = std::chrono::steady_clock::now() + 20s;
        // Exactly two main-thread tasks are expected, the request's build and the answer's apply.
        // The short sleep leaves time for the worker's exchange between them, and 20 s bounds the
        // wait.
        while (ran < 2 && std::chrono::steady_clock::now() < end) {
            ran += mainThread.runPending();
            std::this_thread::sleep_for(2ms);
        }
        // Prints the exception log when fewer than two tasks ran, since a failed build or apply is
        // logged there.
        ASSERT_EQ(ran, 2) << ReadLog();
    }
    // Waits until the worker has ended what it was given so far: a login
    // queued behind it has handed its token over.
    void WorkerDone() {
        // Clearing the token and queueing a login puts a login behind everything the worker was
        // given. The worker runs its queue in order, so the token coming back means all earlier
        // work has ended.
        cloud.UstawToken("");
        cloud.LoginFromRegistry();
        ASSERT_TRUE(Until([&] { return cloud.Token() == FakeCloud::FacilityToken; }));
    }
    // A task check that asks for the rentals, and the download it queues
    // answered as given.
    void DownloadRentals(const std::string& answer) {
        // The download's answer is set before the check that triggers it, so the worker never
        // reaches the download without its scripted answer.
        service.answer("/facility/rentParkingPlacesChanges", {200, answer});
        service.answer("/facility/checkTasks", {200, R"({"updateRentParkingPlaces":1})"});
        // Counted before the poll so the wait below sees this download and not an earlier one.
        const std::size_t before = service.count("/facility/rentParkingPlacesChanges");
        ASSERT_TRUE(Until([&] { return cloud.TimerCloudTimer() == TCloudThread::ACTION_CHECK_TASKS; }));
        ASSERT_TRUE(Until([&] { return service.count("/facility/rentParkingPlacesChanges") > before; }));
        // The check's answer goes back to "{}" so later polls' checks do not ask for the rentals
        // again.
        service.answer("/facility/checkTasks", {200, "{}"});
        // The download's write into the table ends before the test reads it.
        WorkerDone();
    }
    // The rentals' apply as the main window runs it once a minute, until the
    // pass it starts has ended.
    void ApplyRentals() {
        // Each turn passes the flag as the minute timer would. Once a pass reports it started, the
        // flag is cleared so no second pass starts, and the wait lasts until WynajemWToku reports
        // the pass ended.
        cloud.rentalsChanged = true;
        bool started = false;
        ASSERT_TRUE(Until([&] {
            if (DM->SynchronizujWynajemMiejsc(cloud.rentalsChanged).rozpoczety) {
                started = true;
                cloud.rentalsChanged = false;
            }
            return started && !DM->WynajemWToku();
        }));
    }

    // A synchronisation whose answer comes after its request's tables were
    // replaced by a restore; the model and the rows the test has made stand
    // for the restored ones, which hold the same ids.
    void AnswerAfterTheTablesAreReplaced(const Flag& f, const std::string& restore) {
        (cloud.*f.flag) = true;
        const std::size_t sent = service.count(f.path);
        // Holding the service keeps the answer back. The wait below makes sure the request, built
        // from the old tables, has arrived before the tables change.
        service.hold();
        ASSERT_EQ(cloud.TimerCloudTimer(), f.action);
        ASSERT_TRUE(Until([&] { return service.count(f.path) > sent; }));
        // Announced before the restore runs, in the order a real restore would use them.
        DM->PrzedZastapieniemTabel();
        exec(restore);
        service.release();
        // After release the answer is taken on the worker. WorkerDone waits for that, and
        // runPending then lets the main thread apply it.
        WorkerDone();
        mainThread.runPending();
    }

    // The model is declared first so the containers exist before the cloud and for all of its
    // life. Members are destroyed in reverse order, so the cloud goes before the main thread, the
    // hand-over and the service it uses.
    Model model;
    FakeCloud service;
    FixedCloudSettings options;
    RecordingMainThread mainThread;
    // Wraps mainThread and so must follow it. Tests switch the cloud to it with UstawUslugi.
    OutOfMemoryHandOver outOfMemory{mainThread};
    TDMCloud cloud;
};

TEST_F(SynchronizacjaChmuryTest, TheParkingPlacesFlagClearsOnlyWithoutAnErrorMember) {
    MiejscaParkingoweModelu();
    // Only spaces 1 and 3 are in the table. Space 9 in the answer has neither a model row nor a
    // table row, and its cloud id goes nowhere.
    exec("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa) VALUES (1, 'P1'), (3, 'P3')");
    cloud.parkingPlacesChanged = true;
    service.answer("/facility/synchroParkingPlaces",
                   {200, R"({"parkingPlacesCloud":[{"idParkingPlaceCloud":501,"idParkingPlace":1},)"
                         R"({"idParkingPlaceCloud":503,"idParkingPlace":3},{"idParkingPlaceCloud":509,"idParkingPlace":9}],"error":null})"});
    const std::string sent = ZbudujParkingPlaces().json;
    Synchronise(TCloudThread::ACTION_SYNCHRO_PARKING_PLACES);
    // The request's field carries exactly the JSON the model builds, byte for byte.
    EXPECT_EQ(Field("/facility/synchroParkingPlaces", 0, "parkingPlaces"), sent);
    EXPECT_TRUE(cloud.parkingPlacesChanged) << "an error member, even null, leaves the flag";
    EXPECT_EQ(static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(3))->IdParkingPlaceCloud, 503);
    // The table takes the cloud ids of the rows it has: 501 and 503, not 509.
    EXPECT_EQ(scalar("SELECT string_agg(IdParkingPlaceCloud::text, ',' ORDER BY 1) FROM miejsca_parkingowe"), "501,503");

    // An answer without an "error" member is the one that clears the flag.
    service.answer("/facility/synchroParkingPlaces", {200, R"({"parkingPlacesCloud":[]})"});
    Synchronise(TCloudThread::ACTION_SYNCHRO_PARKING_PLACES);
    EXPECT_FALSE(cloud.parkingPlacesChanged);
}

// A flag is cleared when the request is built from the model: a change
// flagged while the request travels is sent at a later poll, and so is
// everything whose exchange failed or whose answer has an "error" member.
TEST_F(SynchronizacjaChmuryTest, AFlagClearsOnlyForTheRequestThatCarriedItsChanges) {
    struct Case {
        const char* name;
        FakeCloud::Answer answer;
        bool flaggedMeanwhile;
        bool set;
    };
    const Case cases[] = {
        {"flagged again while the request travels", {200, "{}"}, true, true},
        {"HTTP 500", {500, "{}"}, false, true},
        {"not JSON", {200, "<html>"}, false, true},
        {"error null", {200, R"({"error":null})"}, false, true},
        {"error empty", {200, R"({"error":""})"}, false, true},
        {"error text", {200, R"({"error":"Awaria"})"}, false, true},
        {"a clean answer", {200, "{}"}, false, false},
    };
    for (const Flag& f : flags)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            std::atomic<bool>& flag = cloud.*f.flag;
            service.answer(f.path, c.answer);
            flag = true;
            // Only this case holds the answer, so the flag can be set again after the request left
            // and before its answer is applied.
            if (c.flaggedMeanwhile)
                service.hold();
            const std::size_t sent = service.count(f.path);
            ASSERT_EQ(cloud.TimerCloudTimer(), f.action);
            if (c.flaggedMeanwhile) {
                ASSERT_TRUE(Until([&] { return service.count(f.path) > sent; }));
                // Set while the request is held: the flag must survive the answer, because this
                // change was not in the request.
                flag = true;
                service.release();
            }
            WorkerDone();
            mainThread.runPending();
            EXPECT_EQ(flag.load(), c.set);
            // A task check between the cases, as the poll makes between two
            // synchronisations.
            flag = false;
            const std::size_t checks = service.count("/facility/checkTasks");
            ASSERT_TRUE(Until([&] { return cloud.TimerCloudTimer() == TCloudThread::ACTION_CHECK_TASKS; }));
            ASSERT_TRUE(Until([&] { return service.count("/facility/checkTasks") > checks; }));
        }
}

TEST_F(SynchronizacjaChmuryTest, AFlagStaysWhenItsRequestCannotBeBuilt) {
    // From here each task handed over passes through the wrapper, so arm can make one build fail.
    cloud.UstawUslugi(&options, &outOfMemory);
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.name);
        std::atomic<bool>& flag = cloud.*f.flag;
        flag = true;
        const std::size_t sent = service.count(f.path);
        // Armed before the poll, so the first task queued after it, the request's build, is the
        // one that runs out of memory.
        outOfMemory.arm();
        ASSERT_EQ(cloud.TimerCloudTimer(), f.action);
        WorkerDone();
        mainThread.runPending();
        EXPECT_TRUE(flag.load()) << "the change still waits for the cloud";
        EXPECT_EQ(service.count(f.path), sent) << "nothing is sent without its content";

        // The task check the poll owes, then the change goes out.
        ASSERT_EQ(cloud.TimerCloudTimer(), TCloudThread::ACTION_CHECK_TASKS);
        WorkerDone();
        ASSERT_EQ(cloud.TimerCloudTimer(), f.action);
        WorkerDone();
        mainThread.runPending();
        // The second try builds and sends exactly one request, and its clean answer clears the
        // flag.
        EXPECT_EQ(service.count(f.path), sent + 1);
        EXPECT_FALSE(flag.load());
        ASSERT_EQ(cloud.TimerCloudTimer(), TCloudThread::ACTION_CHECK_TASKS);
        WorkerDone();
    }
}

// The rentals' download asked for by a task check: a request that could not
// be built is not sent at all (an empty one would list no renter), and the
// next download sends the renters.
TEST_F(SynchronizacjaChmuryTest, ARentalsRequestThatCannotBeBuiltIsNotSent) {
    const char* path = "/facility/rentParkingPlacesChanges";
    MiejscaParkingoweModelu();
    // Space 6 is rented to user 42, so a full download request lists that renter.
    Miejsce(6, 1, 0, true, 1006, 0, 42);
    cloud.UstawUslugi(&options, &outOfMemory);
    service.answer(path, {200, R"({"parkingPlaces":[]})"});
    service.answer("/facility/checkTasks", {200, R"({"updateRentParkingPlaces":1})"});
    const std::size_t sent = service.count(path);
    outOfMemory.arm();
    // The poll's task check asks for the rentals, and the download it queues builds its request
    // through the armed hand-over.
    ASSERT_EQ(cloud.TimerCloudTimer(), TCloudThread::ACTION_CHECK_TASKS);
    // Waits until the failing build has run, so the count below comes after the point where a
    // request would have been sent.
    ASSERT_TRUE(Until([&] { return outOfMemory.failed() == 1; }));
    service.answer("/facility/checkTasks", {200, "{}"});
    WorkerDone();
    EXPECT_EQ(service.count(path), sent) << "nothing is sent without its content";

    DownloadRentals(R"({"parkingPlaces":[]})");
    ASSERT_EQ(service.count(path), sent + 1);
    // The failed build sent nothing, so request number sent is the first one sent now. It lists
    // the renter of space 6.
    EXPECT_EQ(Field(path, sent, "parkingPlaces"), R"({"parkingPlaces":[{"idUser":42}]})");
}

// After a restore our ids may name other rows: the cloud's ids of an answer
// to the old tables' request go nowhere, and the new tables are sent again.
TEST_F(SynchronizacjaChmuryTest, AParkingPlacesAnswerToReplacedTablesIsDropped) {
    MiejscaParkingoweModelu();
    // After the restore the rows with ids 1 and 3 carry other names, so cloud ids meant for the
    // old rows would land on different spaces.
    exec("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa) VALUES (1, 'P1'), (3, 'P3')");
    service.answer("/facility/synchroParkingPlaces",
                   {200, R"({"parkingPlacesCloud":[{"idParkingPlaceCloud":501,"idParkingPlace":1},)"
                         R"({"idParkingPlaceCloud":503,"idParkingPlace":3}]})"});
    AnswerAfterTheTablesAreReplaced(flags[0], "DELETE FROM miejsca_parkingowe; INSERT INTO miejsca_parkingowe "
                                              "(IdMiejscaParkingowego, Nazwa) VALUES (1, 'Inne 1'), (3, 'Inne 3')");
    // Set again by the dropped answer, so the next poll sends the new tables.
    EXPECT_TRUE(cloud.parkingPlacesChanged);
    for (const int id : {1, 3})
        EXPECT_EQ(static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(id))->IdParkingPlaceCloud, 0)
            << id;
    EXPECT_EQ(scalar("SELECT count(*) FROM miejsca_parkingowe WHERE IdParkingPlaceCloud <> 0"), "0");
}

TEST_F(SynchronizacjaChmuryTest, AUsersDevicesAnswerToReplacedTablesIsDropped) {
    UrzadzeniaModelu();
    // The same rows are made before and after the restore, so only the restore's signal, not a
    // difference in the data, decides whether the answer is dropped.
    const char* rows = "INSERT INTO uzytkownicy_urzadzenia (IdUzytkownikUrzadzenie, IdUserDeviceCloud, IdUzytkownika, "
                       "IdLokalu, Email, IdZarvoKlawiatury) VALUES (1, 0, 1, 3, 'a@x.pl', 7), (4, 56, 2, 3, 'b@x.pl', 7);"
                       "INSERT INTO lokale (IdLokalu, Lokal) VALUES (3, '12')";
    exec(rows);
    service.answer("/facility/synchroUsersDevices",
                   {200, R"({"placesCloud":[{"idPlaceCloud":33,"idPlace":3}],)"
                         R"("devicesCloud":[{"idDeviceCloud":9,"idDevice":7,"idDeviceType":1}],)"
                         R"("usersDevicesCloud":[{"idUserDeviceCloud":56,"isDeleted":true},)"
                         R"({"idUserDeviceCloud":61,"idUserDevice":1,"idDevice":7,"idDeviceType":1,"idPlace":3}]})"});
    AnswerAfterTheTablesAreReplaced(flags[1], std::string("DELETE FROM uzytkownicy_urzadzenia; DELETE FROM lokale;") +
                                                  rows);
    EXPECT_TRUE(cloud.usersDevicesChanged);
    EXPECT_EQ(static_cast<Object_Lokal*>(Lokale->Znajdz(3))->IdPlaceCloud, 0);
    EXPECT_EQ(static_cast<Object_Zarvo_Klawiatura*>(Klawiatury->Znajdz(7))->IdDeviceCloud, 0);
    EXPECT_EQ(static_cast<Object_Uzytkownik_Urzadzenie*>(UzytkownicyUrzadzenia->Znajdz(1))->IdUserDeviceCloud, 0);
    // The answer deletes cloud id 56, but it was about the old tables, so row 4 stays in the model
    // and in the table.
    EXPECT_NE(UzytkownicyUrzadzenia->Znajdz(4), nullptr) << "a device the cloud deleted from the old tables";
    EXPECT_EQ(scalar("SELECT string_agg(IdUzytkownikUrzadzenie || ':' || IdUserDeviceCloud, ',' ORDER BY 1) "
                     "FROM uzytkownicy_urzadzenia"),
              "1:0,4:56");
    EXPECT_EQ(scalar("SELECT coalesce(IdPlaceCloud, 0) FROM lokale WHERE IdLokalu=3"), "0");
}

TEST_F(SynchronizacjaChmuryTest, ADeviceTheCloudDeletedLeavesTableAndModel) {
    UrzadzeniaModelu();
    // Row 3, with cloud id 55, is the one the answer deletes.
    exec("INSERT INTO uzytkownicy_urzadzenia (IdUzytkownikUrzadzenie, IdUserDeviceCloud, IdUzytkownika, IdLokalu, "
         "Email, IdZarvoKlawiatury) VALUES (1, 0, 1, 3, 'a@x.pl', 7), (3, 55, 2, 3, 'b@x.pl', 7);"
         "INSERT INTO lokale (IdLokalu, Lokal) VALUES (3, '12')");
    cloud.usersDevicesChanged = true;
    service.answer("/facility/synchroUsersDevices",
                   {200, R"({"placesCloud":[{"idPlaceCloud":33,"idPlace":3}],)"
                         R"("usersDevicesCloud":[{"idUserDeviceCloud":55,"isDeleted":true},{"idUserDeviceCloud":99,"isDeleted":true},)"
                         R"({"idUserDeviceCloud":61,"idUserDevice":1,"idDevice":7,"idDeviceType":1,"idPlace":3}]})"});
    const std::string sent = ZbudujDevices();
    Synchronise(TCloudThread::ACTION_SYNCHRO_USERS_DEVICES);
    // The "devices" field carries exactly the built JSON.
    EXPECT_EQ(Field("/facility/synchroUsersDevices", 0, "devices"), sent);
    EXPECT_FALSE(cloud.usersDevicesChanged);
    EXPECT_EQ(UzytkownicyUrzadzenia->Znajdz(3), nullptr);
    EXPECT_EQ(static_cast<Object_Uzytkownik_Urzadzenie*>(UzytkownicyUrzadzenia->Znajdz(1))->IdUserDeviceCloud, 61);
    EXPECT_EQ(static_cast<Object_Lokal*>(Lokale->Znajdz(3))->IdPlaceCloud, 33);
    // The deleted row is gone from the table too, leaving only row 1 with its new cloud id.
    EXPECT_EQ(scalar("SELECT string_agg(IdUzytkownikUrzadzenie || ':' || IdUserDeviceCloud, ',') FROM uzytkownicy_urzadzenia"),
              "1:61");
    EXPECT_EQ(scalar("SELECT IdPlaceCloud FROM lokale WHERE IdLokalu=3"), "33");
}

TEST_F(SynchronizacjaChmuryTest, TheMainThreadRunsOnWhileTheCloudIsHeld) {
    MiejscaParkingoweModelu();
    // Kept as a pointer to the model's record, so the wait after the release sees the applied
    // cloud id.
    const auto* miejsce = static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(1));
    service.answer("/facility/synchroParkingPlaces",
                   {200, R"({"parkingPlacesCloud":[{"idParkingPlaceCloud":501,"idParkingPlace":1}]})"});
    cloud.parkingPlacesChanged = true;
    service.hold();
    ASSERT_EQ(cloud.TimerCloudTimer(), TCloudThread::ACTION_SYNCHRO_PARKING_PLACES);
    ASSERT_TRUE(Until([&] { return service.count("/facility/synchroParkingPlaces") == 1; }));
    // The request waits on the worker; the main thread's turns do not.
    auto longest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < 50; ++i) {
        const auto start = std::chrono::steady_clock::now();
        mainThread.runPending();
        cloud.TimerCloudTimer();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LT(longest, TDMCloud::CzasOdczytu / 10);
    // Nothing is applied before the answer comes.
    EXPECT_EQ(miejsce->IdParkingPlaceCloud, 0);
    service.release();
    EXPECT_TRUE(Until([&] { return miejsce->IdParkingPlaceCloud == 501; }));
}

TEST_F(SynchronizacjaChmuryTest, RentalsAreDownloadedIntoTheTable) {
    MiejscaParkingoweModelu();
    Miejsce(6, 1, 0, true, 1006, 0, 42);
    // The start's check has already been answered, so this poll's check is the one that asks for
    // the rentals.
    service.answer("/facility/checkTasks", {200, R"({"updateRentParkingPlaces":1})"});
    service.answer("/facility/rentParkingPlacesChanges", {200, R"({"parkingPlaces":[
        {"idParkingPlaceFacility":10,"name":"Anna","surname":"Nowak","dateFrom":"2026-12-01","dateTo":"2099-12-31",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":1,"serial":"CC33","idIdentifierType":1,"dateCreated":"2026-11-30 10:00"},
                                     {"idRentIdentifier":0}]},
        {"idParkingPlaceFacility":11,"surname":"Kowalska","dateFrom":"2026-12-01","dateTo":"2099-12-31",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":2,"serial":"EE55","idIdentifierType":2}]},
        {"idParkingPlaceFacility":12,"name":"Bez końca","dateFrom":"2026-12-01",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":3,"serial":"FF66","idIdentifierType":1}]}]})"});
    ASSERT_EQ(cloud.TimerCloudTimer(), TCloudThread::ACTION_CHECK_TASKS);
    // rentalsChanged is set once the download has been written. That is the point where the table
    // is read below.
    ASSERT_TRUE(Until([&] { return cloud.rentalsChanged.load(); }));
    EXPECT_EQ(Field("/facility/rentParkingPlacesChanges", 0, "parkingPlaces"), R"({"parkingPlaces":[{"idUser":42}]})");
    // Only written rows carry DataCzasAktualizacji. Identifier 0 has an empty serial, not a null
    // one, and no creation date. Rental 11 has an empty name. Rental 12 has no dateTo and wrote
    // nothing.
    EXPECT_EQ(scalar("SELECT string_agg(IdMiejscaParkingowego || ':' || coalesce(Imie, '-') || ':' || idRentIdentifier || ':' || "
                     "coalesce(IdentyfikatorNumerSeryjny, '-') || ':' || coalesce(IdentyfikatorDataCzasUtworzenia::text, '-'), "
                     "',' ORDER BY IdMiejscaParkingowego, idRentIdentifier) FROM miejsca_parkingowe_wynajem "
                     "WHERE DataCzasAktualizacji IS NOT NULL"),
              "10:Anna:0::-,10:Anna:1:CC33:2026-11-30 10:00:00,11::2:EE55:-");
}

// During a fault of the cloud every rental is answered with an error and an
// empty list: the rentals stay as the last good download left them.
TEST_F(SynchronizacjaChmuryTest, ARentalsAnswerWithAnErrorChangesNothing) {
    // Space 10 has cloud id 1010. The model's record and the table's row both carry 60, the
    // table's as the renting group.
    MiejscaParkingowe->DodajRekord(10, 0, 0, "P10", true, 0, 0, 1010, 60, 0);
    ObiektyInicjalizuj();
    exec("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, DoWynajecia, IdGrupyUzytkownikowWynajmujacy) "
         "VALUES (10, 'P10', true, 60)");
    DownloadRentals(R"({"parkingPlaces":[
        {"idParkingPlaceFacility":10,"name":"Anna","surname":"Nowak","dateFrom":"2026-01-01","dateTo":"2099-12-31",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":1,"serial":"A1B2C3","idIdentifierType":1}]}]})");
    // The first, good download is applied, so the space gets its renter, with a user row and an
    // identifier row.
    ApplyRentals();
    const auto renter = [] {
        return static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(10))->IdUzytkownikaWynajmujacego;
    };
    const int anna = renter();
    ASSERT_GT(anna, 0) << ReadLog();
    const std::string confirmed =
        "SELECT count(*) FROM miejsca_parkingowe_wynajem WHERE DataCzasAktualizacji IS NOT NULL";
    // Counts the renter's user rows and identifier rows. "1:1" means one of each.
    const std::string annasRows = "SELECT (SELECT count(*) FROM uzytkownicy WHERE IdUzytkownika=" +
                                  std::to_string(anna) + ") || ':' || (SELECT count(*) FROM identyfikatory WHERE "
                                  "IdUzytkownika=" + std::to_string(anna) + ")";
    ASSERT_EQ(scalar(confirmed), "1");
    ASSERT_EQ(scalar(annasRows), "1:1");

    // An answer with an "error" member and an empty list. Written as a plain list, it would end
    // the rental.
    DownloadRentals(R"({"error":"Awaria usługi wynajmu","parkingPlaces":[]})");
    // The cloud's error text reaches the exception log.
    EXPECT_NE(ReadLog().find("Awaria usługi wynajmu"), std::string::npos);
    EXPECT_EQ(scalar(confirmed), "1") << "the confirmations stay";
    ApplyRentals();
    // The second apply changes nothing: the same renter, whose user and remote are still there.
    EXPECT_EQ(renter(), anna);
    EXPECT_NE(Uzytkownicy->Znajdz(anna), nullptr);
    EXPECT_EQ(scalar(annasRows), "1:1") << "the renter and her remote stay";
}

// The program's end comes while the worker writes a rentals download that
// waits for the table another session holds: the module's end cuts the
// write with the cloud's requests instead of waiting out the server's
// time-outs, and the cut write leaves the table as the last download did.
TEST_F(SynchronizacjaChmuryTest, TheEndCutsARentalsWriteWaitingForTheTable) {
    MiejscaParkingowe->DodajRekord(10, 0, 0, "P10", true, 0, 0, 1010, 60, 0);
    ObiektyInicjalizuj();
    exec("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, DoWynajecia, IdGrupyUzytkownikowWynajmujacy) "
         "VALUES (10, 'P10', true, 60)");
    DownloadRentals(R"({"parkingPlaces":[
        {"idParkingPlaceFacility":10,"name":"Anna","surname":"Nowak","dateFrom":"2026-01-01","dateTo":"2099-12-31",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":1,"serial":"A1B2C3","idIdentifierType":1}]}]})");
    const std::string confirmed =
        "SELECT count(*) FROM miejsca_parkingowe_wynajem WHERE DataCzasAktualizacji IS NOT NULL";
    ASSERT_EQ(scalar(confirmed), "1") << ReadLog();

    // A second session of its own, outside the data module, holds the table.
    PGconn* locker = PQconnectdb(conninfo().c_str());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    // BEGIN and LOCK go in one call, so the lock is held until the COMMIT below.
    PQclear(PQexec(locker, "BEGIN; LOCK TABLE miejsca_parkingowe_wynajem IN ACCESS EXCLUSIVE MODE"));
    // True while some session waits for a lock on the rentals table that it has not been granted,
    // that is, while the download's write is blocked.
    const auto waiting = [&] {
        PGresult* r = PQexec(locker, "SELECT count(*) FROM pg_locks WHERE NOT granted AND "
                                     "relation = 'miejsca_parkingowe_wynajem'::regclass");
        const bool yes = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) != "0";
        PQclear(r);
        return yes;
    };

    // Written, the answer would end every rental.
    service.answer("/facility/rentParkingPlacesChanges", {200, R"({"parkingPlaces":[]})"});
    service.answer("/facility/checkTasks", {200, R"({"updateRentParkingPlaces":1})"});
    // A second module with the same services. Its start's task check asks for the rentals, and its
    // download blocks on the locked table.
    auto leaving = std::make_unique<TDMCloud>();
    leaving->SetCaFile(service.certFile());
    leaving->UstawUslugi(&options, &mainThread);
    leaving->Start();
    // Until pumps the main thread meanwhile, and it returns false if no write ever blocked.
    const bool written = Until(waiting);
    // Put back right away, so later checks of either module do not ask for the rentals again.
    service.answer("/facility/checkTasks", {200, "{}"});
    EXPECT_TRUE(written) << "the download never waited for the table" << ReadLog();

    const auto start = std::chrono::steady_clock::now();
    // Destroying the module ends it. The blocked write must be cut within 2 s rather than wait for
    // the lock or the server's time-outs.
    leaving.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 2s) << "the module's end took " << std::chrono::duration<double>(took).count() << " s";

    // Released only after the module has ended. The count then shows that the cut write left the
    // one confirmed row.
    PQclear(PQexec(locker, "COMMIT"));
    PQfinish(locker);
    EXPECT_EQ(scalar(confirmed), "1") << "the cut write changed the rentals";
}

// A pass whose thread cannot be made leaves no pass marked as running:
// otherwise no rentals pass would ever start again.
TEST(WynajemMiejscStart, APassThatCannotStartLeavesNoneRunning) {
    WynajemMiejsc wynajem;
    // Set on this thread, the one that calls Uruchom, so the first allocation made while the pass
    // starts throws bad_alloc.
    failNextAllocation = true;
    EXPECT_THROW(wynajem.Uruchom(ParametryPolaczenia{}, {}, 0), std::bad_alloc);
    // Cleared again in case nothing allocated, so no later allocation on this thread fails.
    failNextAllocation = false;
    // After the failed start the pass must not count as running, or no later pass could ever
    // start.
    EXPECT_FALSE(wynajem.WToku());
}

} // namespace
