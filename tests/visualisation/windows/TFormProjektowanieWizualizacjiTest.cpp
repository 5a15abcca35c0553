// The visualisation designer window offscreen, with the engine's null
// driver, on the test's own database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Object_Przycisk.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/visualisation/windows/DesignerOnNullEngine.h"
#include "visualisation/Treeviewcheckboxes.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"

namespace ui = platform::ui;

namespace {

// Shared helpers for the designer tests below: they open and close the form, seed and read the
// obiekty tables, and find tree items by name.
class DesignerWindow : public DesignerOnNullEngine {
protected:
    std::unique_ptr<TFormProjektowanieWizualizacji> Open() {
        auto form = std::make_unique<TFormProjektowanieWizualizacji>(nullptr);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; a form that failed to start is still returned and the test goes on
        // against it.
        EXPECT_TRUE(form->Uruchomiony());
        form->show();
        return form;
    }

    // Closes it as the operator does; whether it closed.
    static bool Close(TFormProjektowanieWizualizacji& form) {
        // Closing goes through the same button the operator uses. A save that fails and is
        // answered No keeps the window visible, so this returns false.
        form.ButtonClose->click();
        return !form.isVisible();
    }

    // The stored layers, depth first, as "name kind parent" lines.
    std::string Stored() {
        // coalesce turns the NULL that string_agg gives on an empty table into an empty string.
        // For the fresh database this yields "Wizualizacja 0 0": name, kind 0, parent 0.
        return scalar("SELECT coalesce(string_agg(Nazwa || ' ' || Rodzaj || ' ' || IdObiektRodzic, ';' ORDER BY "
                      "IdObiekt), '') FROM obiekty");
    }

    // Two roots, the first with a building "Dom" under it, and three more
    // layers under the house: a button layer, an event-kind layer and one of
    // a kind this program does not know.
    void StoreTree() {
        // The parent values 1 and 3 are taken as the ids of the first and third rows inserted
        // here: "Dom" hangs under "Osiedle", and the kind 1, 2 and 7 layers hang under "Dom".
        exec("INSERT INTO obiekty (IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, KolorPodloga, X, Y, Z, "
             "Wysokosc, Poziom, Widok, NazwaPolozenie) VALUES "
             "(0, 0, 'Osiedle', 1, 2, 3, 0, 0, 0, 50, 0, 0, 0),"
             "(0, 0, 'Parking', 1, 2, 3, 0, 0, 0, 50, 0, 0, 0),"
             "(1, 0, 'Dom', 4, 5, 6, 0, 0, 0, 30, 12, 2, 3),"
             "(3, 1, 'Przyciski', 7, 8, 9, 0, 0, 0, 5, 0, 0, 0),"
             "(3, 2, 'Alarmy', 7, 8, 9, 0, 0, 0, 5, 0, 0, 0),"
             "(3, 7, 'Obcy', 10, 11, 12, 1, 2, 3, 6, 1, 1, 1)");
        // Links "Dom" (3) to button 9 and "Obcy" (6) to button 4, so a later test can check that
        // the links follow the layers' new ids after a save.
        exec("INSERT INTO obiekty_przyciski (IdObiekt, IdPrzycisku) VALUES (3, 9), (6, 4)");
    }

    static QTreeWidgetItem* Find(TFormProjektowanieWizualizacji& form, const QString& name) {
        // The match is exact and walks the whole tree, not just the top level. The names StoreTree
        // uses are unique, so the first hit is the one meant.
        const auto items = form.TreeViewObjects->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return items.empty() ? nullptr : items.front();
    }

