// The designer's drawing tools and clipboard, driven by synthetic mouse and
// key events over the window offscreen with the engine's null driver (a
// plan point is arithmetic on the pixel).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SchowekWarstw.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/visualisation/windows/DesignerOnNullEngine.h"
#include "tests/support/NiemieckieLocale.h"
#include "tests/support/OpisWarstw.h"
#include "tests/support/SettableClock.h"
#include "tests/visualisation/windows/TrojkatyPlanu.h"
#include "visualisation/NarzedziaProjektowania.h"
#include "visualisation/Treeviewcheckboxes.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"
#include "visualisation/engine/EngineWidget.h"
#include "tests/support/BuildPaths.h"

namespace ui = platform::ui;
using visualisation::engine::LayerGeometry;

namespace {

// Triangles of separate vertices at the level, corners in the given order.
LayerGeometry Geometria(float poziom, const std::vector<std::array<P, 3>>& trojkaty) {
    LayerGeometry g;
    for (const auto& t : trojkaty)
        for (const P& p : t) {
            g.indices.push_back(static_cast<std::uint16_t>(g.vertices.size()));
            g.vertices.push_back({p.x, poziom, p.z, 0, 1, 0});
        }
    return g;
}

class Narzedzia : public DesignerOnNullEngine {
protected:
    void SetUp() override {
        DesignerOnNullEngine::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        form = std::make_unique<TFormProjektowanieWizualizacji>(nullptr);
        ASSERT_TRUE(form->Uruchomiony());
        form->show();
        QApplication::processEvents();
        root = form->TreeViewObjects->topLevelItem(0);
    }
    void TearDown() override {
        form.reset();
        DesignerTest::TearDown();
    }

    // A building under the parent at the level, selected, shown, holding
    // the triangles.
    QTreeWidgetItem* Budynek(QTreeWidgetItem* rodzic, float poziom,
                             const std::vector<std::array<P, 3>>& trojkaty = {}) {
        QTreeWidgetItem* b = form->DodajWarstwe(rodzic, WarstwaBudynek);
        form->TreeViewObjects->setCurrentItem(b);
        form->LabeledEditBuildingLevel->setText(QString::number(static_cast<double>(poziom)));
        form->PokazWarstwe(b, true, false);
        if (!trojkaty.empty())
            Wezel(b).setUnselectedGeometry(Geometria(poziom, trojkaty));
        return b;
    }

    static visualisation::engine::DesignerLayerNode& Wezel(QTreeWidgetItem* w) {
        return TFormProjektowanieWizualizacji::Warstwa(w).Wezel;
    }

    // The position over the plan point, in pixels of the drawing area.
    QPointF Piksel(P p) const {
        const auto o = form->Scena.screenToPlan({0, 0, 0});
        const auto j = form->Scena.screenToPlan({1, 0, 1});
        return QPointF((p.x - o.X) / (j.X - o.X), (p.z - o.Z) / (j.Z - o.Z));
    }

    void Mysz(QEvent::Type typ, P p, Qt::MouseButton przycisk, Qt::MouseButtons wcisniete,
              Qt::KeyboardModifiers klawisze = Qt::NoModifier) {
        const QPointF piksel = Piksel(p);
        QMouseEvent e(typ, piksel, form->AnimationBox->mapToGlobal(piksel), przycisk, wcisniete, klawisze);
        QApplication::sendEvent(form->AnimationBox, &e);
    }
    void Ruch(P p) {
        Mysz(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        kursor = p;
    }
    // As a mouse does it: no move when the mouse is already there.
    void Klik(P p, Qt::KeyboardModifiers klawisze = Qt::NoModifier) {
        if (!kursor || kursor->x != p.x || kursor->z != p.z)
            Ruch(p);
        Mysz(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, klawisze);
        Mysz(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, klawisze);
    }
    void Klikaj(std::initializer_list<P> punkty) {
        for (P p : punkty)
            Klik(p);
    }
    void Escape() {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form->AnimationBox, &e);
    }

    // The snap marker's two lines in the next frame; none when hidden.
    std::size_t LinieZnacznika() {
        form->Scena.renderFrame();
        const auto& linie = form->Scena.lastFrameLines();
        return static_cast<std::size_t>(std::count_if(linie.begin(), linie.end(), [](const auto& l) {
            return l.color == irr::video::SColor(255, 50, 50, 200);
        }));
    }

    void Fokus(QWidget* w) {
        form->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
    }

