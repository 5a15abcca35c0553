// The multi-select pickers of flats, flat groups and keypads.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <set>

#include "core/Object_Adres.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "residents/UnitWybieranieGrupLokali.h"
#include "residents/UnitWybieranieLokali.h"
#include "residents/UnitWybieranieZarvoKlawiatur.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"

namespace {

// Flats numbered in their controller 5, 12, 15, 20, 25, 40, 50 and 60 at
// "Długa 7", and flat 0 at "Krótka 1"; flat n has id 1000 + n.
class WybieranieLokaliTest : public ResidentsTest {
protected:
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Adresy->DodajRekord(1, "00950", "Warszawa", "Długa", "7");
        Adresy->DodajRekord(2, "00950", "Warszawa", "Krótka", "1");
        // Flat 0 alone goes to address 2, so picking that address can narrow the list to it; each
        // record is linked with Polacz right after it is added.
        for (int n : {5, 12, 15, 20, 25, 40, 50, 60, 0})
            Lokale->DodajRekord(1000 + n, n == 0 ? 2 : 1, "M" + std::to_string(n), 0, 0, false, n, false, "", 0,
                                false, false, 0)
                ->Polacz();
    }
    // The controller numbers of the flats listed, ascending.
    std::vector<int> Listed() const {
        std::vector<int> numbers;
        // Widoczne is only set while Wybierz has the picker open and is null after it returns, so
        // this helper is only called from inside the steps; sorting makes the comparisons
        // independent of the grid's row order.
        const Objects& rows = *picker.Widoczne();
        for (int i = 0; i < rows.Rozmiar(); ++i)
            numbers.push_back(static_cast<const Object_Lokal*>(rows.Element(i))->LokalCentralaZarvo);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    // Gives the grid row of the flat with this controller number, which is its list index plus
    // one, or 0 when that flat is not listed.
    int RowOf(int number) const {
        const Objects& rows = *picker.Widoczne();
        for (int i = 0; i < rows.Rozmiar(); ++i)
            if (static_cast<const Object_Lokal*>(rows.Element(i))->LokalCentralaZarvo == number)
                return i + 1;
        return 0;
    }
    TFormWybieranieLokali picker;
    // Holds the ids (1000 + number) of checked flats; Wybierz gets it and the tests see it change
    // while the dialog is still open.
    std::set<int> chosen;
};

// Every flat's number in ascending order, to match the sorted output of Listed; this is also what
// a filter with no numeric token lists.
const std::vector<int> kAll = {0, 5, 12, 15, 20, 25, 40, 50, 60};

} // namespace

TEST_F(WybieranieLokaliTest, TheFilterListsTheFlatsItsTokensName) {
    struct Case {
        const char* filter;
        std::vector<int> listed;
    };
    // Tracing the first filter: "-10" takes 0 and 5, "50-" takes 50 and 60, "20-30" takes 20 and
    // 25, 15 matches itself and 16 names no flat. A reversed range lists nothing, a filter with no
    // numbers lists everything, and an oversized number matches no flat.
    const Case cases[] = {
        {"-10,50-,20-30,15,16", {0, 5, 15, 20, 25, 50, 60}},
        {"20 30", {20}},
        {"30-20", {}},
        {"abc", kAll},
        {"-5", {0, 5}},
        {"0", {0}},
        {"5,4294967308", {5}},
        {"", kAll},
    };
    std::vector<std::function<void()>> steps;
    for (const Case& c : cases)
        steps.push_back([&] {
            SCOPED_TRACE(c.filter);
            picker.EditLokale->setText(c.filter);
            EXPECT_EQ(Listed(), c.listed);
        });
    // The last step shows that non-numeric tokens vanish from Tokeny. It then shows that column 2
    // paints only flats with a controller number, with flat 5 as the current row.
    steps.push_back([&] {
        picker.EditLokale->setText("abc,15");
        EXPECT_EQ(picker.Tokeny, QStringList{"15"}) << "what is not a number is dropped";
        picker.EditLokale->clear();
        picker.DrawGrid->setRow(RowOf(5));
        EXPECT_FALSE(Painted(*picker.DrawGrid, 2, RowOf(0))) << "flat 0 has no number in its controller";
        EXPECT_TRUE(Painted(*picker.DrawGrid, 2, RowOf(12)));
        picker.reject();
    });
    // Play runs the steps while Wybierz has the picker open and yields its result, and the reject
    // in the last step makes that result false.
    EXPECT_FALSE(Play(picker, steps, [&] { return picker.Wybierz(chosen); }));
    EXPECT_EQ(picker.windowTitle(), "Wybieralnie lokali");
}

