/*
 * Checks the gate objects' timing against a settable clock: after an open or close command, the
 * command output stays on for the impulse time and the movement lasts the travel time, each ending
 * at the first tick past it. The fixture builds a gate on outputs 1 and 2. Tick sets the clock,
 * calls Czas::Migawka and then steps every gate, so each test gives a command and ticks to chosen
 * milliseconds. A RecordingWindow counts the WM_BRAMA messages. Further cases cover the count's
 * wrap, a close during an opening, an open limit switch, a missing output or zero travel, and
 * sorting.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/Czas.h"
#include "core/Komunikaty.h"
#include "core/Mozg.h"
#include "core/Object_Brama.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/SettableClock.h"

namespace {

// Converts milliseconds to the clock's units at 10,000 per millisecond: Ms(1000) is 10,000,000,
// and the fixture's start lies 5,000,000 ms into the clock.
std::uint64_t Ms(std::uint64_t ms) { return ms * 10'000; }

// A gate with open output 1, close output 2 and limit switches 11 (open)
// and 12 (closed), both present only when a test adds them.
class BramyTest : public ::testing::Test {
protected:
    void SetUp() override {
        otworz = Wyjscia->DodajRekord(1, 0, 0, 1, "otwórz", 0, 0);
        zamknij = Wyjscia->DodajRekord(2, 0, 0, 2, "zamknij", 0, 0);
    }
    // Adds gate 50 with close output 2, the same impulse and travel for both directions and an
    // optional open limit switch. ObiektyInicjalizuj runs before the gate is returned.
    Object_Brama* Brama(int idOtworz, std::uint32_t impuls, std::uint32_t ruch, int krancowkaOtwarcia = 0) {
        Object_Brama* b = Bramy->DodajRekord(50, "Wjazd", idOtworz, 2, impuls, impuls, ruch, ruch,
                                             krancowkaOtwarcia, 0, 52.2, 21.0);
        ObiektyInicjalizuj();
        return b;
    }
    // The clock at ms after the start, then the gates' step.
    void Tick(std::uint64_t ms) {
        zegar.set(start + Ms(ms));
        Czas::Migawka();
        Bramy->Krok();
    }

    const std::uint64_t start = Ms(5'000'000);
    SettableClock zegar{start};
    GlobalModel model;
    RecordingWindow okno;
    Object_Wyjscie* otworz = nullptr;
    Object_Wyjscie* zamknij = nullptr;
};

TEST_F(BramyTest, ImpulseAndTravelTimesEndAtTheFirstTickPastThem) {
    Object_Brama* b = Brama(1, 1000, 15000);
    EXPECT_TRUE(b->Zamknieta);
    b->Otworz();
    EXPECT_EQ(okno.count(WM_BRAMA), 1);
    struct Case {
        std::uint64_t ms;
        bool wyjscie, otwiera, otwarta;
    };
    // With impulse 1000 and travel 15000, the output is on through 1000 ms and off at 1001.
    // Otwiera holds through 14999 and is false at 15000, but Otwarta turns true only at 15001, so
    // at exactly 15000 the gate is neither opening nor open.
    const Case cases[] = {
        {0, true, true, false},     {1000, true, true, false},   {1001, false, true, false},
        {14999, false, true, false}, {15000, false, false, false}, {15001, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        Tick(c.ms);
        EXPECT_EQ(otworz->Wlaczone(), c.wyjscie);
        EXPECT_EQ(b->Otwiera(), c.otwiera);
        EXPECT_EQ(b->Otwarta, c.otwarta);
        EXPECT_FALSE(b->Zamknieta);
    }
    EXPECT_EQ(okno.count(WM_BRAMA), 2) << "the command and the end of the movement";
    EXPECT_FALSE(zamknij->Wlaczone());
}

// The millisecond count the gates time against wraps every 49.7 days of a
// desk's run: a command given just before the wrap keeps its impulse and
// its travel to the millisecond.
TEST_F(BramyTest, ImpulseAndTravelTimesRunAcrossTheTickCountsWrap) {
    Object_Brama* b = Brama(1, 1000, 15000);
    constexpr std::uint64_t zawiniecie = std::uint64_t{1} << 32;
    const auto tick = [&](std::uint64_t ms) {
        // The clock starts 300 ms before the third multiple of 2^32 ms, so tick(300) lands exactly
        // on the wrap, and both the impulse and the travel span it.
        zegar.set(Ms(3 * zawiniecie - 300 + ms));
        Czas::Migawka();
        Bramy->Krok();
    };
    tick(0);
    b->Otworz();
    struct Case {
        std::uint64_t ms;
        bool wyjscie, otwiera, otwarta;
    };
    const Case cases[] = {
        {0, true, true, false},       {299, true, true, false},     {300, true, true, false},
        {1000, true, true, false},    {1001, false, true, false},   {15000, false, false, false},
        {15001, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        tick(c.ms);
        EXPECT_EQ(otworz->Wlaczone(), c.wyjscie);
        EXPECT_EQ(b->Otwiera(), c.otwiera);
        EXPECT_EQ(b->Otwarta, c.otwarta);
    }
}

TEST_F(BramyTest, CloseDuringOpeningCutsTheOpenImpulseAndTheOpeningNeverEnds) {
    Object_Brama* b = Brama(1, 1000, 15000);
    b->Otworz();
    Tick(500);
    // A close at 500 ms drops the open output at once, so Otwarta stays false even at 15001, where
    // an uninterrupted opening would have ended.
    b->Zamknij();
    EXPECT_FALSE(otworz->Wlaczone());
    EXPECT_TRUE(zamknij->Wlaczone());
    EXPECT_TRUE(b->Zamyka());
    EXPECT_FALSE(b->Otwiera());
    for (std::uint64_t ms : {1400, 1501, 15001, 15502}) {
        Tick(ms);
        EXPECT_FALSE(b->Otwarta) << ms;
    }
    // The close began at 500 ms and runs 15000 ms, so by the tick at 15502 its output is off.
    EXPECT_FALSE(zamknij->Wlaczone());
    EXPECT_TRUE(b->Zamknieta) << "closed 15 s after the close command";
}

TEST_F(BramyTest, TheOpenLimitSwitchEndsTheOpeningEarly) {
    Object_Wejscie* krancowka = Wejscia->DodajRekord(11, 0, 1, "krańcówka otwarcia");
    Object_Brama* b = Brama(1, 1000, 15000, 11);
    b->Otworz();
    Tick(3000);
    EXPECT_TRUE(b->Otwiera());
    krancowka->Stan = true;
    EXPECT_FALSE(b->Otwiera()) << "within the travel time, but at the end position";
    Tick(3010);
    EXPECT_TRUE(b->Otwarta);
    EXPECT_EQ(okno.count(WM_BRAMA), 2);
}

TEST_F(BramyTest, MovementsWithoutOutputOrTravelTime) {
    struct Case {
        const char* name;
        int idOtworz;
        std::uint32_t ruch;
        std::uint64_t ms; // first tick after the command
        bool otwartaOdRazu, otwartaPoTicku;
    };
    const Case cases[] = {
        {"no open output: open at once", 0, 15000, 0, true, true},
        {"travel 0: still opening in the same millisecond", 1, 0, 0, false, false},
        {"travel 0: open once 1 ms has passed", 1, 0, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the gates and the message log and resets the clock, so gate 50 is added
        // afresh and the counts belong to this case alone.
        Bramy->Wyczysc();
        okno.clear();
        Tick(0);
        Object_Brama* b = Brama(c.idOtworz, 1000, c.ruch);
        b->Otworz();
        EXPECT_EQ(b->Otwarta, c.otwartaOdRazu);
        EXPECT_FALSE(b->Otwiera());
        Tick(c.ms);
        EXPECT_EQ(b->Otwarta, c.otwartaPoTicku);
        // One message when the gate opens at the command or is still opening. Two when it opens on
        // the tick: the command and the end. For example, travel 0 ticked at 1 ms gives 2.
        EXPECT_EQ(okno.count(WM_BRAMA), c.otwartaPoTicku ? (c.otwartaOdRazu ? 1 : 2) : 1);
    }
}

TEST_F(BramyTest, SortKindZeroByNameAnyOtherById) {
    Bramy->DodajRekord(3, "Brama 10", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Bramy->DodajRekord(1, "Brama 2", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Bramy->DodajRekord(2, "Brama 1", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Kind 0 compares numbers inside names by value, giving "Brama 1" (id 2), "Brama 2" (id 1),
    // "Brama 10" (id 3); kind 1 orders by id.
    Bramy->Sortuj(0);
    EXPECT_EQ(Ids(*Bramy), (std::vector<int>{2, 1, 3}));
    Bramy->Sortuj(1);
    EXPECT_EQ(Ids(*Bramy), (std::vector<int>{1, 2, 3}));
}

} // namespace
