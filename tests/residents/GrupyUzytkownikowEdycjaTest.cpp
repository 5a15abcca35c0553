// The user-group dialog with the gates' rights.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Objects_Trash.h"
#include "designer/UnitBramyGrupyUzytkownikow.h"
#include "platform/ui/DrawGrid.h"
#include "residents/UnitGrupyUzytkownikowEdycja.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/OsiedleFixture.h"

namespace {

namespace ui = platform::ui;

// Fixture for the group dialog, built on the group data of OsiedleTest. The tests rely on this
// data: group 1 "Mieszkańcy" has rights 11, 12 and 13 on gates 1, 2 and 3 with masks 5, 15 and 0.
// Group 2 has right 21, on gate 2 with mask 1.
class GrupyUzytkownikowEdycjaTest : public OsiedleTest {
protected:
    // gate:mask of the group's right rows, by key.
    std::string StoredRights(int group) {
        // Rows come in key order, so a rewrite shows up in the order and not only in the set. A
        // group with no rows is compared as the empty string.
        return scalar("SELECT string_agg(IdBramy || ':' || Przycisk, ',' ORDER BY IdGrupyUzytkownikowBramy) "
                      "FROM grupy_uzytkownikow_bramy WHERE IdGrupyUzytkownikow = " + std::to_string(group));
    }
    // The keys tell a rewrite from rows left in place. The seeded keys are 11, 12 and 13; fresh
    // inserts get 101 and on.
    std::string StoredKeys(int group) {
        return List("IdGrupyUzytkownikowBramy",
                    "grupy_uzytkownikow_bramy WHERE IdGrupyUzytkownikow = " + std::to_string(group));
    }
    // The same of the global container, in its order, with each right's
    // links checked.
    static std::string Rights(int group) {
        std::string s;
        // The container spans every group, so rows of other groups are skipped rather than taken
        // as the end.
        for (int i = 0; i < GrupyUzytkownikowBramy->Rozmiar(); ++i) {
            const auto& p = *static_cast<const Object_Grupa_Uzytkownikow_Brama*>(GrupyUzytkownikowBramy->Element(i));
            if (p.IdGrupyUzytkownikow != group)
                continue;
            // Each kept right must point at the live group and gate objects that the containers
            // hold for its ids. A right left with a pointer to a replaced object fails here.
            EXPECT_EQ(p.Grupa, GrupyUzytkownikow->Znajdz(group));
            EXPECT_EQ(static_cast<Object*>(p.Brama), Bramy->Znajdz(p.IdBramy));
            s += (s.empty() ? "" : ",") + std::to_string(p.IdBramy) + ":" + std::to_string(p.Przycisk);
        }
        return s;
    }
    // In the open dialog: the rights picker takes every right back.
    std::function<void()> RemoveEveryRight() {
        // Built as a step for Play, so it runs while the dialog is open, between other steps.
        return [this] {
            PlayIn<TFormBramyGrupyUzytkownikow>(form, [&] { form.ButtonBramyEdycja->click(); },
                                                {[](TFormBramyGrupyUzytkownikow& picker) {
                                                    // There are three gates, so the available grid
                                                    // holding four rows (header plus three) means every
                                                    // gate went back. The loop also ends when the chosen
                                                    // grid has no data row left to select.
                                                    while (picker.DrawGridGrupyBramyWybrane->row() >= 1 &&
                                                           picker.DrawGridBramyDostepne->rowCount() < 4) {
                                                        // Row 1 is selected again on each pass because each
                                                        // removal shifts the remaining rows up.
                                                        picker.DrawGridGrupyBramyWybrane->setRow(1);
                                                        picker.ButtonDelClick();
                                                    }
                                                    picker.ButtonOk->click();
                                                }});
            // After the picker's OK, the dialog's working list must be empty, not only its grid.
            EXPECT_EQ(form.UprawnieniaBram.Rozmiar(), 0);
        };
    }
    // OK is always the last step, so Edytuj's result is the saved-or-not answer that the tests
    // assert on.
    bool EditOk(int group, std::vector<std::function<void()>> steps = {}) {
        steps.push_back([&] { form.ButtonOk->click(); });
        return Play(form, steps, [&] { return form.Edytuj(group); });
    }

