// Deleting while the logic runs: the element leaves for the trash, cut off
// from the model in both directions.
#include <gtest/gtest.h>

#include <string>

#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Mozg.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "tests/support/ModelSupport.h"

namespace {

// A lane: a board with a reader, two sensors and six outputs, a gate, a
// passage with a hold input and an intermediate entry into a second
// passage, a logic link and an event action on the lamps, a right at the
// gate and an identifier on the clipboard. The gate is opening (its pulse
// holds the open output) and the passage shows its go lamp.
class UsunDoKoszaTest : public ::testing::Test {
protected:
    UsunDoKoszaTest() {
        UtworzSchowek();
        Magistrale->Dodaj(1, 3, 2, 19200, "M1");
        Karty->DodajRekord(10, 1, 1, 300, "Wjazd");
        Czytniki->DodajRekord(20, 10, 1, "Pilot");
        Wejscia->DodajRekord(31, 10, 1, "Przed bramą");
        Wejscia->DodajRekord(32, 10, 2, "Za bramą");
        for (int n = 1; n <= 6; ++n)
            Wyjscia->DodajRekord(40 + n, 10, 0, n, "Wyjście " + std::to_string(n), 0, 0);
        brama = Bramy->DodajRekord(50, "Brama", 41, 42, 1000, 1000, 3000, 3000, 0, 0, 0, 0);
        GrupyUzytkownikowBramy->DodajRekord(90, 60, 50, 0b1);
        przejazd = Przejazdy->DodajRekord(100, "Wjazd", 50, false, 20, 31, 0, 32, 43, 0, 44, 0, 45, 0, 46, 0,
                                          false, false, "");
        Przejazdy->DodajRekord(101, "Dalej", 50, true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false, "");
        PrzejazdyPosrednie->DodajRekord(120, 100, 101, true, 0, 0);
        PrzejazdyPodtrzymanie->DodajRekord(110, 100, 32);
        Synapsy->DodajRekord(130, 31, 0, 0, 0, 45, 0, 0, false, 0);
        ZdarzeniaAkcje->DodajRekord(140, 1, 0, 0, 0, 44, 0, true, 5);
        Schowek->Dodaj(Identyfikatory->DodajRekord(80, 0, 0, 1, "A1B2", 0, 0, DataCzas{}, DataCzas{}, DataCzas{}));
        ObiektyInicjalizuj();
        brama->Otworz();
        przejazd->Sygnalizuj(Object_Przejazd::LampaJedz);
    }
    ~UsunDoKoszaTest() override { UsunSchowek(); }

    GlobalModel model_;
    Object_Brama* brama = nullptr;
    Object_Przejazd* przejazd = nullptr;
};

struct Przypadek {
    const char* nazwa;
    NumerKontenera kontener;
    int id;
};

class UsunDoKoszaKazdy : public UsunDoKoszaTest, public ::testing::WithParamInterface<Przypadek> {};

TEST_P(UsunDoKoszaKazdy, NothingReachesTheElementAndItReachesNothing) {
    const Przypadek& p = GetParam();
    Objects& kontener = *KontenerGlobalny(p.kontener);
    Object* element = kontener.Znajdz(p.id);
    ASSERT_NE(element, nullptr);
    ASSERT_GT(LinksTo(*element) + (Schowek->Znajdz(p.id) ? 1 : 0), 0) << "the lane uses the element";

    ASSERT_TRUE(UsunDoKosza(kontener, p.id));
    EXPECT_EQ(kontener.Znajdz(p.id), nullptr);
    EXPECT_EQ(kontener.IndeksId(p.id), -1);
    EXPECT_EQ(Schowek->Znajdz(p.id), nullptr);
    EXPECT_EQ(LinksTo(*element), 0);
    EXPECT_EQ(LinksFrom(*element), 0);
    EXPECT_EQ(Kosz->Ilosc(), 1);
    EXPECT_FALSE(UsunDoKosza(kontener, p.id)) << "gone already";
}

INSTANTIATE_TEST_SUITE_P(
    Elementy, UsunDoKoszaKazdy,
    ::testing::Values(Przypadek{"gate", NrBramy, 50}, Przypadek{"open_output_held_by_the_pulse", NrWyjscia, 41},
                      Przypadek{"lamp_lit_by_the_passage", NrWyjscia, 46},
                      Przypadek{"output_of_a_link", NrWyjscia, 45}, Przypadek{"output_of_an_action", NrWyjscia, 44},
                      Przypadek{"passage_with_entry_and_hold_input", NrPrzejazdy, 100},
                      Przypadek{"intermediate_entry", NrPrzejazdyPosrednie, 120},
                      Przypadek{"hold_input", NrPrzejazdyPodtrzymanie, 110}, Przypadek{"board", NrKarty, 10},
                      Przypadek{"bus", NrMagistrale, 1}, Przypadek{"identifier_on_the_clipboard", NrIdentyfikatory, 80}),
    [](const auto& info) { return std::string(info.param.nazwa); });

// Several at once: one walk of the model cuts the links to each of them.
TEST_F(UsunDoKoszaTest, SeveralElementsGoTogether) {
    std::vector<Object*> wyjscia;
    for (int id : {41, 44, 45, 46})
        wyjscia.push_back(Wyjscia->Znajdz(id));
    EXPECT_EQ(UsunDoKosza(*Wyjscia, {41, 44, 45, 46, 46, 999}), 4) << "an id twice or unknown is skipped";
    for (Object* wyjscie : wyjscia) {
        EXPECT_EQ(LinksTo(*wyjscie), 0);
        EXPECT_EQ(LinksFrom(*wyjscie), 0);
    }
    EXPECT_EQ(Ids(*Wyjscia), (std::vector<int>{42, 43}));
    EXPECT_EQ(Kosz->Ilosc(), 4);
}

// A passage and the entries that sign in at it each tell the other when they
// go. Whichever of the two a reload frees while the other waits in the trash,
// neither touches the other afterwards; the sanitizers check both orders.
TEST_F(UsunDoKoszaTest, ThePassageAndItsEntriesOutliveEachOtherInEitherOrder) {
    ASSERT_EQ(przejazd->Posrednie().size(), 1u);
    ASSERT_TRUE(UsunDoKosza(*Przejazdy, 100));
    EXPECT_EQ(static_cast<Object_Przejazd_Posredni*>(PrzejazdyPosrednie->Znajdz(120))->Macierzysty, nullptr);
    EXPECT_EQ(static_cast<Object_Przejazd_Podtrzymanie*>(PrzejazdyPodtrzymanie->Znajdz(110))->Przejazd, nullptr);
    PrzejazdyPosrednie->Wyczysc();
    PrzejazdyPodtrzymanie->Wyczysc();
    Kosz->Oproznij();

    auto* drugi = Przejazdy->DodajRekord(102, "Wyjazd", 50, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, "");
    PrzejazdyPosrednie->DodajRekord(121, 102, 101, true, 0, 0)->Polacz();
    PrzejazdyPodtrzymanie->DodajRekord(111, 102, 32)->Polacz();
    ASSERT_TRUE(UsunDoKosza(*PrzejazdyPosrednie, 121));
    ASSERT_TRUE(UsunDoKosza(*PrzejazdyPodtrzymanie, 111));
    EXPECT_TRUE(drugi->Posrednie().empty());
    Przejazdy->Wyczysc();
    Kosz->Oproznij();
}

} // namespace
