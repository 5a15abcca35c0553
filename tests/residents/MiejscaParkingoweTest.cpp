// The parking spaces: the list window and the dialog's series, checks and
// edits.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include "core/Mozg.h"
#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "platform/ui/DrawGrid.h"
#include "residents/UnitMiejscaParkingowe.h"
#include "residents/UnitMiejsceParkingoweEdycja.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"
#include "tests/support/PollUntil.h"

namespace {

namespace ui = platform::ui;
using namespace std::chrono_literals;

// Two gates, two groups, two addresses; Jan Nowak (5) rents P01 (1), which
// Lis (6) occupies and the cloud knows; P02 (2) is free and the cloud does
// not know it yet.
class MiejscaParkingoweTest : public ResidentsTest {
protected:
    // The base set-up may skip the test or fail fatally, and in either case there is no database
    // to seed, so set-up stops before the inserts.
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Moving the sequence to 100 makes every space a test adds get an id of 101 or more, which
        // lets Added and the series test's DELETE tell new rows from the two seeded ones.
        exec(R"sql(
INSERT INTO bramy (IdBramy, Nazwa) VALUES (1, 'Wjazd'), (2, 'Furtka');
INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (1, 'Najemcy'), (2, 'Goście');
INSERT INTO adresy (IdAdresu, KodPocztowy, Miejscowosc, Ulica, Numer)
    VALUES (1, '00950', 'Warszawa', 'Długa', '7'), (2, '00951', 'Warszawa', 'Krótka', '1');
INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Rodzaj, Wynajmujacy)
    VALUES (5, 1, 'Jan', 'Nowak', 1, true), (6, 1, '', 'Lis', 1, false);
INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, IdAdresu, Nazwa, DoWynajecia, IdUzytkownikaWynajmujacego,
    IdUzytkownikaZajmujacego, IdParkingPlaceCloud, IdGrupyUzytkownikowWynajmujacy, IdBramy)
    VALUES (1, 1, 'P01', true, 5, 6, 77, 1, 1), (2, 1, 'P02', true, 0, 0, 0, 1, 2);
SELECT setval(pg_get_serial_sequence('miejsca_parkingowe', 'idmiejscaparkingowego'), 100);
)sql");
        // The model is read only after the rows above exist, so the containers hold the two
        // spaces, gates, groups and users that the grid and the dialog show.
        OdczytajBaze();
        ObiektyInicjalizuj();
        DM->TableMiejscaParkingowe.open();
        // The dialog is built before the window and published through FormMiejsceParkingoweEdycja,
        // the global that the window's Dodaj and Zmien buttons open it through.
        dialog_.emplace(nullptr);
        FormMiejsceParkingoweEdycja = &*dialog_;
        window_.emplace(nullptr);
    }
    void TearDown() override {
        // The window goes first, and the global is cleared before the dialog it points to is
        // destroyed, so no pointer outlives its object.
        window_.reset();
        FormMiejsceParkingoweEdycja = nullptr;
        dialog_.reset();
        ResidentsTest::TearDown();
    }

    TFormMiejsceParkingoweEdycja& dialog() { return *dialog_; }
    TFormMiejscaParkingowe& window() { return *window_; }

    // Krótka 1, "Goście" and "Wjazd" chosen, then what is typed.
    void Type(const QString& name, const QString& start, const QString& count) {
        // The address text must match the combo's entry exactly, including the two spaces after
        // the postal code, or findText returns -1.
        ChooseText(dialog().ComboBoxIdAdresu, "00951  Warszawa, Krótka 1");
        ChooseText(dialog().ComboBoxIdGrupyUzytkownikow, "Goście");
        ChooseText(dialog().ComboBoxIdBramy, "Wjazd");
        dialog().EditNazwa->setText(name);
        dialog().EditNumer->setText(start);
        dialog().EditIlosc->setText(count);
    }
    static void ChooseText(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        // An ASSERT in a void helper returns only from the helper, so a missing entry is reported
        // with its text while the calling test goes on.
        ASSERT_GE(index, 0) << text.toStdString();
        Choose(combo, index);
    }
    Object_Miejsce_Parkingowe* Add(const std::function<void()>& type) {
        // The typing runs and Ok is clicked while Dodaj holds the dialog open; the result is what
        // Dodaj returns, the last space added or null.
        return PlayOk(dialog(), *dialog().ButtonOk, type, [&] { return dialog().Dodaj(); });
    }
    // The names of the spaces added after the fixture's, in id order.
    std::string Added() {
        // Ids above 100 are the spaces added in this test, and ordering by id lists a series in
        // the order it was created.
        return scalar("SELECT string_agg(Nazwa, ',' ORDER BY IdMiejscaParkingowego) FROM miejsca_parkingowe WHERE "
                      "IdMiejscaParkingowego > 100");
    }
    // Every pixel of the rendered cell is scanned, and a single strongly blue one (blue above 200,
    // red and green below 90) is enough to count the cell as blue.
    bool PaintedBlue(int column, int row) {
        const QImage image = GridCell(*window().DrawGridMiejscaParkingowe, column, row);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 90 && c.green() < 90)
                    return true;
            }
        return false;
    }
    QString Cell(int column, int row) { return CellText(*window().DrawGridMiejscaParkingowe, column, row); }
    // Grid row 0 is the header, so the space at model index i is on row i + 1; P01 at index 0 is
    // on row 1.
    int RowOf(int id) { return MiejscaParkingowe->IndeksId(id) + 1; }

    // Optional members let SetUp build the forms only after the database is seeded and loaded, and
    // let TearDown destroy them in a chosen order.
    std::optional<TFormMiejsceParkingoweEdycja> dialog_;
    std::optional<TFormMiejscaParkingowe> window_;
};

} // namespace

