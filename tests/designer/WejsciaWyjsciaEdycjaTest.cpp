// The input and output dialogs and their pick lists.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Karta.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWejsciaLista.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "designer/UnitWyjsciaLista.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"

namespace {

namespace ui = platform::ui;

// Boards 1 "Wjazd" and 2 "Wyjazd", controllers 5 "Klatka A" and 6
// "Klatka B", in memory.
class WejsciaWyjsciaTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        // Returns before adding records when the base fixture skipped the test or failed fatally,
        // so the boards and controllers below only exist on a usable fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        Karty->DodajRekord(1, 1, 0, 5, "Wjazd");
        Karty->DodajRekord(2, 1, 0, 6, "Wyjazd");
        // Nowy returns a base pointer, so the cast is needed to set Nazwa, which the output pick
        // list shows in its controller column ("Klatka B" for controller 6).
        static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(5))->Nazwa = "Klatka A";
        static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(6))->Nazwa = "Klatka B";
    }

    // Fills the dialog and presses OK; a refusal is then cancelled.
    template <class Form>
    auto Add(Form& form, std::function<void()> fill, bool refused = false) {
        // The single step fills the dialog and presses OK; Play gets the steps and the Dodaj call,
        // and its result (the new object, or null) is what Add returns.
        std::vector<std::function<void()>> steps = {[&] {
            fill();
            form.ButtonOk->click();
        }};
        // Only a refused check needs this second step, because the dialog stays open after its
        // message; a duplicate row closes the dialog by itself.
        if (refused)
            steps.push_back([&] { form.reject(); });
        return Play(form, steps, [&] { return form.Dodaj(); });
    }
    // concat_ws joins board, number and name with commas, so one string comparison checks all
    // three columns, e.g. "2,2,Pętla".
    std::string InputRow(int id) {
        return scalar("SELECT concat_ws(',', IdKarty, Wejscie, Nazwa) FROM wejscia WHERE IdWejscia = " +
                      std::to_string(id));
    }
    // Columns are board, controller, number, name and the two pulse times; a row written by the
    // dialog ends in ",0,0".
    std::string OutputRow(int id) {
        return scalar("SELECT concat_ws(',', IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa, ImpulsCzasAktywny, "
                      "ImpulsCzasNieaktywny) FROM wyjscia WHERE IdWyjscia = " +
                      std::to_string(id));
    }
};

// Must match the dialog's text exactly; the input case loop also compares against it to tell a
// range refusal, which keeps the dialog open, from a duplicate, which closes it.
const QString kZakresWejscia = "Numer wejścia musi być z zakresu być z zakresu 1 do 6.";

} // namespace

