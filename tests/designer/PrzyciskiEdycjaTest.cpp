// The operator button dialog and its pick list.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "designer/PoleKoloru.h"
#include "designer/UnitPrzyciskiEdycja.h"
#include "designer/UnitPrzyciskiLista.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Kolory.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"

namespace {

// Event kinds 5 and 6; buttons 1, 2 under 1 and 3 under 2, in the table
// and in memory.
class PrzyciskiEdycjaTest : public DesignerTest {
protected:
    // Returns before seeding when the base fixture skipped or failed, so no rows are written
    // without a working database. The table rows and the in-memory container are filled with the
    // same three buttons, so the dialog and the test's checks see matching data.
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RodzajeZdarzen->DodajRekord(5, "Pożar", 0, 0, 0, 0, 0, "");
        RodzajeZdarzen->DodajRekord(6, "Zalanie", 0, 0, 0, 0, 0, "");
        // Button 3 gets Rodzaj 7, a kind that the dialog and the pick list give no name. Button 1
        // points at event kind 6.
        exec("INSERT INTO przyciski (IdPrzycisku, Etykieta, Opis, Rodzaj, Kolor, KolorGrupy, IdZdarzenia, "
             "IdPrzyciskuRodzic, WszystkieWarstwy) VALUES (1, 'A', 'grupa', 0, 255, 65280, 6, 0, 0), "
             "(2, 'B', '', 1, 0, 0, 0, 1, 1), (3, 'C', '', 7, 0, 0, 0, 2, 0)");
        // Moves the id sequence past the three explicit ids, so a button added later gets id 4 and
        // does not collide with 1.
        exec("SELECT setval('przyciski_idprzycisku_seq', 3)");
        Przyciski->DodajRekord(1, "A", "grupa", 0, 255, 65280, 6, 0, false);
        Przyciski->DodajRekord(2, "B", "", 1, 0, 0, 0, 1, true);
        Przyciski->DodajRekord(3, "C", "", 7, 0, 0, 0, 2, false);
        // Opened last, after both the rows and the container are in place.
        DM->TablePrzyciski.open();
    }

    // Casts whatever the container's lookup returns for the id.
    Object_Przycisk* Przycisk(int id) { return static_cast<Object_Przycisk*>(Przyciski->Znajdz(id)); }
    // Reads the stored row as one comma-joined string in column order. An empty Opis is an empty
    // string rather than NULL, so it still leaves an empty field. Example: the seeded button 2
    // reads "B,,1,0,0,0,1,1", with the boolean shown as 1.
    std::string Row(int id) {
        return scalar("SELECT concat_ws(',', Etykieta, Opis, Rodzaj, Kolor, KolorGrupy, IdZdarzenia, "
                      "IdPrzyciskuRodzic, WszystkieWarstwy) FROM przyciski WHERE IdPrzycisku = " +
                      std::to_string(id));
    }
    // Plays one showing of Edytuj(id): its single step applies change and presses OK, and the
    // result is what Edytuj returns. The by-reference captures hold because Play runs inside this
    // call.
    bool EditOk(int id, std::function<void()> change) {
        return Play(form, {[&] {
                        change();
                        form.ButtonOk->click();
                    }},
                    [&] { return form.Edytuj(id); });
    }

    // One dialog is reused across every Dodaj and Edytuj in a test, so what one showing stores can
    // reappear in the next.
    TFormPrzyciskiEdycja form;
};

} // namespace

