/*
 * Tests the controller side of the main loop end to end. Frames written by a ControllerPeer on one
 * pseudo-terminal line reach both controllers, and a ModemSimulator answers the modem's AT
 * commands on a second line. The fixture then checks what the desk sent back, which rows landed in
 * zdarzenia_centrali and what was dialled. Time moves only through the SettableClock, so delays
 * such as the 4 s call forward or the 300 s keep-alive are stepped exactly. Every test starts
 * after SetUp has answered both controllers' first keep-alive queries. Table-driven tests run
 * their cases in order on one fixture, so a case sees what the cases before it left.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Komunikaty.h"
#include "core/Mozg.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Com.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/Urzadzenia.h"
#include "tests/support/ControllerPeer.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/ModemSimulator.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TestDataModule.h"

namespace {

using namespace std::chrono_literals;
using centrala::Decoded;
using centrala::FrameValues;
using centrala::Sync;

// Address the desk puts in the last field of each command it sends; Cmd fills it in so that
// expected frames compare whole.
constexpr std::uint16_t Desk = 0x00FE;
constexpr std::uint16_t AdresA = 5; // controller 1, with a modem
constexpr std::uint16_t AdresB = 6; // controller 2, without one
constexpr std::uint16_t SerialA = 0x1234;
constexpr std::uint16_t SerialB = 0x2345;
// Written as 0xFFFF in a frame's flat or target field; the rows show it as 65535 in KlatkaCel.
constexpr std::uint16_t Brak = 0xFFFF;

// A command the desk sent.
Decoded Cmd(std::uint8_t code, std::uint16_t a, std::uint16_t b = 0, std::array<std::uint8_t, 4> data = {},
            Sync sync = Sync::CC) {
    // The defaults give a CC-synchronised frame with zero data, the form most expected commands
    // take; calls and conversations pass Sync::DD.
    return {sync, {code, a, b, data, Desk}};
}

// Two controllers on one line, the first with a GSM modem; flats, keypads,
// an area, residents and identifiers as the loader would leave them; the
// system started, the modem initialised and both controllers' first
// keep-alive queries answered with their type and version.
class CentraleTest : public TestSchema {
protected:
    void SetUp() override {
        TestSchema::SetUp();
        if (IsSkipped())
            return;
        // 4660 and 9029 are SerialA and SerialB in decimal. TypWersja starts at 0, so the type and
        // version answered in SetUp show up as writes.
        exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, TypWersja) VALUES "
             "(1, 'Klatka A', 4660, 0), (2, 'Klatka B', 9029, 0)");
        // Both controllers share one line, so one peer talks to both and each controller takes
        // only the frames bearing its address.
        a = Centrale->Dodaj(1, "Klatka A", line.com(), Desk, SerialA, AdresA, 0, false, {}, {}, {}, {}, {});
        b = Centrale->Dodaj(2, "Klatka B", line.com(), Desk, SerialB, AdresB, 0, false, {}, {}, {}, {}, {});
        ModemySim->Dodaj(1, "Modem A", static_cast<std::uint8_t>(modemLine.com()), 0);
        Klawiatury->Dodaj(10, 1, 2, "Wejście A", 0);
        Klawiatury->Dodaj(11, 2, 2, "Wejście B", 0);
        Obszary->DodajRekord(70, "Obszar A");
        ObszaryObiekty->DodajRekord(71, 70, 10, 0, 0);
        // Flat 40 (number 12) has a phone with spaces, brackets and dashes, which a forwarded call
        // strips to +48123456789; flat 41 (number 7) has no phone.
        Lokale->DodajRekord(40, 0, "12", 1, 1111, false, 12, false, "+48 (12) 345-67-89", 0, false, false, 0);
        Lokale->DodajRekord(41, 0, "7", 2, 2222, false, 7, false, "", 0, false, false, 0);
        Uzytkownicy->DodajRekord(60, 0, "Jan", "Kowalski", "", "", "", "", 0, false, "");
        const DataCzas dawno = *platform::db::parseDateTime("2020-01-01 00:00:00");
        // Identifiers 50 and 51 belong to resident 60, and 52 to no resident. 51 and 54 carry
        // dawno and are the expired ones in the cases. 53 and 54 hold the hex forms of the
        // temporary codes 123456 and 123457.
        Identyfikatory->DodajRekord(50, 60, 40, 2, "a1b2c3", 0, 0, {}, {}, {});
        Identyfikatory->DodajRekord(51, 60, 40, 2, "a1b2c4", 0, 0, {}, {}, dawno);
        Identyfikatory->DodajRekord(52, 0, 40, 2, "a1b2c5", 0, 0, {}, {}, {});
        Identyfikatory->DodajRekord(53, 0, 41, 4, "1e240", 0, 0, {}, {}, {});
        Identyfikatory->DodajRekord(54, 0, 41, 4, "1e241", 0, 0, {}, {}, dawno);
        // The logic output switched on by one case; its open reaches controller 2 as output 4.
        wyjscie = Wyjscia->DodajRekord(30, 0, 2, 4, "Furtka B", 0, 0);
        ASSERT_TRUE(MozgStart());

        std::vector<Decoded> zapytania;
        // Ticks of 0.2 s, at most 50 of them (10 s on the clock), until both queries are seen and
        // the modem's initialisation state is back to 0.
        for (int i = 0; i < 50 && (zapytania.size() < 2 || modem()->StanInicjalizacji != 0); ++i) {
            Tick(0.2);
            for (const auto& f : peer.receive(1ms))
                zapytania.push_back(f);
        }
        // The first queries name each controller by serial number, A before B.
        ASSERT_EQ(zapytania, (std::vector<Decoded>{Cmd(9, SerialA), Cmd(9, SerialB)}));
        ASSERT_EQ(modem()->StanInicjalizacji, 0);
        // Drops the modem's start-up commands so that each case sees only its own dialling.
        sim.received.clear();
        // B answers 0x0201, which is 513; 0x0171 is 369, the values TypeAndVersion checks.
        Receive(FrameValues{9, 0, 0x0171, {0x02, 0x05, 0, 0}, AdresA}); // type 1, version 113, firmware 0x0205
        Receive(FrameValues{9, 0, 0x0201, {0x01, 0x00, 0, 0}, AdresB});
    }

    Object_Sim_Modem* modem() { return static_cast<Object_Sim_Modem*>(ModemySim->Znajdz(1)); }

    // One tick after the clock moved, with the modem's answers.
    void Tick(double seconds = 0.0) {
        // The clock moves first, so the loop sees the new time in this tick; the simulator then
        // answers whatever the modem wrote during it.
        zegar.advance(seconds);
        MozgTick();
        sim.serve(1ms);
    }
    // A frame from a controller, and the ticks that take it; what the desk
    // sent meanwhile.
    std::vector<Decoded> Receive(std::optional<FrameValues> ramka, double seconds = 0.0) {
        zegar.advance(seconds);
        if (ramka) {
            peer.send(*ramka);
            // Lets the frame cross the pseudo-terminal before the first tick reads the line.
            std::this_thread::sleep_for(2ms);
        }
        std::vector<Decoded> wyslane;
        // Four ticks give queued work, such as remote opens sent one per tick, room to go out; the
        // clock moves only once, before them.
        for (int i = 0; i < 4; ++i) {
            Tick();
            for (const auto& f : peer.receive(1ms))
                wyslane.push_back(f);
        }
        return wyslane;
    }
    int OstatniWiersz() {
        // coalesce yields 0 on an empty table, so stoi always gets a number, and Wiersze(0) then
        // covers every row.
        const std::string id = scalar("SELECT coalesce(max(IdZdarzeniaCentrali), 0) FROM zdarzenia_centrali");
        return std::stoi(id);
    }
    // kind|controller|Transponder|Lokal|Klawiatura|KlatkaZrodlo|KlatkaCel|KodPin|IdLokalu|IdIdentyfikatora|
    // IdZarvoKlawiatury of each row after the given one, '-' for NULL.
    std::string Wiersze(int po) {
        std::string kolumny;
        // Each column is cast to text with NULL shown as '-' and joined by '|'. Rows are joined by
        // single spaces in id order, and no rows gives an empty string.
        for (const char* k : {"IdRodzajZdarzeniaWbudowane", "IdCentralaZarvoGsm", "Transponder", "Lokal", "Klawiatura",
                              "KlatkaZrodlo", "KlatkaCel", "KodPin", "IdLokalu", "IdIdentyfikatora",
                              "IdZarvoKlawiatury"})
            kolumny += std::string(kolumny.empty() ? "" : " || '|' || ") + "coalesce(" + k + "::text, '-')";
        return scalar("SELECT coalesce(string_agg(" + kolumny + ", ' ' ORDER BY IdZdarzeniaCentrali), '') "
                      "FROM zdarzenia_centrali WHERE IdZdarzeniaCentrali > " + std::to_string(po));
    }

    SettableClock zegar;
    // Members are built in declaration order, so the comma expression registers the devices before
    // model is made and then sets the flag to true.
    bool urzadzenia = (RejestrujUrzadzenia(), true); // before the containers are made
    PtyPeer line{23};
    PtyPeer modemLine{24};
    // peer and sim are built from line and modemLine, so those two must be declared above them.
    ControllerPeer peer{line};
    ModemSimulator sim{modemLine};
    GlobalModel model;
    RecordingWindow okno;
    Object_Zarvo_Centrala* a = nullptr;
    Object_Zarvo_Centrala* b = nullptr;
    Object_Wyjscie* wyjscie = nullptr;
};

TEST_F(CentraleTest, ReceivedEventsGiveTheirCommandsAndRows) {
    struct Step {
        double seconds = 0.0;
        std::optional<FrameValues> frame;
    };
    struct Case {
        std::string_view name;
        std::vector<Step> steps;
        std::vector<Decoded> sent;
        std::string rows;
        std::function<void()> before = nullptr;
        std::vector<std::string> dialled = {};
    };
    const std::array<std::uint8_t, 4> kod6035{0x17, 0x93, 0, 2}; // 6035, keypad 2
    // The cases share state in order. The master-code cases change Centrale->KodGlowny, and the
    // keypad-door case puts the default back for the cases after it.
    const Case cases[] = {
        {"master code typed without a flat opens at once",
         {{0, FrameValues{3, Brak, 0, kod6035, AdresA}}}, {Cmd(8, AdresA, 0, {0, 0, 0, 2})}, ""},
        {"master code typed with a flat opens nothing", {{0, FrameValues{3, 12, 0, kod6035, AdresA}}}, {}, ""},
        {"another code without a flat opens nothing", {{0, FrameValues{3, Brak, 0, {0x04, 0xD2, 0, 2}, AdresA}}}, {},
         ""},
        {"master code switched off", {{0, FrameValues{3, Brak, 0, kod6035, AdresA}}}, {}, "",
         [] { Centrale->KodGlowny = 0; }},
        {"a changed master code", {{0, FrameValues{3, Brak, 0, {0x04, 0xD2, 0, 2}, AdresA}}},
         {Cmd(8, AdresA, 0, {0, 0, 0, 2})}, "", [] { Centrale->KodGlowny = 1234; }},
        {"door opened by code: the row carries the keypad and the flat",
         {{0, FrameValues{18, Brak, 12, {0x04, 0xD2, 0, 2}, AdresA}}}, {}, "20|1|-|12|2|5|65535|1234|40|-|10",
         [] { Centrale->KodGlowny = Objects_Zarvo_Centrale::DomyslnyKodGlowny; }},
        {"a flat call is forwarded 4 s later, to the phone's dialable characters",
         {{0, FrameValues{13, Brak, 12, {0, 0, 0, 2}, AdresA}},
          {1.0, FrameValues{4, 0, 12, {1, 2, 3, 4}, AdresA}},
          {3.5, FrameValues{4, 0, 12, {1, 2, 3, 4}, AdresA}}},
         {Cmd(4, AdresA, 0, {1, 2, 3, 4}, Sync::DD), Cmd(1, AdresA, 12, {}, Sync::DD),
          Cmd(4, AdresA, 0, {1, 2, 3, 4}, Sync::DD)},
         "15|1|-|12|2|5|65535|-|40|-|10", nullptr, {"ATD+48123456789;"}},
        {"a conversation is kept at 2 s and 4 s and ends at 6 s",
         {{0, FrameValues{4, 0, 7, {9, 8, 7, 6}, AdresB}}, {2.0, {}}, {2.0, {}}, {2.0, {}}, {2.0, {}}},
         {Cmd(4, AdresB, 0, {9, 8, 7, 6}, Sync::DD), Cmd(6, AdresB), Cmd(6, AdresB)}, ""},
        {"remote opens of outputs 3 and 5 go one per tick to the default address", {{0, {}}},
         {Cmd(8, AdresB, 0, {0, 0, 0, 3}), Cmd(8, AdresB, 0, {0, 0, 0, 5})}, "",
         [this] {
             // Two queued opens on controller 2; Receive's four ticks send them one per tick.
             b->ZlecOtwarcie(3);
             b->ZlecOtwarcie(5);
         }},
        {"an output of the logic opens through the controller's address", {{0, {}}},
         {Cmd(8, AdresB, 0, {0, 0, 0, 4})}, "", [this] { wyjscie->Wlacz(); }},
        {"a valid temporary code is accepted with its flat",
         {{0, FrameValues{25, 0, 0x0001, {0xE2, 0x40, 4, 2}, AdresA}}},
         {Cmd(25, AdresA, 0x0001, {0xE2, 0x40, 0, 7}, Sync::DD)}, "29|1|123456|-|2|5|-|-|-|-|10"},
        {"an expired temporary code is logged, not accepted",
         {{0, FrameValues{25, 0, 0x0001, {0xE2, 0x41, 4, 2}, AdresA}}}, {}, "29|1|123457|-|2|5|-|-|-|-|10"},
        {"a resident's valid transponder opens",
         {{0, FrameValues{23, 0x00A1, 0xB2C3, {0, 0, 0, 2}, AdresA}}}, {Cmd(8, AdresA, 0, {0, 0, 0, 2})},
         "26|1|10597059|-|2|5|-|-|40|50|10"},
        {"an expired transponder does not open",
         {{0, FrameValues{23, 0x00A1, 0xB2C4, {0, 0, 0, 2}, AdresA}}}, {}, "26|1|10597060|-|2|5|-|-|40|51|10"},
        {"a transponder of no resident does not open",
         {{0, FrameValues{23, 0x00A1, 0xB2C5, {0, 0, 0, 2}, AdresA}}}, {}, "26|1|10597061|-|2|5|-|-|40|52|10"},
        {"a frame of another controller's address is not this one's",
         {{0, FrameValues{16, 0, 0, {0, 0, 0, 2}, 9}}}, {}, ""},
        {"a call answered at the flat's controller is logged for the calling one until the door opens",
         {{0, FrameValues{13, AdresB, 7, {0, 0, 0, 2}, AdresA}},
          {0, FrameValues{14, AdresA, 7, {}, AdresB}},
          {0, FrameValues{15, AdresA, 7, {}, AdresB}},
          {0, FrameValues{15, AdresA, 7, {}, AdresB}}},
         {},
         "15|1|-|7|2|5|6|-|41|-|10 16|1|-|7|-|5|6|-|41|-|- 17|1|-|7|-|5|6|-|41|-|- 17|2|-|7|-|6|5|-|41|-|-"},
        {"caretaker call and conversation",
         {{0, FrameValues{21, Brak, 12, {0, 0, 0, 2}, AdresA}}, {0, FrameValues{22, 0, 0, {}, AdresA}}}, {},
         "23|1|-|12|-|5|65535|-|40|-|- 24|1|-|-|-|-|-|-|-|-|-"},
        {"door opened from inside, on the second controller",
         {{0, FrameValues{16, 0, 0, {0, 0, 0, 2}, AdresB}}}, {}, "18|2|-|-|2|6|-|-|-|-|11"},
    };
    // Before its steps, each case clears the dialled lines and notes the last row id, so its
    // checks see only what its own steps caused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // before runs ahead of that snapshot, so its effects belong to the case.
        if (c.before)
            c.before();
        sim.received.clear();
        const int po = OstatniWiersz();
        // Step seconds add up and move the clock before each frame. The flat-call case therefore
        // sends frames at 0, 1 and 4.5 s, and the answer Cmd(1) goes out only at 4.5 s, past the 4
        // s forward delay.
        std::vector<Decoded> wyslane;
        for (const auto& s : c.steps)
            for (const auto& f : Receive(s.frame, s.seconds))
                wyslane.push_back(f);
        // In the conversation case the steps sit at 0, 2, 4, 6 and 8 s; Cmd(6) follows only the 2
        // s and 4 s steps.
        EXPECT_EQ(wyslane, c.sent);
        // Transponder fields 0x00A1 and 0xB2C3 join to 0xA1B2C3 = 10597059, which matches
        // identifier "a1b2c3". Temporary code bytes 0xE2 and 0x40 with 4 give 0x1E240 = 123456,
        // identifier 53's "1e240".
        EXPECT_EQ(Wiersze(po), c.rows);
        // Every case but the flat call expects no dialled line.
        EXPECT_EQ(sim.received, c.dialled);
    }
}

// Controllers that talk by serial number name each other in a frame by the
// low 16 bits of the serial, which may take 32: a call answered at the flat's
// controller gives the same rows, and the same target controller, whatever
// the upper bits.
TEST_F(CentraleTest, ACallBetweenControllersBySerialNumberNamesThemByTheLow16Bits) {
    struct Case {
        std::string_view name;
        int upperCaller; // controller 1's
        int upperCalled; // controller 2's, the flat's
    };
    const Case cases[] = {
        {"16-bit serial numbers", 0, 0},
        {"the called controller's serial number above 16 bits", 0, 0x10000},
        {"the calling controller's serial number above 16 bits", 0x10000, 0},
        {"both above 16 bits", 0x20000, 0x7FFE0000},
    };
    // Both controllers use serial-number addressing for all cases, so frames name them by SerialA
    // and SerialB rather than by AdresA and AdresB.
    a->ProtokolNrSeryjny = b->ProtokolNrSeryjny = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frames keep carrying SerialA and SerialB, so each controller must match them on the
        // low 16 bits alone; 0x11234, for example, matches 0x1234.
        a->NumerSeryjny = SerialA + c.upperCaller;
        b->NumerSeryjny = SerialB + c.upperCalled;
        const int po = OstatniWiersz();
        // The count is taken before the frames, so the four new events are Element(przed) to
        // Element(przed + 3).
        const int przed = ZdarzeniaCentrali->Ilosc();
        Receive(FrameValues{13, SerialB, 7, {0, 0, 0, 2}, SerialA});
        Receive(FrameValues{14, SerialA, 7, {}, SerialB});
        Receive(FrameValues{15, SerialA, 7, {}, SerialB});
        Receive(FrameValues{15, SerialA, 7, {}, SerialB});
        // KlatkaZrodlo and KlatkaCel show the low 16 bits, 4660 and 9029, in every case; the last
        // row is logged for controller 2 with the two swapped.
        EXPECT_EQ(Wiersze(po), "15|1|-|7|2|4660|9029|-|41|-|10 16|1|-|7|-|4660|9029|-|41|-|- "
                               "17|1|-|7|-|4660|9029|-|41|-|- 17|2|-|7|-|9029|4660|-|41|-|-");
        ASSERT_EQ(ZdarzeniaCentrali->Ilosc(), przed + 4);
        std::vector<const Object*> cele;
        for (int i = przed; i < przed + 4; ++i)
            cele.push_back(static_cast<Object_Zdarzenie*>(ZdarzeniaCentrali->Element(i))->CentralaCel);
        // The first three events target b, and the last one, controller 2's, targets a.
        EXPECT_EQ(cele, (std::vector<const Object*>{b, b, b, a}));
    }
}

TEST_F(CentraleTest, ARowOfAKeypadInAnAreaResolvesTheArea) {
    // Frame 16 from keypad 2 of controller A; keypad record 10 is that keypad, and area 70 holds
    // it through record 71.
    Receive(FrameValues{16, 0, 0, {0, 0, 0, 2}, AdresA});
    ASSERT_EQ(ZdarzeniaCentrali->Ilosc(), 1);
    const auto* z = static_cast<Object_Zdarzenie*>(ZdarzeniaCentrali->Element(0));
    EXPECT_EQ(z->Centrala, a);
    EXPECT_EQ(z->ZarvoKlawiatura, Klawiatury->Znajdz(10));
    ASSERT_NE(z->Obszar, nullptr);
    EXPECT_EQ(z->Obszar->Id(), 70);
    // One event row gives exactly one window message.
    EXPECT_EQ(okno.count(WM_ZDARZENIE_CENTRALI), 1);
}

TEST_F(CentraleTest, TypeAndVersionAreWrittenOnlyWhenTheyChange) {
    // 369 is 0x0171, the b field of SetUp's answer; the firmware comes from that answer's first
    // two data bytes.
    EXPECT_EQ(a->TypWersja, 369);
    EXPECT_EQ(a->Firmware, 0x0205);
    // Capacity follows type 1 and version 113, the high and low bytes of 0x0171.
    EXPECT_EQ(a->Pojemnosc, KonfiguracjaPamieciCentrali::Pojemnosc(1, 113));
    EXPECT_EQ(scalar("SELECT TypWersja FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"), "369");
    EXPECT_EQ(scalar("SELECT TypWersja FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 2"), "513");

    // Marked in the row, so a write would show.
    exec("UPDATE centrala_zarvo_gsm SET TypWersja = 0 WHERE IdCentralaZarvoGsm = 1");
    // The same answer again leaves the row at 0, so nothing was written.
    Receive(FrameValues{9, 0, 0x0171, {0x02, 0x05, 0, 0}, AdresA});
    EXPECT_EQ(scalar("SELECT TypWersja FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"), "0");
    // A new value, 0x0172 = 370, is written, and the firmware follows the new bytes.
    Receive(FrameValues{9, 0, 0x0172, {0x02, 0x06, 0, 0}, AdresA});
    EXPECT_EQ(scalar("SELECT TypWersja FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"), "370");
    EXPECT_EQ(a->Firmware, 0x0206);
}

TEST_F(CentraleTest, KeepAliveGoesToAControllerSilentFor300Seconds) {
    // 250 s after SetUp's answers nothing is due; B then answers, which restarts its own count.
    EXPECT_EQ(Receive(std::nullopt, 250.0), std::vector<Decoded>{});
    Receive(FrameValues{16, 0, 0, {0, 0, 0, 2}, AdresB});
    EXPECT_EQ(Receive(std::nullopt, 49.0), std::vector<Decoded>{}) << "299 s since the first answer";
    // At 301 s A's last frame is over 300 s old while B's is 51 s old; the query names A by serial
    // number.
    EXPECT_EQ(Receive(std::nullopt, 2.0), std::vector<Decoded>{Cmd(9, SerialA)})
        << "only the controller whose frame is 300 s old";
    // At 360 s, 59 s after the query, there is no repeat; at 362 s, 61 s after it, A is asked
    // again.
    EXPECT_EQ(Receive(std::nullopt, 59.0), std::vector<Decoded>{}) << "a query goes at most once a minute";
    EXPECT_EQ(Receive(std::nullopt, 2.0), std::vector<Decoded>{Cmd(9, SerialA)});
}

TEST_F(CentraleTest, AWrittenWordCountsOnlyWhenTheControllerEchoesIt) {
    struct Case {
        std::string_view name;
        FrameValues answer;
        bool ok;
    };
    // Only a matching command code, offset and bytes count; the address may be the controller's
    // short address or its serial number.
    const Case cases[] = {
        {"the same offset and bytes", {11, 0, 0x1000, {1, 2, 3, 4}, AdresA}, true},
        {"another offset", {11, 0, 0x1004, {1, 2, 3, 4}, AdresA}, false},
        {"another byte", {11, 0, 0x1000, {1, 2, 3, 5}, AdresA}, false},
        {"an answer by serial number", {11, 0, 0x1000, {1, 2, 3, 4}, SerialA}, true},
        {"another command's answer", {10, 0, 0x1000, {1, 2, 3, 4}, AdresA}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh write, so no case's answer carries into the next.
        ASSERT_TRUE(a->ZapiszPamiec(0x1000, {1, 2, 3, 4}));
        EXPECT_EQ(peer.receive(20ms), std::vector<Decoded>{Cmd(11, SerialA, 0x1000, {1, 2, 3, 4})});
        // No answer has been seen yet before any frame comes back.
        EXPECT_FALSE(a->Odpowiada());
        Receive(c.answer);
        EXPECT_EQ(a->SprawdzOdpowiedz(), c.ok);
        EXPECT_EQ(a->OdpowiedzOK(), c.ok);
    }
    // A read counts on a command 10 answer at the same offset, and that answer's bytes become
    // OdczytanaPamiec.
    ASSERT_TRUE(a->CzytajPamiec(0x2000));
    Receive(FrameValues{10, 0, 0x2000, {9, 8, 7, 6}, AdresA});
    EXPECT_TRUE(a->SprawdzOdpowiedz());
    EXPECT_EQ(a->OdczytanaPamiec, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
}

// The cloud has answered a remote open as done once the tick holds it. A
// line that refuses its send (the adapter gone, or just back: the send that
// finds the port closed is the one that reopens it) gets it once more at the
// next tick, as a '#' on the phone does; then it is given up, so that no door
// opens long after it was asked for.
TEST_F(CentraleTest, ARemoteOpenTheLineRefusesIsTriedOnceMore) {
    struct Case {
        std::string_view name;
        int refusedTicks;
        std::vector<Decoded> sent;
    };
    const Case cases[] = {
        {"refused once, by the send that reopens the line: sent at the next tick", 1,
         {Cmd(8, AdresA, 0, {0, 0, 0, 3})}},
        {"refused twice: given up", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hangs up, then ticks up to 200 times until the port notices, giving the closed port the
        // refused sends need.
        line.hangUp();
        for (int i = 0; i < 200 && a->Port->PortOtwarty(); ++i) {
            Tick();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(a->Port->PortOtwarty()) << "the port never found its adapter gone";
        // The open is queued while the line is down.
        a->ZlecOtwarcie(3);
        // Each extra tick before reopen is one more refusal. With refusedTicks 1, only Receive's
        // first tick refuses, and it reopens the port; the second tick sends. With 2, one more
        // refusal comes first, and the open is dropped.
        for (int i = 1; i < c.refusedTicks; ++i)
            Tick();
        line.reopen();
        EXPECT_EQ(Receive(std::nullopt), c.sent);
        EXPECT_TRUE(a->Port->PortOtwarty());
        // Whether sent or given up, no queued open remains.
        EXPECT_EQ(a->ZleceniaOtwarcia, 0);
    }
}

// Answering a flat call takes it from the flat: the desk does so only for a
// dial the modem will make. A modem that cannot make it (its port closed
// after a failed write or with its adapter gone, silent since its start, or
// its SIM waiting for the PIN the desk never sends) leaves the call ringing
// at the flat, still waiting; once the modem runs again, the call's next
// frame forwards it.
TEST_F(CentraleTest, AFlatCallIsAnsweredOnlyForADialTheModemWillMake) {
    // Reopens the modem, starts its initialisation and gives it 20 ticks of simulator answers.
    const auto inicjalizuj = [this] {
        ASSERT_TRUE(modem()->Otworz());
        modem()->RozpocznijInicjalizacje();
        for (int i = 0; i < 20; ++i)
            Tick();
    };
    struct Case {
        std::string_view name;
        std::function<void()> lose, restore;
    };
    const Case cases[] = {
        {"the port closed after a failed write", [this] { modem()->Zamknij(); }, [] {}},
        {"the adapter unplugged and plugged in again",
         [this] {
             modemLine.hangUp();
             for (int i = 0; i < 200 && modem()->PortOtwarty(); ++i)
                 MozgTick();
             ASSERT_FALSE(modem()->PortOtwarty());
         },
         [this] { modemLine.reopen(); }},
        {"the modem silent since its start",
         [&, this] {
             sim.silent = true;
             inicjalizuj();
             ASSERT_NE(modem()->StanInicjalizacji, 0);
         },
         [this] { sim.silent = false; }},
        {"the SIM waits for its PIN",
         [&, this] {
             sim.cpin = "SIM PIN";
             inicjalizuj();
             ASSERT_EQ(modem()->StanInicjalizacji, 0);
             ASSERT_TRUE(modem()->PinWymagany);
         },
         [this] { sim.cpin = "READY"; }},
    };
    // The desk echoes each conversation frame whether or not the call is answered.
    const Decoded echo = Cmd(4, AdresA, 0, {1, 2, 3, 4}, Sync::DD);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.lose();
        sim.received.clear();
        // The call at 0 s and its next frame 4.5 s later pass the 4 s forward delay, so only the
        // modem's state keeps the call from being answered.
        std::vector<Decoded> wyslane = Receive(FrameValues{13, Brak, 12, {0, 0, 0, 2}, AdresA});
        for (const auto& f : Receive(FrameValues{4, 0, 12, {1, 2, 3, 4}, AdresA}, 4.5))
            wyslane.push_back(f);
        EXPECT_EQ(wyslane, std::vector<Decoded>{echo}) << "the call is not answered";
        EXPECT_TRUE(a->WywolanieOczekuje) << "the call still waits";
        EXPECT_FALSE(a->Przekierowane);
        for (const std::string& linia : sim.received)
            EXPECT_NE(linia.substr(0, 3), "ATD") << "nothing is dialled";

        c.restore();
        // restore alone does not bring the modem back; inicjalizuj makes it ready before the next
        // frame.
        inicjalizuj();
        ASSERT_EQ(modem()->StanInicjalizacji, 0);
        sim.received.clear();
        // The answer Cmd(1) goes before the echo, and the dial string drops the phone's brackets,
        // spaces and dashes.
        EXPECT_EQ(Receive(FrameValues{4, 0, 12, {1, 2, 3, 4}, AdresA}),
                  (std::vector<Decoded>{Cmd(1, AdresA, 12, {}, Sync::DD), echo}));
        EXPECT_EQ(sim.received, std::vector<std::string>{"ATD+48123456789;"});
        EXPECT_TRUE(a->Przekierowane);
        // Hangs up and ticks until the modem neither talks nor dials, so the next case starts with
        // a free modem.
        modem()->Rozlacz();
        for (int i = 0; i < 50 && (modem()->Polaczenie() || modem()->Wybieranie()); ++i)
            Tick();
        ASSERT_FALSE(modem()->Polaczenie());
    }
}

TEST_F(CentraleTest, ACapturedTransponderIsTakenOnce) {
    EXPECT_FALSE(a->JestTransponder());
    // Frame 19 carries the captured transponder in its two 16-bit fields, 0x0000 and 0x1A2B.
    Receive(FrameValues{19, 0x0000, 0x1A2B, {0, 0, 0, 2}, AdresA});
    ASSERT_TRUE(a->JestTransponder());
    // Written as lower-case hex without leading zeros; PoprzedniTransponder keeps it after the
    // take.
    EXPECT_EQ(a->PobierzTransponder(), "1a2b");
    EXPECT_EQ(a->PoprzedniTransponder, "1a2b");
    EXPECT_FALSE(a->JestTransponder());
    // A second take finds nothing and returns an empty string.
    EXPECT_EQ(a->PobierzTransponder(), "");
}

} // namespace