    static std::vector<QToolButton*> KindButtons(TFormProjektowanieWizualizacji& f) {
        // These are the 14 tools a non-building layer turns off. ToolButtonObjectRemove is left
        // out because removal stays enabled for every layer kind.
        return {f.ToolButtonBuildingAdd, f.ToolButtonButtonAdd, f.ToolButtonAlertAdd, f.ToolButtonSelectAll,
                f.ToolButtonMove,        f.ToolButtonDraw,      f.ToolButtonEdit,     f.ToolButtonRemove,
                f.ToolButtonNoSnap,      f.ToolButtonSnapVertex, f.ToolButtonSnapEdge, f.ToolButtonCut,
                f.ToolButtonCopy,        f.ToolButtonPaste};
    }
};

TEST_F(DesignerWindow, AnEmptyDatabaseGetsTheCheckedRootWhichCannotBeRemovedAndIsStored) {
    auto form = Open();
    ASSERT_EQ(form->TreeViewObjects->topLevelItemCount(), 1);
    QTreeWidgetItem* root = form->TreeViewObjects->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Wizualizacja");
    EXPECT_TRUE(IsTreeNodeChecked(root));
    // Image 24 marks a building layer. Elsewhere 25 marks buttons, 26 marks events and 0 marks an
    // unknown kind.
    EXPECT_EQ(TreeViewStanow::ImageIndex(root), 24);
    EXPECT_EQ(form->Wybrana(), root);
    EXPECT_TRUE(TFormProjektowanieWizualizacji::Warstwa(root).Wezel.isVisible());

    // Removing the lone root neither asks nor changes the tree: the tree always keeps one root.
    form->ToolButtonObjectRemove->click();
    EXPECT_TRUE(dialogs.messages.empty()) << "nothing asked";
    EXPECT_EQ(form->TreeViewObjects->topLevelItemCount(), 1);

    ASSERT_TRUE(Close(*form));
    EXPECT_EQ(Stored(), "Wizualizacja 0 0");
}

// The next sibling, else the previous one, else the parent; No removes
// nothing.
TEST_F(DesignerWindow, RemovingALayerAsksAndSelectsItsNeighbour) {
    auto form = Open();
    QTreeWidgetItem* root = form->TreeViewObjects->topLevelItem(0);
    // The tree built here: root holds a and b, a holds only, and only holds one unnamed sublayer,
    // so removing only also takes a grandchild with it.
    QTreeWidgetItem* a = form->DodajWarstwe(root, WarstwaBudynek);
    QTreeWidgetItem* b = form->DodajWarstwe(root, WarstwaBudynek);
    QTreeWidgetItem* only = form->DodajWarstwe(a, WarstwaBudynek);
    form->DodajWarstwe(only, WarstwaBudynek);

    form->TreeViewObjects->setCurrentItem(only);
    // The scripted dialogs answer the next message box with No, and they record its caption, text
    // and default button for the checks below.
    dialogs.messageAnswers = {ui::No};
    form->ToolButtonObjectRemove->click();
    EXPECT_EQ(a->childCount(), 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie warstwy");
    EXPECT_EQ(dialogs.messages[0].text, "Czu usunąć wybraną warstwę i wszystkie powiązane z nią elementy");
    EXPECT_EQ(dialogs.messages[0].defaultButton, ui::No);

    dialogs.messageAnswers = {ui::Yes};
    form->ToolButtonObjectRemove->click();
    EXPECT_EQ(a->childCount(), 0) << "with its sublayer";
    // only had no sibling, so the rule falls through to its parent.
    EXPECT_EQ(form->Wybrana(), a) << "an only child leaves its parent selected";

    form->TreeViewObjects->setCurrentItem(b);
    dialogs.messageAnswers = {ui::Yes};
    form->ToolButtonObjectRemove->click();
    // b has no next sibling, so the previous sibling a is chosen over the parent.
    EXPECT_EQ(form->Wybrana(), a) << "the last child leaves the one before it selected";

    ASSERT_TRUE(Close(*form));
    // Layers added through DodajWarstwe are named "Nowy". The saved parent 1 is the root's new id.
    EXPECT_EQ(Stored(), "Wizualizacja 0 0;Nowy 0 1");
}

// Kinds 1, 2 and an unknown one disable the building tools and leave the
// panel; the unknown kind has a node, image 0 and is stored as it came.
TEST_F(DesignerWindow, LayersOtherThanBuildingsDisableTheToolsAndSurviveASave) {
    StoreTree();
    auto form = Open();
    ASSERT_EQ(form->TreeViewObjects->topLevelItemCount(), 2);
    // On opening, the first root is selected, not the deepest layer.
    EXPECT_EQ(form->Wybrana(), form->TreeViewObjects->topLevelItem(0));
    form->TreeViewObjects->setCurrentItem(Find(*form, "Dom"));
    // The panel reads Dom's Wysokosc 30 and Poziom 12 from the stored row.
    EXPECT_EQ(form->LabeledEditBuildingHeight->text(), "30");
    EXPECT_EQ(form->LabeledEditBuildingLevel->text(), "12");
    for (const char* name : {"Przyciski", "Alarmy", "Obcy"}) {
        SCOPED_TRACE(name);
        QTreeWidgetItem* layer = Find(*form, name);
        ASSERT_NE(layer, nullptr);
        form->TreeViewObjects->setCurrentItem(layer);
        for (QToolButton* b : KindButtons(*form))
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(form->ToolButtonObjectRemove->isEnabled());
        // Selecting a non-building layer leaves the panel's values at the last building shown.
        EXPECT_EQ(form->LabeledEditBuildingHeight->text(), "30") << "the panel keeps the house";
        EXPECT_TRUE(TFormProjektowanieWizualizacji::Warstwa(layer).Wezel) << "every layer has a node";
    }
    EXPECT_EQ(TreeViewStanow::ImageIndex(Find(*form, "Przyciski")), 25);
    EXPECT_EQ(TreeViewStanow::ImageIndex(Find(*form, "Alarmy")), 26);
    EXPECT_EQ(TreeViewStanow::ImageIndex(Find(*form, "Obcy")), 0);
    form->TreeViewObjects->setCurrentItem(Find(*form, "Dom"));
    for (QToolButton* b : KindButtons(*form))
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    ASSERT_TRUE(Close(*form));
    // The save renumbers depth first: Osiedle 1, Dom 2, Przyciski 3, Alarmy 4, Obcy 5, Parking 6.
    // Parents name these new ids, and the unknown kind 7 is written back unchanged.
    EXPECT_EQ(Stored(), "Osiedle 0 0;Dom 0 1;Przyciski 1 2;Alarmy 2 2;Obcy 7 2;Parking 0 0");
    EXPECT_EQ(scalar("SELECT KolorDach || ' ' || X || ' ' || Y || ' ' || Z || ' ' || Wysokosc || ' ' || Poziom || ' ' "
                     "|| Widok || ' ' || NazwaPolozenie FROM obiekty WHERE Nazwa = 'Obcy'"),
              "10 1 2 3 6 1 1 1");
    // The links move with the renumbering: Dom's 3:9 becomes 2:9 and Obcy's 6:4 becomes 5:4.
    EXPECT_EQ(scalar("SELECT string_agg(IdObiekt || ':' || IdPrzycisku, ' ' ORDER BY IdObiekt) FROM obiekty_przyciski"),
              "2:9 5:4");
}

TEST_F(DesignerWindow, ANewBuildingInheritsFromTheSelectedOneAndStartsWithItsNameBeingEdited) {
    StoreTree();
    auto form = Open();
    QTreeWidgetItem* house = Find(*form, "Dom");
    form->TreeViewObjects->setCurrentItem(house);
    // The new layer copies Dom's colours, height, Widok and NazwaPolozenie but not its Poziom,
    // which starts at 0.
    form->ToolButtonBuildingAdd->click();
    QTreeWidgetItem* added = form->Wybrana();
    ASSERT_NE(added, house);
    EXPECT_EQ(added->parent(), house);
    EXPECT_EQ(house->indexOfChild(added), house->childCount() - 1) << "the last child";
    EXPECT_EQ(added->text(0), "Nowy");
    // Edytowany reports that the tree's in-place name editor is open on the new item.
    EXPECT_TRUE(form->TreeViewObjects->Edytowany());
    const WIZUALIZACJA_ELEMENT& w = TFormProjektowanieWizualizacji::Warstwa(added);
    EXPECT_EQ(w.Rodzaj, WarstwaBudynek);
    EXPECT_EQ(w.KolorDach, 4);
    EXPECT_EQ(w.KolorSciany, 5);
    EXPECT_EQ(w.KolorPodloga, 6);
    EXPECT_EQ(w.Wysokosc, 30.0f);
    EXPECT_EQ(w.Widok, 2);
    EXPECT_EQ(w.NazwaPolozenie, 3);
    EXPECT_EQ(w.Poziom, 0.0f) << "the house stands at 12";
    EXPECT_TRUE(w.Wezel.isVisible());
}

TEST_F(DesignerWindow, TheHeightEditTakesOnlyANumber) {
    // The separator comes from the current locale, so the cases hold whether it is '.' or ','.
    const QChar sep = QLocale().decimalPoint().at(0);
    struct Case {
        QChar key;
        QString text;
        int caret;
        bool taken;
    };
    // Each case gives a key, the text, the caret and whether the key is taken. A minus is taken
    // only at caret 0 and only when the text has none yet. A separator is taken only once. Letters
    // and spaces are always refused.
    const Case cases[] = {
        {'7', "12", 2, true},
        {'\b', "12", 2, true},
        {'a', "12", 2, false},
        {' ', "12", 0, false},
        {'-', "12", 0, true},
        {'-', "12", 1, false},
        {'-', "-12", 0, false},
        {sep, "12", 2, true},
        {sep, QString("1") + sep + "2", 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormProjektowanieWizualizacji::KlawiszWysokosci(c.key, c.text, c.caret, sep), c.taken)
            << "'" << QString(c.key).toStdString() << "' into \"" << c.text.toStdString() << "\" at " << c.caret;

    auto form = Open();
    QLineEdit* height = form->LabeledEditBuildingHeight;
    height->setText("4");
    height->setCursorPosition(1);
    // Traced from "4" with the caret at 1: 'x' is refused, '-' is refused because the caret is not
    // 0, the separator is taken, '5' is taken, and the second separator is refused. The result is
    // "4" + sep + "5".
    for (const QString& typed : {QString("x"), QString("-"), QString(sep), QString("5"), QString(sep)}) {
        // The key code is 0, so only the event's text carries the character to the line edit.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(height, &press);
    }
    EXPECT_EQ(height->text(), QString("4") + sep + "5");
    EXPECT_EQ(TFormProjektowanieWizualizacji::Warstwa(form->Wybrana()).Wysokosc, 4.5f);
    // setText bypasses the key filter. Text that does not parse as a number leaves the stored
    // height at its last good value.
    height->setText("abc");
    EXPECT_EQ(TFormProjektowanieWizualizacji::Warstwa(form->Wybrana()).Wysokosc, 4.5f) << "not a number";
    form->LabeledEditBuildingLevel->setText("abc");
    EXPECT_EQ(TFormProjektowanieWizualizacji::Warstwa(form->Wybrana()).Poziom, 0.0f);
}

// A name longer than the table's column is cut to it, never inside a
// character, so the save does not fail for it.
TEST_F(DesignerWindow, ALongNameIsCutToFortyCharacters) {
    auto form = Open();
    // 39 'x' followed by "ą" and "b" is 41 UTF-16 units. ą is one unit, so the cut to 40 keeps it
    // and drops "b".
    const QString name = QString(39, 'x') + QStringLiteral("ąb");
    form->Wybrana()->setText(0, name); // as the tree's editor commits it
    EXPECT_EQ(form->Wybrana()->text(0), name.left(40));
    EXPECT_EQ(TFormProjektowanieWizualizacji::Warstwa(form->Wybrana()).Nazwa, name.left(40));
    ASSERT_TRUE(Close(*form));
    EXPECT_EQ(QString::fromStdString(scalar("SELECT Nazwa FROM obiekty")), name.left(40));
    // 😀 is a surrogate pair of two UTF-16 units. The cut keeps both halves and drops "b", giving
    // 41 units that count as 40 characters.
    EXPECT_EQ(PrzytnijNazweWarstwy(QString(39, 'x') + QStringLiteral("😀b")), QString(39, 'x') + QStringLiteral("😀"))
        << "a character outside the basic plane counts as one";
}

// No keeps the window and the tree; Yes closes it, and the stored tree is
// the one of before.
TEST_F(DesignerWindow, AFailedSaveAsksAndLeavesTheStoredTree) {
    StoreTree();
    // The CHECK constraint makes the server refuse any save while a layer is named 'Zły'.
    exec("ALTER TABLE obiekty ADD CONSTRAINT bez_zlych CHECK (Nazwa <> 'Zły')");
    const std::string before = Stored();
    auto form = Open();
    Find(*form, "Dom")->setText(0, "Zły");
    // A second unsaved change, under Parking, which must not reach the table either.
    form->DodajWarstwe(Find(*form, "Parking"), WarstwaBudynek);

    dialogs.messageAnswers = {ui::No};
    EXPECT_FALSE(Close(*form));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Błąd zapisu zmian");
    EXPECT_EQ(dialogs.messages[0].text,
              "Nie udało się zapisać zmian na wizualizacji. Czy chcesz zamknąć projektanta?");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Question);
    EXPECT_NE(Find(*form, "Zły"), nullptr);
    EXPECT_EQ(Find(*form, "Parking")->childCount(), 1);
    // The refused save leaves no partial rows: the stored tree still equals the snapshot.
    EXPECT_EQ(Stored(), before);

    dialogs.messageAnswers = {ui::Yes};
    // Yes closes the window without a further save attempt, and the stored tree and its two button
    // links stay as before.
    EXPECT_TRUE(Close(*form));
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(Rows("obiekty_przyciski"), 2);
}

// The tree's check box shows a layer whatever is selected; unchecked, the
// layer is drawn only while it is selected.
TEST_F(DesignerWindow, CheckBoxesAndTheSelectionDecideWhatIsDrawn) {
    StoreTree();
    auto form = Open();
    QTreeWidgetItem* root = form->TreeViewObjects->topLevelItem(0);
    QTreeWidgetItem* parking = form->TreeViewObjects->topLevelItem(1);
    QTreeWidgetItem* house = Find(*form, "Dom");
    const auto drawn = [](QTreeWidgetItem* i) { return TFormProjektowanieWizualizacji::Warstwa(i).Wezel.isVisible(); };
    // Only the first root starts checked, together with its subtree; Parking, the second root,
    // starts unchecked.
    EXPECT_TRUE(IsTreeNodeChecked(house)) << "the first root is shown with its sublayers";
    EXPECT_TRUE(drawn(house));
    EXPECT_FALSE(IsTreeNodeChecked(parking));
    EXPECT_FALSE(drawn(parking));

    form->TreeViewObjects->setCurrentItem(parking);
    EXPECT_TRUE(drawn(parking));
    form->TreeViewObjects->setCurrentItem(root);
    EXPECT_FALSE(drawn(parking));

    form->TreeViewObjects->setCurrentItem(house);
    // With the show-sublayers button off, Space toggles the current layer's own check box only.
    form->ToolButtonShowSub->setChecked(false);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(form->TreeViewObjects, &space);
    EXPECT_FALSE(IsTreeNodeChecked(house));
    EXPECT_FALSE(drawn(house));
    EXPECT_TRUE(IsTreeNodeChecked(Find(*form, "Alarmy"))) << "without the sublayers";
    // Clicking the button turns it back on and applies the current layer's state to its subtree,
    // so Alarmy follows the house to unchecked.
    form->ToolButtonShowSub->click();
    EXPECT_FALSE(IsTreeNodeChecked(Find(*form, "Alarmy"))) << "pressed, the subtree follows";
}

// Offscreen there is no window for OpenGL to draw into: the message, and
// the window closes at once storing nothing.
TEST_F(DesignerWindow, WithoutA3DViewTheWindowClosesStoringNothing) {
    StoreTree();
    const std::string before = Stored();
    // This forces the OpenGL driver, which cannot create a 3D view offscreen.
    setenv("KANDOR_3D_DRIVER", "opengl", 1);
    TFormProjektowanieWizualizacji form(nullptr);
    EXPECT_FALSE(form.Uruchomiony());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Nie udało się uruchomić widoku 3D.");
    // exec returns Rejected at once rather than running a modal loop.
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    form.done(QDialog::Rejected);
    // The second done adds no message: the failure is reported only once.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(Stored(), before);
}

// The picture is asked for with the desk's filter and laid centred on the
// plan origin, one unit a pixel; the on/off button shows it only with a
// picture loaded.
TEST_F(DesignerWindow, TheBackgroundPicture) {
    // The temporary folder and the picture in it are deleted when the test ends.
    QTemporaryDir folder;
    const QString file = folder.filePath("plan.png");
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(file));
    auto form = Open();
    // The button is enabled by hand, to show that clicking it with no picture loaded does not
    // leave it checked.
    form->ToolButtonBackgroundRemove->setEnabled(true);
    form->ToolButtonBackgroundRemove->click();
    EXPECT_FALSE(form->ToolButtonBackgroundRemove->isChecked()) << "no picture yet";

    // The first file dialog is answered as cancelled (nullopt), and the second with the picture's
    // path.
    dialogs.fileAnswers = {std::nullopt, file};
    form->ToolButtonBackground->click();
    EXPECT_FALSE(form->Podklad.isVisible()) << "cancelled";
    form->ToolButtonBackground->click();
    ASSERT_EQ(dialogs.files.size(), 2u);
    EXPECT_EQ(dialogs.files[1].kind, ui::FileDialogKind::Open);
    EXPECT_TRUE(dialogs.files[1].filter.startsWith("All (*.gif;*.png;*.jpg;*.jpeg;*.bmp"));
    // The filter uses "description|pattern" pairs, one pair per image type.
    EXPECT_TRUE(dialogs.files[1].filter.contains("|GIF Image (*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|"));
    ASSERT_TRUE(form->Podklad.hasTexture());
    int w = 0, h = 0;
    form->Podklad.textureSize(w, h);
    EXPECT_EQ(w, 64);
    // The texture keeps the picture's own 64 by 32 pixel size.
    EXPECT_EQ(h, 32);
    EXPECT_TRUE(form->Podklad.isVisible());
    EXPECT_TRUE(form->ToolButtonBackgroundRemove->isEnabled());
    EXPECT_TRUE(form->ToolButtonBackgroundRemove->isChecked());
    // The on/off button only hides and shows the picture; the texture stays loaded, so a second
    // click brings it back.
    form->ToolButtonBackgroundRemove->click();
    EXPECT_FALSE(form->Podklad.isVisible());
    form->ToolButtonBackgroundRemove->click();
    EXPECT_TRUE(form->Podklad.isVisible());
}

} // namespace