// The first OK has no kind chosen. It is refused with a message and the dialog stays open, so the
// second step runs. There an event kind is picked and the box is then unticked, so the stored
// IdZdarzenia is 0 despite the combo choice. The untouched colours keep the 8421504 default.
TEST_F(PrzyciskiEdycjaTest, AFirstAddIsGreyAndAnUntickedEventKindStoresNone) {
    Object_Przycisk* przycisk = Play(form,
                                     {[&] {
                                          EXPECT_EQ(form.windowTitle(), "Dodawanie przycisku");
                                          EXPECT_EQ(form.PaintBoxKolor->Kolor(), 8421504);
                                          EXPECT_EQ(form.PaintBoxKolorGrupy->Kolor(), 8421504);
                                          EXPECT_EQ(form.ComboBoxRodzaj->currentIndex(), -1);
                                          EXPECT_FALSE(form.ComboBoxRodzajZdarzenia->isEnabled());
                                          EXPECT_EQ(form.ComboBoxRodzajZdarzenia->count(), 2);
                                          form.EditEtykieta->setText("Wjazd");
                                          form.ButtonOk->click();
                                      },
                                      [&] {
                                          Choose(form.ComboBoxRodzaj, 1);
                                          form.CheckBoxSygnalizacjaZadrzenia->click();
                                          EXPECT_TRUE(form.ComboBoxRodzajZdarzenia->isEnabled());
                                          Choose(form.ComboBoxRodzajZdarzenia, 1);
                                          form.CheckBoxSygnalizacjaZadrzenia->click();
                                          form.CheckBoxWszystkieWarstwy->click();
                                          form.ButtonOk->click();
                                      }},
                                     [&] { return form.Dodaj(); });
    ASSERT_NE(przycisk, nullptr);
    // Only the first OK is refused, so exactly one message is recorded.
    EXPECT_EQ(Messages(), std::vector<QString>{"Nalezy wybrać rodzaj przycisku."});
    ExpectErrorBoxes();
    // Label, empty description, kind 1, both colours at the default, no event, no parent, all
    // layers ticked.
    EXPECT_EQ(Row(przycisk->Id()), "Wjazd,,1,8421504,8421504,0,0,1");
    EXPECT_EQ(przycisk->Rodzaj, Object_Przycisk::Bistabilny);
    EXPECT_EQ(przycisk->IdZdarzenia, 0);
    EXPECT_EQ(przycisk->Zdarzenie, nullptr);
    EXPECT_TRUE(przycisk->WszystkieWarstwy);
    EXPECT_EQ(Przyciski->Znajdz(przycisk->Id()), przycisk);

    Play(form,
         {[&] {
             EXPECT_FALSE(form.CheckBoxSygnalizacjaZadrzenia->isChecked()) << "the next show starts from what was stored";
             form.reject();
         }},
         [&] { return form.Dodaj(); });
}

// The first picker answer, nullopt, cancels, so the button colour keeps its system value. The
// second answer, blue, becomes the group colour.
TEST_F(PrzyciskiEdycjaTest, ColoursComeFromThePickerAndASystemColourStaysAsStored) {
    Przycisk(2)->Kolor = Object_Przycisk::KolorPrzycisku;
    dialogs.colourAnswers = {std::nullopt, QColor(0, 0, 255)};
    ASSERT_TRUE(EditOk(2, [&] {
        form.ButtonKolory->click();
        form.ButtonKoloryGrupy->click();
    }));
    ASSERT_EQ(dialogs.colours.size(), 2u);
    // The picker for a system colour starts from the palette's Button colour, not from the raw
    // stored number.
    EXPECT_EQ(dialogs.colours[0].initial, form.palette().color(QPalette::Button)) << "a system colour as painted";
    EXPECT_EQ(dialogs.colours[1].initial, QColor(0, 0, 0));
    EXPECT_EQ(Row(2), "B,,1,-16777201,16711680,0,1,1") << "0xFF00000F kept, blue as 0x00BBGGRR";
    EXPECT_EQ(Przycisk(2)->Kolor, Object_Przycisk::KolorPrzycisku);
    EXPECT_EQ(Przycisk(2)->KolorGrupy, 0xFF0000);

    // Pixel (2,2) lies inside the colour field and shows the system colour as painted.
    QImage pole(form.PaintBoxKolor->size(), QImage::Format_RGB32);
    form.PaintBoxKolor->render(&pole);
    EXPECT_EQ(pole.pixelColor(2, 2), form.palette().color(QPalette::Button));
}

// The edit changes only the label. All other fields stay as seeded, including event 6 resolved to
// its kind object.
TEST_F(PrzyciskiEdycjaTest, AddAfterEditShowsTheEditedButton) {
    ASSERT_TRUE(EditOk(1, [&] {
        EXPECT_EQ(form.windowTitle(), "Edycja przycisku");
        EXPECT_EQ(form.EditOpis->text(), "grupa");
        EXPECT_TRUE(form.CheckBoxSygnalizacjaZadrzenia->isChecked());
        EXPECT_EQ(form.ComboBoxRodzajZdarzenia->currentIndex(), 1);
        EXPECT_FALSE(form.CheckBoxUkrytyPodPrzyciskiem->isChecked());
        form.EditEtykieta->setText("A2");
    }));
    EXPECT_EQ(Row(1), "A2,grupa,0,255,65280,6,0,0");
    EXPECT_EQ(Przycisk(1)->Zdarzenie, RodzajeZdarzen->Znajdz(6));

    // After editing button 2, Dodaj opens with button 2's values under the add title. Its event
    // box is unticked because IdZdarzenia is 0.
    ASSERT_TRUE(EditOk(2, [] {}));
    Play(form,
         {[&] {
             EXPECT_EQ(form.windowTitle(), "Dodawanie przycisku");
             EXPECT_EQ(form.EditEtykieta->text(), "B");
             EXPECT_EQ(form.ComboBoxRodzaj->currentIndex(), 1);
             EXPECT_EQ(form.PaintBoxKolor->Kolor(), 0);
             EXPECT_FALSE(form.CheckBoxSygnalizacjaZadrzenia->isChecked());
             EXPECT_TRUE(form.CheckBoxUkrytyPodPrzyciskiem->isChecked());
             EXPECT_TRUE(form.ComboBoxPrzyciskRodzic->isEnabled());
             // Index 0 of the parent list is button 1, B's parent.
             EXPECT_EQ(form.ComboBoxPrzyciskRodzic->currentIndex(), 0);
             EXPECT_TRUE(form.CheckBoxWszystkieWarstwy->isChecked());
             form.reject();
         }},
         [&] { return form.Dodaj(); });
}