TEST_F(MiejscaParkingoweTest, ASeriesPutsItsPaddedNumberInPlaceOfTheFirstMarker) {
    struct Case {
        const char* name;
        QString typed, start, count;
        std::string added;
        QString question; // empty: none asked
    };
    // For "P{N}" starting at 8 with a count of 3, the numbers are 8, 9 and 10; the last has two
    // digits, so the first two are padded to 08 and 09.
    const std::vector<Case> cases = {
        {"padded to the width of the last number", "P{N}", "8", "3", "P08,P09,P10",
         "Dodać 3 miejsc parkingowych do bazy?"},
        {"no start counts from 0", "{N}", "", "3", "0,1,2", "Dodać 3 miejsc parkingowych do bazy?"},
        {"only the first marker", "A{N}B{N}", "1", "2", "A1B{N},A2B{N}", "Dodać 2 miejsc parkingowych do bazy?"},
        {"no marker gives equal names", "R", "", "2", "R,R", "Dodać 2 miejsc parkingowych do bazy?"},
        {"the longest name of 15 characters", "ABCDEFGHIJK{N}", "9995", "5",
         "ABCDEFGHIJK9995,ABCDEFGHIJK9996,ABCDEFGHIJK9997,ABCDEFGHIJK9998,ABCDEFGHIJK9999",
         "Dodać 5 miejsc parkingowych do bazy?"},
        {"an empty count is one space, unasked", "Q{N}", "", "", "Q0", ""},
        {"a count of 0 is one space at the start", "X{N}", "5", "0", "X5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from only the two seeded spaces, so Added shows just this case's names.
        exec("DELETE FROM miejsca_parkingowe WHERE IdMiejscaParkingowego > 100");
        dialogs.messages.clear();
        // One Yes answers the count question; a case that asks none leaves it unused, and it is
        // cleared so it cannot answer a later case.
        dialogs.messageAnswers = {ui::Yes};
        Object_Miejsce_Parkingowe* last = Add([&] { Type(c.typed, c.start, c.count); });
        EXPECT_EQ(Added(), c.added);
        ASSERT_NE(last, nullptr);
        // Dodaj returns the last space of the series, which has the highest id.
        EXPECT_EQ(last->Id(), std::stoi(scalar("SELECT max(IdMiejscaParkingowego) FROM miejsca_parkingowe")));
        if (c.question.isEmpty()) {
            EXPECT_TRUE(dialogs.messages.empty());
            dialogs.messageAnswers.clear();
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, c.question);
            EXPECT_EQ(dialogs.messages[0].caption, "Dodawanie miejsc parkingowych");
            // The question defaults to No, so accepting it with the default adds nothing.
            EXPECT_EQ(dialogs.messages[0].defaultButton, ui::No);
        }
    }
    // Only the last case's X5 is left after the loop; it was typed with address 2, group 2 and
    // gate 1, and gets no cloud id and no renter.
    EXPECT_EQ(scalar("SELECT concat_ws('|', IdAdresu, DoWynajecia, IdGrupyUzytkownikowWynajmujacy, IdBramy, "
                     "IdParkingPlaceCloud IS NULL, IdUzytkownikaWynajmujacego IS NULL) FROM miejsca_parkingowe WHERE "
                     "Nazwa = 'X5'"),
              "2|t|2|1|t|t");
    // A new space is appended to the global container, so X5 is its last element.
    const auto* x5 = static_cast<const Object_Miejsce_Parkingowe*>(
        MiejscaParkingowe->Element(MiejscaParkingowe->Rozmiar() - 1));
    EXPECT_EQ(x5->Nazwa.str(), "X5");
    EXPECT_EQ(x5->Brama, Bramy->Znajdz(1)) << "linked";
    EXPECT_EQ(x5->Grupa, GrupyUzytkownikow->Znajdz(2));
    EXPECT_TRUE(x5->DoWynajecia);
}

