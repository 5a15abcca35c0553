// The list window, the pick list, the two-list picker and the working
// lists' temporary ids, over the boards and their dialog.
#include <QPainter>
#include <QPushButton>

#include "core/Object_Czytnik.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "designer/ListaElementow.h"
#include "designer/ListaRobocza.h"
#include "designer/TFormDwieListy.h"
#include "designer/TFormWyborElementu.h"
#include "designer/UnitKartyEdycja.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/GridCell.h"
#include "tests/designer/DesignerFixture.h"

namespace {

// The getters cast each Object to Object_Karta, so the container must hold only boards. The last
// number is the sort kind a header click applies: Adres, which is grid column 2 after the L.p.
// column, sorts by kind 2. Rodzaj leaves the number out, and clicking its header changes nothing.
std::vector<KolumnaListy> BoardColumns() {
    return {
        {"Nazwa", [](const Object& k) { return QString::fromStdString(static_cast<const Object_Karta&>(k).Nazwa.str()); },
         platform::ui::DoLewej, 0},
        {"Adres", [](const Object& k) { return QString::number(static_cast<const Object_Karta&>(k).Adres); },
         platform::ui::DoPrawej, 2},
        {"Rodzaj", [](const Object& k) { return QString::number(static_cast<const Object_Karta&>(k).IdRodzajKarty); }},
    };
}

// Reads names in the container's current order, which is what the sorting checks compare.
std::vector<std::string> Names(const Objects& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Rozmiar(); ++i)
        names.push_back(static_cast<const Object_Karta*>(list.Element(i))->Nazwa.str());
    return names;
}

class ListyTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The database rows and the in-memory objects are filled separately with the same values,
        // because the tests check both sides.
        exec("INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (1, 1, 2, 19200, 'M1')");
        exec("INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES "
             "(1, 1, 1, 30, 'Brama'), (2, 1, 1, 10, 'Szlaban'), (3, 1, 1, 20, 'Furtka')");
        // Moves the id sequence past the three explicit ids, so a board added through the form
        // gets id 4 instead of colliding with id 1.
        exec("SELECT setval('karty_idkarty_seq', 3)");
        // Rereads the table component so it holds the three boards just inserted.
        DM->TableKarty.refresh();
        Magistrale->Dodaj(1, 1, 2, 19200, "M1");
        Karty->DodajRekord(1, 1, 1, 30, "Brama");
        Karty->DodajRekord(2, 1, 1, 10, "Szlaban");
        Karty->DodajRekord(3, 1, 1, 20, "Furtka");
        // Sort kind 0 orders by name. The insertion order Brama, Szlaban, Furtka becomes Brama,
        // Furtka, Szlaban, as the first test expects.
        Karty->Sortuj(0);
    }

    // Adding and editing go through the fixture's form. Deletion is first checked against the
    // odwolania queries and then confirmed with the pytanie text.
    OpisListy Description() {
        OpisListy opis;
        opis.kontener = [] { return static_cast<Objects*>(Karty); };
        opis.kolumny = BoardColumns();
        opis.tabela = []() -> db::Table& { return DM->TableKarty; };
        opis.klucz = "IdKarty";
        opis.dodaj = [this] { return form.Dodaj(); };
        opis.edytuj = [this](int id) { return form.Edytuj(id); };
        // The count query takes the board's id as :Id. When it finds any row, the warning is shown
        // instead of the question and nothing is removed.
        opis.odwolania = {{"SELECT count(*) FROM czytniki WHERE IdKarty = :Id", "Karta ma czytnik."}};
        opis.pytanie = [](const Object& k) {
            return QStringLiteral("Czy na pewno usunąć kartę %1?")
                .arg(QString::fromStdString(static_cast<const Object_Karta&>(k).Nazwa.str()));
        };
        return opis;
    }

    TFormKartyEdycja form;
};

} // namespace

