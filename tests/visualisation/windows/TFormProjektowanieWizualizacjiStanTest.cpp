// What the designer holds survives what the operator does to the window:
// an edit of a corner cut short by a close or another tool, a building
// merely selected. Offscreen with the engine's null driver (a plan point is
// arithmetic on the pixel), on the test's own database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/WarstwaWizualizacji.h"
#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/visualisation/windows/DesignerOnNullEngine.h"
#include "tests/visualisation/windows/TrojkatyPlanu.h"
#include "visualisation/NarzedziaProjektowania.h"
#include "visualisation/Treeviewcheckboxes.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"
#include "visualisation/engine/EngineWidget.h"

using visualisation::engine::LayerGeometry;

namespace {

// The stored building "Dom": the first root, holding the triangle
// (0, 0), (0, 100), (100, 0).
const Trojkat Dom{{{0, 0}, {0, 100}, {100, 0}}};

class StanProjektanta : public DesignerOnNullEngine {
protected:
    void StoreHouse(const std::string& wysokosc = "50", const std::string& poziom = "0") {
        exec("INSERT INTO obiekty (IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, KolorPodloga, X, Y, Z, "
             "Wysokosc, Poziom, Widok, NazwaPolozenie) VALUES (0, 0, 'Dom', 1, 2, 3, 0, 0, 0, " +
             wysokosc + ", " + poziom + ", 0, 0), (0, 0, 'Parking', 1, 2, 3, 0, 0, 0, 50, 0, 0, 0)");
        exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) VALUES (1, 0, " +
             poziom + ", 0, 0, 1, 0), (1, 0, " + poziom + ", 100, 0, 1, 0), (1, 100, " + poziom +
             ", 0, 0, 1, 0)");
        exec("INSERT INTO obiekty_indices (IdObiekt, Index) VALUES (1, 0), (1, 1), (1, 2)");
    }

    void Open() {
        form = std::make_unique<TFormProjektowanieWizualizacji>(nullptr);
        ASSERT_TRUE(form->Uruchomiony());
        form->show();
        QApplication::processEvents();
        house = form->TreeViewObjects->topLevelItem(0);
    }

    std::vector<Trojkat> Held() const {
        return Trojkaty(TFormProjektowanieWizualizacji::Warstwa(house).Wezel.geometry());
    }

    // The stored triangles of the house, as the designer reads them back.
    static std::vector<Trojkat> Stored() {
        const std::vector<WarstwaWizualizacji> warstwy = WczytajWarstwy(DM->FDConnection);
        if (warstwy.empty() || warstwy[0].Nazwa != "Dom")
            return {};
        return Trojkaty(LayerGeometry{warstwy[0].Wierzcholki, warstwy[0].Indeksy});
    }