TEST_F(WybieranieLokaliTest, AChosenFlatStaysListedWhateverTheFilter) {
    EXPECT_TRUE(Play(picker,
                     {[&] {
                          platform::ui::DrawGrid& grid = *picker.DrawGrid;
                          // Column 1 toggles the row's flat. A press and release on different
                          // rows, or a click in column 2, leave the choice alone.
                          ClickCell(grid, 1, RowOf(12));
                          EXPECT_EQ(chosen, std::set<int>{1012});
                          ClickCell(grid, 1, RowOf(15), 1, RowOf(20));
                          ClickCell(grid, 2, RowOf(15));
                          EXPECT_EQ(chosen, std::set<int>{1012}) << "released elsewhere, or outside the column";
                          // With 12 checked, filter "60" lists both 12 and 60, and 12 stays
                          // painted in column 1 while another row is current.
                          picker.EditLokale->setText("60");
                          EXPECT_EQ(Listed(), (std::vector<int>{12, 60}));
                          grid.setRow(RowOf(60));
                          EXPECT_TRUE(Painted(grid, 1, RowOf(12)));
                          // Index 1 is Krótka 1. Filter and address apply together, so 60 drops
                          // out and flat 0 fails "60", leaving only the checked 12.
                          Choose(picker.ComboBoxIdAdresu, 1);
                          EXPECT_EQ(Listed(), (std::vector<int>{12})) << "Krótka has flat 0, numbered otherwise";
                          picker.EditLokale->clear();
                          EXPECT_EQ(Listed(), (std::vector<int>{0, 12}));
                          // Space on the current row toggles its flat, just as a click in column 1
                          // does.
                          grid.setRow(RowOf(0));
                          grid.setFocus();
                          PressKey(&grid, Qt::Key_Space);
                          EXPECT_EQ(chosen, (std::set<int>{1000, 1012}));
                          picker.ButtonOk->click();
                      }},
                     [&] { return picker.Wybierz(chosen); }));
    EXPECT_EQ(chosen, (std::set<int>{1000, 1012}));
    EXPECT_EQ(picker.Widoczne(), nullptr) << "nothing borrowed is held after the call";
}

TEST_F(WybieranieLokaliTest, AReopenedPickerShowsTheAddressItsRowsFollow) {
    EXPECT_TRUE(Play(picker,
                     {[&] {
                          EXPECT_EQ(picker.ComboBoxIdAdresu->currentIndex(), -1) << "none at the first use";
                          EXPECT_EQ(picker.ComboBoxIdAdresu->count(), 2);
                          EXPECT_EQ(picker.ComboBoxIdAdresu->itemText(1), "Krótka 1");
                          Choose(picker.ComboBoxIdAdresu, 1);
                          picker.ButtonOk->click();
                      }},
                     [&] { return picker.Wybierz(chosen); }));
    // A new address sorts first: the remembered one moves down the list.
    Adresy->DodajRekord(3, "", "Kraków", "Akacjowa", "2");
    Adresy->Sortuj(0);
    EXPECT_FALSE(Play(picker,
                      {[&] {
                           // The address comes back by its text, not its old index, and it narrows
                           // the rows to flat 0 as soon as the picker opens.
                           EXPECT_EQ(picker.ComboBoxIdAdresu->currentText(), "Krótka 1");
                           EXPECT_EQ(Listed(), (std::vector<int>{0}));
                           // Wszystkie clears the address, so every flat is listed again.
                           picker.ButtonWszystkie->click();
                           EXPECT_EQ(picker.ComboBoxIdAdresu->currentIndex(), -1);
                           EXPECT_EQ(Listed(), kAll);
                           picker.reject();
                       }},
                      [&] { return picker.Wybierz(chosen); }));
}

