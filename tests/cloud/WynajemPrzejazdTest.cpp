/*
 * Checks end to end that a parking-space rental fetched from the cloud lets the renter's remote
 * open a passage gate. SetUp builds a model of board 300 on bus 1, with a reader, two inputs, two
 * outputs, a gate, group 60 allowed at that gate, passage 100 and rentable space 10. It then
 * starts Mozg and a TDMCloud against the FakeCloud, with a recording main thread. Turn drives the
 * main loop by hand: it runs queued hand-overs, synchronises rentals and ticks Mozg until a
 * condition holds. The test scripts the cloud's answers, waits for the renter to appear on the
 * space, and then simulates a vehicle and a reading.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "cloud/TCloudThread.h"
#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/Urzadzenia.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/CloudServices.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestDataModule.h"

namespace {

using namespace std::chrono_literals;

// Bit 0 is input 1 (Przed bramą) when set on the board and output 1 (Otwórz) when read back from
// it.
constexpr std::uint8_t Start = 0b000001;
constexpr std::uint8_t Otworz = 0b000001;

// The entry of an estate on a board simulated behind a pseudo-terminal: a
// passage whose gate the renters' group 60 may open with remote button 1,
// and parking space 10 for rent to that group. The cloud link runs against
// the fake service; the test's thread is the main thread.
class WynajemPrzejazdTest : public TestSchema {
protected:
    void SetUp() override {
        TestSchema::SetUp();
        // Stops early when the base fixture skipped or failed, so nothing is built on a missing
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        simulator.addBoard(300, 1);
        Magistrale->Dodaj(1, peer.com(), 2, 19200, "Wjazd");
        Karty->DodajRekord(10, 1, 1, 300, "Karta wjazdu");
        Czytniki->DodajRekord(20, 10, 1, "Czytnik wjazdu");
        start = Wejscia->DodajRekord(31, 10, 1, "Przed bramą");
        Wejscia->DodajRekord(32, 10, 2, "Za bramą");
        Wyjscia->DodajRekord(41, 10, 0, 1, "Otwórz", 0, 0);
        Wyjscia->DodajRekord(42, 10, 0, 2, "Zamknij", 0, 0);
        Bramy->DodajRekord(50, "Szlaban", 41, 42, 500, 500, 100, 100, 0, 0, 0, 0);
        GrupyUzytkownikow->DodajRekord(60, "Najemcy");
        GrupyUzytkownikowBramy->DodajRekord(90, 60, 50, 0b1);
        przejazd = Przejazdy->DodajRekord(100, "Wjazd", 50, false, 20, 31, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, false,
                                          false, "");
        MiejscaParkingowe->DodajRekord(10, 0, 0, "P10", true, 0, 0, 1010, 60, 50);
        // The space is also written to the database table, with its rentable flag and renting
        // group, next to the in-memory record.
        exec("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, DoWynajecia, IdGrupyUzytkownikowWynajmujacy) "
             "VALUES (10, 'P10', true, 60)");
        ASSERT_TRUE(MozgStart());

        ASSERT_TRUE(service.ready());
        options.settings = {service.host(), "F1", "K1", "8443", 0, "", ""};
        cloud.SetCaFile(service.certFile());
        cloud.UstawUslugi(&options, &mainThread);
        cloud.Start();
    }
    void TearDown() override {
        cloud.Stop();
        MozgStop();
        TestSchema::TearDown();
    }

    // The main window's turn every 10 ms: the cloud's hand-overs, the
    // rentals' apply and the tick, until the condition holds.
    bool Turn(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            mainThread.runPending();
            // Rentals are synchronised when the cloud flagged a change or a synchronisation is
            // still running. The flag is cleared only once a synchronisation reports that it
            // started, so a refused start is tried again on the next turn.
            if (cloud.rentalsChanged || DM->WynajemWToku())
                if (DM->SynchronizujWynajemMiejsc(cloud.rentalsChanged).rozpoczety)
                    cloud.rentalsChanged = false;
            MozgTick();
            if (condition())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Reads board 300's last written outputs; if nothing has been written yet, the value counts as
    // 0.
    bool Wyslane(std::uint8_t bit) const { return (simulator.board(300).outputs.value_or(0) & bit) != 0; }

    bool urzadzenia = (RejestrujUrzadzenia(), true); // before the containers are made
    PtyPeer peer{9};
    BoardSimulator simulator{peer, 2};
    GlobalModel model;
    FakeCloud service;
    FixedCloudSettings options;
    RecordingMainThread mainThread;
    TDMCloud cloud;
    Object_Wejscie* start = nullptr;
    Object_Przejazd* przejazd = nullptr;
};

TEST_F(WynajemPrzejazdTest, ARentedRemoteFromTheCloudOpensTheSpacesGate) {
    // Waits until the facility has logged in and holds the fake's token, before the task answers
    // are scripted.
    ASSERT_TRUE(Turn([&] { return cloud.Token() == FakeCloud::FacilityToken; }));
    service.answer("/facility/checkTasks", {200, R"({"updateRentParkingPlaces":1})"});
    service.answer("/facility/rentParkingPlacesChanges", {200, R"({"parkingPlaces":[
        {"idParkingPlaceFacility":10,"name":"Anna","surname":"Nowak","dateFrom":"2026-01-01","dateTo":"2099-12-31",
         "parkingPlacesIdentifiers":[{"idRentIdentifier":1,"serial":"A1B2C3","idIdentifierType":1}]}]})"});
    // Behind the start's own check, if that has not yet gone.
    ASSERT_TRUE(Turn([&] { return cloud.TimerCloudTimer() == TCloudThread::ACTION_CHECK_TASKS; }));
    const auto* miejsce = static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(10));
    ASSERT_TRUE(Turn([&] { return miejsce->UzytkownikWynajmujacy != nullptr; })) << "the renter in the model";

    simulator.setInputs(300, Start);
    ASSERT_TRUE(Turn([&] { return start->Stan && przejazd->Stan == 2; }));
    // The serial arrives in small letters while the cloud sent capitals, so the gate opening shows
    // that they are matched regardless of case.
    simulator.setPendingReading(300, {"a1b2c3", 7, 1});
    EXPECT_TRUE(Turn([&] { return Wyslane(Otworz); })) << "the rented remote opens the gate";
    // The event of built-in kind 10 must carry the renter's user id, the same one the model holds
    // on the space.
    EXPECT_EQ(scalar("SELECT IdUzytkownika FROM zdarzenia WHERE IdRodzajZdarzeniaWbudowane = 10"),
              std::to_string(miejsce->IdUzytkownikaWynajmujacego));
}

} // namespace
