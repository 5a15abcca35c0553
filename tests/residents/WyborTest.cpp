// The choosers of flats and users with a maximum count.
#include <QPushButton>

#include "core/Object_Adres.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "residents/UnitWyborLokali.h"
#include "residents/UnitWyborUzytkownikow.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"

namespace {

// Three flats of "Długa 7" handed to the chooser, and one more in the
// model that is not.
class WyborLokaliTest : public ResidentsTest {
protected:
    // Record 1 is the address every flat points to. Flats 1 to 4 are named after their ids, and
    // only 1 to 3 go into source, so flat 4 is in Lokale but is not offered unless the chooser is
    // given no source.
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Adresy->DodajRekord(1, "", "Warszawa", "Długa", "7");
        for (int id : {1, 2, 3, 4}) {
            auto* lokal = Lokale->DodajRekord(id, 1, std::to_string(id), 0, 0, false, 0, false, "", 0, false, false, 0);
            lokal->Polacz();
            if (id != 4)
                source.Dodaj(lokal);
        }
    }
    void TearDown() override {
        // The source is emptied first, while the base fixture's state is still in place.
        source.Zapomnij();
        ResidentsTest::TearDown();
    }
    Objects_Lokale source;
    WybraneElementy chosen;
};

} // namespace

// Column 1 is the Wybrany column, and row n is the nth flat of the source. Flats 1 and 3 are
// picked, and column 2 of row 2 changes nothing. OK with two chosen against a maximum of 1 is
// refused with a warning, which keeps the dialog open. The second step unpicks flat 1, so the
// second OK ends with only flat 3.
TEST_F(WyborLokaliTest, OkRefusesMoreThanTheMaximum) {
    TFormWyborLokali chooser(nullptr, &source);
    EXPECT_EQ(chooser.windowTitle(), "Wybierz lokal");
    EXPECT_EQ(Ids(chooser.Lista()), (std::vector<int>{1, 2, 3})) << "the source's flats, in its order";
    const int result = Play(chooser,
                            {[&] {
                                 ClickCell(*chooser.DrawGrid, 1, 1);
                                 ClickCell(*chooser.DrawGrid, 1, 3);
                                 ClickCell(*chooser.DrawGrid, 2, 2);
                                 EXPECT_EQ(chosen.size(), 2u) << "only the Wybrany column toggles";
                                 chooser.ButtonOk->click();
                             },
                             [&] {
                                 ClickCell(*chooser.DrawGrid, 1, 1);
                                 chooser.ButtonOk->click();
                             }},
                            [&] { return chooser.Wybierz(chosen, 1); });
    // There is one message only, because the second OK, with one flat chosen, is within the
    // maximum.
    EXPECT_EQ(result, TFormWyboru::WynikOk);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Informacja");
    EXPECT_EQ(dialogs.messages[0].text, "Maksymalna ilość lokali do wyboru to 1.");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Warning);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.begin()->first, 3);
    EXPECT_EQ(chosen.begin()->second, Lokale->Znajdz(3));
}

