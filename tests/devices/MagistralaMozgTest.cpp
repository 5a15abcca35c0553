#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/Komunikaty.h"
#include "core/Mozg.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/PetlaMagistrali.h"
#include "devices/Urzadzenia.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TickUntil.h"

namespace {

// One board of kind 1 at address 300 of a version-2 bus on a pseudo-terminal,
// loaded into the model as the loader would, and the system started.
class MagistralaMozgTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator.addBoard(300, 1);
        Magistrale->Dodaj(1, peer.com(), 2, 19200, "Brama główna");
        Karty->DodajRekord(10, 1, 1, 300, "Karta wjazdu");
        wejscie = Wejscia->DodajRekord(20, 10, 3, "Pętla indukcyjna");
        wyjscie = Wyjscia->DodajRekord(30, 10, 0, 2, "Szlaban", 0, 0);
        ASSERT_TRUE(MozgStart());
    }
    void TearDown() override { MozgStop(); }

    bool urzadzenia = (RejestrujUrzadzenia(), true); // before the containers are made
    PtyPeer peer{7};
    BoardSimulator simulator{peer, 2};
    GlobalModel model;
    RecordingWindow okno;
    Object_Wejscie* wejscie = nullptr;
    Object_Wyjscie* wyjscie = nullptr;
};

TEST_F(MagistralaMozgTest, AnInputChangeReachesTheModelAndAnOutputReachesTheBoard) {
    simulator.setInputs(300, 0b000100);
    EXPECT_TRUE(TickUntil([&] { return wejscie->Stan; })) << "input 3 of the board";
    EXPECT_GE(okno.count(WM_WEJSCIA_WYJSCIA), 1);

    wyjscie->Wlacz();
    EXPECT_TRUE(TickUntil([&] { return simulator.board(300).outputs == std::optional<std::uint8_t>(0b10); }))
        << "the next poll frame carries output 2";
    EXPECT_TRUE(TickUntil([&] { return wyjscie->StanKarty(); })) << "and the board's acknowledgement comes back";
}

TEST_F(MagistralaMozgTest, StopEndsThePollingAndAStartResumesIt) {
    MozgStop();
    auto* magistrala = static_cast<Object_Magistrala*>(Magistrale->Znajdz(1));
    EXPECT_FALSE(magistrala->Aktywna);
    const std::size_t polls = simulator.board(300).polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(simulator.board(300).polls, polls) << "no thread polls after the stop";

    ASSERT_TRUE(MozgStart());
    simulator.setInputs(300, 0b000100);
    EXPECT_TRUE(TickUntil([&] { return wejscie->Stan; }));
}

} // namespace