TEST_F(MiejscaParkingoweTest, OkChecksInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        const char* name;
        std::function<void()> type;
        QString message; // empty: accepted
        QWidget* focus;
    };
    // The address, group and gate are checked before the name, and a start without a count is
    // reported before the length; "ABCDEFGHIJK{N}" from 9995 with a count of 10 ends at 10004,
    // which makes 11 + 5 = 16 characters, one over the limit of 15.
    const std::vector<Case> cases = {
        {"no address", [&] { Type("P1", "", ""); dialog().ComboBoxIdAdresu->setCurrentIndex(-1); },
         "Należy wybrać adres dla miejsca parkingowego.", dialog().ComboBoxIdAdresu},
        {"no group", [&] { Type("P1", "", ""); dialog().ComboBoxIdGrupyUzytkownikow->setCurrentIndex(-1); },
         "Należy wybrać grupę użytkowników, do której będą należeli wynajmujący to miejsce.",
         dialog().ComboBoxIdGrupyUzytkownikow},
        {"no gate", [&] { Type("P1", "", ""); dialog().ComboBoxIdBramy->setCurrentIndex(-1); },
         "Należy wybrać bramę, która można wjechać na to miejsce.", dialog().ComboBoxIdBramy},
        {"no name", [&] { Type("", "1", ""); }, "Należy wpisać nazwę miejsca parkingowego.", dialog().EditNazwa},
        {"a start without a count, before the length", [&] { Type("ABCDEFGHIJKLM{N}", "999", ""); },
         "Jesli podano numer początkowy, o trzeba też podać ilosć dodawanych lokali.", dialog().EditIlosc},
        {"16 characters", [&] { Type("ABCDEFGHIJK{N}", "9995", "10"); },
         "Powstała nazwa miejsca parkingowego \"ABCDEFGHIJK10004\" jest zbyt długa.", dialog().EditNazwa},
        {"a count of 0 takes the start itself", [&] { Type("ABCDEFGHIJKL{N}", "9999", "0"); },
         "Powstała nazwa miejsca parkingowego \"ABCDEFGHIJKL9999\" jest zbyt długa.", dialog().EditNazwa},
        {"Polish letters count as one", [&] { Type("ŻÓŁWIEĄĘŚĆŃŹ{N}", "", ""); }, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        QWidget* focused = nullptr;
        Object_Miejsce_Parkingowe* added = Play(dialog(),
                                                {[&] {
                                                    c.type();
                                                    dialog().ButtonOk->click();
                                                    // Focus is read before reject, because a failed
                                                    // check leaves the dialog open with focus on the
                                                    // field at fault, while an accepted case has already
                                                    // closed it.
                                                    focused = dialog().focusWidget();
                                                    if (dialog().isVisible())
                                                        dialog().reject();
                                                }},
                                                [&] { return dialog().Dodaj(); });
        ExpectChecked(added, c.message);
        // An accepted case has no focus to compare.
        if (c.focus) {
            EXPECT_EQ(focused, c.focus);
        }
    }
    // Only the last case passes every check, so its one space is the only one added.
    EXPECT_EQ(Added(), "ŻÓŁWIEĄĘŚĆŃŹ0");
}