TEST_F(WejsciaWyjsciaTest, AnInputIsNumberedOneToSixOnAChosenBoard) {
    TFormWejsciaEdycja form;
    Object_Wejscie* first = Play(form,
                                 {[&] {
                                      // The first step only looks at a fresh add: number 1, both
                                      // boards listed, none chosen.
                                      EXPECT_EQ(form.windowTitle(), "Dodawanie wejścia");
                                      EXPECT_EQ(form.EditWejscie->text(), "1");
                                      EXPECT_EQ(form.ComboBoxIdKarty->count(), 2);
                                      EXPECT_EQ(form.ComboBoxIdKarty->currentIndex(), -1);
                                      // 0 is below the range, so the first message is the range
                                      // one.
                                      form.EditWejscie->setText("0");
                                      form.ButtonOk->click();
                                  },
                                  [&] {
                                      // The number is now valid but there is still no board, so
                                      // the second message asks for a board.
                                      form.EditWejscie->setText("2");
                                      form.ButtonOk->click();
                                  },
                                  [&] {
                                      // Index 1 is board 2, as the stored row "2,2,Pętla" shows.
                                      Choose(form.ComboBoxIdKarty, 1);
                                      form.EditNazwa->setText("Pętla");
                                      form.ButtonOk->click();
                                  }},
                                 [&] { return form.Dodaj(); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Messages(),
              (std::vector<QString>{kZakresWejscia, "Nalezy wybrać kartę, której wejście jest użyte."}));
    ExpectErrorBoxes();
    EXPECT_EQ(InputRow(first->Id()), "2,2,Pętla");
    // The new object is linked to its board object, not only given its id.
    EXPECT_EQ(first->Karta, Karty->Znajdz(2)) << "linked";
    EXPECT_EQ(Wejscia->Znajdz(first->Id()), first);

    struct Case {
        const char* number;
        QString message; // empty: stored
        int stored;
    };
    // The fill step sets only the number, so board 2 and "Pętla" carry over from the first add;
    // "99999999999" is too large for an int and still gets the range message, an empty number
    // stores 1, 6 is the upper bound, and 2 repeats the first input.
    const Case cases[] = {
        {"7", kZakresWejscia, 0},
        {"99999999999", kZakresWejscia, 0},
        {"", "", 1},
        {"6", "", 6},
        {"2", "Takie wejście już istnieje", 0}, // the first one's board and number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Cleared so Messages() reports only this case's messages.
        dialogs.messages.clear();
        // Counted first so a refusal can be shown to store nothing.
        const int rows = Rows("wejscia");
        // A refused check leaves the dialog open; a refused row closes it.
        Object_Wejscie* wejscie =
            Add(form, [&] { form.EditWejscie->setText(c.number); }, c.message == kZakresWejscia);
        if (c.message.isEmpty()) {
            ASSERT_NE(wejscie, nullptr);
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(wejscie->Wejscie, c.stored);
            EXPECT_EQ(InputRow(wejscie->Id()), "2," + std::to_string(c.stored) + ",Pętla");
        } else {
            EXPECT_EQ(wejscie, nullptr);
            EXPECT_EQ(Messages(), std::vector<QString>{c.message});
            EXPECT_EQ(Rows("wejscia"), rows) << "nothing stored";
            // The in-memory list must agree with the table count.
            EXPECT_EQ(Wejscia->Ilosc(), rows);
        }
    }
}

TEST_F(WejsciaWyjsciaTest, ThePresetBoardAndTheEditedInputCarryIntoTheNextAdd) {
    TFormWejsciaEdycja form;
    // Board 2 sits at index 1, which the fill step checks.
    form.IdKarty = 2; // as the designer's "Dodaj wejście karty" of a board
    Object_Wejscie* wejscie = Add(form, [&] {
        EXPECT_EQ(form.ComboBoxIdKarty->currentIndex(), 1);
        form.EditWejscie->setText("4");
        form.EditNazwa->setText("Fotokomórka");
    });
    ASSERT_NE(wejscie, nullptr);
    // Cleared so later dialogs have no preset: the edit shows the record's board and the next add
    // the board last chosen.
    form.IdKarty = 0;

    EXPECT_TRUE(Play(form,
                     {[&] {
                         EXPECT_EQ(form.windowTitle(), "Edycja wejścia");
                         EXPECT_EQ(form.ComboBoxIdKarty->currentIndex(), 1);
                         EXPECT_EQ(form.EditWejscie->text(), "4");
                         EXPECT_EQ(form.EditNazwa->text(), "Fotokomórka");
                         // Index 0 is board 1, so the edit moves the input to that board.
                         Choose(form.ComboBoxIdKarty, 0);
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(wejscie->Id()); }));
    EXPECT_EQ(InputRow(wejscie->Id()), "1,4,Fotokomórka");
    EXPECT_EQ(wejscie->Karta, Karty->Znajdz(1)) << "linked again";

    // The next add starts from the edit's board and name; only the number is changed.
    Object_Wejscie* next = Add(form, [&] {
        EXPECT_EQ(form.ComboBoxIdKarty->currentIndex(), 0);
        EXPECT_EQ(form.EditNazwa->text(), "Fotokomórka");
        form.EditWejscie->setText("5");
    });
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(InputRow(next->Id()), "1,5,Fotokomórka");
}

TEST_F(WejsciaWyjsciaTest, AnOutputIsNumberedForItsBoardOrItsController) {
    TFormWyjsciaEdycja form;
    // Index 0 of the boards is board 1 and index 1 of the controllers is controller 6, matching
    // the expected ids.
    const auto board = [&] { Choose(form.ComboBoxIdKarty, 0); };
    const auto controller = [&] { Choose(form.ComboBoxIdCentralaZarvo, 1); };
    struct Case {
        const char* name;
        std::function<void()> choose;
        const char* number;
        QString message; // empty: stored with this board and controller
        int idKarty;
        int idCentrali;
    };
    // A board allows outputs 1 to 6 and a controller 1 to 255; choosing one side clears the other,
    // so the later choice wins, and the last case repeats board 1 and number 3 of the case before
    // it.
    const Case cases[] = {
        {"neither chosen", [] {}, "1", "Nalezy wybrać kartę lub centralę, której wyjście jest użyte.", 0, 0},
        {"7 on a board", board, "7", "Numer wyjścia musi być z zakresu być z zakresu 1 do 6.", 0, 0},
        {"7 on a controller", controller, "7", "", 0, 6},
        {"255 on a controller", controller, "255", "", 0, 6},
        {"256 on a controller", controller, "256", "Numer wyjścia musi być z zakresu być z zakresu 1 do 255.", 0, 0},
        {"an empty number is 1", board, "", "", 1, 0},
        {"a controller after a board", [&] { board(); controller(); }, "3", "", 0, 6},
        {"a board after a controller", [&] { controller(); board(); }, "3", "", 1, 0},
        {"the same board and number", board, "3", "Takie wyjście już istnieje", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const int rows = Rows("wyjscia");
        // Every refusal except the duplicate comes from a check and leaves the dialog open.
        const bool refusedByCheck = !c.message.isEmpty() && c.message != "Takie wyjście już istnieje";
        Object_Wyjscie* wyjscie = Add(
            form,
            [&] {
                c.choose();
                form.EditWyjscie->setText(c.number);
                // The case name becomes the output name, so each row differs and the row check can
                // include it.
                form.EditNazwa->setText(c.name);
            },
            refusedByCheck);
        if (c.message.isEmpty()) {
            ASSERT_NE(wyjscie, nullptr);
            EXPECT_TRUE(dialogs.messages.empty());
            // The number comes from the stored object, so the empty-number case is checked against
            // what was kept.
            EXPECT_EQ(OutputRow(wyjscie->Id()), std::to_string(c.idKarty) + "," + std::to_string(c.idCentrali) + "," +
                                                    std::to_string(wyjscie->Wyjscie) + "," + c.name + ",0,0");
            // The unchosen side is looked up with id 0 too, so both links are checked in every
            // case.
            EXPECT_EQ(wyjscie->Karta, Karty->Znajdz(c.idKarty));
            EXPECT_EQ(wyjscie->Centrala, Centrale->Znajdz(c.idCentrali));
        } else {
            EXPECT_EQ(wyjscie, nullptr);
            EXPECT_EQ(Messages(), std::vector<QString>{c.message});
            EXPECT_EQ(Rows("wyjscia"), rows);
            EXPECT_EQ(Wyjscia->Ilosc(), rows);
        }
        ExpectErrorBoxes();
    }
}

TEST_F(WejsciaWyjsciaTest, AnEditedOutputKeepsItsPulseInMemoryAndWritesNone) {
    exec("INSERT INTO wyjscia (IdWyjscia, IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa, ImpulsCzasAktywny, "
         "ImpulsCzasNieaktywny) VALUES (1, 0, 5, 9, 'Drzwi', 300, 400)");
    // setval makes the sequence's next value 2, so a later insert does not collide with the
    // explicit id 1.
    exec("SELECT setval('wyjscia_idwyjscia_seq', 1)");
    // Refreshed after the direct insert so DM's table includes row 1.
    DM->TableWyjscia.refresh();
    // The in-memory copy carries the same pulse times as the row, 300 and 400.
    Object_Wyjscie* drzwi = Wyjscia->DodajRekord(1, 0, 5, 9, "Drzwi", 300, 400);
    drzwi->Polacz();
    TFormWyjsciaEdycja form;
    EXPECT_TRUE(Play(form,
                     {[&] {
                         EXPECT_EQ(form.windowTitle(), "Edycja wyjścia");
                         EXPECT_EQ(form.ComboBoxIdKarty->currentIndex(), -1);
                         // Index 0 is controller 5, the record's controller; no board is shown.
                         EXPECT_EQ(form.ComboBoxIdCentralaZarvo->currentIndex(), 0);
                         EXPECT_EQ(form.EditWyjscie->text(), "9");
                         form.EditWyjscie->setText("10");
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(1); }));
    // The saved row has 0,0 for the pulse times while the object keeps 300 and 400.
    EXPECT_EQ(OutputRow(1), "0,5,10,Drzwi,0,0");
    EXPECT_EQ(drzwi->Wyjscie, 10);
    EXPECT_EQ(drzwi->ImpulsCzasAktywny, 300u);
    EXPECT_EQ(drzwi->ImpulsCzasNieaktywny, 400u);

    // The designer presets only the board of an output it adds to a board:
    // the controller the dialog showed last must not stay chosen beside it.
    form.IdKarty = 2;
    // The name "Drzwi" carries over from the edit, as the stored row shows.
    Object_Wyjscie* naKarcie = Add(form, [&] {
        EXPECT_EQ(form.ComboBoxIdKarty->currentIndex(), 1);
        EXPECT_EQ(form.ComboBoxIdCentralaZarvo->currentIndex(), -1);
        form.EditWyjscie->setText("1");
    });
    ASSERT_NE(naKarcie, nullptr);
    EXPECT_EQ(OutputRow(naKarcie->Id()), "2,0,1,Drzwi,0,0");
}

TEST_F(WejsciaWyjsciaTest, ThePickListsNameTheBoardAndTheController) {
    // Input 2 names board 9, which does not exist, so its board cell is empty.
    Wejscia->DodajRekord(1, 2, 3, "Pętla")->Polacz();
    Wejscia->DodajRekord(2, 9, 4, "Bez karty")->Polacz();
    Wyjscia->DodajRekord(1, 1, 0, 2, "Szlaban", 0, 0)->Polacz();
    // Output 1 has only board 1 and output 2 only controller 6, giving one empty cell each.
    Wyjscia->DodajRekord(2, 0, 6, 17, "Drzwi", 0, 0)->Polacz();

    TFormWejsciaLista wejscia(nullptr);
    EXPECT_EQ(wejscia.windowTitle(), "Wejścia");
    ui::DrawGrid& w = *wejscia.DrawGrid;
    ASSERT_EQ(w.columnCount(), 4);
    // A header row plus the two inputs.
    EXPECT_EQ(w.rowCount(), 3);
    // Choosing row 2 makes Wybrany return input 2; row 1 of the output grid later selects output
    // 1.
    w.setRow(2);
    // Headers are centred, text left-aligned and numbers right-aligned; column 2 shows the board's
    // name, not its id.
    ExpectCells(w, {
                       {1, 0, "Nazwa wejścia", ui::DoSrodka},
                       {3, 0, "Wejscie", ui::DoSrodka},
                       {1, 1, "Pętla", ui::DoLewej},
                       {2, 1, "Wyjazd", ui::DoLewej},
                       {3, 1, "3", ui::DoPrawej},
                       {2, 2, "", ui::DoLewej}, // no board
                   });
    EXPECT_EQ(wejscia.Wybrany(), Wejscia->Znajdz(2));

    TFormWyjsciaLista wyjscia(nullptr);
    EXPECT_EQ(wyjscia.windowTitle(), "Wyjścia");
    ui::DrawGrid& o = *wyjscia.DrawGrid;
    ASSERT_EQ(o.columnCount(), 5);
    o.setRow(1);
    ExpectCells(o, {
                       {3, 0, "Nazwa centrali", ui::DoSrodka},
                       {2, 1, "Wjazd", ui::DoLewej},
                       {3, 1, "", ui::DoLewej}, // no controller
                       {2, 2, "", ui::DoLewej}, // no board
                       {3, 2, "Klatka B", ui::DoLewej},
                       {4, 2, "17", ui::DoPrawej},
                   });
    EXPECT_EQ(wyjscia.Wybrany(), Wyjscia->Znajdz(1));
}