    // One dialog per fixture instance, which every helper step drives.
    TFormGrupyUzytkownikowEdycja form;
};

} // namespace

// Saving with no change still deletes and reinserts every right of the group. Only keys change;
// gates and masks stay.
TEST_F(GrupyUzytkownikowEdycjaTest, AnUnchangedSaveRewritesTheRightsWithNewKeys) {
    ASSERT_TRUE(EditOk(1, {[&] {
        EXPECT_EQ(form.windowTitle(), "Edycja grupy użytkowników");
        EXPECT_EQ(form.EditNazwa->text(), "Mieszkańcy");
        // "Brama" orders the rights by the gates' names.
        emit form.DrawGridBramy->headerClicked(1);
        // Sorted by name, gate 3 comes first, then gate 2, then gate 1. Mask 5 has bits 0 and 2
        // set, so it shows "1-3-". Mask 15 shows "1234", and mask 0 shows "----".
        ExpectCells(*form.DrawGridBramy, {{1, 1, "Brama boczna", ui::DoLewej},
                                          {2, 1, "----", ui::DoLewej},
                                          {1, 2, "Furtka", ui::DoLewej},
                                          {2, 2, "1234", ui::DoLewej},
                                          {1, 3, "Wjazd", ui::DoLewej},
                                          {2, 3, "1-3-", ui::DoLewej}});
        emit form.DrawGridBramy->headerClicked(0);
        ExpectCells(*form.DrawGridBramy, {{1, 1, "Wjazd", ui::DoLewej}});
    }}));
    EXPECT_EQ(StoredRights(1), "1:5,2:15,3:0");
    EXPECT_EQ(StoredKeys(1), "101,102,103") << "every right is written afresh";
    EXPECT_EQ(Rights(1), "1:5,2:15,3:0");
    // The model holds the other group's 21 and the three new keys. None of 11, 12 or 13 remains.
    EXPECT_EQ(Ids(*GrupyUzytkownikowBramy), (std::vector<int>{21, 101, 102, 103}));
    // The three replaced right objects are parked in Kosz, not left in the container.
    EXPECT_EQ(Kosz->Ilosc(), 3);
    EXPECT_EQ(StoredRights(2), "2:1") << "the other group's right stays";
    EXPECT_EQ(form.UprawnieniaBram.Rozmiar(), 0) << "no links into the model are kept after the call";
}

TEST_F(GrupyUzytkownikowEdycjaTest, RightsTakenBackInThePickerLeaveTheGroupNone) {
    ASSERT_TRUE(EditOk(1, {RemoveEveryRight()}));
    EXPECT_EQ(StoredRights(1), "");
    EXPECT_EQ(Rights(1), "");
    EXPECT_EQ(StoredRights(2), "2:1");
}

// Cancel comes after the picker has already emptied the working list.
TEST_F(GrupyUzytkownikowEdycjaTest, CancelWritesNothingAndTheNextEditShowsTheStoredRights) {
    EXPECT_FALSE(Play(form, {RemoveEveryRight(), [&] { form.ButtonCancel->click(); }},
                      [&] { return form.Edytuj(1); }));
    EXPECT_EQ(StoredKeys(1), "11,12,13");
    EXPECT_EQ(Rights(1), "1:5,2:15,3:0");
    // The next edit reloads all three stored rights into the working list.
    EXPECT_TRUE(EditOk(1, {[&] { EXPECT_EQ(form.UprawnieniaBram.Rozmiar(), 3); }}));
}