TEST_F(ListyTest, ListWindowSortsByHeaderAndEditsOnADataCell) {
    platform::ui::DrawGrid grid;
    ListaElementow list(grid, Description());
    // The header row plus one row per board.
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.columnCount(), 4) << "L.p. and the three columns";
    EXPECT_EQ(grid.columnWidth(0), 10);
    EXPECT_EQ(Names(*Karty), (std::vector<std::string>{"Brama", "Furtka", "Szlaban"}));

    // Sorting by Adres orders 10, 20, 30, which gives Szlaban, Furtka, Brama.
    emit grid.headerClicked(2);
    EXPECT_EQ(Names(*Karty), (std::vector<std::string>{"Szlaban", "Furtka", "Brama"})) << "Adres sorts by kind 2";
    for (int column : {0, 3}) {
        emit grid.headerClicked(column);
        EXPECT_EQ(Karty->RodzajSortowania(), 2) << "column " << column << " sorts nothing";
    }

    // The header row and the row-number column open nothing.
    emit grid.cellDoubleClicked(1, 0);
    emit grid.cellDoubleClicked(0, 2);
    EXPECT_TRUE(dialogs.messages.empty());

    // Row 2 in Adres order is Furtka, which the double-click below opens.
    grid.setRow(2);
    EXPECT_TRUE(Play(form,
                     {[&] {
                          EXPECT_EQ(form.windowTitle(), "Edycja karty");
                          EXPECT_EQ(form.EditNazwa->text(), "Furtka");
                          form.EditAdres->setText("5");
                          form.ButtonOk->click();
                      }},
                     [&] {
                         emit grid.cellDoubleClicked(1, 2);
                         return true;
                     }));
    // Furtka's address drops to 5, so the order becomes 5, 10, 30: Furtka, Szlaban, Brama.
    EXPECT_EQ(Names(*Karty), (std::vector<std::string>{"Furtka", "Szlaban", "Brama"})) << "sorted again after the edit";

    Play(form,
         {[&] {
              EXPECT_EQ(form.windowTitle(), "Dodawanie karty");
              form.EditAdres->setText("15");
              form.EditNazwa->setText("Nowa");
              form.ButtonOk->click();
          }},
         [&] {
             // The new board at 15 sorts between Szlaban (10) and Brama (30), and the grid grows
             // to the header plus four rows.
             list.Dodaj();
             return true;
         });
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(Names(*Karty), (std::vector<std::string>{"Furtka", "Szlaban", "Nowa", "Brama"}));
}

TEST_F(ListyTest, ListWindowPaintsRowNumbersAndColumns) {
    platform::ui::DrawGrid grid;
    ListaElementow list(grid, Description());
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(Painted(grid, column, 0));
        EXPECT_TRUE(Painted(grid, column, 3));
    }
    // With the container empty the grid keeps one blank data row, and that row gets no row number.
    Karty->Wyczysc();
    list.Odswiez();
    EXPECT_EQ(grid.rowCount(), 2) << "the header and one empty row";
    EXPECT_FALSE(Painted(grid, 0, 1));
}

TEST_F(ListyTest, DeletionIsGuardedThenAsked) {
    platform::ui::DrawGrid grid;
    ListaElementow list(grid, Description());
    // The reader points at board 1, Brama, so the reference query counts one row.
    exec("INSERT INTO czytniki (IdKarty, Czytnik, Nazwa) VALUES (1, 1, 'C')");
    grid.setRow(1); // "Brama", which has a reader

    // The warning alone is shown and nothing is removed, so no answer is needed.
    list.Usun();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Karta ma czytnik.");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Warning);
    EXPECT_EQ(Karty->Ilosc(), 3);

    exec("DELETE FROM czytniki");
    dialogs.messages.clear();
    // Answering No leaves the board both in memory and in the database.
    dialogs.messageAnswers = {platform::ui::No};
    list.Usun();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Czy na pewno usunąć kartę Brama?");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Question);
    EXPECT_EQ(dialogs.messages[0].buttons, platform::ui::Yes | platform::ui::No);
    EXPECT_EQ(Karty->Ilosc(), 3);
    EXPECT_EQ(Rows("karty"), 3);

    dialogs.messageAnswers = {platform::ui::Yes};
    list.Usun();
    // Yes removes the board from Karty, moves it to Kosz, deletes its row and shrinks the grid to
    // the header plus two rows.
    EXPECT_EQ(Karty->Znajdz(1), nullptr);
    EXPECT_EQ(Kosz->Ilosc(), 1) << "kept for whatever may still hold it until the next start";
    EXPECT_EQ(Rows("karty"), 2);
    EXPECT_EQ(grid.rowCount(), 3);
}

// The table component's rows were read before: a row added since is found
// by reading them again, a row that is not there is reported.
TEST_F(ListyTest, DeletionFindsARowAddedSinceAndReportsOneGone) {
    platform::ui::DrawGrid grid;
    ListaElementow list(grid, Description());
    // The row is inserted after the table component was read, so UsunElement must read the table
    // again to find id 4.
    exec("INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (4, 1, 1, 40, 'Nowa')");
    Karty->DodajRekord(4, 1, 1, 40, "Nowa");
    dialogs.messageAnswers = {platform::ui::Yes};
    EXPECT_TRUE(list.UsunElement(4));
    EXPECT_EQ(Karty->Znajdz(4), nullptr);
    EXPECT_EQ(Rows("karty WHERE IdKarty = 4"), 0);

    // Another desk deleted card 5 before this table was read.
    Karty->DodajRekord(5, 1, 1, 50, "Usunięta");
    dialogs.messages.clear();
    dialogs.messageAnswers = {platform::ui::Yes};
    EXPECT_FALSE(list.UsunElement(5));
    // First the question, answered Yes, and then the report that the row is gone. The object stays
    // in memory, and the database keeps its three rows.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text,
              "Ten element został w międzyczasie usunięty z bazy danych. Zmiany nie zostały zapisane.");
    EXPECT_NE(Karty->Znajdz(5), nullptr);
    EXPECT_EQ(Rows("karty"), 3);
}