// Editing button 1, two parent choices are refused with the same message. The first is button 1
// itself. The second is C, whose chain B then A leads back to button 1. The third step unticks the
// hidden box and saves with no parent.
TEST_F(PrzyciskiEdycjaTest, TheParentListOffersEveryButtonButRefusesACycle) {
    const bool zapisano = Play(form,
                               {[&] {
                                    EXPECT_EQ(form.ComboBoxPrzyciskRodzic->count(), 3) << "the edited one included";
                                    form.CheckBoxUkrytyPodPrzyciskiem->click();
                                    Choose(form.ComboBoxPrzyciskRodzic, 0); // itself
                                    form.ButtonOk->click();
                                },
                                [&] {
                                    Choose(form.ComboBoxPrzyciskRodzic, 2); // C, under B, under A
                                    form.ButtonOk->click();
                                },
                                [&] {
                                    form.CheckBoxUkrytyPodPrzyciskiem->click();
                                    form.ButtonOk->click();
                                }},
                               [&] { return form.Edytuj(1); });
    EXPECT_TRUE(zapisano);
    EXPECT_EQ(Messages(), std::vector<QString>(2, "Przycisk nie może należeć do własnej grupy."));
    EXPECT_EQ(Przycisk(1)->IdPrzyciskuRodzic, 0);

    // Moving C under A makes no cycle; a new button may go under any.
    ASSERT_TRUE(EditOk(3, [&] {
        // C's stored kind 7 shows as none, so a kind must be chosen or OK would be refused.
        Choose(form.ComboBoxRodzaj, 0);
        Choose(form.ComboBoxPrzyciskRodzic, 0);
    }));
    EXPECT_EQ(Przycisk(3)->Rodzic, Przycisk(1));
    // This Dodaj starts from C's values just stored, so the new button inherits parent 1. The
    // message count staying at 2 shows nothing was refused.
    Object_Przycisk* nowy = Play(form, {[&] { form.ButtonOk->click(); }}, [&] { return form.Dodaj(); });
    ASSERT_NE(nowy, nullptr);
    EXPECT_EQ(nowy->IdPrzyciskuRodzic, 1);
    EXPECT_EQ(Messages().size(), 2u);
}

// Kind 7 shows as index -1. One refused OK, then index 0 stores Klik.
TEST_F(PrzyciskiEdycjaTest, AnUnknownKindShowsNoneAndMustBeChosen) {
    EXPECT_TRUE(Play(form,
                     {[&] {
                          EXPECT_EQ(form.ComboBoxRodzaj->currentIndex(), -1);
                          form.ButtonOk->click();
                      },
                      [&] {
                          Choose(form.ComboBoxRodzaj, 0);
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(3); }));
    EXPECT_EQ(Messages(), std::vector<QString>{"Nalezy wybrać rodzaj przycisku."});
    EXPECT_EQ(Przycisk(3)->Rodzaj, Object_Przycisk::Klik);
}

TEST_F(PrzyciskiEdycjaTest, ThePickListNamesTheKindsItKnows) {
    // Changed in memory only; the list reads the container.
    Przycisk(1)->Rodzaj = 7;
    TFormPrzyciskiLista lista(nullptr);
    EXPECT_EQ(lista.windowTitle(), "Przyciski");
    ASSERT_EQ(lista.DrawGrid->columnCount(), 4);
    // Three button rows plus one more. Row 1 holds button 1 and row 2 holds button 2.
    EXPECT_EQ(lista.DrawGrid->rowCount(), 4);
    // Column 3 holds the kind. An unnamed kind paints nothing there, while kind 1 in row 2 does.
    EXPECT_FALSE(Painted(*lista.DrawGrid, 3, 1)) << "kind 7";
    EXPECT_TRUE(Painted(*lista.DrawGrid, 3, 2));
    EXPECT_EQ(TFormPrzyciskiLista::NazwaRodzaju(0), "Klik");
    EXPECT_EQ(TFormPrzyciskiLista::NazwaRodzaju(1), "Bistabilny");
    // A negative kind gets an empty name, as an unknown kind does.
    EXPECT_EQ(TFormPrzyciskiLista::NazwaRodzaju(-1), "");
    // Selecting row 2 makes Wybrany return button 2 from the container.
    lista.DrawGrid->setRow(2);
    EXPECT_EQ(lista.Wybrany(), Przycisk(2));
}
