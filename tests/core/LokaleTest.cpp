/*
 * Tests the flat containers of the global model: finding a flat by controller and number or by
 * PIN, checking group membership, finding a keypad's area, the Polacz link step that turns stored
 * ids into pointers, and the sort orders. Each test adds rows with DodajRekord to the global
 * containers and links them with Polacz wherever a lookup or sort reads pointers. It then compares
 * ids through IdOf. FlatOrder builds a fixed set of addresses, flats and group memberships, sets a
 * controller-name callback for the sort tests, and clears that callback in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "core/Object_Adres.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Object_Lokal.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "tests/support/ModelSupport.h"

namespace {

// Adds a flat with the given id, controller id, number and PIN, plus an optional address id and
// flat label; every other DodajRekord argument is the same fixed value for each flat in these
// tests.
Object_Lokal* Flat(int id, int centrala, std::int32_t numer, std::uint16_t pin, int adres = 0,
                   std::string_view lokal = "") {
    return Lokale->DodajRekord(id, adres, lokal, centrala, pin, true, numer, false, "", 0, false, false, 0);
}

// Turns a null result into 0, so an expected id of 0 in the tables below means the lookup found
// nothing.
int IdOf(const Object* element) { return element ? element->Id() : 0; }

class FlatsModel : public ::testing::Test {
protected:
    // Held as a member, so each test gets its own GlobalModel, built before its body and destroyed
    // after it.
    GlobalModel model;
};

// Flats of controllers 3 and 4, added out of id order so that "later in
// display order" and "larger id" disagree.
TEST_F(FlatsModel, ControllerLookupsTakeTheLaterFlatAndTheUnsignedPin) {
    Flat(7, 3, 12, 100);
    // Added after flat 7, with the same controller 3 and number 12 but a smaller id. A lookup that
    // preferred the larger id would return 7 where 2 is expected. Its PIN 65535 is the top of the
    // 16-bit range.
    Flat(2, 3, 12, 65535);
    Flat(5, 4, 12, 100);
    Flat(9, 3, 7, 0);

    struct Case {
        const char* name;
        int centrala;
        std::int32_t numer;
        int expected;
    };
    const Case flats[] = {
        {"two flats with one number: the later one", 3, 12, 2},
        {"the same number at another controller", 4, 12, 5},
        {"single match", 3, 7, 9},
        {"unknown controller", 8, 12, 0},
        {"unknown number", 3, 99, 0},
    };
    for (const Case& c : flats) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdOf(Lokale->ZnajdzLokalCentrali(c.centrala, c.numer)), c.expected);
    }

    struct PinCase {
        const char* name;
        int centrala;
        // Wider than the stored uint16_t PIN, so -1 and 65636 reach ZnajdzPin unchanged. Cut to 16
        // bits they would become 65535 and 100 and match flats 2 and 7, which the table rules out.
        std::int64_t pin;
        int expected;
    };
    const PinCase pins[] = {
        {"65535 is found as 65535", 3, 65535, 2},
        {"-1 is not 65535", 3, -1, 0},
        {"a number past 16 bits does not wrap", 3, 65536 + 100, 0},
        {"PIN of controller 3", 3, 100, 7},
        {"the same PIN at controller 4", 4, 100, 5},
        {"PIN 0", 3, 0, 9},
        {"unknown controller", 8, 100, 0},
    };
    for (const PinCase& c : pins) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdOf(Lokale->ZnajdzPin(c.centrala, c.pin)), c.expected);
    }
}

// The encoder server's lookup must not disturb a walk of the main thread.
TEST_F(FlatsModel, LookupsLeaveTheCursorAlone) {
    Flat(1, 3, 1, 11);
    Flat(2, 3, 2, 22);
    Flat(3, 3, 3, 33);
    GrupyLokaliLokale->DodajRekord(1, 1, 1);
    GrupyLokaliLokale->DodajRekord(2, 1, 2);
    ObszaryObiekty->DodajRekord(1, 1, 5, 0, 0);
    ObszaryObiekty->DodajRekord(2, 1, 6, 0, 0);
    // Leaves the Lokale cursor on flat 2 and the other two containers on their first row; the
    // checks below require every cursor to stay where these calls left it.
    Lokale->Pierwszy();
    Lokale->Nastepny();
    GrupyLokaliLokale->Pierwszy();
    ObszaryObiekty->Pierwszy();

    Lokale->ZnajdzPin(3, 11);
    Lokale->ZnajdzLokalCentrali(3, 1);
    GrupyLokaliLokale->ZawieraLokal(1);
    ObszaryObiekty->ObszarKlawiatury(5);

    EXPECT_EQ(IdOf(Lokale->Biezacy()), 2);
    EXPECT_EQ(IdOf(GrupyLokaliLokale->Biezacy()), 1);
    EXPECT_EQ(IdOf(ObszaryObiekty->Biezacy()), 1);
}

TEST_F(FlatsModel, ZawieraLokalTellsWhetherAFlatIsInSomeGroup) {
    for (int id : {1, 2, 3})
        Flat(id, 3, id, static_cast<std::uint16_t>(id));
    GrupyLokali->DodajRekord(1, "Klatka A");
    GrupyLokali->DodajRekord(2, "Klatka B");
    GrupyLokaliLokale->DodajRekord(10, 1, 1);
    GrupyLokaliLokale->DodajRekord(11, 1, 2);
    GrupyLokaliLokale->DodajRekord(12, 2, 2);

    const struct {
        const char* name;
        int lokal;
        bool expected;
    } cases[] = {
        {"in one group", 1, true},
        {"in two groups", 2, true},
        {"in none", 3, false},
        {"unknown flat", 99, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GrupyLokaliLokale->ZawieraLokal(c.lokal), c.expected);
    }

    // Row 10 is flat 1's only membership, so afterwards flat 1 belongs to no group.
    GrupyLokaliLokale->Usun(10);
    EXPECT_FALSE(GrupyLokaliLokale->ZawieraLokal(1)) << "its only membership removed";
    GrupyLokaliLokale->Usun(11);
    EXPECT_TRUE(GrupyLokaliLokale->ZawieraLokal(2)) << "still in the other group";
}

TEST_F(FlatsModel, ObszarKlawiaturyTakesTheLaterLinkedRowOfThatKeypad) {
    Obszary->DodajRekord(1, "Garaż");
    Obszary->DodajRekord(2, "Klatka B");
    Obszary->DodajRekord(3, "Wjazd");
    GrupyLokali->DodajRekord(1, "Klatka A");
    // The arguments are id, area, keypad, flat group and flat, as the link test's (1, 1, 0, 1, 1)
    // shows. Keypad 5 appears in row 10 for area 1 and in row 13 for area 3, and the expected 3
    // comes from the row added later.
    ObszaryObiekty->DodajRekord(10, 1, 5, 0, 0);
    ObszaryObiekty->DodajRekord(11, 2, 0, 1, 0); // a flat group: keypad 0
    ObszaryObiekty->DodajRekord(12, 2, 6, 0, 0);
    ObszaryObiekty->DodajRekord(13, 3, 5, 0, 0);
    ObszaryObiekty->DodajRekord(14, 99, 7, 0, 0); // its area is gone
    // ObszarKlawiatury reads the linked area pointer, so every row is linked first. Row 14 names
    // area 99, which does not exist, so its pointer stays null and keypad 7 yields 0.
    for (int i = 0; i < ObszaryObiekty->Rozmiar(); ++i)
        ObszaryObiekty->Element(i)->Polacz();

    const struct {
        const char* name;
        int klawiatura;
        int expected;
    } cases[] = {
        {"keypad in two areas: the later row", 5, 3},
        {"keypad in one area", 6, 2},
        {"member row not linked", 7, 0},
        {"keypad in no area", 8, 0},
        {"no keypad: not the flat group's area", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdOf(ObszaryObiekty->ObszarKlawiatury(c.klawiatura)), c.expected);
    }
}

// Each link step takes every pointer from its own container, and id 0 or an
// absent id leaves it null.
TEST_F(FlatsModel, LinkStepsResolveFromTheirOwnContainers) {
    Adresy->DodajRekord(1, "00-001", "Miasto", "Polna", "2");
    Flat(1, 3, 1, 1, 1, "1");
    Object_Lokal* bezAdresu = Flat(2, 3, 2, 2, 99, "2");
    GrupyLokali->DodajRekord(1, "Klatka A");
    Obszary->DodajRekord(1, "Garaż");
    // Creates only user 4, so the parking place below finds its renting user but not its occupying
    // user 5.
    Uzytkownicy->Nowy(4);
    Lokale->Element(0)->Polacz();
    bezAdresu->Polacz();
    EXPECT_EQ(IdOf(static_cast<Object_Lokal*>(Lokale->Element(0))->Adres), 1);
    EXPECT_EQ(bezAdresu->Adres, nullptr);
    EXPECT_EQ(bezAdresu->Centrala, nullptr) << "no controller container without the device layer";

    auto* czlonek = GrupyLokaliLokale->DodajRekord(1, 1, 2);
    czlonek->Polacz();
    EXPECT_EQ(IdOf(czlonek->GrupaLokali), 1);
    EXPECT_EQ(czlonek->Lokal, bezAdresu);

    auto* obiekt = ObszaryObiekty->DodajRekord(1, 1, 0, 1, 1);
    obiekt->Polacz();
    EXPECT_EQ(IdOf(obiekt->Obszar), 1);
    EXPECT_EQ(obiekt->Klawiatura, nullptr);
    EXPECT_EQ(IdOf(obiekt->GrupaLokali), 1);
    EXPECT_EQ(IdOf(obiekt->Lokal), 1);

    // Gives address 1, flat 2 and user ids 4 and 5; its zero ids leave Grupa and Brama null after
    // linking.
    auto* miejsce = MiejscaParkingowe->DodajRekord(1, 1, 2, "P1", true, 4, 5, 0, 0, 0);
    miejsce->Polacz();
    EXPECT_EQ(IdOf(miejsce->Adres), 1);
    EXPECT_EQ(miejsce->Lokal, bezAdresu);
    EXPECT_EQ(IdOf(miejsce->UzytkownikWynajmujacy), 4);
    EXPECT_EQ(miejsce->UzytkownikZajmujacy, nullptr) << "resident 5 does not exist";
    EXPECT_EQ(miejsce->Grupa, nullptr);
    EXPECT_EQ(miejsce->Brama, nullptr);
}

// Four flats in three houses; flats 1 and 2 at controller "B", flat 3 at
// "A", flat 4 at none.
class FlatOrder : public FlatsModel {
protected:
    void SetUp() override {
        Adresy->DodajRekord(1, "", "", "Polna", "2");
        Adresy->DodajRekord(2, "", "", "Polna", "10");
        Adresy->DodajRekord(3, "", "", "Akacjowa", "5");
        // Flat 1 is at Polna 10, flats 2 and 3 are at Polna 2 with labels "10" and "2", and flat 4
        // is at Akacjowa 5. The numbers run 30, 10, 20, 40 and the PINs 1 to 4. Every flat is
        // added with controller 0.
        Flat(1, 0, 30, 1, 2, "1");
        Flat(2, 0, 10, 2, 1, "10");
        Flat(3, 0, 20, 3, 1, "2");
        Flat(4, 0, 40, 4, 3, "1");
        for (int i = 0; i < Lokale->Rozmiar(); ++i)
            Lokale->Element(i)->Polacz();
        // Set after the link loop, because linking leaves Centrala null in this model, as the link
        // test shows. Flats 1 and 2 go to centralaB, flat 3 to centralaA, and flat 4 keeps none.
        static_cast<Object_Lokal*>(Lokale->Znajdz(1))->Centrala = &centralaB;
        static_cast<Object_Lokal*>(Lokale->Znajdz(2))->Centrala = &centralaB;
        static_cast<Object_Lokal*>(Lokale->Znajdz(3))->Centrala = &centralaA;
        // The callback names controller id 1 "A" and any other id "B". TearDown clears it so this
        // static setting does not outlive the fixture's controller objects.
        Objects_Lokale::UstawNazweCentrali([](const Object* c) { return std::string(c->Id() == 1 ? "A" : "B"); });

        GrupyLokali->DodajRekord(1, "Klatka A");
        GrupyLokali->DodajRekord(2, "Klatka B");
        GrupyLokali->DodajRekord(3, "Klatka A2");
        GrupyLokaliLokale->DodajRekord(10, 1, 1);
        GrupyLokaliLokale->DodajRekord(11, 2, 3);
        GrupyLokaliLokale->DodajRekord(12, 1, 2);
        GrupyLokaliLokale->DodajRekord(13, 3, 4);
        GrupyLokaliLokale->DodajRekord(14, 2, 1);
        for (int i = 0; i < GrupyLokaliLokale->Rozmiar(); ++i)
            GrupyLokaliLokale->Element(i)->Polacz();
    }
    void TearDown() override { Objects_Lokale::UstawNazweCentrali(nullptr); }

    Object centralaA{1};
    Object centralaB{2};
};

TEST_F(FlatOrder, FlatsSortByAddressNaturally) {
    // For kind 0: Akacjowa (4), then Polna 2 with flat "2" (3) before "10" (2), then Polna 10 (1).
    // Kind 3 puts flat 4, which has no controller, first. Then comes A (3), then B, where Polna 2
    // (2) precedes Polna 10 (1). Kind 4 matches numbers 10, 20, 30, 40.
    const struct {
        const char* name;
        int rodzaj;
        std::vector<int> expected;
    } cases[] = {
        {"street, house number, flat", 0, {4, 3, 2, 1}},
        {"house number, street, flat", 1, {3, 2, 4, 1}},
        {"flat, house number, street", 2, {4, 1, 3, 2}},
        {"controller (none first), house number, street, flat", 3, {4, 3, 2, 1}},
        {"number inside the controller", 4, {2, 3, 1, 4}},
        {"PIN", 5, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sort shuffles first: a compare that only works for some
        // starting orders shows within a few rounds.
        for (int round = 0; round < 5; ++round) {
            Lokale->Sortuj(c.rodzaj);
            EXPECT_EQ(Ids(*Lokale), c.expected);
        }
    }
}

TEST_F(FlatOrder, TwinFlatsKeepTheirOrderByIdAtEverySort) {
    // A second flat 30 at controller B, equal to flat 1 in every key.
    Flat(9, 0, 30, 1, 2, "1")->Polacz();
    // Given the same controller as flat 1, so the two flats differ only in id. Every kind of sort
    // must fall back to the id and keep 1 before 9.
    static_cast<Object_Lokal*>(Lokale->Znajdz(9))->Centrala = &centralaB;
    for (int rodzaj = 0; rodzaj <= 5; ++rodzaj) {
        SCOPED_TRACE(rodzaj);
        for (int round = 0; round < 5; ++round) {
            Lokale->Sortuj(rodzaj);
            const std::vector<int> ids = Ids(*Lokale);
            // Both ids are present, so comparing the two find iterators checks that 1 comes before
            // 9.
            EXPECT_LT(std::find(ids.begin(), ids.end(), 1), std::find(ids.begin(), ids.end(), 9));
        }
    }
}

TEST_F(FlatOrder, GroupMembersSortByGroupThenFlat) {
    // With the larger group first, the order is group 3 (13), then group 2 (11, 14), then group 1
    // (10, 12); within each group the expected order is ascending member id. Under kind 0, "Klatka
    // B" holds flat 3 at Polna 2 and flat 1 at Polna 10, so byte order puts 14 before 11.
    const struct {
        const char* name;
        int rodzaj;
        std::vector<int> expected;
    } cases[] = {
        {"larger group id first", Objects_Grupy_Lokali_Lokale::SortujGrupamiMalejaco, {13, 11, 14, 10, 12}},
        // Byte by byte: house number "10" comes before "2".
        {"group name, then street, house number, flat", 0, {10, 12, 13, 14, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 5; ++round) {
            GrupyLokaliLokale->Sortuj(c.rodzaj);
            EXPECT_EQ(Ids(*GrupyLokaliLokale), c.expected);
        }
    }
}

} // namespace
