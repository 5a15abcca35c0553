/*
 * Checks how transponders whose serials collide on a 16-bit code are found. KodTranspondera
 * derives the code, PorownajKodyOdKonca orders identifiers by their serials read from the end, and
 * PowieloneTranspondery lists the colliding kind-2 identifiers in that order. The order must be
 * strict and transitive, must agree with the earlier comparison wherever that one decided, and
 * must give one list for any container order. Further cases recount assignments after a search and
 * clear containers without leaving links into them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Uzytkownik.h"
#include "core/Mozg.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "core/PowieloneTranspondery.h"
#include "tests/support/ModelSupport.h"

namespace {

struct Seria {
    int id;
    int rodzaj;
    const char* numer;
};

std::vector<int> IdsOf(const std::vector<Object_Identyfikator*>& lista) {
    std::vector<int> ids;
    for (const Object_Identyfikator* e : lista)
        ids.push_back(e->Id());
    return ids;
}

TEST(KodTranspondera, LowSixteenBitsOfTheLeadingHexRun) {
    const struct {
        std::string_view numer;
        std::uint16_t kod;
    } cases[] = {
        {"ab12", 0xab12},      {"00ab12", 0xab12},    {"AB12", 0xab12},   {"  \t1f", 0x1f},
        {"12345678a", 0x678a}, {"ffffffffffffffffffff1234", 0x1234}, {"12g4", 0x12},
        {"0000", 0},           {"10000", 0},          {"xyz", 0},         {"", 0},
        {" 1 2", 1},
    };
    // Leading blanks are skipped, the hex run stops at its first other character, and only its low
    // 16 bits count: "12345678a" gives 0x678a, "10000" gives 0, "12g4" gives 0x12, and text with
    // no leading hex digit gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.numer));
        EXPECT_EQ(KodTranspondera(c.numer), c.kod);
    }
}

// The comparison of old as it decided: from the last characters backwards
// while both positions are above 0, the greater signed byte first; no
// decision when no pair differs.
std::optional<bool> PorownanieDawne(std::string_view a, std::string_view b) {
    // So "012" against "12", or "a1" against "b1", ends undecided, because the loop stops as soon
    // as either index reaches 0.
    for (std::ptrdiff_t i = std::ssize(a) - 1, j = std::ssize(b) - 1; i > 0 && j > 0; --i, --j)
        if (a[i] != b[j])
            return static_cast<signed char>(a[i]) > static_cast<signed char>(b[j]);
    return std::nullopt;
}

TEST(PorownajKodyOdKonca, AStrictOrderThatAgreesWhereverTheOldOneDecided) {
    std::mt19937 los(7);
    // A small alphabet makes shared suffixes and ties common, and the escaped bytes test the
    // comparison beyond ASCII.
    const std::string znaki = "0a1bF\xc4\x85";
    Objects_Identyfikatory kontener;
    std::vector<Object_Identyfikator*> e;
    for (int id = 1; id <= 60; ++id) {
        std::string numer;
        for (int n = 1 + static_cast<int>(los() % 4); n > 0; --n)
            numer += znaki[los() % znaki.size()];
        e.push_back(kontener.DodajRekord(id, 0, 0, 2, numer, 0, 0, {}, {}, {}));
    }
    for (auto* a : e) {
        EXPECT_FALSE(PorownajKodyOdKonca(a, a));
        for (auto* b : e) {
            SCOPED_TRACE(a->NumerSeryjny().str() + " / " + b->NumerSeryjny().str());
            if (a != b) {
                EXPECT_NE(PorownajKodyOdKonca(a, b), PorownajKodyOdKonca(b, a)) << "total, asymmetric";
            }
            // Only pairs the earlier comparison decided are held to its answer; the rest may fall
            // either way, as long as the order stays total.
            if (const auto dawne = PorownanieDawne(a->NumerSeryjny(), b->NumerSeryjny())) {
                EXPECT_EQ(PorownajKodyOdKonca(a, b), *dawne);
            }
            for (auto* c : e) {
                // This checks every triple of the 60 records, 216,000 checks in all; ASSERT stops
                // at the first break instead of flooding the log.
                if (PorownajKodyOdKonca(a, b) && PorownajKodyOdKonca(b, c)) {
                    ASSERT_TRUE(PorownajKodyOdKonca(a, c)) << "transitive via " << c->NumerSeryjny().str();
                }
            }
        }
    }
}

TEST(PorownajKodyOdKonca, TheLongerTextFirstThenTheLowerId) {
    Objects_Identyfikatory kontener;
    auto* krotki = kontener.DodajRekord(1, 0, 0, 2, "12", 0, 0, {}, {}, {});
    auto* dlugi = kontener.DodajRekord(2, 0, 0, 2, "012", 0, 0, {}, {}, {});
    auto* rowny = kontener.DodajRekord(3, 0, 0, 2, "12", 0, 0, {}, {}, {});
    // "012" and "12" agree as far as the earlier comparison looks, so the longer text wins; the
    // equal texts of ids 1 and 3 fall back to the lower id.
    EXPECT_TRUE(PorownajKodyOdKonca(dlugi, krotki));
    EXPECT_TRUE(PorownajKodyOdKonca(krotki, rowny));
    EXPECT_FALSE(PorownajKodyOdKonca(rowny, krotki));
}

// Transponders that collide: two whose serials differ by leading zeros, two
// that agree in their last four digits only (one of 9 digits), three of one
// code; serials reading 0 or whose code no other shares, and other kinds
// with a colliding serial, never listed.
const Seria Zestaw[] = {
    {1, 2, "00ab12"},    {2, 2, "ab12"},      {3, 2, "1234abcd"}, {4, 2, "9abcd"},     {5, 2, "0000"},
    {6, 2, "10000"},     {7, 2, "xyz"},       {8, 1, "ab12"},     {9, 3, "ab12"},      {10, 4, "ab12"},
    {11, 2, "c0de"},     {12, 2, "1c0de"},    {13, 2, "2c0de"},   {14, 2, "123451111"}, {15, 2, "1111"},
    {16, 2, "beef"},
};

TEST(PowieloneTranspondery, EveryMemberOfEachCollidingGroupOnceInTheListsOrder) {
    Objects_Identyfikatory kontener;
    // Ids 1 and 2 give 0xab12, 3 and 4 give 0xabcd, 11 to 13 give 0xc0de, and 14 and 15 give
    // 0x1111. Ids 5 to 7 give 0, 8 to 10 are of other kinds, and 16 is alone. Within a group, 13
    // precedes 12 on '2' against '1', 4 precedes 3 on '9' against '4', and 12 precedes 11 and 1
    // precedes 2 by length.
    for (const Seria& s : Zestaw)
        kontener.DodajRekord(s.id, 0, 0, s.rodzaj, s.numer, 0, 0, {}, {}, {});
    // From the end: "e" before "d" before "2" before "1"; a longer serial
    // before one it ends with.
    EXPECT_EQ(IdsOf(PowieloneTranspondery(kontener)), (std::vector<int>{13, 12, 11, 4, 3, 1, 2, 14, 15}));
}

TEST(PowieloneTranspondery, TheSameListForAnyOrderOfTheContainer) {
    std::vector<Seria> zestaw(std::begin(Zestaw), std::end(Zestaw));
    // Equal serials too, which only their ids tell apart.
    zestaw.push_back({17, 2, "ab12"});
    // Ids 17 and 18 join the 0xab12 group and raise the list from 9 to 11; only the id fallback
    // fixes their place whatever the shuffle.
    zestaw.push_back({18, 2, "ab12"});
    std::vector<int> pierwsza;
    std::mt19937 los(11);
    for (int proba = 0; proba < 20; ++proba) {
        std::shuffle(zestaw.begin(), zestaw.end(), los);
        Objects_Identyfikatory kontener;
        for (const Seria& s : zestaw)
            kontener.DodajRekord(s.id, 0, 0, s.rodzaj, s.numer, 0, 0, {}, {}, {});
        const std::vector<int> ids = IdsOf(PowieloneTranspondery(kontener));
        if (proba == 0)
            pierwsza = ids;
        ASSERT_EQ(ids, pierwsza) << "shuffle " << proba;
    }
    EXPECT_EQ(pierwsza.size(), 11u);
}

TEST(PoliczPrzypisaniaPoWyszukaniu, SortsTheFlatsAgainWithTheirKindAndCountsAnew) {
    GlobalModel model;
    Lokale->DodajRekord(1, 0, "2", 0, 0, false, 0, false, "", 0, false, false, 0);
    Lokale->DodajRekord(2, 0, "3", 0, 0, false, 0, false, "", 0, false, false, 0);
    Lokale->Sortuj(2);
    // Flat 3 is added after the sort, so only a new sort of kind 2 puts it first, by its name "1".
    Lokale->DodajRekord(3, 0, "1", 0, 0, false, 0, false, "", 0, false, false, 0);
    Uzytkownicy->DodajRekord(5, 0, "Jan", "Nowak", "", "", "", "", 0, false, "");
    Identyfikatory->DodajRekord(20, 5, 1, 2, "ab", 0, 0, {}, {}, {});
    Identyfikatory->DodajRekord(21, 0, 1, 2, "cd", 0, 0, {}, {}, {});
    ObiektyInicjalizuj();
    auto* lokal = static_cast<Object_Lokal*>(Lokale->Znajdz(1));
    auto* uzytkownik = static_cast<Object_Uzytkownik*>(Uzytkownicy->Znajdz(5));
    // Counts preset to 9 show they are recomputed, not added to: both identifiers count for flat
    // 1, and only id 20 counts for user 5.
    lokal->LiczbaIdentyfikatorow = 9;
    uzytkownik->LiczbaIdentyfikatorow = 9;

    PoliczPrzypisaniaPoWyszukaniu();
    EXPECT_EQ(Ids(*Lokale), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(Lokale->RodzajSortowania(), 2);
    EXPECT_EQ(lokal->LiczbaIdentyfikatorow, 2);
    EXPECT_EQ(uzytkownik->LiczbaIdentyfikatorow, 1);
}

TEST(WyczyscKontenery, EmptiesTheContainersAndLeavesNoLinkIntoThem) {
    GlobalModel model;
    RodzajeZdarzen->DodajRekord(1, "Alarm", 0, 0, 0, 0, 0, "");
    Przyciski->DodajRekord(2, "Alarm", "", 0, 0, 0, 1, 0, false);
    Synapsy->DodajRekord(3, 0, 0, 2, 1, 0, 0, 1, false, 0);
    Objects_Zdarzenia::DodajZdarzenie(Zdarzenia, 1, TerazLokalnie());
    ObiektyInicjalizuj();
    const auto* przycisk = static_cast<const Object_Przycisk*>(Przyciski->Znajdz(2));
    ASSERT_NE(przycisk->Zdarzenie, nullptr);

    // Clearing the event kinds and the events must null every pointer into them that other
    // containers hold, here the button's and the synapse's, while the button keeps its stored id.
    WyczyscKontenery({NrRodzajeZdarzen, NrZdarzenia});
    EXPECT_EQ(RodzajeZdarzen->Rozmiar(), 0);
    EXPECT_EQ(Zdarzenia->Rozmiar(), 0);
    EXPECT_EQ(przycisk->Zdarzenie, nullptr);
    EXPECT_EQ(static_cast<const Object_Synapsa*>(Synapsy->Znajdz(3))->RodzajZdarzeniaWy, nullptr);
    EXPECT_EQ(przycisk->IdZdarzenia, 1) << "the stored id stays for the next load";
    EXPECT_TRUE(LinkiPozaModelem().empty());
}

} // namespace