namespace {

TEST(MozgStartMagistrale, ABusThatCannotOpenIsReportedOnceAndItsBoardsStillRegistered) {
    RejestrujUrzadzenia();
    PtyPeer peer{8}; // points KANDOR_COM_DIR at a folder of its own, without COM98
    GlobalModel model;
    RecordingMessageLog komunikaty;
    Magistrale->Dodaj(1, 98, 2, 19200, "Bez portu");
    Magistrale->Dodaj(2, 97, 2, 19200, "Bez kart");
    Karty->DodajRekord(10, 1, 1, 300, "Karta A");
    Karty->DodajRekord(11, 1, 1, 301, "Karta B");
    Karty->DodajRekord(12, 1, 1, 5000, "Poza obrazem");
    ASSERT_TRUE(MozgStart());
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_EQ(komunikaty.lines, std::vector<std::string>{"Nie udało się połączyć z magistralami."});
    auto* bezPortu = static_cast<Object_Magistrala*>(Magistrale->Znajdz(1));
    auto* bezKart = static_cast<Object_Magistrala*>(Magistrale->Znajdz(2));
    EXPECT_TRUE(bezPortu->Wpis(300).Obecna);
    EXPECT_TRUE(bezPortu->Wpis(301).Obecna);
    EXPECT_FALSE(bezPortu->PortOtwarty());
    EXPECT_FALSE(bezKart->Aktywna || bezKart->Utracona) << "a bus without boards is never opened";
    MozgStop();
}

// The device layer's own loop, with every open the runtime asks of it
// counted: an open of a missing or hung adapter is what the count is about.
std::atomic<int> otwarciaMagistral{0};

class LiczoneOtwarcia final : public PetlaMagistrali {
public:
    explicit LiczoneOtwarcia(Object_Magistrala& magistrala) : petla_(UtworzPetleMagistrali(magistrala)) {}
    bool Otworz(bool ponownie) override {
        ++otwarciaMagistral;
        return petla_->Otworz(ponownie);
    }
    void Zamknij(bool zostawWatek) override { petla_->Zamknij(zostawWatek); }
    bool PortOtwarty() const override { return petla_->PortOtwarty(); }
    bool WatekDziala() const override { return petla_->WatekDziala(); }

private:
    std::unique_ptr<PetlaMagistrali> petla_;
};

std::unique_ptr<PetlaMagistrali> UtworzLiczonaPetle(Object_Magistrala& magistrala) {
    return std::make_unique<LiczoneOtwarcia>(magistrala);
}

// Buses made while it lives count their opens; the device layer's factory
// is back after it, also when the test fails half-way.
struct LiczOtwarciaMagistral {
    LiczOtwarciaMagistral() { UstawFabrykePetliMagistrali(UtworzLiczonaPetle); }
    ~LiczOtwarciaMagistral() { UstawFabrykePetliMagistrali(UtworzPetleMagistrali); }
};

// A start opens each bus once, however many boards it carries: on a missing
// adapter every further open would only wait on the device again, on the
// main thread. Its poll thread tries the port again by itself; the next
// start tries it once more.
TEST(MozgStartMagistrale, EachBusIsOpenedOncePerStartHoweverManyBoardsItHas) {
    RejestrujUrzadzenia();
    PtyPeer peer{9}; // KANDOR_COM_DIR holds COM9 but no COM96
    BoardSimulator simulator{peer, 2};
    GlobalModel model;
    RecordingMessageLog komunikaty;
    LiczOtwarciaMagistral licz;
    Magistrale->Dodaj(1, 96, 2, 19200, "Bez portu");
    Magistrale->Dodaj(2, peer.com(), 2, 19200, "Z portem");
    for (int i = 0; i < 50; ++i) {
        Karty->DodajRekord(100 + i, 1, 1, 10 + i, "Karta bez portu");
        Karty->DodajRekord(200 + i, 1, 2, 10 + i, "Karta z portem");
        simulator.addBoard(static_cast<std::uint16_t>(10 + i), 1);
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "the first start" : "a start after a stop");
        otwarciaMagistral = 0;
        komunikaty.lines.clear();
        ASSERT_TRUE(MozgStart());
        EXPECT_EQ(otwarciaMagistral, 2) << "one open of each bus";
        auto* zPortem = static_cast<Object_Magistrala*>(Magistrale->Znajdz(2));
        EXPECT_TRUE(zPortem->Aktywna) << "the bus with its port opens";
        EXPECT_EQ(komunikaty.lines, std::vector<std::string>{"Nie udało się połączyć z magistralami."});
        auto* bezPortu = static_cast<Object_Magistrala*>(Magistrale->Znajdz(1));
        EXPECT_TRUE(bezPortu->Wpis(59).Obecna) << "every board registered on the bus that failed";
        MozgStop();
    }
}

// A COM port named twice, by a second bus or by a controller's line, stays
// with the bus that opened it at the start: the other is reported, and the
// line's board goes on answering its own bus alone.
TEST(MozgStartMagistrale, APortNamedTwiceStaysWithTheBusThatOpenedIt) {
    struct Case {
        std::string_view name;
        bool controller;
        std::string message;
    };
    const Case cases[] = {
        {"a second bus", false, "Nie udało się połączyć z magistralami."},
        {"a controller's line", true, "Nie udało się połączyć z centralami."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RejestrujUrzadzenia();
        PtyPeer peer{10};
        BoardSimulator simulator{peer, 2};
        GlobalModel model;
        RecordingMessageLog komunikaty;
        simulator.addBoard(300, 1);
        simulator.setInputs(300, 0b000100);
        Magistrale->Dodaj(1, peer.com(), 2, 19200, "Pierwsza");
        Karty->DodajRekord(10, 1, 1, 300, "Karta pierwszej");
        if (c.controller) {
            Centrale->Dodaj(1, "Centrala", peer.com(), 1, 4660, 2, 0, false, {}, {}, {}, {}, {});
        } else {
            Magistrale->Dodaj(2, peer.com(), 2, 19200, "Druga");
            Karty->DodajRekord(11, 1, 2, 301, "Karta drugiej");
        }
        ASSERT_TRUE(MozgStart());
        EXPECT_EQ(komunikaty.lines, std::vector<std::string>{c.message});
        auto* pierwsza = static_cast<Object_Magistrala*>(Magistrale->Znajdz(1));
        EXPECT_TRUE(pierwsza->Aktywna);
        EXPECT_TRUE(PollUntil([] {}, [&] { return pierwsza->StanWejscia(300, 3); }, std::chrono::seconds(20),
                              std::chrono::milliseconds(1)));
        MozgStop();
    }
}

} // namespace
