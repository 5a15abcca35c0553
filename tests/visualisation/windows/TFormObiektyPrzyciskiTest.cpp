// The pickers of a layer's buttons and event kinds (TFormObiektyPrzyciski,
// TFormObiektyRodzajeZdarzen), which behave alike.
#include <gtest/gtest.h>

#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"
#include "tests/support/DialogScript.h"
#include "visualisation/UnitObiektyPrzyciski.h"
#include "visualisation/UnitObiektyRodzajeZdarzen.h"
#include "visualisation/WizualizacjaElement.h"

namespace {

class LayerPickers : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        // The seeding below is skipped when the base set-up skipped or failed, so the test ends as
        // the base decided without records being added.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Sorted by label: Alarm, Brama, Furtka.
        Przyciski->DodajRekord(3, "Furtka", "wejście", Object_Przycisk::Klik, 0, 0, 0, 0, false);
        // GridCells expects "Tak" in the group column for Alarm, whose eighth argument is 3, and
        // "Nie" for Brama, whose eighth argument is 0.
        Przyciski->DodajRekord(5, "Alarm", "", Object_Przycisk::Bistabilny, 0, 0, 0, 3, false);
        // Kind 7 has no name on the desk, so GridCells expects an empty kind cell for Brama.
        Przyciski->DodajRekord(8, "Brama", "wjazd", 7, 0, 0, 0, 0, false);
        // Only group 1 is added: Pożar points to it and shows "Pożarowe", while Dym points to
        // group 9, which does not exist, and shows an empty group cell.
        GrupyZdarzen->DodajRekord(1, "Pożarowe", 1);
        RodzajeZdarzen->DodajRekord(4, "Pożar", 1, 0, 0, 0, 0, "");
        RodzajeZdarzen->DodajRekord(6, "Dym", 9, 0, 0, 0, 0, "");
    }
};

// One picker as the tests drive it: its ids on the layer and its form.
struct Picker {
    const char* name;
    // Each pass of the test loop builds a fresh form from this.
    std::function<std::unique_ptr<TFormDwieListy>()> make;
    // Casts the shared base back to the concrete form to call its Wybierz, whose result tells
    // whether OK closed the dialog.
    std::function<bool(TFormDwieListy&, WIZUALIZACJA_ELEMENT&)> choose;
    // Picks which id vector of the layer this picker edits, so one test body serves both forms.
    std::vector<int> WIZUALIZACJA_ELEMENT::*ids;
    std::vector<int> available; // in sort order
};

// The available ids are the seeded records sorted by label: Alarm 5, Brama 8, Furtka 3, and Dym 6,
// Pożar 4.
std::vector<Picker> Pickers() {
    return {
        {"buttons", [] { return std::make_unique<TFormObiektyPrzyciski>(nullptr); },
         [](TFormDwieListy& f, WIZUALIZACJA_ELEMENT& w) { return static_cast<TFormObiektyPrzyciski&>(f).Wybierz(w); },
         &WIZUALIZACJA_ELEMENT::IdPrzyciskow, {5, 8, 3}},
        {"event kinds", [] { return std::make_unique<TFormObiektyRodzajeZdarzen>(nullptr); },
         [](TFormDwieListy& f, WIZUALIZACJA_ELEMENT& w) {
             return static_cast<TFormObiektyRodzajeZdarzen&>(f).Wybierz(w);
         },
         &WIZUALIZACJA_ELEMENT::IdRodzajowZdarzen, {6, 4}},
    };
}