TEST_F(ListyTest, PickListClosesOnOkOnlyOverElements) {
    TFormWyborElementu pick(nullptr, [] { return static_cast<Objects*>(Karty); }, BoardColumns());
    pick.resize(300, 200);
    pick.show();
    QApplication::processEvents();
    // Right-aligned OK keeps the same gap to the panel's right edge as Anuluj keeps to its left
    // edge.
    EXPECT_EQ(pick.PanelDol->width() - pick.ButtonOk->geometry().right() - 1, pick.ButtonAnuluj->x())
        << "OK keeps the margin Anuluj keeps";
    pick.hide();

    const int accepted = Play(pick,
                              {[&] {
                                   // In name order row 2 is Furtka, which becomes the picked
                                   // element.
                                   pick.DrawGrid->setRow(2);
                                   pick.ButtonOk->click();
                               }},
                              [&] { return pick.exec(); });
    EXPECT_EQ(accepted, QDialog::Accepted);
    ASSERT_NE(pick.Wybrany(), nullptr);
    EXPECT_EQ(static_cast<Object_Karta*>(pick.Wybrany())->Nazwa.str(), "Furtka");

    Karty->Wyczysc();
    // The steps run in turn. OK over an empty container and Escape both leave the dialog open, and
    // only Anuluj closes it, with Rejected and no picked element.
    const int cancelled = Play(pick,
                               {[&] { pick.ButtonOk->click(); }, [&] { PressEscape(&pick); },
                                [&] { pick.ButtonAnuluj->click(); }},
                               [&] { return pick.exec(); });
    EXPECT_EQ(cancelled, QDialog::Rejected) << "neither OK over an empty container nor Escape closes it";
    EXPECT_EQ(pick.Wybrany(), nullptr);
}

TEST_F(ListyTest, TwoListPickerMovesEntriesAndOnlyOkChangesTheCallersList) {
    Objects chosen; // borrows, as a working list does
    chosen.Dodaj(Karty->Znajdz(2));
    TFormDwieListy picker(nullptr, [] { return static_cast<Objects*>(Karty); }, BoardColumns());
    // With KursorZaWpisem set, the chosen grid's cursor moves to the entry just moved in.
    picker.KursorZaWpisem = true;

    const auto moveBramaIn = [&] {
        // The chosen grid has the header and Szlaban. The available grid has the header and the
        // two boards not chosen, so a chosen board is not offered twice.
        EXPECT_EQ(picker.DrawGridWybrane->rowCount(), 2);
        EXPECT_EQ(picker.DrawGridDostepne->rowCount(), 3);
        picker.DrawGridDostepne->setRow(1); // "Brama"
        picker.ButtonDodaj->click();
        EXPECT_EQ(picker.DrawGridWybrane->rowCount(), 3);
        // Brama sorts ahead of Szlaban, so it lands on row 1.
        EXPECT_EQ(picker.DrawGridWybrane->row(), 1) << "the cursor follows the entry moved";
    };
    // Anuluj makes Wybierz return false and leaves the caller's list as it was, even though Brama
    // had been moved in.
    EXPECT_FALSE(Play(picker, {moveBramaIn, [&] { picker.ButtonAnuluj->click(); }},
                      [&] { return picker.Wybierz(chosen); }));
    EXPECT_EQ(Names(chosen), std::vector<std::string>{"Szlaban"});

    EXPECT_TRUE(Play(picker,
                     {moveBramaIn,
                      [&] {
                          picker.DrawGridWybrane->setRow(2); // "Szlaban" back
                          picker.ButtonUsun->click();
                          picker.ButtonOk->click();
                      }},
                     [&] { return picker.Wybierz(chosen); }));
    EXPECT_EQ(Names(chosen), std::vector<std::string>{"Brama"});
    EXPECT_EQ(Karty->Ilosc(), 3) << "nothing destroyed";
    chosen.Zapomnij();
}

TEST(ListaRobocza, TemporaryIdsStayBelowEveryIdOfTheList) {
    Objects list;
    // An empty list gets -1.
    EXPECT_EQ(IdTymczasowe(list), -1);
    list.Nowy(7);
    EXPECT_EQ(IdTymczasowe(list), -1) << "stored entries keep their keys";
    list.Nowy(IdTymczasowe(list));
    list.Nowy(IdTymczasowe(list));
    EXPECT_EQ(Ids(list), (std::vector<int>{7, -1, -2}));
    list.Usun(-1);
    EXPECT_EQ(Ids(list), (std::vector<int>{7, -2}));
    // Each new temporary id goes below the lowest id in the list. After -1 is removed the lowest
    // is -2, so the next is -3 and -1 is not reused.
    EXPECT_EQ(IdTymczasowe(list), -3);
}
