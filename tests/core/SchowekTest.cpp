/*
 * Tests for the identifier clipboard: the temporary-id counter, copying one identifier into a
 * list, cutting a range of a window's list onto the clipboard, and pasting it into another list.
 * Each test fills the model through DodajRekord and builds window lists of copies with Wczytaj. It
 * then calls WytnijDoSchowka and WklejZeSchowka and compares serial numbers in list order through
 * Numery. The fixture's constructor body runs after model_ is built and its destructor body runs
 * before model_ goes, so the clipboard exists only within the model's lifetime.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "core/Schowek.h"
#include "tests/support/ModelSupport.h"

namespace {

using namespace std::chrono_literals;

// A fixed point 50 years of 365-day days past DataCzas{}, so creation and limit times differ from
// a default value; the limit times add hours to it.
const DataCzas kUtworzony = DataCzas{} + std::chrono::hours(24 * 365 * 50);

class SchowekTest : public ::testing::Test {
protected:
    SchowekTest() { UtworzSchowek(); }
    ~SchowekTest() override { UsunSchowek(); }

    // A list of copies of the model's identifiers with these ids, as a
    // window's list holds them.
    void Wczytaj(Objects_Identyfikatory& lista, std::initializer_list<int> ids) {
        // Every id must already be in Identyfikatory, since the Znajdz result is dereferenced
        // unchecked.
        for (int id : ids)
            KopiujIdentyfikator(lista, static_cast<Object_Identyfikator&>(*Identyfikatory->Znajdz(id)));
    }
    // Casts each element to Object_Identyfikator, so it fits only lists that hold identifiers,
    // such as window lists and the clipboard.
    static std::vector<std::string> Numery(const Objects& lista) {
        std::vector<std::string> numery;
        for (int i = 0; i < lista.Rozmiar(); ++i)
            numery.push_back(static_cast<const Object_Identyfikator*>(lista.Element(i))->NumerSeryjny().str());
        return numery;
    }

    GlobalModel model_;
};

} // namespace

// Two calls in a row give negative ids one apart.
TEST(NoweIdTymczasowe, NegativeAndNeverGivenTwice) {
    const int pierwszy = NoweIdTymczasowe();
    const int drugi = NoweIdTymczasowe();
    EXPECT_LT(pierwszy, 0);
    EXPECT_EQ(drugi, pierwszy + 1) << "counted up from the lowest 32-bit number";
    EXPECT_LT(drugi, 0);
}

TEST_F(SchowekTest, ACopyKeepsEveryFieldButTheLinks) {
    Uzytkownicy->DodajRekord(7, 0, "Jan", "Nowak", "", "", "", "", 1, false, "");
    // The user 7 and the local 3 that the identifier points to, so that Polacz on the source has
    // something to link before the copy is made.
    Lokale->DodajRekord(3, 0, "12", 0, 1, true, 1, false, "", 0, false, false, 0);
    Object_Identyfikator* wzor = Identyfikatory->DodajRekord(40, 7, 3, 4, "ff", 11, 5, kUtworzony,
                                                            kUtworzony + 1h, kUtworzony + 2h);
    wzor->Polacz();
    // Set after DodajRekord, so the copy must take the field's current value and not one given at
    // creation.
    wzor->LicznikZapisany = 9;
    Objects_Identyfikatory lista;
    const Object_Identyfikator* kopia = KopiujIdentyfikator(lista, *wzor);
    EXPECT_EQ(kopia->Wlasciciel(), &lista);
    EXPECT_EQ(kopia->Id(), 40);
    EXPECT_EQ(kopia->IdUzytkownika, 7);
    EXPECT_EQ(kopia->IdLokalu, 3);
    EXPECT_EQ(kopia->Rodzaj(), 4);
    EXPECT_EQ(kopia->NumerSeryjny().str(), "ff");
    EXPECT_EQ(kopia->Licznik, 11);
    EXPECT_EQ(kopia->LicznikZapisany, 9);
    EXPECT_EQ(kopia->LicznikUzycia, 5);
    EXPECT_EQ(kopia->DataCzasUtworzenia, kUtworzony);
    EXPECT_EQ(kopia->OgraniczenieOd, kUtworzony + 1h);
    EXPECT_EQ(kopia->OgraniczenieDo, kUtworzony + 2h);
    EXPECT_EQ(kopia->Uzytkownik, nullptr);
    EXPECT_EQ(kopia->Lokal, nullptr);
}

TEST_F(SchowekTest, CutIsBottomUpPasteTopDownAndLeavesTheClipboardEmpty) {
    for (int id : {1, 2, 3})
        Identyfikatory->DodajRekord(id, 5, 0, 1, "a" + std::to_string(id), 0, 0, {}, {}, {});
    Objects_Identyfikatory pierwsza, druga;
    Wczytaj(pierwsza, {1, 2, 3});

    // The range is inclusive: 0 to 1 takes a1 and a2, and they go onto the clipboard last first.
    WytnijDoSchowka(pierwsza, 0, 1);
    EXPECT_EQ(Numery(pierwsza), std::vector<std::string>{"a3"});
    EXPECT_EQ(Numery(*Schowek), (std::vector<std::string>{"a2", "a1"}));
    EXPECT_EQ(Schowek->Element(0)->Wlasciciel(), Schowek) << "the clipboard holds copies of its own";

    // Pasting appends in the clipboard's order, returns the count pasted and empties the
    // clipboard, so a second paste adds 0.
    EXPECT_EQ(WklejZeSchowka(druga), 2);
    EXPECT_EQ(Numery(druga), (std::vector<std::string>{"a2", "a1"}));
    EXPECT_EQ(Schowek->Rozmiar(), 0);
    EXPECT_EQ(druga.Element(0)->Wlasciciel(), &druga);
    EXPECT_EQ(Identyfikatory->Rozmiar(), 3) << "nothing of the model moved";
    EXPECT_EQ(WklejZeSchowka(druga), 0);
}

TEST_F(SchowekTest, ASecondCutReplacesTheFirstAndAnEmptyListCutsNothing) {
    for (int id : {1, 2, 3})
        Identyfikatory->DodajRekord(id, 5, 0, 1, "a" + std::to_string(id), 0, 0, {}, {}, {});
    Objects_Identyfikatory pierwsza, druga, pusta;
    Wczytaj(pierwsza, {1, 2});
    Wczytaj(druga, {3});
    // An end of 5 past the two entries still cuts both.
    WytnijDoSchowka(pierwsza, 0, 5);
    WytnijDoSchowka(pusta, 0, 0);
    EXPECT_EQ(Numery(*Schowek), (std::vector<std::string>{"a2", "a1"})) << "an empty list leaves the clipboard";
    // A cut from a non-empty list drops what the clipboard held before.
    WytnijDoSchowka(druga, 0, 0);
    EXPECT_EQ(Numery(*Schowek), std::vector<std::string>{"a3"});
    EXPECT_EQ(Identyfikatory->Rozmiar(), 3);
    for (int id : {1, 2, 3})
        EXPECT_EQ(static_cast<Object_Identyfikator*>(Identyfikatory->Znajdz(id))->NumerSeryjny().str(),
                  "a" + std::to_string(id))
            << "the model's identifiers are whole";
}

TEST_F(SchowekTest, ThePasteShowsAnIdentifierOnceAndTheCopiesOutliveTheModel) {
    Identyfikatory->DodajRekord(1, 5, 0, 2, "b1", 0, 0, kUtworzony, {}, {});
    Identyfikatory->DodajRekord(2, 5, 0, 2, "b2", 0, 0, kUtworzony, {}, {});
    Objects_Identyfikatory lista;
    Wczytaj(lista, {1, 2});
    WytnijDoSchowka(lista, 1, 1);
    Wczytaj(lista, {2});
    // The model goes as a reload takes it; the clipboard keeps its copy.
    Identyfikatory->Wyczysc();
    EXPECT_EQ(WklejZeSchowka(lista), 0) << "the list shows that identifier already";
    EXPECT_EQ(Numery(lista), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(Schowek->Rozmiar(), 0);
}

// A restore gives the cut identifier's id to another one: the pasted entry
// stands for no stored identifier and takes a temporary id, also in a list
// that shows the other one under that id.
TEST_F(SchowekTest, AnEntryWhoseIdTheModelGaveToAnotherIdentifierPastesUnderANewId) {
    Identyfikatory->DodajRekord(7, 5, 0, 1, "c3", 0, 0, kUtworzony, {}, {});
    Objects_Identyfikatory lista;
    Wczytaj(lista, {7});
    WytnijDoSchowka(lista, 0, 0);
    Identyfikatory->Wyczysc();
    // After the reload id 7 is e5 and the cut code c3 lives under id 8, so the pasted c3 is
    // appended after e5 under a negative id.
    Identyfikatory->DodajRekord(7, 6, 0, 2, "e5", 0, 0, kUtworzony, {}, {});
    Identyfikatory->DodajRekord(8, 6, 0, 1, "c3", 0, 0, kUtworzony, {}, {});

    Objects_Identyfikatory drugiego;
    Wczytaj(drugiego, {7});
    EXPECT_EQ(WklejZeSchowka(drugiego), 1);
    EXPECT_EQ(Numery(drugiego), (std::vector<std::string>{"e5", "c3"}));
    EXPECT_LT(drugiego.Element(1)->Id(), 0) << "a temporary id";
    EXPECT_EQ(drugiego.Element(0)->Id(), 7);

    // The same code under the same id is the same identifier, whatever else changed.
    Identyfikatory->DodajRekord(9, 6, 0, 1, "d4", 0, 0, kUtworzony, {}, {});
    Objects_Identyfikatory trzeciego;
    Wczytaj(trzeciego, {9});
    WytnijDoSchowka(trzeciego, 0, 0);
    // The user changes but the id and code match, so the paste keeps id 9.
    static_cast<Object_Identyfikator*>(Identyfikatory->Znajdz(9))->IdUzytkownika = 2;
    EXPECT_EQ(WklejZeSchowka(trzeciego), 1);
    EXPECT_EQ(trzeciego.Element(0)->Id(), 9);
}
