/*
 * Checks controller fob slots: the packing of a BRELOK record into one 64-bit value and back, the
 * parsing of fob codes from text, the assignment of an estate's fobs to a controller's slots, and
 * the loading and saving of slots through the centrala_zarvo_gsm_pamiec table, plus per-keypad
 * counts. Osiedle writes records into the global containers a GlobalModel provides, and each
 * assignment case rebuilds that model so nothing carries over between cases. FobSlotAssignment
 * takes a slot vector of the controller's capacity, prefilled with the slots as loaded, and the
 * cases compare only the slots that are not empty afterwards. The database tests use TestSchema's
 * connection and return early when it is skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/PamiecCentrali.h"
#include "devices/SlotyCentrali.h"
#include "devices/Urzadzenia.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/TestDataModule.h"

namespace {

constexpr int Std1000 = 0x0201;  // type 2, version 1: 1000 slots with values and masks
constexpr int Ext3 = 0x0301;     // type 3: identifiers only, 1024 slots
// Controller n gets serial NumerSeryjny + n - 1, so controllers 1 and 2 are 4660 and 4661, the
// serials in the SQL rows below.
constexpr int NumerSeryjny = 4660;

// A small estate in the global containers: controller 1 (and 2), its
// keypads, areas, flats and fobs, all by id.
struct Osiedle {
    Object_Zarvo_Centrala* Centrala(int id, int typWersja) {
        return Centrale->Dodaj(id, "C" + std::to_string(id), 1, 1, NumerSeryjny + id - 1, id, typWersja, false, {}, {},
                               {}, {}, {});
    }
    void Klawiatura(int id, int centrala, int numer) { Klawiatury->Dodaj(id, centrala, numer, "K", 0); }
    // Adds one area membership naming a keypad, a flat group or a flat, with the other fields 0;
    // the area is created on first use and each row takes the next id from czlonki.
    void Czlonek(int obszar, int klawiatura, int grupa, int lokal) {
        if (!Obszary->Znajdz(obszar))
            Obszary->DodajRekord(obszar, "O" + std::to_string(obszar));
        ObszaryObiekty->DodajRekord(++czlonki, obszar, klawiatura, grupa, lokal);
    }
    // numerWCentrali becomes the slot value of the flat's fobs: flat 100 with number 5 gives value
    // 5.
    void Lokal(int id, int numerWCentrali) {
        Lokale->DodajRekord(id, 0, std::to_string(id), 1, 0, false, numerWCentrali, false, "", 0, false, false, 0);
    }
    // Empty od and doKiedy mean no validity bound, as the "no dates" case expects such a fob to
    // get a slot.
    void Brelok(int id, std::string_view kod, int lokal, int uzytkownik = 0, DataCzas od = {}, DataCzas doKiedy = {}) {
        Identyfikatory->DodajRekord(id, uzytkownik, lokal, 2, kod, 0, 0, {}, od, doKiedy);
    }
    int czlonki = 0;
};

// The last field is derived from the identifier by PierwszyBajtId, so expected slots never spell
// it out.
BRELOK Slot(std::uint8_t niezmieniony, std::uint32_t id, std::uint16_t wartosc, std::uint8_t maska) {
    return {niezmieniony, id, wartosc, maska, PierwszyBajtId(id)};
}

// Niezmieniony is left out on purpose: an emptied slot has every other field all ones but is
// marked 0 for writing.
bool Pusty(const BRELOK& s) {
    return s.Identyfikator == 0xFFFFFFFF && s.Wartosc == 0xFFFF && s.Maska == 0xFF && s.BajtId == 0xFF;
}

// Printing every field lets a failed map comparison show exactly which part of which slot differs.
std::string Opis(const BRELOK& s) {
    char tekst[80];
    std::snprintf(tekst, sizeof tekst, "{%u, 0x%X, %u, 0x%X, 0x%X}", s.Niezmieniony, s.Identyfikator, s.Wartosc,
                  s.Maska, s.BajtId);
    return tekst;
}

// The device registration is a member initialised before model, so it runs before any GlobalModel
// is emplaced; model is optional so each case can destroy and rebuild the containers.
class SlotyCentraliTest : public TestSchema {
protected:
    bool urzadzenia = (RejestrujUrzadzenia(), true); // before the containers are made
    std::optional<GlobalModel> model;
};

TEST(SlotyCentrali, DaneLayoutAndCodeText) {
    // Fob 0x1234 of flat 5 at keypads 1 and 2: 34 7C 00 05 00 00 12 34.
    const BRELOK s = Slot(1, 0x1234, 5, 0x7C);
    // The expected constant shows the order in the packed value: the id byte, the mask, the value
    // in two bytes, then the identifier in four.
    EXPECT_EQ(static_cast<std::uint64_t>(DaneSlotu(s)), 0x347C000500001234ull);
    EXPECT_EQ(SlotZDanych(DaneSlotu(s)), s);
    const BRELOK ext = Slot(1, 0xFFFFAB12, 0xFFFF, 0x7E);
    EXPECT_EQ(SlotZDanych(DaneSlotu(ext)), ext);

    // Codes are read as hexadecimal after leading spaces and an optional 0x or 0X; reading stops
    // at the first other character, so "12zz" is 0x12 and text with no digit is 0, nine f digits
    // give 0xFFFFFFFF, and leading zeros do not push a value past it.
    const std::map<std::string, std::uint32_t> kody = {
        {"1234", 0x1234}, {"  0x1234", 0x1234}, {"0XaBc", 0xABC},    {"12zz", 0x12},
        {"zz", 0},        {"", 0},              {"fffffffff", 0xFFFFFFFF}, {"00000000ffffffff", 0xFFFFFFFF},
    };
    for (const auto& [tekst, kod] : kody) {
        SCOPED_TRACE(tekst);
        EXPECT_EQ(KodBreloka(tekst), kod);
    }
}

TEST_F(SlotyCentraliTest, AssignmentFromAreasFlatsAndOwners) {
    struct Case {
        std::string_view name;
        int typWersja;
        std::function<void(Osiedle&)> osiedle;
        std::vector<std::pair<int, BRELOK>> przed; // slot, record as loaded
        int wynik;
        std::vector<std::pair<int, BRELOK>> po;   // the slots that are not empty
    };
    // Keypads 1..3 of controller 1 are ids 11..13; keypad 1 of controller 2 is id 21.
    const auto klawiatury = [](Osiedle& o) {
        // Keypads 11..13 are numbers 1..3 of controller 1 and keypad 21 is number 1 of controller
        // 2; flats 100 and 101 have controller numbers 5 and 6.
        for (int n = 1; n <= 3; ++n)
            o.Klawiatura(10 + n, 1, n);
        o.Klawiatura(21, 2, 1);
        o.Lokal(100, 5);
        o.Lokal(101, 6);
    };
    // The expected masks start at 0x7F with bit n-1 cleared for each keypad number n of controller
    // 1 the flat reaches: keypads 1 and 3 give 0x7F & ~0x01 & ~0x04 = 0x7A, keypad 2 alone gives
    // 0x7D.
    const Case cases[] = {
        {"an area with keypads 1 and 3", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 13, 0, 0), o.Czlonek(1, 0, 0, 100);
             o.Brelok(1, "1234", 100);
         },
         {}, 1, {{0, Slot(0, 0x1234, 5, 0x7A)}}},
        {"a flat in two areas with keypads 1 and 2", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100), o.Czlonek(2, 12, 0, 0), o.Czlonek(2, 0, 0, 100);
             o.Brelok(1, "1234", 100);
         },
         {}, 1, {{0, Slot(0, 0x1234, 5, 0x7C)}}},
        {"a flat through its flat group; another controller's keypad adds nothing", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             GrupyLokali->DodajRekord(7, "G");
             GrupyLokaliLokale->DodajRekord(1, 7, 101);
             o.Czlonek(1, 12, 0, 0), o.Czlonek(1, 21, 0, 0), o.Czlonek(1, 0, 7, 0);
             o.Brelok(1, "abcd", 101);
         },
         {}, 1, {{0, Slot(0, 0xABCD, 6, 0x7D)}}},
        {"an area with only another controller's keypad places nothing", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 21, 0, 0), o.Czlonek(1, 0, 0, 100);
             o.Brelok(1, "1234", 100);
         },
         {}, 0, {}},
        {"a fob without a flat takes its owner's latest flat with a mask", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             Uzytkownicy->DodajRekord(50, 0, "Jan", "Nowak", "", "", "", "", 1, false, "");
             o.Lokal(102, 9);
             UzytkownicyLokale->DodajRekord(1, 50, 100, {});
             UzytkownicyLokale->DodajRekord(2, 50, 101, {});
             UzytkownicyLokale->DodajRekord(3, 50, 102, {}); // no mask
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100), o.Czlonek(1, 0, 0, 101);
             // Flat 0 sends the search to owner 50's flats; 102 reaches no keypad, so the latest
             // with a mask is 101, and the slot gets value 6.
             o.Brelok(1, "1234", 0, 50);
         },
         {}, 1, {{0, Slot(0, 0x1234, 6, 0x7E)}}},
        {"a fob whose own flat has no mask is not placed through its owner", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             Uzytkownicy->DodajRekord(50, 0, "Jan", "Nowak", "", "", "", "", 1, false, "");
             UzytkownicyLokale->DodajRekord(1, 50, 100, {});
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100);
             // The fob's own flat 101 is in no area, and the owner's flat 100 is not used in its
             // place.
             o.Brelok(1, "1234", 101, 50);
         },
         {}, 0, {}},
        {"a known fob stays in slot 7 although slot 0 is free", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100);
             o.Brelok(1, "1234", 100);
         },
         {{7, Slot(1, 0x1234, 5, 0x7E)}}, 1, {{7, Slot(1, 0x1234, 5, 0x7E)}}},
        {"a fob moved to another flat keeps its slot with the new value", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 101);
             o.Brelok(1, "1234", 101);
         },
         {{3, Slot(1, 0x1234, 5, 0x7E)}}, 1, {{3, Slot(0, 0x1234, 6, 0x7E)}}},
        {"the same move changes nothing on a type-3 controller (no value table)", Ext3,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 101);
             o.Brelok(1, "1234", 101);
         },
         {{3, Slot(1, 0x1234, 0xFFFF, 0x7E)}}, 1, {{3, Slot(1, 0x1234, 0xFFFF, 0x7E)}}},
        {"a deleted fob's slot goes to the new fob with the smallest code", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100);
             // Code 0x1111 belongs to no fob here, so slot 0 is emptied and refilled by 0x2222,
             // the smaller new code, and 0x3333 takes slot 1; both are marked 0 for writing.
             o.Brelok(1, "3333", 100), o.Brelok(2, "2222", 100);
         },
         {{0, Slot(1, 0x1111, 5, 0x7E)}, {2, Slot(1, 0x4444, 5, 0x7F)}}, 2,
         {{0, Slot(0, 0x2222, 5, 0x7E)}, {1, Slot(0, 0x3333, 5, 0x7E)}, {2, Slot(1, 0x4444, 5, 0x7F)}}},
        {"two identifiers with one code take one slot; a second slot of it is emptied", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100);
             // "1234" and "0x1234" parse to the same code, so slot 4 keeps it unchanged and the
             // copy in slot 6 is emptied.
             o.Brelok(1, "1234", 100), o.Brelok(2, "0x1234", 100);
         },
         {{4, Slot(1, 0x1234, 5, 0x7E)}, {6, Slot(1, 0x1234, 5, 0x7E)}}, 1, {{4, Slot(1, 0x1234, 5, 0x7E)}}},
        {"Std codes differing above bit 15 are one code in one slot", Std1000,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100);
             // On Std only the low 16 bits are kept: 0x11234 and 0x21234 both become 0x1234, share
             // slot 0 and count once.
             o.Brelok(1, "11234", 100), o.Brelok(2, "21234", 100);
         },
         {}, 1, {{0, Slot(0, 0x1234, 5, 0x7E)}}},
        {"Ext codes keep all 32 bits", Ext3,
         [&](Osiedle& o) {
             klawiatury(o);
             o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100);
             o.Brelok(1, "11234", 100), o.Brelok(2, "21234", 100);
         },
         {}, 2, {{0, Slot(0, 0x11234, 5, 0x7E)}, {1, Slot(0, 0x21234, 5, 0x7E)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        model.emplace();
        Osiedle o;
        const auto* centrala = o.Centrala(1, c.typWersja);
        o.Centrala(2, Std1000);
        c.osiedle(o);
        // Default-constructed slots must count as empty under Pusty, since the cases that expect
        // no filled slots pass with them.
        std::vector<BRELOK> sloty(static_cast<std::size_t>(centrala->Pojemnosc));
        for (const auto& [i, s] : c.przed)
            sloty[static_cast<std::size_t>(i)] = s;

        // The result counts fobs that hold a slot, not filled slots: the deleted-fob case returns
        // 2 with three slots filled.
        EXPECT_EQ(FobSlotAssignment(*centrala, sloty, TerazLokalnie()), c.wynik);

        // Keying both sides by slot number and comparing them as text reports missing, extra and
        // changed slots in one diff.
        std::map<int, std::string> oczekiwane, wynik;
        for (const auto& [i, s] : c.po)
            oczekiwane[i] = Opis(s);
        for (std::size_t i = 0; i < sloty.size(); ++i)
            if (!Pusty(sloty[i]))
                wynik[static_cast<int>(i)] = Opis(sloty[i]);
        EXPECT_EQ(wynik, oczekiwane);
        // A slot emptied in this run is marked for writing.
        for (const auto& [i, s] : c.przed) {
            if (!oczekiwane.contains(i)) {
                EXPECT_EQ(sloty[static_cast<std::size_t>(i)].Niezmieniony, 0) << "slot " << i;
            }
        }
    }
}

// The controller opens for its slots without asking the desk, so a fob the
// desk would refuse at its readers must not hold one.
TEST_F(SlotyCentraliTest, OnlyFobsValidAtTheRunsTimeHoldSlots) {
    if (IsSkipped())
        return;
    // Every literal here parses, so dereferencing the parse result is sound only for these texts.
    const auto czas = [](const char* tekst) { return *platform::db::parseDateTime(tekst); };
    // Within a second: a bound is picked and shown to the second.
    const DataCzas teraz = czas("2026-03-15 12:00:00.750");
    struct Case {
        std::string_view name;
        std::string_view kod;
        DataCzas od, doKiedy;
        bool maSlot;
    };
    const Case cases[] = {
        {"valid from yesterday to tomorrow", "1001", czas("2026-03-14 12:00:00"), czas("2026-03-16 12:00:00"), true},
        {"expired yesterday", "1002", czas("2026-03-01 00:00:00"), czas("2026-03-14 23:59:59"), false},
        {"expired yesterday, only the end set", "1003", {}, czas("2026-03-14 23:59:59"), false},
        {"valid from tomorrow", "1004", czas("2026-03-16 00:00:00"), czas("2026-12-31 00:00:00"), false},
        {"no dates", "1005", {}, {}, true},
        {"valid to the run's own second", "1006", {}, czas("2026-03-15 12:00:00"), true},
        {"valid to the second before", "1007", {}, czas("2026-03-15 11:59:59"), false},
    };
    model.emplace();
    Osiedle o;
    const auto* centrala = o.Centrala(1, Std1000);
    o.Klawiatura(11, 1, 1);
    o.Lokal(100, 5);
    o.Czlonek(1, 11, 0, 0), o.Czlonek(1, 0, 0, 100);
    int id = 0;
    for (const auto& c : cases)
        o.Brelok(++id, c.kod, 100, 0, c.od, c.doKiedy);
    // Programmed by an earlier run, while it was still valid.
    constexpr std::size_t SlotWygaslego = 5;
    std::vector<BRELOK> sloty(static_cast<std::size_t>(centrala->Pojemnosc));
    // Slot 5 holds 1002's code as loaded, although that fob is now expired.
    sloty[SlotWygaslego] = Slot(1, 0x1002, 5, 0x7E);

    // Only 1001, 1005 and 1006 are valid at 12:00:00.750; 1006's end of 12:00:00 still counts, so
    // bounds are compared to the second.
    EXPECT_EQ(FobSlotAssignment(*centrala, sloty, teraz), 3);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t kod = KodBreloka(std::string(c.kod));
        const auto n = std::count_if(sloty.begin(), sloty.end(),
                                     [&](const BRELOK& s) { return s.Uzywany() && s.Identyfikator == kod; });
        EXPECT_EQ(n, c.maSlot ? 1 : 0);
    }
    EXPECT_TRUE(Pusty(sloty[SlotWygaslego]));
    EXPECT_EQ(sloty[SlotWygaslego].Niezmieniony, 0) << "the emptied slot is written in a differential run";
}

TEST_F(SlotyCentraliTest, RowsFollowTheImageAndRowsPastTheCapacityAreDropped) {
    if (IsSkipped())
        return;
    model.emplace();
    Osiedle o;
    const auto* centrala = o.Centrala(1, Std1000);
    exec("INSERT INTO centrala_zarvo_gsm_pamiec (CentralaZarvoNumerSeryjny, adres, dane) VALUES "
         "(4660, 0, " + std::to_string(DaneSlotu(Slot(1, 0x1234, 5, 0x7C))) + "), "
         "(4660, 999, " + std::to_string(DaneSlotu(Slot(1, 0x0042, 7, 0x7E))) + "), "
         "(4660, 1000, " + std::to_string(DaneSlotu(Slot(1, 0x0043, 7, 0x7E))) + "), "
         "(4661, 3, " + std::to_string(DaneSlotu(Slot(1, 0x0044, 7, 0x7E))) + ")");

    // The slots are prefilled with non-empty junk, so the loader must empty slot 1, which has no
    // row, rather than leave it as it was.
    std::vector<BRELOK> sloty(1000, Slot(0, 1, 1, 1));
    // Only controller 4660's rows below its capacity of 1000 are read; the rows at address 1000
    // and for serial 4661 are ignored.
    WczytajSloty(DM->FDConnection, *centrala, sloty);
    EXPECT_EQ(Opis(sloty[0]), Opis(Slot(1, 0x1234, 5, 0x7C)));
    EXPECT_EQ(Opis(sloty[999]), Opis(Slot(1, 0x0042, 7, 0x7E)));
    EXPECT_EQ(Opis(sloty[1]), Opis(BRELOK::Pusty()));

    KonfiguracjaPamieciCentrali pamiec(2, 1, NumerSeryjny);
    WczytajSlotyDoObrazu(DM->FDConnection, NumerSeryjny, *pamiec.Mapa);
    EXPECT_EQ(pamiec.Mapa->IdSlotu(999), 0x0042u);
    // Slot 3 had no row, so the loaded image shows its mask as 0xFF.
    EXPECT_EQ(pamiec.Mapa->MaskaSlotu(3), 0xFF);
    pamiec.Mapa->UstawIdSlotu(5, 0xAB12);
    pamiec.Mapa->UstawWartoscSlotu(5, 0xFFFF);
    pamiec.Mapa->UstawMaskaSlotu(5, 127); // no keypad: no row
    // The save replaces 4660's rows with those from the image: slot 5, with mask 127 and no
    // keypad, writes nothing, and 4661's row is left alone.
    ZapiszSloty(DM->FDConnection, NumerSeryjny, *pamiec.Mapa);
    EXPECT_EQ(scalar("SELECT string_agg(adres || ':' || to_hex(dane), ' ' ORDER BY adres) FROM centrala_zarvo_gsm_pamiec "
                     "WHERE CentralaZarvoNumerSeryjny=4660"),
              "0:347c000500001234 999:427e000700000042");
    EXPECT_EQ(scalar("SELECT count(*) FROM centrala_zarvo_gsm_pamiec WHERE CentralaZarvoNumerSeryjny=4661"), "1");

    // Without a mask or value table every identifier gets a row with mask
    // 126 and value 0xFFFF.
    KonfiguracjaPamieciCentrali ext(3, 1, NumerSeryjny);
    ext.Mapa->UstawIdSlotu(2, 0x00FFFFFF);
    // The type-3 save replaces all of 4660's rows with the single identifier set; to_hex drops
    // leading zeros, so the printed value is shorter than 16 digits.
    ZapiszSloty(DM->FDConnection, NumerSeryjny, *ext.Mapa);
    EXPECT_EQ(scalar("SELECT string_agg(adres || ':' || to_hex(dane), ' ') FROM centrala_zarvo_gsm_pamiec "
                     "WHERE CentralaZarvoNumerSeryjny=4660"),
              "2:7effff00ffffff");
}

// The trigger fails the hundredth insert; the three earlier rows must survive, so replacing rows
// is all or nothing.
TEST_F(SlotyCentraliTest, AFailedRewriteKeepsTheOldRows) {
    if (IsSkipped())
        return;
    exec("INSERT INTO centrala_zarvo_gsm_pamiec (CentralaZarvoNumerSeryjny, adres, dane) VALUES "
         "(4660, 0, 1), (4660, 1, 2), (4660, 2, 3)");
    // The 100th row of the statement fails.
    exec("CREATE FUNCTION setny() RETURNS trigger AS $$ BEGIN "
         "IF NEW.adres = 99 THEN RAISE EXCEPTION 'setny wiersz'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    exec("CREATE TRIGGER setny BEFORE INSERT ON centrala_zarvo_gsm_pamiec FOR EACH ROW EXECUTE FUNCTION setny()");
    KonfiguracjaPamieciCentrali pamiec(2, 1, NumerSeryjny);
    for (int i = 0; i < 150; ++i) {
        pamiec.Mapa->UstawIdSlotu(i, static_cast<std::uint32_t>(i + 1));
        pamiec.Mapa->UstawMaskaSlotu(i, 0x7E);
    }
    try {
        ZapiszSloty(DM->FDConnection, NumerSeryjny, *pamiec.Mapa);
        ADD_FAILURE() << "the failed insert was not reported";
    } catch (const platform::db::DbError& blad) {
        // The caller's message comes first and is followed by CR LF, and with an empty message the
        // database's own text, here the trigger's, still appears.
        EXPECT_NE(TekstBledu("Nie udało się zapisać transponderów centrali C1", blad).find("C1\r\n"),
                  std::string::npos);
        EXPECT_NE(TekstBledu("", blad).find("setny wiersz"), std::string::npos);
    }
    EXPECT_EQ(scalar("SELECT string_agg(adres || ':' || dane, ' ' ORDER BY adres) FROM centrala_zarvo_gsm_pamiec"),
              "0:1 1:2 2:3");
    // The connection is usable afterwards.
    exec("DROP TRIGGER setny ON centrala_zarvo_gsm_pamiec");
    // With the trigger gone the same image saves in full: one row for each of the 150 slots, and
    // the three old rows are gone.
    ZapiszSloty(DM->FDConnection, NumerSeryjny, *pamiec.Mapa);
    EXPECT_EQ(scalar("SELECT count(*) FROM centrala_zarvo_gsm_pamiec"), "150");
}

TEST(SlotyCentrali, StatisticsCountFobsPerKeypad) {
    KonfiguracjaPamieciCentrali pamiec(2, 1, NumerSeryjny);
    // 0x7C counts toward keypads 1 and 2, each 0x7E toward keypad 1, and 0x3F toward keypad 7; 127
    // and 0xFF reach no keypad, so the total is 4.
    const std::uint8_t maski[] = {0x7C, 0x7E, 0x7E, 127, 0xFF, 0x3F};
    for (int i = 0; i < 6; ++i)
        pamiec.Mapa->UstawMaskaSlotu(i, maski[i]);
    EXPECT_EQ(StatystykaBrelokow(*pamiec.Mapa),
              (std::vector<std::string>{"Całkowita liczba breloków centrali: 4", "Klawiatura nr 1: 3 breloków",
                                        "Klawiatura nr 2: 1 breloków", "Klawiatura nr 7: 1 breloków"}));
    // A map with nothing set yields only the total line, with no keypad lines.
    KonfiguracjaPamieciCentrali pusta(1, 0, NumerSeryjny);
    EXPECT_EQ(StatystykaBrelokow(*pusta.Mapa), (std::vector<std::string>{"Całkowita liczba breloków centrali: 0"}));
}

} // namespace