TEST_F(MiejscaParkingoweTest, AnEditClearsTheCloudIdAndTheRowTurnsBlue) {
    // Column 5 is the name column; P01 has cloud id 77 and is not blue, while P02, with cloud id
    // 0, is blue.
    EXPECT_FALSE(PaintedBlue(5, RowOf(1))) << "known to the cloud";
    EXPECT_TRUE(PaintedBlue(5, RowOf(2)));
    EXPECT_TRUE(PaintedBlue(0, RowOf(2))) << "the whole row";
    // The selected row decides which space ButtonZmien opens for editing.
    window().DrawGridMiejscaParkingowe->setRow(RowOf(1));
    Play(dialog(),
         {[&] {
             EXPECT_EQ(dialog().windowTitle(), "Edycja miejsca parkingowego");
             EXPECT_FALSE(dialog().LabelZastepowanie->isVisible());
             // The start number is disabled in an edit, so "P{N}1" is saved as typed and not as a
             // series.
             EXPECT_FALSE(dialog().EditNumer->isEnabled());
             EXPECT_EQ(dialog().ComboBoxIdBramy->currentText(), "Wjazd");
             EXPECT_EQ(dialog().ComboBoxIdAdresu->currentText(), "00950  Warszawa, Długa 7");
             dialog().EditNazwa->setText("P{N}1");
             // Index 1 of the gate combo is Furtka, gate 2.
             Choose(dialog().ComboBoxIdBramy, 1);
             dialog().ButtonOk->click();
         }},
         [&] {
             // The window's button opens the dialog through the global set in SetUp, and Play runs
             // the steps while it is open.
             window().ButtonZmien->click();
             return 0;
         });
    EXPECT_TRUE(dialogs.messages.empty()) << "an edit asks nothing";
    // The edit writes 0 over cloud id 77, and renter 5 is kept.
    EXPECT_EQ(scalar("SELECT concat_ws('|', Nazwa, IdParkingPlaceCloud, IdBramy, IdUzytkownikaWynajmujacego) FROM "
                     "miejsca_parkingowe WHERE IdMiejscaParkingowego = 1"),
              "P{N}1|0|2|5")
        << "the name as typed; the renter stays";
    const auto* p1 = static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(1));
    EXPECT_EQ(p1->IdParkingPlaceCloud, 0);
    EXPECT_EQ(p1->Brama, Bramy->Znajdz(2));
    // With its cloud id cleared, P01 is painted blue like P02.
    EXPECT_TRUE(PaintedBlue(5, RowOf(1)));

    // The next add starts where the edit left the dialog.
    Play(dialog(),
         {[&] {
             // The title, label and start field switch back to adding, but the gate and group keep
             // the last values shown: Furtka from the edit and Najemcy from P01.
             EXPECT_EQ(dialog().windowTitle(), "Dodawanie miejsca parkingowego");
             EXPECT_TRUE(dialog().LabelZastepowanie->isVisible());
             EXPECT_TRUE(dialog().EditNumer->isEnabled());
             EXPECT_EQ(dialog().ComboBoxIdBramy->currentText(), "Furtka");
             EXPECT_EQ(dialog().ComboBoxIdGrupyUzytkownikow->currentText(), "Najemcy");
             dialog().reject();
         }},
         [&] { return dialog().Dodaj(); });
}