TEST_F(WybieranieLokaliTest, OkNeedsARowListed) {
    EXPECT_FALSE(Play(picker,
                      {[&] {
                           // A reversed range lists no flat, so OK only shows the message checked
                           // below and keeps the dialog open.
                           picker.EditLokale->setText("30-20");
                           picker.ButtonOk->click();
                           EXPECT_TRUE(picker.isVisible());
                           picker.reject();
                       }},
                      [&] { return picker.Wybierz(chosen); }));
    EXPECT_EQ(Messages(), (std::vector<QString>{"Nie ma żadnych wybranych lokali."}));
    ExpectErrorBoxes();
}

namespace {

class WybieranieGrupLokaliTest : public ResidentsTest {
protected:
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Ids run 1 to 4 in this order, so Alfa is 1, beta 2, GAMMA 3 and delta 4.
        int id = 0;
        for (const char* name : {"Alfa", "beta", "GAMMA", "delta"})
            GrupyLokali->DodajRekord(++id, name);
    }
    std::vector<std::string> Listed() const {
        // Unlike the flat helper, this keeps the picker's own order, which the expectations show
        // puts uppercase names before lowercase ones.
        std::vector<std::string> names;
        const Objects& rows = *picker.Widoczne();
        for (int i = 0; i < rows.Rozmiar(); ++i)
            names.push_back(static_cast<const Object_Grupa_Lokali*>(rows.Element(i))->Nazwa.str());
        return names;
    }
    TFormWybieranieGrupLokali picker;
    std::set<int> chosen;
};

} // namespace

TEST_F(WybieranieGrupLokaliTest, NamesAreFilteredWithLetterCaseCounting) {
    struct Case {
        const char* filter;
        std::vector<std::string> listed;
    };
    // Case counts: "A" leaves out beta and delta although both hold a lowercase a. A trailing
    // comma lists every group, "A,a" lists only what "A" lists, and "ta" matches inside names.
    const Case cases[] = {
        {"A", {"Alfa", "GAMMA"}},
        {"a,", {"Alfa", "GAMMA", "beta", "delta"}},
        {"A,a", {"Alfa", "GAMMA"}},
        {"ta", {"beta", "delta"}},
        {"", {"Alfa", "GAMMA", "beta", "delta"}},
    };
    std::vector<std::function<void()>> steps;
    for (const Case& c : cases)
        steps.push_back([&] {
            SCOPED_TRACE(c.filter);
            picker.EditGrupyLokali->setText(c.filter);
            EXPECT_EQ(Listed(), c.listed) << "by name, byte by byte";
        });
    // OK is accepted here because rows are listed, even though none is checked.
    steps.push_back([&] { picker.ButtonOk->click(); });
    EXPECT_TRUE(Play(picker, steps, [&] { return picker.Wybierz(chosen); }));
    EXPECT_TRUE(chosen.empty()) << "rows listed, none checked";
}

TEST_F(WybieranieGrupLokaliTest, ThePopupMenuTakesAndDropsTheRowsShown) {
    // Delta (id 4) starts checked, so it is listed under filter "A" although its name has no
    // uppercase A.
    chosen = {4};
    EXPECT_TRUE(Play(picker,
                     {[&] {
                          picker.EditGrupyLokali->setText("A");
                          EXPECT_EQ(Listed(), (std::vector<std::string>{"Alfa", "GAMMA", "delta"}));
                          // Unchecking the shown rows also unchecks delta. It stays listed, so
                          // checking all shown rows afterwards takes 1, 3 and 4.
                          picker.MenuOdznaczWszystkieWidoczne->trigger();
                          EXPECT_TRUE(chosen.empty());
                          picker.MenuZaznaczWszystkieWidoczne->trigger();
                          EXPECT_EQ(chosen, (std::set<int>{1, 3, 4}));
                          // Under "b" only beta is added, and rows checked earlier under other
                          // names stay checked.
                          picker.EditGrupyLokali->setText("b");
                          picker.MenuZaznaczWszystkieWidoczne->trigger();
                          EXPECT_EQ(chosen, (std::set<int>{1, 2, 3, 4}));
                          // This clears rows that are not shown as well.
                          picker.MenuOdznaczWszystkie->trigger();
                          EXPECT_TRUE(chosen.empty());
                          picker.ButtonOk->click();
                      }},
                     [&] { return picker.Wybierz(chosen); }));
}