    SettableClock clock;
    std::optional<P> kursor;
    std::unique_ptr<TFormProjektowanieWizualizacji> form;
    QTreeWidgetItem* root = nullptr;
};

// A repeated point fixes nothing; the third distinct one adds the triangle
// at the layer's level, turned up towards the view.
TEST_F(Narzedzia, ThreeClicksDrawOneTriangleAtTheLayersLevel) {
    QTreeWidgetItem* b = Budynek(root, 5);
    form->ToolButtonDraw->click();
    const P a{0, 0}, c1{100, 0}, c2{0, 100};
    Klikaj({a, a});
    EXPECT_EQ(form->Scena.shape.pointCount, 1) << "the first point again";
    Klikaj({c1, a, c1});
    EXPECT_EQ(form->Scena.shape.pointCount, 2) << "the first or second point again";
    Klik(c2);
    EXPECT_EQ(form->Scena.shape.pointCount, 0);
    const LayerGeometry g = Wezel(b).geometry();
    ASSERT_EQ(Trojkaty(g), std::vector<Trojkat>{Rogi(a, c1, c2)});
    for (const auto& v : g.vertices)
        EXPECT_EQ(v.PosY, 5.0f);
    const auto p = [&](int i) {
        const auto& v = g.vertices[g.indices[i]];
        return irr::core::vector3df(v.PosX, v.PosY, v.PosZ);
    };
    const auto normalna = (p(1) - p(0)).crossProduct(p(2) - p(0));
    EXPECT_GT(normalna.dotProduct(form->Scena.getCameraReferencePoint()), 0);
    EXPECT_EQ(form->LabelCoords->text(), "x:0.000000, z:100.000000");
}

// Fans turn around the first point; strips go on from (A, C), then (B, C),
// alternating, and start again from (A, C) when the tool is pressed again.
TEST_F(Narzedzia, FansAndStrips) {
    const P a{0, 0}, b{100, 0}, c{0, 100}, d{100, 100}, e{0, 200};
    struct Case {
        const char* name;
        QToolButton* TFormProjektowanieWizualizacji::*narzedzie;
        std::vector<Trojkat> trojkaty;
    };
    const Case cases[] = {
        {"fan", &TFormProjektowanieWizualizacji::ToolButtonDrawCilcular,
         {Rogi(a, b, c), Rogi(a, c, d), Rogi(a, d, e)}},
        {"strip", &TFormProjektowanieWizualizacji::ToolButtonDrawMulti, {Rogi(a, b, c), Rogi(a, c, d), Rogi(c, d, e)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTreeWidgetItem* w = Budynek(root, 5);
        (form.get()->*k.narzedzie)->click();
        Klikaj({a, b, c, d, d, e});
        EXPECT_EQ(Trojkaty(Wezel(w).geometry()), k.trojkaty);
        EXPECT_EQ(form->Scena.shape.pointCount, 2) << "ready for the next triangle";
        form->ToolButtonSelect->click();
        EXPECT_EQ(form->Scena.shape.pointCount, 0);
    }
    // Pressed again after one triangle of a strip, the strip starts anew.
    QTreeWidgetItem* w = Budynek(root, 0);
    form->ToolButtonDrawMulti->click();
    Klikaj({a, b, c});
    form->ToolButtonSelect->click();
    form->ToolButtonDrawMulti->click();
    Klikaj({a, b, c, d});
    EXPECT_EQ(Trojkaty(Wezel(w).geometry()), (std::vector<Trojkat>{Rogi(a, b, c), Rogi(a, b, c), Rogi(a, c, d)}));
}

// Inside a triangle of a visible building the point goes to its nearest
// corner or edge point, in any layer; outside every one it stays and the
// marker is hidden.
TEST_F(Narzedzia, SnappingToCornersAndEdges) {
    QTreeWidgetItem* inna = Budynek(root, 0, {{{{0, 0}, {0, 100}, {100, 0}}}});
    Budynek(root, 0);
    form->ToolButtonDraw->click();
    form->ToolButtonSnapVertex->click();
    Ruch({10, 15});
    EXPECT_EQ(form->LabelCoords->text(), "x:0.000000, z:0.000000");
    EXPECT_EQ(LinieZnacznika(), 2u);
    Ruch({70, 20});
    EXPECT_EQ(form->LabelCoords->text(), "x:100.000000, z:0.000000");
    EXPECT_EQ(form->Narzedzia->IndeksTrojkata(), 0);
    Ruch({300, 300});
    EXPECT_EQ(form->LabelCoords->text(), "x:300.000000, z:300.000000");
    EXPECT_EQ(LinieZnacznika(), 0u);
    EXPECT_EQ(form->Narzedzia->IndeksTrojkata(), -1);

    form->ToolButtonSnapEdge->click();
    Ruch({40, 5});
    EXPECT_EQ(form->LabelCoords->text(), "x:40.000000, z:0.000000");
    EXPECT_EQ(LinieZnacznika(), 2u);

    form->PokazWarstwe(inna, false, false);
    Ruch({40, 5});
    EXPECT_EQ(form->LabelCoords->text(), "x:40.000000, z:5.000000") << "a hidden layer is not snapped to";
    EXPECT_EQ(LinieZnacznika(), 0u);
}

// While moving, the selected triangles under the cursor are not snapped to:
// they follow it instead of holding it at their own corner.
TEST_F(Narzedzia, MovingIgnoresItsOwnSelectedTriangles) {
    QTreeWidgetItem* b = Budynek(root, 0, {{{{0, 0}, {0, 100}, {100, 0}}}});
    Wezel(b).selectAll();
    form->ToolButtonMove->click();
    form->ToolButtonSnapVertex->click();
    Klik({10, 10});
    EXPECT_TRUE(form->Narzedzia->Przesuwanie());
    Ruch({30, 30});
    Klik({30, 30});
    EXPECT_FALSE(form->Narzedzia->Przesuwanie());
    EXPECT_EQ(Trojkaty(Wezel(b).selectedGeometry()), std::vector<Trojkat>{Rogi({30, 30}, {30, 130}, {130, 30})})
        << "moved from the snapped corner (0, 0) to the cursor";
}

// Two triangles, so that the highlight of the first renumbers them: the
// edit must still take the first. Escape puts it back as it was; an edit
// started next to its second corner moves that corner, winding kept.
TEST_F(Narzedzia, EditingACorner) {
    const std::array<P, 3> t0{{{0, 0}, {0, 100}, {100, 0}}}, t1{{{200, 0}, {200, 100}, {300, 0}}};
    QTreeWidgetItem* b = Budynek(root, 5, {t0, t1});
    const std::vector<Trojkat> przed = Trojkaty(Wezel(b).geometry());
    form->ToolButtonEdit->click();
    Ruch({5, 90});
    Klik({5, 90});
    ASSERT_TRUE(form->Narzedzia->Edycja());
    EXPECT_EQ(Trojkaty(Wezel(b).geometry()), std::vector<Trojkat>{Rogi(t1[0], t1[1], t1[2])}) << "the first taken out";
    Ruch({150, 150});
    Escape();
    EXPECT_FALSE(form->Narzedzia->Edycja());
    std::vector<Trojkat> po = Trojkaty(Wezel(b).geometry());
    std::sort(po.begin(), po.end());
    std::vector<Trojkat> oczekiwane = przed;
    std::sort(oczekiwane.begin(), oczekiwane.end());
    EXPECT_EQ(po, oczekiwane);

    Klik({5, 90});
    Klik({40, 120});
    EXPECT_FALSE(form->Narzedzia->Edycja());
    const LayerGeometry g = Wezel(b).geometry();
    po = Trojkaty(g);
    std::sort(po.begin(), po.end());
    oczekiwane = {Rogi({0, 0}, {40, 120}, {100, 0}), Rogi(t1[0], t1[1], t1[2])};
    std::sort(oczekiwane.begin(), oczekiwane.end());
    EXPECT_EQ(po, oczekiwane);
    for (const auto& v : g.vertices)
        EXPECT_EQ(v.PosY, 5.0f);
    // The moved triangle keeps its turn: up towards the view.
    for (std::size_t i = 0; i < g.indices.size(); i += 3) {
        const auto p = [&](std::size_t k) {
            const auto& v = g.vertices[g.indices[i + k]];
            return irr::core::vector3df(v.PosX, v.PosY, v.PosZ);
        };
        EXPECT_GT((p(1) - p(0)).crossProduct(p(2) - p(0)).Y, 0) << "triangle " << i / 3;
    }
}

// Removing the layer whose triangle is being edited ends the edit; Escape
// then has nothing to put back.
TEST_F(Narzedzia, RemovingTheEditedLayerEndsTheEdit) {
    QTreeWidgetItem* b = Budynek(root, 0, {{{{0, 0}, {0, 100}, {100, 0}}}});
    form->ToolButtonEdit->click();
    Klik({5, 90});
    ASSERT_TRUE(form->Narzedzia->Edycja());
    form->TreeViewObjects->setCurrentItem(b);
    dialogs.messageAnswers = {ui::Yes};
    form->ToolButtonObjectRemove->click();
    ASSERT_EQ(root->childCount(), 0);
    EXPECT_FALSE(form->Narzedzia->Edycja());
    Escape();
    QTreeWidgetItem* nowa = Budynek(root, 0);
    Klik({5, 90});
    EXPECT_TRUE(Wezel(nowa).geometry().indices.empty());
}

TEST_F(Narzedzia, CtrlClickAddsAndRemovesAPlainClickSelectsOne) {
    const std::array<P, 3> t0{{{0, 0}, {0, 100}, {100, 0}}}, t1{{{200, 0}, {200, 100}, {300, 0}}};
    QTreeWidgetItem* b = Budynek(root, 0, {t0, t1});
    const Trojkat r0 = Rogi(t0[0], t0[1], t0[2]), r1 = Rogi(t1[0], t1[1], t1[2]);
    const auto zaznaczone = [&] {
        auto t = Trojkaty(Wezel(b).selectedGeometry());
        std::sort(t.begin(), t.end());
        return t;
    };
    Klik({10, 10});
    EXPECT_EQ(zaznaczone(), std::vector<Trojkat>{r0});
    Klik({210, 10}, Qt::ControlModifier);
    EXPECT_EQ(zaznaczone(), (std::vector<Trojkat>{r0, r1}));
    Klik({10, 10}, Qt::ControlModifier);
    EXPECT_EQ(zaznaczone(), std::vector<Trojkat>{r1});
    Klik({10, 10});
    EXPECT_EQ(zaznaczone(), std::vector<Trojkat>{r0});
    Klik({500, 500});
    EXPECT_TRUE(zaznaczone().empty());
}

// A layer already holding 65,535 vertices and indices takes no triangle:
// the message says so, and the layer and the shape are as before.
TEST_F(Narzedzia, ATriangleDrawnOnALayerAtTheLimitIsRefused) {
    std::vector<std::array<P, 3>> pelno(21845, {{{1000, 1000}, {1000, 1001}, {1001, 1000}}});
    QTreeWidgetItem* b = Budynek(root, 0, pelno);
    ASSERT_EQ(Wezel(b).geometry().indices.size(), 65535u);
    form->ToolButtonDraw->click();
    Klikaj({{0, 0}, {100, 0}, {0, 100}});
    EXPECT_EQ(Messages(), std::vector<QString>{QString::fromUtf8(KomunikatLimituWarstwy)});
    EXPECT_EQ(Wezel(b).geometry().indices.size(), 65535u);
    EXPECT_EQ(form->Scena.shape.pointCount, 0);
}

TEST_F(Narzedzia, ToolsSetTheirCursorsAndPanLeavesNoToolDown) {
    const QCursor rysowanie = NarzedziaProjektowania::KursorRysowania(SourcePath("gfx"));
    EXPECT_EQ(rysowanie.shape(), Qt::BitmapCursor) << "CURSOR_DRAW.png";
    EXPECT_EQ(NarzedziaProjektowania::KursorRysowania("/nonexistent").shape(), Qt::CrossCursor);
    form->ToolButtonMove->click();
    EXPECT_EQ(form->AnimationBox->cursor().shape(), Qt::SizeAllCursor);
    form->ToolButtonPan->click();
    EXPECT_EQ(form->AnimationBox->cursor().shape(), Qt::PointingHandCursor);
    for (QToolButton* p : {form->ToolButtonSelect, form->ToolButtonMove, form->ToolButtonDraw})
        EXPECT_FALSE(p->isChecked()) << p->objectName().toStdString();
    // A drag moves the view with the mouse.
    const auto cel = form->Scena.target();
    Mysz(QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
    Mysz(QEvent::MouseMove, {10, 0}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(form->Scena.target().X, cel.X - 10);
    form->ToolButtonPan->click();
    EXPECT_TRUE(form->ToolButtonSelect->isChecked()) << "released, it gives the selection back";
    EXPECT_EQ(form->AnimationBox->cursor().shape(), Qt::ArrowCursor);
    form->ToolButtonPan->click();
    form->ToolButtonDraw->click();
    EXPECT_FALSE(form->ToolButtonPan->isChecked()) << "a tool releases it";
}

// ---- the clipboard through the window ----

WarstwaWizualizacji Rekord(const char* nazwa, float poziom, std::vector<int> przyciski) {
    WarstwaWizualizacji w;
    w.Nazwa = nazwa;
    w.Wysokosc = 30;
    w.Poziom = poziom;
    w.Widok = 2;
    w.NazwaPolozenie = 3;
    w.KolorDach = 0x112233;
    w.KolorSciany = 0x445566;
    w.KolorPodloga = 0x778899;
    w.IdPrzyciskow = std::move(przyciski);
    w.IdRodzajowZdarzen = {4};
    const LayerGeometry g = Geometria(poziom, {{{{0, 0}, {0, 10}, {10, 0}}}, {{{poziom, 0}, {poziom, 10}, {20, 0}}}});
    w.Wierzcholki = g.vertices;
    w.Indeksy = g.indices;
    return w;
}

class Schowek : public Narzedzia {
protected:
    QTreeWidgetItem* Dodaj(QTreeWidgetItem* rodzic, const WarstwaWizualizacji& rekord) {
        QTreeWidgetItem* w = form->DodajWarstwe(rodzic, rekord.Rodzaj);
        form->WypelnijWarstwe(w, rekord);
        return w;
    }
    std::string Opis(QTreeWidgetItem* w) { return OpisWarstw({form->RekordWarstwy(w)}); }
    static void Tekst(const std::string& tekst) { QApplication::clipboard()->setText(QString::fromStdString(tekst)); }
};

// Everything equal, each sublayer once, footprints selected.
TEST_F(Schowek, ALayerWithItsSublayersPastedBesideAnother) {
    QTreeWidgetItem* a = Dodaj(root, Rekord("Budynek \"A\", klatka 1", 3, {3, 7}));
    QTreeWidgetItem* a1 = Dodaj(a, Rekord("A1", 4, {}));
    Dodaj(a1, Rekord("A11", 5, {1}));
    Dodaj(a, Rekord("A2", 6, {}));
    QTreeWidgetItem* b = Dodaj(root, Rekord("B", 1, {}));
    form->TreeViewObjects->setCurrentItem(a);
    Fokus(form->TreeViewObjects);
    form->ToolButtonCopy->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("NODE(\"Budynek \"\"A\"\", klatka 1\",30.000000,3."));
    form->ToolButtonCut->click();
    EXPECT_EQ(root->childCount(), 2) << "cutting layers removes nothing";

    form->TreeViewObjects->setCurrentItem(b);
    form->ToolButtonPaste->click();
    ASSERT_EQ(root->childCount(), 3);
    QTreeWidgetItem* kopia = root->child(2);
    EXPECT_EQ(Opis(kopia), Opis(a));
    std::vector<QTreeWidgetItem*> stos{kopia};
    int warstw = 0;
    while (!stos.empty()) {
        QTreeWidgetItem* w = stos.back();
        stos.pop_back();
        ++warstw;
        EXPECT_EQ(Wezel(w).selectedGeometry().indices.size(), 6u) << w->text(0).toStdString();
        for (int i = 0; i < w->childCount(); ++i)
            stos.push_back(w->child(i));
    }
    EXPECT_EQ(warstw, 4);
}

// With a root selected a pasted layer becomes its last child; a name is
// cut to its first 40 characters.
TEST_F(Schowek, PastedAtTheRootAndNamesCut) {
    const std::string piecdziesiat = "Ąbcdefghij" + std::string(40, 'x');
    struct Case {
        std::string tekst, nazwa;
    };
    const Case cases[] = {
        {"NODE(\"Dom \"\"Pod Lipą\"\", 2\",1,2,0,0,0,0,0,0);", "Dom \"Pod Lipą\", 2"},
        {"NODE(\"" + piecdziesiat + "\",1,2,0,0,0,0,0,0);", "Ąbcdefghij" + std::string(30, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nazwa);
        form->TreeViewObjects->setCurrentItem(root);
        Tekst(c.tekst);
        const int przed = root->childCount();
        form->ToolButtonPaste->click();
        ASSERT_EQ(root->childCount(), przed + 1);
        EXPECT_EQ(root->child(przed)->text(0).toStdString(), c.nazwa);
        EXPECT_EQ(TFormProjektowanieWizualizacji::Warstwa(root->child(przed)).Nazwa.toStdString(), c.nazwa);
    }
    EXPECT_EQ(form->TreeViewObjects->topLevelItemCount(), 1);
}

// Triangles copied on the drawing area go into another building selected,
// its own unselected; cut takes them from the first.
TEST_F(Schowek, TrianglesPastedIntoAnotherBuilding) {
    QTreeWidgetItem* a = Dodaj(root, Rekord("A", 0, {}));
    QTreeWidgetItem* b = Budynek(root, 0, {{{{50, 50}, {50, 60}, {60, 50}}}});
    form->TreeViewObjects->setCurrentItem(a);
    Fokus(form->AnimationBox);
    form->ToolButtonSelectAll->click();
    form->ToolButtonCut->click();
    EXPECT_TRUE(Wezel(a).geometry().indices.empty());
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("V(0.000000,0.000000,0.000000,0.000000,1.000000,"));

    form->TreeViewObjects->setCurrentItem(b);
    Fokus(form->AnimationBox);
    form->ToolButtonPaste->click();
    EXPECT_EQ(Trojkaty(Wezel(b).selectedGeometry()),
              (std::vector<Trojkat>{Rogi({0, 0}, {0, 10}, {10, 0}), Rogi({0, 0}, {0, 10}, {20, 0})}));
    LayerGeometry g = Wezel(b).geometry();
    EXPECT_EQ(Trojkaty(g).front(), Rogi({50, 50}, {50, 60}, {60, 50})) << "its own come first, unselected";
    EXPECT_TRUE(Wezel(b).isVisible());
}

// A refused paste changes nothing at all.
TEST_F(Schowek, RefusedPastesChangeNothing) {
    std::vector<std::array<P, 3>> prawiePelno(21666, {{{1000, 1000}, {1000, 1001}, {1001, 1000}}});
    QTreeWidgetItem* b = Budynek(root, 0, prawiePelno);
    std::string wybrana = "V(0,0,0,0,1,0);V(1,0,0,0,1,0);V(0,0,1,0,1,0);";
    for (int i = 0; i < 334; ++i)
        wybrana += "I(0,1,2);";
    std::string gleboko = "NODE(\"a\",1,2,0,0,0,0,0,0);";
    for (int i = 0; i < 101; ++i)
        gleboko += "{NODE(\"a\",1,2,0,0,0,0,0,0);";
    struct Case {
        const char* name;
        std::string tekst;
        QString komunikat;
    };
    const Case cases[] = {
        {"1,002 indices onto 64,998", wybrana + "NODE(\"nowa\",1,2,0,0,0,0,0,0);",
         QString::fromUtf8(KomunikatLimituWarstwy)},
        {"101 nested blocks", gleboko,
         QStringLiteral("Wklejany tekst zagnieżdża warstwy głębiej niż na 100 poziomów.")},
    };
    // The first case's run, before any NODE item, is the selected layer's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const std::string przed = Opis(root);
        form->TreeViewObjects->setCurrentItem(b);
        Tekst(c.tekst);
        form->ToolButtonPaste->click();
        EXPECT_EQ(Messages(), std::vector<QString>{c.komunikat});
        EXPECT_EQ(Opis(root), przed);
        EXPECT_EQ(root->childCount(), 1);
    }
}

// Numbers are written and read with '.' under a locale whose separator is
// ',' (the C library's and Qt's alike).
TEST_F(Schowek, AGermanLocaleWritesAndReadsPoints) {
    NiemieckieLocale locale;
    if (std::string powod; !locale.Wlacz(powod))
        GTEST_SKIP() << powod;
    const QLocale poprzedni;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTreeWidgetItem* a = Dodaj(root, Rekord("A", 2.5f, {}));
    form->TreeViewObjects->setCurrentItem(a);
    Fokus(form->TreeViewObjects);
    form->ToolButtonCopy->click();
    const QString tekst = QApplication::clipboard()->text();
    EXPECT_TRUE(tekst.startsWith("NODE(\"A\",30.000000,2.500000,2,0,")) << tekst.toStdString();
    EXPECT_TRUE(tekst.contains("V(2.500000,2.500000,0.000000,")) << tekst.toStdString();
    form->ToolButtonPaste->click();
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(Opis(root->child(1)), Opis(a));
    form->ToolButtonDraw->click();
    Ruch({1, 2});
    QLocale::setDefault(poprzedni);
    EXPECT_EQ(form->LabelCoords->text(), "x:1.000000, z:2.000000");
}

} // namespace