TEST_F(LayerPickers, MoveAndBackOkAndCancel) {
    for (const Picker& p : Pickers()) {
        SCOPED_TRACE(p.name);
        auto form = p.make();
        WIZUALIZACJA_ELEMENT layer;
        auto& ids = layer.*p.ids;
        // Both grids keep a header row, so the right grid shows all + 1 rows while nothing is
        // chosen.
        const int all = static_cast<int>(p.available.size());

        // An empty layer: only the header on the left; OK stores nothing.
        EXPECT_TRUE(Play(*form,
                         {[&] {
                             // An empty selection still reports two rows, the same count the
                             // reopened form shows with one id chosen.
                             EXPECT_EQ(form->DrawGridWybrane->rowCount(), 2);
                             EXPECT_EQ(form->DrawGridDostepne->rowCount(), all + 1);
                             EXPECT_EQ(form->DrawGridWybrane->columnWidth(0), 10);
                             form->ButtonOk->click();
                         }},
                         [&] { return p.choose(*form, layer); }));
        EXPECT_TRUE(ids.empty());

        // "<" takes the current row off the right; ">" brings it back.
        EXPECT_TRUE(Play(*form,
                         {[&] {
                             // Worked for buttons: right row 2 is Brama and right row 1 is then
                             // Alarm. The left grid sorts them to Alarm, Brama, and removing its
                             // row 1 leaves Brama, which is available[1]. For event kinds, Pożar
                             // and Dym are moved, Dym is removed, and Pożar (4) stays.
                             form->DrawGridDostepne->setRow(2);
                             form->ButtonDodaj->click();
                             // After one move the right grid holds the header plus all - 1 rows.
                             EXPECT_EQ(form->DrawGridDostepne->rowCount(), all);
                             form->DrawGridDostepne->setRow(1);
                             form->ButtonDodaj->click();
                             form->DrawGridWybrane->setRow(1);
                             form->ButtonUsun->click();
                             form->ButtonOk->click();
                         }},
                         [&] { return p.choose(*form, layer); }));
        EXPECT_EQ(ids, std::vector<int>{p.available[1]});

        // Moves then Cancel: the list stays, and the next call starts from it.
        EXPECT_FALSE(Play(*form,
                          {[&] {
                              // Wybierz returns false after Cancel, and the removal made in the
                              // dialog is not written to the layer.
                              form->DrawGridWybrane->setRow(1);
                              form->ButtonUsun->click();
                              form->ButtonAnuluj->click();
                          }},
                          [&] { return p.choose(*form, layer); }));
        EXPECT_EQ(ids, std::vector<int>{p.available[1]});
        EXPECT_TRUE(Play(*form,
                         {[&] {
                             // The reopened form starts from the stored single id: header plus one
                             // row on the left, header plus all - 1 rows on the right.
                             EXPECT_EQ(form->DrawGridWybrane->rowCount(), 2);
                             EXPECT_EQ(form->DrawGridDostepne->rowCount(), all);
                             form->ButtonOk->click();
                         }},
                         [&] { return p.choose(*form, layer); }));
        EXPECT_EQ(ids, std::vector<int>{p.available[1]});
    }
}

// CellText takes the column first and then the row, and row 0 is the header.
TEST_F(LayerPickers, GridCells) {
    TFormObiektyPrzyciski buttons(nullptr);
    WIZUALIZACJA_ELEMENT layer;
    // The ids are stored as 8, 5, but row 1 shows Alarm (5): the chosen grid is ordered by label,
    // not by stored order.
    layer.IdPrzyciskow = {8, 5};
    Play(buttons,
         {[&] {
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 1, 0), "Etykieta");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 2, 0), "W grupie przycisków");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 3, 0), "Rodzaj");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 4, 0), "Opis");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 1, 1), "Alarm");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 2, 1), "Tak");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 3, 1), "Bistabilny");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 2, 2), "Nie");
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 3, 2), "") << "a kind the desk does not know";
             EXPECT_EQ(CellText(*buttons.DrawGridWybrane, 4, 2), "wjazd");
             EXPECT_EQ(CellText(*buttons.DrawGridDostepne, 3, 1), "Klik");
             // Cancel ends Play and leaves the layer's ids unchanged.
             buttons.ButtonAnuluj->click();
         }},
         [&] { return buttons.Wybierz(layer); });

    TFormObiektyRodzajeZdarzen kinds(nullptr);
    // Dym sorts first, so its missing group shows on row 1 and Pożar's group shows on row 2.
    layer.IdRodzajowZdarzen = {4, 6};
    Play(kinds,
         {[&] {
             EXPECT_EQ(CellText(*kinds.DrawGridWybrane, 1, 1), "Dym");
             EXPECT_EQ(CellText(*kinds.DrawGridWybrane, 2, 1), "") << "its group is gone";
             EXPECT_EQ(CellText(*kinds.DrawGridWybrane, 2, 2), "Pożarowe");
             kinds.ButtonAnuluj->click();
         }},
         [&] { return kinds.Wybierz(layer); });
}

} // namespace