TEST_F(MiejscaParkingoweTest, TheGridShowsAddressesGatesGroupsAndUsersAndAnAddSelectsTheNewRow) {
    const int p1 = RowOf(1);
    // The header texts are checked exactly as the grid paints them.
    const std::vector<QString> header = {"L.p.", "Kod poczyowy", "Miejscowość", "Ulica", "Numer",
                                         "Nazwa miejsca parkingowego", "Bama", "Grupa użytkowników",
                                         "Wynajmujący miejsce", "Zamujący miejsce"};
    ASSERT_EQ(window().DrawGridMiejscaParkingowe->columnCount(), 10);
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(Cell(column, 0), header[column]);
    // A user cell shows the first name, last name, a slash and the id; with an empty first name
    // only the last name shows, as for the occupier here.
    const std::vector<QString> row = {QString::number(p1), "00950", "Warszawa", "Długa", "7", "P01", "Wjazd",
                                      "Najemcy", "Jan Nowak / 5", "Lis / 6"};
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(Cell(column, p1), row[column]) << column;
    // P02's renter id is 0, so the cell is empty.
    EXPECT_EQ(Cell(8, RowOf(2)), "") << "no renter";

    Play(dialog(),
         {[&] {
             Type("Z1", "", "");
             dialog().ButtonOk->click();
         }},
         [&] {
             window().ButtonDodaj->click();
             return 0;
         });
    // The space just added has the highest id, and the grid selects its row.
    const int added = std::stoi(scalar("SELECT max(IdMiejscaParkingowego) FROM miejsca_parkingowe"));
    EXPECT_EQ(window().DrawGridMiejscaParkingowe->row(), RowOf(added));
    // One header row plus three spaces gives four rows.
    EXPECT_EQ(window().DrawGridMiejscaParkingowe->rowCount(), 4);
}

// The rentals may remove a renter while the window shows his space.
TEST_F(MiejscaParkingoweTest, ARenterRemovedFromTheModelPaintsAnEmptyCell) {
    // The user goes from the model only, so P01 keeps renter id 5 with nothing to show for it, and
    // the occupier's cell is unaffected.
    Uzytkownicy->Usun(5);
    EXPECT_EQ(Cell(8, RowOf(1)), "");
    EXPECT_EQ(Cell(9, RowOf(1)), "Lis / 6");
}

TEST_F(MiejscaParkingoweTest, ARentedSpaceStaysAndAFreeOneGoesAlone) {
    window().DrawGridMiejscaParkingowe->setRow(RowOf(1));
    // P01 has renter 5, so deletion is refused with a warning and no question is asked.
    window().ButtonUsun->click();
    ExpectMessages({{"Usuwanie miejsca parkingowego",
                     "Wybrane miejsce parkingowe jest wynajmowane. Takiego miejsca nie można usunąć."}},
                   ui::Icon::Warning);

    dialogs.messages.clear();
    // The trash count is taken first so the deletion can be shown to add exactly one item.
    const int trashed = Kosz->Ilosc();
    window().DrawGridMiejscaParkingowe->setRow(RowOf(2));
    // The Yes answers the confirmation that a free space gets.
    dialogs.messageAnswers = {ui::Yes};
    window().ButtonUsun->click();
    ExpectMessages({{"Usuwanie miejsca parkingowego", "Czy na pewno usunąć wybrane miejsce parkingowe?"}},
                   ui::Icon::Question);
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM miejsca_parkingowe"), "P01");
    EXPECT_EQ(MiejscaParkingowe->Znajdz(2), nullptr);
    EXPECT_EQ(MiejscaParkingowe->Rozmiar(), 1);
    EXPECT_EQ(Kosz->Ilosc(), trashed + 1);
}