    QPointF Piksel(P p) const {
        const auto o = form->Scena.screenToPlan({0, 0, 0});
        const auto j = form->Scena.screenToPlan({1, 0, 1});
        return QPointF((p.x - o.X) / (j.X - o.X), (p.z - o.Z) / (j.Z - o.Z));
    }
    void Mysz(QEvent::Type typ, P p, Qt::MouseButton przycisk, Qt::MouseButtons wcisniete) {
        const QPointF piksel = Piksel(p);
        QMouseEvent e(typ, piksel, form->AnimationBox->mapToGlobal(piksel), przycisk, wcisniete, Qt::NoModifier);
        QApplication::sendEvent(form->AnimationBox, &e);
    }
    void Ruch(P p) { Mysz(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void Klik(P p) {
        Ruch(p);
        Mysz(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        Mysz(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    // Takes the corner (0, 100) of the house and carries it away.
    void EditTheCorner() {
        form->ToolButtonEdit->click();
        Klik({5, 90});
        ASSERT_TRUE(form->Narzedzia->Edycja());
        ASSERT_TRUE(Held().empty()) << "the edit holds the triangle";
        Ruch({40, 150});
    }

    std::unique_ptr<TFormProjektowanieWizualizacji> form;
    QTreeWidgetItem* house = nullptr;
};

// Closing while a corner is carried stores the triangle as it was, by the
// close button and by the frame alike.
TEST_F(StanProjektanta, ClosingDuringAnEditStoresTheTriangleItTook) {
    struct Case {
        const char* name;
        void (*zamknij)(TFormProjektowanieWizualizacji&);
    };
    const Case cases[] = {
        {"Zakończ", [](TFormProjektowanieWizualizacji& f) { f.ButtonClose->click(); }},
        {"the frame", [](TFormProjektowanieWizualizacji& f) { f.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("TRUNCATE obiekty, obiekty_vertices, obiekty_indices RESTART IDENTITY");
        StoreHouse();
        Open();
        EditTheCorner();
        c.zamknij(*form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Rows("obiekty_indices"), 3);
        EXPECT_EQ(Stored(), std::vector<Trojkat>{Dom});
        form.reset();
    }
}

// Another tool ends the edit with the triangle put back: what it draws
// next starts afresh, and Escape leaves the one triangle.
TEST_F(StanProjektanta, AnotherToolCancelsTheEdit) {
    StoreHouse();
    Open();
    using F = TFormProjektowanieWizualizacji;
    const std::vector<QToolButton* F::*> tools = {&F::ToolButtonDraw, &F::ToolButtonDrawCilcular,
                                                  &F::ToolButtonDrawMulti, &F::ToolButtonMove,
                                                  &F::ToolButtonMoveAll, &F::ToolButtonPan};
    for (auto tool : tools) {
        SCOPED_TRACE((form.get()->*tool)->objectName().toStdString());
        EditTheCorner();
        (form.get()->*tool)->click();
        EXPECT_FALSE(form->Narzedzia->Edycja());
        EXPECT_EQ(Held(), std::vector<Trojkat>{Dom});
        if (tool == &F::ToolButtonPan)
            form->ToolButtonPan->click();
        Klik({300, 300});
        PressEscape(form->AnimationBox);
        EXPECT_EQ(Held(), std::vector<Trojkat>{Dom});
    }
}

// Selecting a building shows its storey height and level; showing them
// writes nothing back, however many digits they take, and the texts fit
// the edits without losing the magnitude.
TEST_F(StanProjektanta, SelectingABuildingLeavesItsHeightAndLevel) {
    StoreHouse("12.7", "1234567890");
    Open();
    QTreeWidgetItem* parking = form->TreeViewObjects->topLevelItem(1);
    for (QTreeWidgetItem* wybrana : {parking, house, parking, house})
        form->TreeViewObjects->setCurrentItem(wybrana);
    const WIZUALIZACJA_ELEMENT& w = TFormProjektowanieWizualizacji::Warstwa(house);
    EXPECT_EQ(w.Wysokosc, 12.7f);
    EXPECT_EQ(w.Poziom, 1234567890.0f);
    for (const auto& v : w.Wezel.geometry().vertices)
        EXPECT_EQ(v.PosY, 1234567890.0f) << "the footprint stays where it was";
    EXPECT_EQ(form->LabeledEditBuildingHeight->text(), QLocale().toString(12.7));
    const QString poziom = form->LabeledEditBuildingLevel->text();
    EXPECT_LE(poziom.size(), form->LabeledEditBuildingLevel->maxLength());
    EXPECT_NEAR(QLocale().toDouble(poziom), 1234567890.0, 1234567890.0 * 1e-3) << poziom.toStdString();

    form->ButtonClose->click();
    ASSERT_FALSE(form->isVisible());
    EXPECT_EQ(scalar("SELECT Wysokosc::real = 12.7::real AND Poziom::real = 1234567890::real FROM obiekty "
                     "WHERE Nazwa = 'Dom'"),
              "t");
    EXPECT_EQ(scalar("SELECT bool_and(PosY::real = 1234567890::real) FROM obiekty_vertices"), "t");
}

// A value is shown in the plain form where that fits the edit, in the
// locale's own way, and exactly where any text of nine characters can be.
TEST_F(StanProjektanta, ValuesAreShownToFitTheEdit) {
    StoreHouse();
    Open();
    const QLocale jezyk;
    struct Case {
        float value;
        QString shown;
    };
    const Case cases[] = {
        {50.0f, "50"},
        {12.7f, jezyk.toString(12.7)},
        {-0.25f, jezyk.toString(-0.25)},
        {123456789.0f, "123456792"},
        {0.0001f, jezyk.toString(0.0001, 'f', 4)},
        {1e20f, "1e+20"},
    };
    QTreeWidgetItem* parking = form->TreeViewObjects->topLevelItem(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TFormProjektowanieWizualizacji::Warstwa(house).Wysokosc = c.value;
        form->TreeViewObjects->setCurrentItem(parking);
        form->TreeViewObjects->setCurrentItem(house);
        EXPECT_EQ(form->LabeledEditBuildingHeight->text().toStdString(), c.shown.toStdString());
        EXPECT_EQ(TFormProjektowanieWizualizacji::Warstwa(house).Wysokosc, c.value);
    }
}

// Tab walks the property panel's controls, the colours among them, and
// leaves the panel for the close button; a grid of the panel lets it go on
// as well. The plan is reached by the mouse only.
TEST_F(StanProjektanta, TabWalksThePanelToTheCloseButton) {
    StoreHouse();
    exec("INSERT INTO obiekty_przyciski (IdObiekt, IdPrzycisku) VALUES (1, 9)");
    Open();
    const auto focus = [&](QWidget* w) {
        form->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
    };
    const auto tab = [] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::sendEvent(QApplication::focusWidget(), &e);
        return QApplication::focusWidget()->objectName().toStdString();
    };
    focus(form->LabeledEditBuildingHeight);
    std::vector<std::string> walked;
    while (walked.size() < 100 && (walked.empty() || walked.back() != "ButtonClose"))
        walked.push_back(tab());
    const std::vector<std::string> panel = {"LabeledEditBuildingLevel", "ButtonColorBuildingRoof",
                                            "ButtonColorBuildingWalls", "ButtonColorBuildingFloor"};
    ASSERT_GE(walked.size(), panel.size());
    EXPECT_EQ(std::vector<std::string>(walked.begin(), walked.begin() + 4), panel);
    EXPECT_EQ(walked.back(), "ButtonClose");
    EXPECT_LE(walked.size(), 8u) << "the two presentation choices, then the close button";
    EXPECT_EQ(std::find(walked.begin(), walked.end(), "AnimationBox"), walked.end());

    form->PageControlBuilding->setCurrentIndex(1);
    focus(form->DrawGridButtonsObject);
    form->DrawGridButtonsObject->setCurrentIndex(form->DrawGridButtonsObject->model()->index(0, 0));
    EXPECT_EQ(tab(), "ButtonBuildingsButtonsEdit");
    EXPECT_EQ(tab(), "ButtonClose");
}

} // namespace
