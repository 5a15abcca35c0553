/*
 * Tests that drive a programming run and a line scan against an emulated controller on a
 * pseudo-terminal, under a clock the test moves by hand. The fixture template adds controllers,
 * which it also registers with the emulator. It supplies hooks that log into memo and record each
 * write-back's name in zapisy. It then steps the run as the window's timer and the 10 ms tick
 * would. The same tests run on a bare gtest fixture or, through TestSchema, on a test database,
 * where the real write-back services are used and rows are checked afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Objects_globals.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Com.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/ProgramowanieCentral.h"
#include "devices/Urzadzenia.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TestDataModule.h"
#include "devices/ZapisProgramowania.h"
#include "devices/SkanowanieCentral.h"
#include "devices/SlotyCentrali.h"
#include "platform/db/DbError.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "database/TDM.h"

namespace {

using namespace std::chrono_literals;
namespace sp = stan_programowania;
using Fault = ControllerEmulator::Fault;

// Given as the desk's address to every controller added here, including the one a write-back hook
// adds again.
constexpr std::uint16_t Desk = 0x00FE;

// Controllers on one emulated line, the run stepped as the window's timer
// and the 10 ms tick would step it, with the clock under the test's hand;
// on a test database when Baza is TestSchema.
template <class Baza>
class Programowanie : public Baza {
protected:
    // Registers the serial with the emulator before the record exists, so the controller answers
    // as soon as it is connected. The header has DlugoscKonfiguracji bytes, byte i being i*7+id
    // cut to 8 bits; for id 1 that gives 1, 8, 15, and so on. The network number is 10+id, so
    // controller 1 is logged as Nr sieciowy 11.
    Object_Zarvo_Centrala* Dodaj(int id, std::uint16_t serial, std::uint8_t typ, std::uint8_t wersja) {
        emulator.add(serial, typ, wersja);
        std::vector<std::uint8_t> naglowek(Object_Zarvo_Centrala::DlugoscKonfiguracji);
        for (std::size_t i = 0; i < naglowek.size(); ++i)
            naglowek[i] = static_cast<std::uint8_t>(i * 7 + id);
        // Ten camera values, 100 to 109, handed in as the controller's new camera set.
        std::array<std::uint16_t, 10> kamery{};
        for (std::size_t i = 0; i < kamery.size(); ++i)
            kamery[i] = static_cast<std::uint16_t>(100 + i);
        auto* c = Centrale->Dodaj(id, "Klatka " + std::to_string(id), line.com(), Desk, serial, 10 + id, 0, false, {},
                                  naglowek, {}, {}, kamery);
        // Connected first and then marked selected. Tests that clear StanProgramowania take the
        // controller out of the run.
        c->Polacz();
        c->StanProgramowania = sp::Wybrana;
        return c;
    }

    // Hooks that touch no database. Each log line is appended to memo, and each write-back appends
    // its part's name to zapisy, so tests can check which parts were stored and in what order.
    ProgramowanieCentral::Uslugi Uslugi() {
        ProgramowanieCentral::Uslugi u;
        u.Log = [this](const std::string& linia) { memo.push_back(linia); };
        auto zapis = [this](const char* nazwa) {
            return [this, nazwa](Object_Zarvo_Centrala&, const MapaPamieciCentraliInterface&) {
                zapisy.push_back(nazwa);
            };
        };
        u.ZapiszKonfiguracje = zapis("konfiguracja");
        u.ZapiszLokale = zapis("lokale");
        u.ZapiszKamery = zapis("kamery");
        u.ZapiszSloty = zapis("sloty");
        // Copies the fixture's stored slots into the controller's slot vector and always reports
        // success. Indexes at or past the vector's size are skipped, not grown into.
        u.WczytajSloty = [this](const Object_Zarvo_Centrala&, std::vector<BRELOK>& s) {
            for (const auto& [i, b] : sloty)
                if (i < s.size())
                    s[i] = b;
            return true;
        };
        return u;
    }

    // Steps the run to its end; the clock moves by krok seconds per pass
    // while przesun allows.
    void Uruchom(ProgramowanieCentral& run, double krok = 0.0, int zatrzymajPo = -1,
                 const std::function<bool()>& przesun = {}) {
        // Preparing the controllers must succeed before the first step, or the test stops here.
        ASSERT_TRUE(Centrale->PrzygotujCentrale());
        // The 2,000,000-pass cap sleeps at least 400 s in all, so a run that never ends fails
        // instead of hanging.
        for (int n = 0; n < 2'000'000; ++n) {
            // Once WyslaneSlowa reaches zatrzymajPo, the stop is requested again on every later
            // pass; -1 never stops.
            if (zatrzymajPo >= 0 && run.WyslaneSlowa() >= zatrzymajPo)
                run.Zatrzymaj();
            // A false Krok means the run has ended, which is the only normal way out of the loop.
            if (!run.Krok())
                return;
            // Gives the emulator on the other end of the line time to answer before the tick
            // reads.
            std::this_thread::sleep_for(200us);
            // Without przesun the clock moves on every pass. With it, the clock moves only while
            // przesun says so, which lets a test freeze time after a point.
            if (!przesun || przesun())
                zegar.advance(krok);
            // The tick's work: it reads the controllers' answers, which the run's next Krok acts
            // on.
            Centrale->Krok();
        }
        FAIL() << "the run did not end";
    }

    // Matches poczatek anywhere in a line, not only at its start, and keeps the log's order.
    std::vector<std::string> Linie(const std::string& poczatek) const {
        std::vector<std::string> wynik;
        for (const auto& l : memo)
            if (l.find(poczatek) != std::string::npos)
                wynik.push_back(l);
        return wynik;
    }

    // Read by the run and the controllers in place of the wall clock. It starts at zero, as the
    // 00:00:00 stamps show.
    SettableClock zegar;
    // The comma expression calls RejestrujUrzadzenia while members are initialised in declaration
    // order, so registration comes before the model is built. The bool only carries the call.
    bool urzadzenia = (RejestrujUrzadzenia(), true);
    GlobalModel model;
    PtyPeer line{41};
    ControllerEmulator emulator{line, false};
    std::vector<std::string> memo;
    std::vector<std::string> zapisy;
    // Slot index and fob pairs that WczytajSloty hands back as the stored slot contents.
    std::vector<std::pair<std::size_t, BRELOK>> sloty;
};

using ProgramowanieCentralTest = Programowanie<::testing::Test>;
using ZapisProgramowaniaTest = Programowanie<TestSchema>;

// Clearing the state leaves no controller selected. The run still completes and logs only its
// opening and closing lines, and the emulator sees no command 9.
TEST_F(ProgramowanieCentralTest, WithoutASelectedControllerOnlyTheTwoLines) {
    Dodaj(1, 0x1001, 1, 100)->StanProgramowania = 0;
    ProgramowanieCentral run({}, Uslugi());
    Uruchom(run);
    EXPECT_EQ(memo, (std::vector<std::string>{"Odczytuję konfigurację central", "00:00:00 Programowanie zakończone"}));
    EXPECT_TRUE(run.Ukonczony());
    EXPECT_EQ(emulator.commands(0x1001, 9), 0);
}

// Version 100 takes 496 header words plus 5 camera words, 501 in all. Versions 112 and 113 take
// the 496 header words only.
TEST_F(ProgramowanieCentralTest, HeaderAndCameraWordsByLayout) {
    struct Case {
        std::uint8_t wersja;
        std::size_t slowa;
        bool kamery;
    };
    // Each case adds its own controller with id and serial derived from the version (0x2064,
    // 0x2070, 0x2071), so the cases do not share a serial.
    for (const Case c : {Case{100, 501, true}, Case{112, 496, false}, Case{113, 496, false}}) {
        SCOPED_TRACE(int(c.wersja));
        const std::uint16_t serial = 0x2000 + c.wersja;
        auto* centrala = Dodaj(c.wersja, serial, 1, c.wersja);
        // With only the first option set, the log names a full programming, and the three
        // write-backs run without slots.
        ProgramowanieCentral run({true, false, false, false}, Uslugi());
        Uruchom(run);
        const auto w = emulator.writes(serial);
        ASSERT_EQ(w.size(), c.slowa);
        // Word 494 carries 1976 and word 495 carries 1978, two apart, while the header's first
        // 1982 bytes are checked below.
        EXPECT_EQ(w[494], 1976);
        EXPECT_EQ(w[495], 1978) << "the last header word overlaps its predecessor";
        KonfiguracjaPamieciCentrali obraz(1, c.wersja, serial);
        if (c.kamery)
            for (int b = 0; b < 5; ++b)
                EXPECT_EQ(w[496 + b], obraz.Mapa->PozycjaKamery(2 * b));
        const auto pamiec = emulator.memory(serial);
        // Whatever the writes' order or overlap, the first 1982 bytes in the emulator must equal
        // the new header.
        EXPECT_TRUE(std::equal(pamiec.begin(), pamiec.begin() + 1982, centrala->KonfiguracjaNowa.begin()));
        EXPECT_EQ(zapisy, (std::vector<std::string>{"konfiguracja", "lokale", "kamery"}));
        EXPECT_EQ(centrala->StanProgramowania & ~sp::Wybrana, sp::Gotowa);
        EXPECT_EQ(memo.back().substr(8), " Programowanie zakończone");
        EXPECT_EQ(Linie("Programowanie pełne").size(), 1u);
        // Unselects this controller and empties the logs, so the next case's run programs only its
        // own controller and its checks see only its own lines.
        centrala->StanProgramowania = 0;
        memo.clear();
        zapisy.clear();
    }
}

TEST_F(ProgramowanieCentralTest, ASilentControllerIsGivenUpAfterAMinuteAndTheNextFollows) {
    auto* cicha = Dodaj(1, 0x3001, 1, 100);
    auto* druga = Dodaj(2, 0x3002, 1, 100);
    // Only the first controller is silenced. The second answers normally and must still be
    // programmed after the first is given up.
    emulator.setFault(0x3001, Fault::Silence);
    ProgramowanieCentral run({true, false, false, false}, Uslugi());
    // The clock moves 0.05 s per pass until the give-up line appears, then stops, so the second
    // controller cannot time out while it is programmed.
    Uruchom(run, 0.05, -1, [this] { return Linie("zbyt długo").empty(); });
    const auto ponowienia = Linie("Centrala nie odpowiada. Ponawiam żądanie.");
    // Bounds on the retries logged during the minute the silent controller is given.
    EXPECT_GE(ponowienia.size(), 100u);
    EXPECT_LE(ponowienia.size(), 120u);
    EXPECT_EQ(ponowienia.front(), "00:00:00 Centrala nie odpowiada. Ponawiam żądanie.");
    // 0x3001 is 12289, the serial in the message, and id 1 gives network number 11.
    EXPECT_EQ(Linie("zbyt długo nie odpowiada"),
              std::vector<std::string>{"Centrala Klatka 1 (COM 41, Nr sieciowy 11, Nr seryjny 12289) zbyt długo nie "
                                       "odpowiada. Przerywam programowanie."});
    EXPECT_EQ(cicha->StanProgramowania, sp::Wybrana | sp::Blad);
    EXPECT_EQ(druga->StanProgramowania, sp::Wybrana | sp::Gotowa);
    EXPECT_EQ(emulator.writes(0x3002).size(), 501u);
    EXPECT_TRUE(emulator.writes(0x3001).empty());
    // Version 100 is 0x64. Only the answering controller reports its type, once.
    EXPECT_EQ(Linie("Typ: 0x01, Wersja: 0x64, Liczba transponderów: 6000").size(), 1u);
}

// The fob's slot as the assignment places it, stored by an earlier run: a
// word resent by mistake shows as a write. The fob opens at keypad 2 only, a
// mask the controller keeps as it is (a type-3 controller would not).
TEST_F(ProgramowanieCentralTest, DifferentialWithoutChangeSendsNothingAndWritesBack) {
    // Current and new header and cameras are made equal, so a differential run finds nothing to
    // send there.
    auto* c = Dodaj(1, 0x4001, 1, 100);
    c->Konfiguracja = c->KonfiguracjaNowa;
    c->KameraSieciowa = c->KameraSieciowaNowa;
    // Keypad 12 and flat 40 are put in the same area, and fob "1234" belongs to flat 40, so the
    // assignment has exactly one fob to place.
    Klawiatury->Dodaj(12, 1, 2, "K2", 0);
    Lokale->DodajRekord(40, 0, "12", 1, 0, false, 5, false, "", 0, false, false, 0);
    Obszary->DodajRekord(1, "O");
    ObszaryObiekty->DodajRekord(1, 1, 12, 0, 0);
    ObszaryObiekty->DodajRekord(2, 1, 0, 0, 40);
    Identyfikatory->DodajRekord(1, 0, 40, 2, "1234", 0, 0, {}, {}, {});
    // The fob's id as the memory holds it, derived from the code the same way the assignment
    // derives it.
    const std::uint32_t kod = KonfiguracjaPamieciCentrali::IdWPamieci(1, KodBreloka("1234"));
    const BRELOK zapisany{1, kod, 5, 0x7D, PierwszyBajtId(kod)};
    sloty = {{3, zapisany}};
    auto uslugi = Uslugi();
    std::vector<BRELOK> plan;
    // Wraps the real assignment and keeps a copy of the slots it produces, so the test can inspect
    // the plan after the run.
    uslugi.PrzydzielBreloki = [&plan](const Object_Zarvo_Centrala& centrala, std::vector<BRELOK>& s) {
        const int n = FobSlotAssignment(centrala, s, TerazLokalnie());
        plan = s;
        return n;
    };
    ProgramowanieCentral run({true, true, true, false}, uslugi);
    Uruchom(run);
    // No word is written: both header and slots already match.
    EXPECT_TRUE(emulator.writes(0x4001).empty());
    EXPECT_EQ(zapisy, (std::vector<std::string>{"konfiguracja", "lokale", "kamery", "sloty"}));
    EXPECT_EQ(Linie("Programowanie różnicowe").size(), 1u);
    // Zero slots are counted as left to program.
    EXPECT_EQ(Linie("do zaprogramowania: 0").size(), 1u);
    ASSERT_GT(plan.size(), 3u);
    EXPECT_EQ(plan[3], zapisany) << "the assignment keeps the fob in its slot";
    // Exactly one slot is in use, the one stored for the fob.
    EXPECT_EQ(std::count_if(plan.begin(), plan.end(), [](const BRELOK& b) { return b.Uzywany(); }), 1);
}

TEST_F(ProgramowanieCentralTest, TheSpecialOptionSendsTheStoredImageAndWritesNothingBack) {
    auto* c = Dodaj(1, 0x5001, 1, 50); // 1000 slots
    // Thirty fobs at slots 0, 33, 66 and so on up to 957, with ids 0x100+i, value i and mask 0xFE,
    // returned as the stored slots.
    for (std::size_t i = 0; i < 30; ++i)
        sloty.push_back({i * 33, {1, 0x100u + static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(i), 0xFE, 0}});
    KonfiguracjaPamieciCentrali wzor(1, 50, 0x5001);
    // Twenty zero bytes, two for each of the ten cameras, put at the emulator's camera area, so
    // the check below sees what the run wrote over them.
    emulator.setMemory(0x5001, wzor.Mapa->PozycjaKamery(0), std::vector<std::uint8_t>(20, 0));
    // This option set logs a special programming, sends all 1000 slots and calls no write-back
    // hook.
    ProgramowanieCentral run({true, true, false, true}, Uslugi());
    Uruchom(run);
    EXPECT_TRUE(zapisy.empty());
    EXPECT_EQ(Linie("Programowanie specjalne").size(), 1u);
    EXPECT_EQ(Linie("do zaprogramowania: 1000").size(), 1u);
    const auto w = emulator.writes(0x5001);
    const std::set<std::uint16_t> rozne(w.begin(), w.end());
    EXPECT_EQ(rozne.size(), w.size()) << "no word goes twice";

    const auto pamiec = emulator.memory(0x5001);
    // The emulator's memory is copied into a fresh image of the same layout, so it can be read
    // through the map's accessors.
    std::copy(pamiec.begin(), pamiec.end(), wzor.Mapa->Wskaznik(0));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(wzor.Mapa->Kamera(i), 0xFFFF);
    for (const auto& [i, b] : sloty) {
        // A slot's id in memory keeps only the low 16 bits of the fob's id.
        EXPECT_EQ(wzor.Mapa->IdSlotu(int(i)), b.Identyfikator & 0xFFFF);
        EXPECT_EQ(wzor.Mapa->WartoscSlotu(int(i)), b.Wartosc);
    }
    // Slot 1 is not a multiple of 33, so no fob went there; it must read as empty, 0xFFFF.
    EXPECT_EQ(wzor.Mapa->IdSlotu(1), 0xFFFF);
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Gotowa);
}

TEST_F(ProgramowanieCentralTest, AStopInTheConfigurationPhaseEndsTheRunStopped) {
    auto* c = Dodaj(1, 0x6001, 1, 100);
    ProgramowanieCentral run({true, true, false, false}, Uslugi());
    // Stops once 40 words have gone out, in the configuration phase.
    Uruchom(run, 0.0, 40);
    // Lets any word still on the line reach the emulator before the count, so exactly 40 shows
    // that nothing went out after the stop.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(emulator.writes(0x6001).size(), 40u);
    EXPECT_TRUE(zapisy.empty());
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Blad);
    ASSERT_GE(memo.size(), 4u);
    // The last four log lines run from the slot summary to the stop message, so the slot phase is
    // logged even though the run stopped in the configuration phase.
    EXPECT_EQ(memo[memo.size() - 4].rfind("Breloki w pamięci centrali Klatka 1 (COM 41", 0), 0u);
    EXPECT_EQ(memo[memo.size() - 3], "Programuję transpondery w pamięci centrali Klatka 1");
    EXPECT_NE(memo[memo.size() - 2].find("Zakończono programowanie centrali Klatka 1"), std::string::npos);
    EXPECT_EQ(memo.back().substr(8), " Programowanie przerwane");
    // A stopped run does not count as completed.
    EXPECT_FALSE(run.Ukonczony());
}

TEST_F(ProgramowanieCentralTest, AWrongEchoIsRetried) {
    Dodaj(1, 0x7001, 1, 112);
    ProgramowanieCentral run({true, false, false, false}, Uslugi());
    emulator.setFault(0x7001, Fault::WrongEcho, 2); // the type query and the first word
    // The clock moves only while the first word waits for its echo.
    Uruchom(run, 0.1, -1, [&] { return run.WyslaneSlowa() == 1 && Linie("Ponawiam").empty(); });
    EXPECT_EQ(Linie("Ponawiam żądanie").size(), 1u);
    // 496 header words for version 112, plus the one word sent again.
    EXPECT_EQ(emulator.writes(0x7001).size(), 497u);
    EXPECT_EQ(zapisy.size(), 3u);
}

TEST_F(ProgramowanieCentralTest, EveryOtherAnswerLostStillProgramsEveryWord) {
    Dodaj(1, 0x8001, 1, 112);
    // With every other answer lost, the clock below moves 0.01 s per pass, so each unanswered word
    // is retried after a short wait.
    emulator.setFault(0x8001, Fault::DropEveryOther);
    ProgramowanieCentral run({true, false, false, false}, Uslugi());
    Uruchom(run, 0.01);
    const auto w = emulator.writes(0x8001);
    // Counted as distinct values, so resent words do not inflate the count: all 496 header words
    // arrived.
    EXPECT_EQ(std::set<std::uint16_t>(w.begin(), w.end()).size(), 496u);
    EXPECT_EQ(zapisy.size(), 3u);
}

// A write-back hook may run the event loop (a refused flat's message box),
// where a load replaces the controllers: the hooks after it get the record
// of the controller's id as it is now, and none when it is gone.
TEST_F(ProgramowanieCentralTest, ControllersReplacedDuringTheWriteBack) {
    // Two cases on distinct serials: in the first the hook adds the controller again under the
    // same id, in the second it leaves it removed.
    for (const auto& przypadek : {std::pair{0x8101, true}, std::pair{0x8102, false}}) {
        const int numer = przypadek.first;
        const bool zostaje = przypadek.second;
        SCOPED_TRACE(zostaje ? "replaced" : "removed");
        // Removes the previous case's controller, so only this case's controller is under id 1.
        Centrale->Usun(1);
        zapisy.clear();
        Dodaj(1, static_cast<std::uint16_t>(numer), 1, 112);
        auto uslugi = Uslugi();
        // Replaces the lokale hook: it removes the controller it was given and, in the first case,
        // adds a new record with the same id and serial.
        uslugi.ZapiszLokale = [&](Object_Zarvo_Centrala& c, const MapaPamieciCentraliInterface&) {
            zapisy.push_back("lokale");
            const int id = c.Id();
            Centrale->Usun(id);
            if (zostaje)
                Centrale->Dodaj(id, "Klatka 1", line.com(), Desk, numer, 11, 0, false, {}, {}, {}, {}, {});
        };
        std::vector<bool> biezacy;
        uslugi.ZapiszKamery = [&](Object_Zarvo_Centrala& c, const MapaPamieciCentraliInterface&) {
            zapisy.push_back("kamery");
            // Records whether the controller the camera hook receives is the record now found
            // under id 1, not the removed one.
            biezacy.push_back(&c == Centrale->Znajdz(1));
        };
        ProgramowanieCentral run({true, false, false, false}, uslugi);
        Uruchom(run);
        EXPECT_TRUE(run.Ukonczony());
        if (zostaje) {
            EXPECT_EQ(zapisy, (std::vector<std::string>{"konfiguracja", "lokale", "kamery"}));
            EXPECT_EQ(biezacy, std::vector<bool>{true});
        } else {
            // With the controller gone, the camera hook is not called at all.
            EXPECT_EQ(zapisy, (std::vector<std::string>{"konfiguracja", "lokale"}));
        }
    }
}

// The run on the database: what it wrote is what the controller holds, and
// a refused part leaves its row and its record as they were.
TEST_F(ZapisProgramowaniaTest, TheWriteBackStoresWhatWasProgrammed) {
    // When the fixture skipped the test, nothing below runs.
    if (this->IsSkipped())
        return;
    // 36865 is 0x9001, the serial of the controller added below.
    exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, TypWersja) VALUES (1, 'Klatka 1', "
         "36865, 356)");
    exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin, LokalCentralaZarvo, KodDomofonu, PinWlaczony, "
         "KodDomofonuWlaczony, PowiadamianieWlaczone) VALUES (40, '12', 1, 3, 12, 4321, true, false, false)");
    auto* c = Dodaj(1, 0x9001, 1, 100);
    Lokale->DodajRekord(40, 0, "12", 1, 3, true, 12, false, "", 4321, false, false, 0);
    // The cameras' update is refused by the database.
    exec("CREATE FUNCTION odmowa() RETURNS trigger AS $$ BEGIN IF NEW.KameraSieciowa1 IS DISTINCT FROM "
         "OLD.KameraSieciowa1 THEN RAISE EXCEPTION 'kamery zablokowane'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    exec("CREATE TRIGGER odmowa BEFORE UPDATE ON centrala_zarvo_gsm FOR EACH ROW EXECUTE FUNCTION odmowa()");
    std::vector<std::string> bledyLokali;
    // The real database services are used. Log lines go to memo, and the names of flats whose save
    // failed are collected.
    ProgramowanieCentral run({true, false, false, false},
                             UslugiProgramowania(
                                 DM->FDConnection, [this](const std::string& l) { memo.push_back(l); },
                                 [&](const Object_Lokal& l, const platform::db::DbError&) { bledyLokali.push_back(l.Lokal.str()); }));
    const auto kameryPrzed = c->KameraSieciowa;
    Uruchom(run);
    ASSERT_EQ(emulator.writes(0x9001).size(), 501u);
    const auto pamiec = emulator.memory(0x9001);
    // Builds a bytea hex literal of the first 1982 memory bytes; bytes 0x01 and 0x08 become
    // "\x0108".
    std::string naglowek = "\\x";
    for (std::size_t i = 0; i < 1982; ++i) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", pamiec[i]);
        naglowek += h;
    }
    EXPECT_EQ(scalar("SELECT Konfiguracja = KonfiguracjaNowa AND Konfiguracja = '" + naglowek +
                     "'::bytea FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"),
              "t");
    // The address stored is 10+id, as Dodaj sets it.
    EXPECT_EQ(scalar("SELECT Adres FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"), "11");
    EXPECT_EQ(c->Konfiguracja, c->KonfiguracjaNowa);
    EXPECT_EQ(scalar("SELECT KodDomofonu || ' ' || PinWlaczony FROM lokale WHERE IdLokalu = 40"), "4321 true");
    EXPECT_TRUE(bledyLokali.empty());
    EXPECT_EQ(Linie("Nie udało się zapisać kamer sieciowych centrali Klatka 1").size(), 1u);
    EXPECT_NE(Linie("kamery zablokowane").size(), 0u);
    // The refused camera update leaves the column null, shown as "-".
    EXPECT_EQ(scalar("SELECT coalesce(KameraSieciowa1::text, '-') FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"),
              "-");
    EXPECT_EQ(c->KameraSieciowa, kameryPrzed) << "the record keeps its cameras";
}

// A read-back leaves in the database exactly what the controller holds.
TEST_F(ZapisProgramowaniaTest, AReadBackStoresTheControllersMemory) {
    if (this->IsSkipped())
        return;
    exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, TypWersja) VALUES (1, 'Klatka 1', "
         "40961, 306)");
    exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (40, '12', 1, 3)");
    // A stale memory row at address 9. The check at the end expects only the slots read back, so
    // it must not survive.
    exec("INSERT INTO centrala_zarvo_gsm_pamiec (CentralaZarvoNumerSeryjny, adres, dane) VALUES (40961, 9, 1)");
    auto* c = Dodaj(1, 0xA001, 1, 50);
    Lokale->DodajRekord(40, 0, "12", 1, 3, false, 0, false, "", 0, false, false, 0);
    KonfiguracjaPamieciCentrali obraz(1, 50, 0xA001);
    MapaPamieciCentraliInterface& m = *obraz.Mapa;
    // Header byte i is i*13 cut to 8 bits.
    for (std::size_t i = 0; i < m.RozmiarNaglowka(); ++i)
        *m.Wskaznik(i) = static_cast<std::uint8_t>(i * 13);
    m.UstawNumerCentralki(7);
    m.UstawNumerLokalu(3, 33);
    m.UstawKodLokalu(3, 5555);
    m.UstawFlagaPin(3, true);
    for (int i = 0; i < 10; ++i)
        m.UstawKamera(i, static_cast<std::uint16_t>(200 + i));
    // Slots 5, 6 and 999 are filled, 999 being the last of this version's 1000.
    for (int s : {5, 6, 999}) {
        m.UstawIdSlotu(s, 0xAB00u + static_cast<std::uint32_t>(s));
        m.UstawWartoscSlotu(s, 3);
        m.UstawMaskaSlotu(s, 0x7E);
    }
    // The emulator is given the whole image, header, flats, cameras and slots, as the controller's
    // memory.
    emulator.setMemory(0xA001, 0, std::vector<std::uint8_t>(m.Wskaznik(0), m.Wskaznik(0) + m.RozmiarObrazu()));
    emulator.setFault(0xA001, Fault::DropEveryOther, 6);

    // A read-back run, which writes nothing to the controller.
    ProgramowanieCentral run({true, true, false, false},
                             UslugiProgramowania(
                                 DM->FDConnection, [this](const std::string& l) { memo.push_back(l); }, {}),
                             ProgramowanieCentral::Rodzaj::Odczyt);
    Uruchom(run, 0.01);
    EXPECT_TRUE(emulator.writes(0xA001).empty());
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Gotowa);
    EXPECT_EQ(memo.back().substr(8), " Odczytywanie pamięci zakończone");
    EXPECT_EQ(Linie("Zakończono odczytywanie pamięci centrali Klatka 1 (COM41)").size(), 1u);
    EXPECT_EQ(Linie("do odczytania: 1000").size(), 1u);

    // The image's header is padded with zeros to the record's configuration length before
    // comparing.
    std::vector<std::uint8_t> naglowek(m.Wskaznik(0), m.Wskaznik(0) + m.RozmiarNaglowka());
    naglowek.resize(Object_Zarvo_Centrala::DlugoscKonfiguracji, 0);
    EXPECT_EQ(c->Konfiguracja, naglowek);
    EXPECT_EQ(c->KonfiguracjaNowa, naglowek);
    // Byte 1000 is 1000*13 = 13000, which cut to 8 bits is 200. The address 7 comes from
    // UstawNumerCentralki(7).
    EXPECT_EQ(scalar("SELECT length(Konfiguracja) || ' ' || (Konfiguracja = KonfiguracjaNowa) || ' ' || Adres || ' ' || "
                     "get_byte(Konfiguracja, 1000) || ' ' || KameraSieciowa1 || ' ' || KameraSieciowaNowa10 "
                     "FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"),
              "1982 true 7 " + std::to_string(std::uint8_t(1000 * 13)) + " 200 209");
    EXPECT_EQ(scalar("SELECT LokalCentralaZarvo || ' ' || KodDomofonu || ' ' || PinWlaczony FROM lokale "
                     "WHERE IdLokalu = 40"),
              "33 5555 true");
    // One row per used slot, as address:data in address order, built with the same DaneSlotu
    // encoding.
    EXPECT_EQ(scalar("SELECT string_agg(adres || ':' || dane, ' ' ORDER BY adres) FROM centrala_zarvo_gsm_pamiec "
                     "WHERE CentralaZarvoNumerSeryjny = 40961"),
              "5:" + std::to_string(DaneSlotu(SlotZObrazu(m, 5))) + " 6:" + std::to_string(DaneSlotu(SlotZObrazu(m, 6))) +
                  " 999:" + std::to_string(DaneSlotu(SlotZObrazu(m, 999))));
}

// The controller opens for its fobs without asking the desk: a differential
// run takes an expired fob out of it and leaves one not yet valid out.
TEST_F(ZapisProgramowaniaTest, ADifferentialRunEmptiesTheSlotOfAnExpiredFob) {
    if (this->IsSkipped())
        return;
    exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, TypWersja) VALUES (1, 'Klatka 1', "
         "45057, 356)");
    // Two fobs whose ids share no slot. The database holds the expired one at address 0 and the
    // valid one at address 1.
    const BRELOK wazny{1, 0x1001, 5, 0x7E, 0x01}, wygasly{1, 0x1002, 5, 0x7E, 0x02};
    exec("INSERT INTO centrala_zarvo_gsm_pamiec (CentralaZarvoNumerSeryjny, adres, dane) VALUES (45057, 0, " +
         std::to_string(DaneSlotu(wygasly)) + "), (45057, 1, " + std::to_string(DaneSlotu(wazny)) + ")");
    auto* c = Dodaj(1, 0xB001, 1, 100);
    // The controller holds what an earlier run, before the expiry, wrote.
    KonfiguracjaPamieciCentrali obraz(1, 100, 0xB001);
    MapaPamieciCentraliInterface& m = *obraz.Mapa;
    // The controller's memory holds both fobs, in the same slots the database lists.
    for (const auto& [i, b] : {std::pair{0, wygasly}, std::pair{1, wazny}}) {
        m.UstawIdSlotu(i, b.Identyfikator);
        m.UstawWartoscSlotu(i, b.Wartosc);
        m.UstawMaskaSlotu(i, b.Maska);
    }
    emulator.setMemory(0xB001, 0, std::vector<std::uint8_t>(m.Wskaznik(0), m.Wskaznik(0) + m.RozmiarObrazu()));
    Klawiatury->Dodaj(11, 1, 1, "K", 0);
    Lokale->DodajRekord(40, 0, "12", 1, 0, false, 5, false, "", 0, false, false, 0);
    Obszary->DodajRekord(1, "O");
    ObszaryObiekty->DodajRekord(1, 1, 11, 0, 0);
    ObszaryObiekty->DodajRekord(2, 1, 0, 0, 40);
    const DataCzas teraz = TerazLokalnie();
    const auto dzien = std::chrono::hours(24);
    // Three fobs of flat 40: one with no dates, one whose dates ended yesterday, and one whose
    // dates start tomorrow.
    Identyfikatory->DodajRekord(1, 0, 40, 2, "1001", 0, 0, {}, {}, {});
    Identyfikatory->DodajRekord(2, 0, 40, 2, "1002", 0, 0, {}, teraz - 30 * dzien, teraz - dzien);
    Identyfikatory->DodajRekord(3, 0, 40, 2, "1003", 0, 0, {}, teraz + dzien, teraz + 30 * dzien);

    // Only the second and third options are set, so the configuration is not sent and only the
    // slots are compared.
    ProgramowanieCentral run({false, true, true, false},
                             UslugiProgramowania(
                                 DM->FDConnection, [this](const std::string& l) { memo.push_back(l); }, {}));
    Uruchom(run);
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Gotowa);
    EXPECT_FALSE(emulator.writes(0xB001).empty()) << "the emptied slot is sent";
    const auto pamiec = emulator.memory(0xB001);
    std::copy_n(pamiec.begin(), m.RozmiarObrazu(), m.Wskaznik(0));
    std::vector<std::uint32_t> wUzyciu;
    for (int i = 0; i < m.Pojemnosc(); ++i)
        if (SlotZObrazu(m, i).Uzywany())
            wUzyciu.push_back(SlotZObrazu(m, i).Identyfikator);
    // Only the undated fob stays in use. The expired one is emptied, and the one not yet valid is
    // never added.
    EXPECT_EQ(wUzyciu, std::vector<std::uint32_t>{0x1001});
    // The database keeps only the valid fob's row at address 1.
    EXPECT_EQ(scalar("SELECT string_agg(adres || ':' || dane, ' ' ORDER BY adres) FROM centrala_zarvo_gsm_pamiec "
                     "WHERE CentralaZarvoNumerSeryjny = 45057"),
              "1:" + std::to_string(DaneSlotu(wazny)));
}

// A scan on a line no configured controller uses: the tick serves the
// probe, the port is open and has a record only while the scan runs.
TEST_F(ProgramowanieCentralTest, AScanFindsTheControllersOfItsRange) {
    // Serials 3 and 7 lie in the scanned range 1 to 9, and serial 12 does not.
    emulator.add(3, 1, 100);
    emulator.add(7, 3, 18);
    emulator.add(12, 1, 100); // out of range
    SkanowanieCentral skan(line.com(), 1, 9, [this](const std::string& l) { memo.push_back(l); });
    // The first step opens the line's port and sets up the probe, as the checks below show.
    ASSERT_TRUE(skan.Krok());
    auto* port = static_cast<Object_Com*>(PortyCom->Znajdz(line.com()));
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->Otwarty());
    EXPECT_EQ(Centrale->Sonda() != nullptr, true);
    for (int n = 0; n < 200000 && skan.Krok(); ++n) {
        std::this_thread::sleep_for(200us);
        // Time passes for the silent numbers only, so a slow machine does
        // not give up on an answering one.
        if (skan.Biezacy() != 3 && skan.Biezacy() != 7)
            zegar.advance(0.01);
        Centrale->Krok();
    }
    ASSERT_TRUE(skan.Zakonczony());
    ASSERT_EQ(skan.Odkryte().size(), 2u);
    EXPECT_EQ(skan.Odkryte()[0].NumerSeryjny, 3);
    // A type 1, version 100 controller reports 6000 slots, and the type 3 controller 12288, as
    // logged below.
    EXPECT_EQ(skan.Odkryte()[0].Pojemnosc, 6000);
    EXPECT_EQ(skan.Odkryte()[1].NumerSeryjny, 7);
    EXPECT_EQ(skan.Odkryte()[1].Typ, 3);
    // The scan never sends command 9 to serial 12, outside its range.
    EXPECT_EQ(emulator.commands(12, 9), 0);
    EXPECT_EQ(Linie("Typ: 3, Wersja: 0x12"), std::vector<std::string>{"Typ: 3, Wersja: 0x12"});
    EXPECT_EQ(Linie("Liczba transponderów: 12288").size(), 1u);
    EXPECT_EQ(memo.front(), "Szukam central w sieci");
    EXPECT_EQ(memo.back().substr(8), " Skanowanie zakończone");
    EXPECT_EQ(PortyCom->Znajdz(line.com()), nullptr) << "the scan's own port record goes with it, closed";
    EXPECT_EQ(Centrale->Sonda(), nullptr);
}

// A controller added on the scan's line while the scan runs takes the
// scan's port record as its own: the scan's end leaves it to the controller,
// open, so what the controller reports goes on reaching the desk.
TEST_F(ProgramowanieCentralTest, AScanLeavesItsPortToAControllerAddedMeanwhile) {
    SkanowanieCentral skan(line.com(), 1, 9, [this](const std::string& l) { memo.push_back(l); });
    ASSERT_TRUE(skan.Krok());
    auto* port = static_cast<Object_Com*>(PortyCom->Znajdz(line.com()));
    ASSERT_NE(port, nullptr);
    // A controller added on the same line while the scan runs gets the scan's port record as its
    // own.
    Object_Zarvo_Centrala* c = Dodaj(1, 0x5001, 1, 100);
    ASSERT_EQ(c->Port, port);
    // The stop is requested, and the loop steps the scan until it reports it is done.
    skan.Zatrzymaj();
    for (int n = 0; n < 1000 && skan.Krok(); ++n)
        Centrale->Krok();
    ASSERT_TRUE(skan.Zakonczony());
    EXPECT_EQ(PortyCom->Znajdz(line.com()), port);
    EXPECT_EQ(c->Port, PortyCom->Znajdz(line.com()));
    EXPECT_TRUE(port->Otwarty()) << "the scan closed the port the controller took";

    // An event of the controller's own (code 7 asks nothing of the desk),
    // with the clock still: no keep-alive goes out that could reopen a
    // closed port behind the scan's back.
    c->OstatniaRamka = 0;
    // Frame code 7, addressed with the controller's own address, so the tick hands it to that
    // controller.
    const centrala::Frame zdarzenie =
        centrala::encodeFrame({7, 0, 0, {}, static_cast<std::uint16_t>(c->Adres)}, centrala::Sync::CC);
    line.write(zdarzenie);
    // Waits up to about two seconds of real time without moving the test clock.
    for (int n = 0; n < 2000 && c->OstatniaRamka == 0; ++n) {
        std::this_thread::sleep_for(1ms);
        Centrale->Krok();
    }
    EXPECT_NE(c->OstatniaRamka, 0u) << "the controller's event never reached it";
}

// A start reads the model afresh while the scan runs: the port and the
// controllers the scan was given go with the old model. The scan ends
// stopped, sending nothing more, and leaves the new model's ports alone.
TEST_F(ProgramowanieCentralTest, AScanEndsWhenALoadReplacesTheModel) {
    SkanowanieCentral skan(line.com(), 1, 9, [this](const std::string& l) { memo.push_back(l); });
    ASSERT_TRUE(skan.Krok());
    ASSERT_NE(PortyCom->Znajdz(line.com()), nullptr);
    // Drains what the scan sent so far, so the final read holds only bytes sent after the load.
    line.readAll(20ms);
    // Empties the controllers and the ports as a load replacing the model would.
    WyczyscKontenery({NrCentrale, NrPortyCom});
    for (int n = 0; n < 1000 && skan.Krok(); ++n) {
        // The clock moves a full second per pass, so any answer the scan waits for times out
        // quickly.
        zegar.advance(1.0);
        Centrale->Krok();
    }
    ASSERT_TRUE(skan.Zakonczony());
    EXPECT_EQ(memo.back().substr(8), " Skanowanie przerwane");
    EXPECT_EQ(PortyCom->Znajdz(line.com()), nullptr);
    EXPECT_TRUE(line.readAll(20ms).empty()) << "nothing is sent after the load";
}

} // namespace