// A rentals pass goes on after the system stops, and what it commits then
// waits for the next start to reach the model: P02, rented in its table but
// not yet in the model, stays, or its renter would keep the remote with no
// space left whose rental could end.
TEST_F(MiejscaParkingoweTest, ASpaceRentedInItsTableButNotYetInTheModelStays) {
    // The row for space 2 is what lets the pass give P02 a renter in its table.
    exec("INSERT INTO miejsca_parkingowe_wynajem (IdMiejscaParkingowego, Imie, Nazwisko, DataOd, DataDo, "
         "idRentIdentifier, IdentyfikatorRodzaj, IdentyfikatorNumerSeryjny, DataCzasAktualizacji) VALUES "
         "(1, 'Jan', 'Nowak', NOW() - interval '1 day', NOW() + interval '1 day', 0, 0, '', NOW()), "
         "(2, 'Ewa', 'Kos', NOW() - interval '1 day', NOW() + interval '1 day', 1, 1, 'ab12', NOW())");
    // True starts a pass, and the test needs one to be running.
    ASSERT_TRUE(DM->SynchronizujWynajemMiejsc(true).rozpoczety);
    const auto wynajete = [this] {
        // This turns true once the pass has written a renter into space 2's row.
        return scalarNow("SELECT IdUzytkownikaWynajmujacego FROM miejsca_parkingowe "
                         "WHERE IdMiejscaParkingowego=2") != "0";
    };
    // Whatever happens, the pass is over and its changes taken before the
    // fixture goes.
    const auto koniec = qScopeGuard([] {
        // The guard runs even when an ASSERT below returns early, calling with false until the
        // pass is no longer in progress, for at most 20 s at 2 ms steps.
        PollUntil([] { DM->SynchronizujWynajemMiejsc(false); }, [] { return !DM->WynajemWToku(); }, 20s, 2ms);
    });
    // After the table shows the renter, the model must still show none, which is the state this
    // test is about.
    ASSERT_TRUE(PollUntil([] {}, wynajete, 20s, 2ms));
    ASSERT_EQ(static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(2))->IdUzytkownikaWynajmujacego,
              0);

    window().DrawGridMiejscaParkingowe->setRow(RowOf(2));
    dialogs.messageAnswers = {ui::Yes};
    // Deletion is refused even though the model shows no renter, so the check reads the table.
    window().ButtonUsun->click();
    ExpectMessages({{"Usuwanie miejsca parkingowego",
                     "Wybrane miejsce parkingowe jest wynajmowane. Takiego miejsca nie można usunąć."}},
                   ui::Icon::Warning);
    EXPECT_EQ(Rows("miejsca_parkingowe"), 2);
    EXPECT_NE(MiejscaParkingowe->Znajdz(2), nullptr);
}

TEST_F(MiejscaParkingoweTest, AddingAndDeletingWaitForTheSystemToStop) {
    // With the system started, both buttons only warn, in the order clicked, and the dialog is
    // never opened.
    MozgStart();
    window().DrawGridMiejscaParkingowe->setRow(RowOf(2));
    window().ButtonDodaj->click();
    window().ButtonUsun->click();
    ExpectMessages(
        {{"Dodawanie miejsca parkingowego",
          "Nie można dodać miejsca parkingowego podczas gdy system jest uruchomiony."},
         {"Usuwanie miejsca parkingowego", "Nie można usunąć miejsca parkingowego podczas gdy system jest uruchomiony."}},
        ui::Icon::Warning);
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(Rows("miejsca_parkingowe"), 2);
    EXPECT_EQ(MiejscaParkingowe->Rozmiar(), 2);
}