namespace {

class WybieranieKlawiaturTest : public ResidentsTest {
protected:
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Centrals 5 and 6 carry the name, serial number and address that make up the combo text
        // checked in the test.
        for (auto [id, name, serial, address] : {std::tuple{5, "Klatka A", 111, 1}, std::tuple{6, "Klatka B", 222, 2}}) {
            auto* centrala = static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(id));
            centrala->Nazwa = name;
            centrala->NumerSeryjny = serial;
            centrala->Adres = address;
        }
        // Keypads 1 and 2 belong to central 5, and keypad 3 belongs to central 6.
        Klawiatury->Dodaj(1, 5, 1, "Wejście A1", 0)->Polacz();
        Klawiatury->Dodaj(2, 5, 2, "Garaż A", 0)->Polacz();
        Klawiatury->Dodaj(3, 6, 1, "Wejście B1", 0)->Polacz();
    }
    void TearDown() override {
        keypads.Zapomnij(); // it borrows the model's keypads
        ResidentsTest::TearDown();
    }
    TFormWybieranieZarvoKlawiatur picker;
    // The result list that Wybierz fills; it already shows the rows listed while the dialog is
    // open.
    Objects_Zarvo_Klawiatury keypads;
};

} // namespace

TEST_F(WybieranieKlawiaturTest, TheKeypadsListedAtOkAreTheResult) {
    EXPECT_TRUE(Play(picker,
                     {[&] {
                          EXPECT_EQ(picker.windowTitle(), "Wybieralnie klawiatur");
                          EXPECT_EQ(picker.ComboBoxIdCentrali->itemText(0), "Klatka A SN:111 AD:1");
                          // Ordered by name: Garaż A, Wejście A1, Wejście B1.
                          EXPECT_EQ(Ids(keypads), (std::vector<int>{2, 1, 3})) << "all, by name";
                          picker.EditZarvoKlawiatury->setText("Wejście");
                          EXPECT_EQ(Ids(keypads), (std::vector<int>{1, 3}));
                          // Index 1 is Klatka B (central 6), whose only keypad matching "Wejście"
                          // is 3.
                          Choose(picker.ComboBoxIdCentrali, 1);
                          EXPECT_EQ(Ids(keypads), (std::vector<int>{3}));
                          picker.ButtonOk->click();
                      }},
                     [&] { return picker.Wybierz(keypads); }));
    EXPECT_EQ(Ids(keypads), (std::vector<int>{3}));
    EXPECT_EQ(Klawiatury->Rozmiar(), 3) << "the list only borrows";

    EXPECT_TRUE(Play(picker,
                     {[&] {
                          // The central chosen last time is selected again when the picker
                          // reopens.
                          EXPECT_EQ(picker.ComboBoxIdCentrali->currentIndex(), 1);
                          picker.EditZarvoKlawiatury->setText("Garaż");
                          picker.ButtonOk->click();
                          EXPECT_TRUE(picker.isVisible()) << "Klatka B has no such keypad";
                          // Clearing both the central and the filter lists all three keypads, so
                          // the next OK is accepted.
                          picker.ButtonWszystkie->click();
                          picker.EditZarvoKlawiatury->clear();
                          picker.ButtonOk->click();
                      }},
                     [&] { return picker.Wybierz(keypads); }));
    // Only the refused OK produced a message.
    EXPECT_EQ(Messages(), (std::vector<QString>{"Nie ma żdnych wybranych klawiatur."}));
    // After the accepted OK the result holds every keypad in name order.
    EXPECT_EQ(Ids(keypads), (std::vector<int>{2, 1, 3}));
}