TEST_F(GrupyUzytkownikowEdycjaTest, ANewGroupIsStoredBeforeItsRights) {
    auto* group = Play(form,
                       {[&] {
                            EXPECT_EQ(form.windowTitle(), "Dodawanie grupy użytkowników");
                            // The second row is the grid's empty data row.
                            EXPECT_EQ(form.DrawGridBramy->rowCount(), 2) << "the header and no right";
                            form.EditNazwa->setText("Goście");
                            PlayIn<TFormBramyGrupyUzytkownikow>(form, [&] { form.ButtonBramyEdycja->click(); },
                                                                {[](TFormBramyGrupyUzytkownikow& picker) {
                                                                    // Row 1 of the available grid is "Brama boczna",
                                                                    // gate 3. Checking box 1 sets bit 1, which gives
                                                                    // mask 2, shown as "-2--" and stored as "3:2".
                                                                    picker.DrawGridBramyDostepne->setRow(1);
                                                                    picker.ButtonAddClick();
                                                                    picker.CheckBoxPrzycisk[1]->click();
                                                                    picker.ButtonOk->click();
                                                                }});
                            // One right still fills the single data row, so the row count does not
                            // grow.
                            EXPECT_EQ(form.DrawGridBramy->rowCount(), 2);
                            ExpectCells(*form.DrawGridBramy, {{1, 1, "Brama boczna", ui::DoLewej},
                                                              {2, 1, "-2--", ui::DoLewej}});
                            form.ButtonOk->click();
                        }},
                       [&] { return form.Dodaj(); });
    ASSERT_NE(group, nullptr);
    // The group gets key 101, and its right refers to that key. The group row therefore has to
    // exist before the right is inserted.
    EXPECT_EQ(group->Id(), 101);
    EXPECT_EQ(scalar("SELECT Nazwa FROM grupy_uzytkownikow WHERE IdGrupyUzytkownikow = 101"), "Goście");
    EXPECT_EQ(StoredRights(101), "3:2");
    EXPECT_EQ(Rights(101), "3:2");
}

// Nothing of the new list reaches the table or the model unless all of it
// does: the old rights still admit the group's residents.
TEST_F(GrupyUzytkownikowEdycjaTest, AFailureAtTheSecondRightKeepsTheOldRightsEverywhere) {
    // NOT VALID leaves the stored gate-2 row (key 12) alone. Only new inserts for gate 2 fail, and
    // in key order that is the second right: gate 1, then gate 2.
    exec("ALTER TABLE grupy_uzytkownikow_bramy ADD CONSTRAINT bez_furtki CHECK (IdBramy <> 2) NOT VALID");
    // The rename rides in the same save, so the rollback must undo it as well.
    EXPECT_FALSE(EditOk(1, {[&] { form.EditNazwa->setText("Lokatorzy"); }}));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].startsWith("Zapis do bazy danych nie powiódł się:")) << Messages()[0].toStdString();
    ExpectErrorBoxes();

    EXPECT_EQ(StoredKeys(1), "11,12,13");
    // Three rights of group 1 plus group 2's right: the table view was re-read to its state before
    // the save.
    EXPECT_EQ(DM->TableGrupyUzytkownikowBramy.recordCount(), 4) << "the rows read again after the rollback";
    EXPECT_EQ(scalar("SELECT Nazwa FROM grupy_uzytkownikow WHERE IdGrupyUzytkownikow = 1"), "Mieszkańcy");
    EXPECT_EQ(static_cast<Object_Grupa_Uzytkownikow*>(GrupyUzytkownikow->Znajdz(1))->Nazwa.str(), "Mieszkańcy");
    EXPECT_EQ(Ids(*GrupyUzytkownikowBramy), (std::vector<int>{11, 12, 13, 21}));
    // Right 12 is the gate-2 row whose reinsert failed. It must still be linked to group 1 and
    // keep its old mask.
    const auto* right = static_cast<Object_Grupa_Uzytkownikow_Brama*>(GrupyUzytkownikowBramy->Znajdz(12));
    EXPECT_EQ(right->Grupa, GrupyUzytkownikow->Znajdz(1));
    EXPECT_TRUE(right->Obejmuje(4));
    // Nothing goes to Kosz when the save fails, and no transaction is left open afterwards.
    EXPECT_EQ(Kosz->Ilosc(), 0);
    EXPECT_FALSE(DM->FDConnection.inTransaction());
}

TEST_F(GrupyUzytkownikowEdycjaTest, AGroupWhoseRowWentGetsNoRights) {
    // The row goes from under the open dialog, so the save finds no group to write.
    exec("DELETE FROM grupy_uzytkownikow WHERE IdGrupyUzytkownikow = 1");
    EXPECT_FALSE(EditOk(1, {RemoveEveryRight()}));
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              "Ten element został w międzyczasie usunięty z bazy danych. Zmiany nie zostały zapisane."}));
    // The emptied working list writes nothing: the old rows and objects stay.
    EXPECT_EQ(StoredKeys(1), "11,12,13");
    EXPECT_EQ(Rights(1), "1:5,2:15,3:0");
}