// OK with nothing chosen ends with WynikOk and no warning, even with a maximum of 1. The second
// call passes a maximum of 0 and is left by Anuluj after a toggle.
TEST_F(WyborLokaliTest, AnEmptyOkAndACancel) {
    TFormWyborLokali chooser(nullptr, &source);
    EXPECT_EQ(Play(chooser, {[&] { chooser.ButtonOk->click(); }}, [&] { return chooser.Wybierz(chosen, 1); }),
              TFormWyboru::WynikOk);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(Play(chooser,
                   {[&] {
                        ClickCell(*chooser.DrawGrid, 1, 2);
                        chooser.ButtonAnuluj->click();
                    }},
                   [&] { return chooser.Wybierz(chosen, 0); }),
              TFormWyboru::WynikAnuluj);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Flats 1 and 3 are chosen before the dialog opens, so Wybierz marks them in the grid. Nastepny
// and Poprzedni jump to the next or previous chosen row: from row 2, Nastepny reaches 3, and
// Poprzedni from 3 skips the unchosen row 2 to reach 1. Each press with no chosen row further on
// stays put and warns, which gives the two messages.
TEST_F(WyborLokaliTest, PreviousAndNextMoveToTheChosenRows) {
    chosen = {{1, Lokale->Znajdz(1)}, {3, Lokale->Znajdz(3)}};
    TFormWyborLokali chooser(nullptr, &source);
    EXPECT_EQ(chooser.DrawGrid->row(), 1) << "the first data row";
    Play(chooser,
         {[&] {
              platform::ui::DrawGrid& grid = *chooser.DrawGrid;
              EXPECT_TRUE(Painted(grid, 1, 3)) << "chosen on opening";
              EXPECT_FALSE(Painted(grid, 1, 2));
              grid.setRow(2);
              chooser.ButtonNastepny->click();
              EXPECT_EQ(grid.row(), 3);
              chooser.ButtonNastepny->click();
              EXPECT_EQ(grid.row(), 3) << "the last row";
              chooser.ButtonPoprzedni->click();
              EXPECT_EQ(grid.row(), 1);
              chooser.ButtonPoprzedni->click();
              EXPECT_EQ(grid.row(), 1) << "the first row";
              chooser.reject();
          }},
         [&] { return chooser.Wybierz(chosen, 0); });
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const auto& message : dialogs.messages) {
        EXPECT_EQ(message.caption, "Wyszukiwanie");
        EXPECT_EQ(message.text, "Nie znaleziono lokalu.");
        EXPECT_EQ(message.icon, platform::ui::Icon::Warning);
    }
}

// An empty source still gives a grid of two rows, the header and one blank row. Clicking that row
// chooses nothing, and Nastepny finds no chosen flat, so its warning is the only message.
TEST_F(WyborLokaliTest, AnEmptySourceShowsOneEmptyRow) {
    Objects_Lokale empty;
    TFormWyborLokali chooser(nullptr, &empty);
    EXPECT_EQ(chooser.DrawGrid->rowCount(), 2);
    EXPECT_EQ(Play(chooser,
                   {[&] {
                        ClickCell(*chooser.DrawGrid, 1, 1);
                        EXPECT_TRUE(chosen.empty());
                        chooser.ButtonNastepny->click();
                        chooser.ButtonOk->click();
                    }},
                   [&] { return chooser.Wybierz(chosen, 1); }),
              TFormWyboru::WynikOk);
    EXPECT_EQ(Messages(), (std::vector<QString>{"Nie znaleziono lokalu."}));
    // A null source lists every flat of Lokale, flat 4 included.
    TFormWyborLokali all(nullptr, nullptr);
    EXPECT_EQ(all.Lista().Rozmiar(), 4) << "without a source, every flat";
}

TEST_F(WyborLokaliTest, UsersAreSortedByTheirHeadersAndTakenWithoutALimit) {
    Uzytkownicy->DodajRekord(1, 0, "Zofia", "Adamska", "Długa 7/1", "", "", "z@x.pl", 0, false, "");
    Uzytkownicy->DodajRekord(2, 0, "Adam", "Zając", "Długa 7/2", "", "", "a@x.pl", 0, false, "");
    TFormWyborUzytkownikow chooser(nullptr, nullptr);
    EXPECT_EQ(chooser.windowTitle(), "Wybierz użytkownika");
    EXPECT_EQ(Play(chooser,
                   {[&] {
                        platform::ui::DrawGrid& grid = *chooser.DrawGrid;
                        emit grid.headerClicked(2);
                        EXPECT_EQ(Ids(chooser.Lista()), (std::vector<int>{2, 1})) << "e-mail";
                        emit grid.headerClicked(3);
                        EXPECT_EQ(Ids(chooser.Lista()), (std::vector<int>{1, 2})) << "surname";
                        emit grid.headerClicked(4);
                        EXPECT_EQ(Ids(chooser.Lista()), (std::vector<int>{2, 1})) << "first name";
                        emit grid.headerClicked(6);
                        EXPECT_EQ(Ids(chooser.Lista()), (std::vector<int>{2, 1})) << "the comment does not sort";
                        ClickCell(grid, 1, 1);
                        ClickCell(grid, 1, 2);
                        chooser.ButtonOk->click();
                    }},
                   [&] { return chooser.Wybierz(chosen, 0); }),
              TFormWyboru::WynikOk);
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_TRUE(dialogs.messages.empty());
}
