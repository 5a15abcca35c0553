#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "core/Komunikaty.h"
#include "core/Mozg.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TemporaryRegistry.h"
#include "tests/support/TestDataModule.h"
#include "visualisation/SiatkaKafelkow.h"
#include "visualisation/UnitWizualizacja.h"
#include "visualisation/engine/EngineWidget.h"

using namespace std::chrono;

namespace {

void Pump(int ms = 0) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Condition>
bool PumpUntil(Condition done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        Pump(5);
    }
    return true;
}

void Mouse(QWidget& target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, p, target.mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

// The estate as the designer stores it: "Osiedle" (view 1) over "Blok A"
// (view 1, holding "Klatka 1") and "Blok B" (view 0). Buttons 7 and 3 are
// attached to "Blok A", button 5 shows on every layer; event kind 20 is
// bound to "Blok A", kind 21 to "Blok B".
class TFormWizualizacjaTest : public TestSchema {
protected:
    void SetUp() override {
        setenv("KANDOR_3D_DRIVER", "null", 1);
        TestApplication();
        TestSchema::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Layer(1, 0, "Osiedle", 0, 0, 300, 1, 1);
        Layer(2, 1, "Blok A", 0, 0, 100, 1);
        Layer(3, 1, "Blok B", 200, 200, 100, 0);
        Layer(4, 2, "Klatka 1", 40, 40, 20, 2, 30);
        exec("INSERT INTO obiekty_przyciski (IdObiekt, IdPrzycisku) VALUES (2, 7), (2, 3), (2, 99)");
        exec("INSERT INTO przyciski (IdPrzycisku, Etykieta, WszystkieWarstwy) VALUES (5, 'Wszędzie', 1)");
        exec("INSERT INTO obiekty_rodzaje_zdarzen (IdObiekt, IdRodzajZdarzenia) VALUES (2, 20), (3, 21)");

        GrupyZdarzen->DodajRekord(1, "Pożar", 1);
        GrupyZdarzen->DodajRekord(2, "Usterki", 5);
        alarm = RodzajeZdarzen->DodajRekord(20, "Dym w bloku A", 1, 0, 0x0000FF, 0, 0, "");
        fault = RodzajeZdarzen->DodajRekord(21, "Awaria windy", 2, 0, 0x00FF00, 0, 0, "");
        loose = RodzajeZdarzen->DodajRekord(22, "Bez grupy", 0, 0, 0xFF0000, 0, 0, "");
        early = RodzajeZdarzen->DodajRekord(23, "Zalanie", 2, 0, 0x00FFFF, 0, 0, "");
        for (auto* r : {alarm, fault, loose, early})
            r->Polacz();
        Przyciski->DodajRekord(3, "Brama", "", 0, 0x808080, 0x00FFFF, 0, 0, false);
        Przyciski->DodajRekord(5, "Wszędzie", "", 0, 0x808080, 0x808080, 0, 0, true);
        Przyciski->DodajRekord(7, "Alarm A", "", 0, 0x808080, 0x808080, 20, 0, false);
        Przyciski->DodajRekord(31, "Otwórz", "", 0, 0x808080, 0x808080, 20, 3, false);
        Przyciski->DodajRekord(32, "Zamknij", "", 0, 0x808080, 0x808080, 0, 3, false);
        for (int i = 0; i < Przyciski->Rozmiar(); ++i)
            Przyciski->Element(i)->Polacz();
    }
    void TearDown() override {
        UstawPrzerweOdczytuWarstw({});
        delete view.data();
        for (auto* r : {alarm, fault, loose, early})
            if (r)
                r->Zdarzenie = nullptr;
        TestSchema::TearDown();
    }

    // A square layer of two triangles.
    void Layer(int id, int parent, const std::string& name, float x, float z, float side, int view,
               float height = 10) {
        exec("INSERT INTO obiekty (IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, KolorPodloga, "
             "X, Y, Z, Wysokosc, Poziom, Widok, NazwaPolozenie) VALUES (" +
             std::to_string(id) + ", " + std::to_string(parent) + ", 0, '" + name + "', 255, 65280, 16711680, 0, 0, 0, " +
             std::to_string(height) + ", 0, " + std::to_string(view) + ", 1)");
        const float corners[4][2] = {{x, z}, {x + side, z}, {x + side, z + side}, {x, z + side}};
        for (const auto& c : corners)
            exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) VALUES (" +
                 std::to_string(id) + ", " + std::to_string(c[0]) + ", 0, " + std::to_string(c[1]) + ", 0, 1, 0)");
        for (int i : {0, 1, 2, 0, 2, 3})
            exec("INSERT INTO obiekty_indices (IdObiekt, Index) VALUES (" + std::to_string(id) + ", " +
                 std::to_string(i) + ")");
    }

    // The view made and shown as the main window does, its layers loaded
    // and the camera's flight over.
    TFormWizualizacja& Open() {
        view = new TFormWizualizacja([this] {
            ++rightsAsked;
            return rightsGiven;
        });
        view->Pokaz();
        EXPECT_TRUE(PumpUntil([&] { return !view->Wczytywanie(); }));
        Settle();
        return *view;
    }
    // The highlight and the camera follow at the next frame, and frames are
    // spaced by their running time, which a loaded machine stretches: each
    // half waits for one drawn after it began.
    void Settle() {
        Pump(30);
        NextFrame();
        clock.advance(0.3);
        Pump(30);
        NextFrame();
    }
    void NextFrame() {
        const int frames = view->LiczbaKlatek;
        EXPECT_TRUE(PumpUntil([&] { return view->LiczbaKlatek > frames; })) << "no frame drawn";
    }
    // The logic clock a second or so on, at ms into the tick count's second.
    void SetBlinkPhase(int ms) {
        const std::uint64_t now = clock.now() / 10'000 + 1000;
        const auto tick = static_cast<std::uint32_t>(now);
        clock.set((now + static_cast<std::uint64_t>((ms - static_cast<int>(tick % 1000) + 1000) % 1000)) * 10'000);
    }
    // A window closed from outside any event's handling is deleted only by
    // the outermost loop, which tests never run.
    bool Gone() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.isNull();
    }
    int Layer() const { return IrrlichtScene::layerId(view->Scene.getCurrentLayer()); }
    std::vector<int> Tiles() const {
        std::vector<int> ids;
        for (const KafelekPrzycisku& k : view->ListaPrzyciskow)
            ids.push_back(k.IdPrzycisku);
        return ids;
    }
    // A press and a release in the 3D panel, the release moved by (dx, dy).
    void ClickScene(float x, float y, float z, int dx = 0, int dy = 0, Qt::MouseButton button = Qt::LeftButton) {
        const auto [px, py] = view->Scene.screenPoint(x, y, z);
        QWidget& panel = *view->AnimationBox;
        Mouse(panel, QEvent::MouseButtonPress, {px, py}, button, button);
        if (dx || dy)
            Mouse(panel, QEvent::MouseMove, {px + dx, py + dy}, Qt::NoButton, button);
        Mouse(panel, QEvent::MouseButtonRelease, {px + dx, py + dy}, button, Qt::NoButton);
    }
    // The centre of a tile of a grid.
    QPoint TileAt(SiatkaKafelkow& grid, int index) const {
        const int row = index / grid.LiczbaKolumn(), column = index % grid.LiczbaKolumn();
        return QPoint(grid.columnViewportPosition(column) + grid.columnWidth(column) / 2,
                      grid.rowViewportPosition(row) + grid.rowHeight(row) / 2);
    }
    void PressTile(SiatkaKafelkow& grid, int index) {
        Mouse(*grid.viewport(), QEvent::MouseButtonPress, TileAt(grid, index), Qt::LeftButton, Qt::LeftButton);
    }
    void ReleaseTile(SiatkaKafelkow& grid, int index) {
        Mouse(*grid.viewport(), QEvent::MouseButtonRelease, TileAt(grid, index), Qt::LeftButton, Qt::NoButton);
    }
    void ClickTile(SiatkaKafelkow& grid, int index) {
        PressTile(grid, index);
        ReleaseTile(grid, index);
    }
    const Object_Przycisk& Button(int id) const { return *static_cast<Object_Przycisk*>(Przyciski->Znajdz(id)); }

    GlobalModel model;
    TemporaryRegistry registry;
    ScriptedDialogs dialogs;
    RecordingWindow window;
    SettableClock clock;
    QPointer<TFormWizualizacja> view;
    Object_Rodzaj_Zdarzenia* alarm = nullptr;
    Object_Rodzaj_Zdarzenia* fault = nullptr;
    Object_Rodzaj_Zdarzenia* loose = nullptr;
    Object_Rodzaj_Zdarzenia* early = nullptr;
    int rightsAsked = 0;
    bool rightsGiven = true;
};

} // namespace

TEST_F(TFormWizualizacjaTest, OfTwoLayersWithoutAParentTheHigherIdIsTheTopAndABadTriangleDrawsNothing) {
    Layer(9, 0, "Drugie osiedle", 1000, 1000, 50, 1);
    // Layer 10 under it has only a triangle whose index is its vertex count.
    exec("INSERT INTO obiekty (IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, Wysokosc, Poziom, Widok, NazwaPolozenie) "
         "VALUES (10, 9, 0, 'Zła', 500, 0, 1, 0)");
    for (int i = 0; i < 3; ++i)
        exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ) VALUES (10, " + std::to_string(i * 5000) +
             ", 0, 0)");
    for (int i : {0, 1, 3})
        exec("INSERT INTO obiekty_indices (IdObiekt, Index) VALUES (10, " + std::to_string(i) + ")");
    TFormWizualizacja& v = Open();
    EXPECT_EQ(Layer(), 9);
    EXPECT_EQ(v.Scene.getPathText(), "Drugie osiedle / ");
    // The whole view is the top layer's own box: the dropped triangle adds
    // nothing to it.
    const auto target = v.Scene.cameraTarget();
    EXPECT_NEAR(target[0], 1025, 0.01);
    EXPECT_NEAR(target[2], 1025, 0.01);
}

TEST_F(TFormWizualizacjaTest, ClicksEnterLayersAndDragsMoveTheCameraInstead) {
    TFormWizualizacja& v = Open();
    EXPECT_EQ(Layer(), 1);
    EXPECT_EQ(Tiles(), (std::vector<int>{5})) << "the button shown on every layer";

    // A drag of 20 pixels orbits and enters nothing.
    const auto before = v.Scene.cameraPosition();
    ClickScene(50, 30, 50, 20, 0);
    EXPECT_EQ(Layer(), 1);
    EXPECT_NE(v.Scene.cameraPosition(), before);
    v.WykonajPolecenieWarstwy(1);
    Settle();

    // A release 7 pixels off is a click: on the grandchild's roof, it
    // enters the child that holds it.
    ClickScene(50, 30, 50, 7, 0);
    EXPECT_EQ(Layer(), 2);
    EXPECT_EQ(v.Scene.getPathText(), "Osiedle / Blok A / ");
    EXPECT_EQ(Tiles(), (std::vector<int>{3, 5, 7})) << "sorted by id; the deleted button 99 has no tile";
    EXPECT_TRUE(v.DrawGridPrzyciski->isVisibleTo(&v));
    Settle();

    // A layer whose view is off is not entered; Esc brings the whole view.
    v.WykonajPolecenieWarstwy(2);
    Settle();
    ClickScene(250, 10, 250);
    EXPECT_EQ(Layer(), 1);
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(v.DrawGridWarstwy, &esc);
    EXPECT_EQ(Layer(), 1);
    EXPECT_EQ(Tiles(), (std::vector<int>{5}));
    EXPECT_EQ(v.Scene.getPathText(), "Osiedle / ");
}

TEST_F(TFormWizualizacjaTest, APressedButtonOpensItsGroupAndAPressOfAnotherClosesIt) {
    static_cast<Object_Przycisk*>(Przyciski->Znajdz(3))->Nacisnij();
    TFormWizualizacja& v = Open();
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    EXPECT_EQ(v.BiezacaGrupa, 3);
    EXPECT_EQ(v.ListaGrupy, (std::vector<int>{31, 32}));
    EXPECT_TRUE(v.DrawGridPrzyciskiGrupa->isVisibleTo(&v));

    // Tile 1 is button 5, without sub-buttons: the group column goes.
    ClickTile(*v.DrawGridPrzyciski, 1);
    EXPECT_TRUE(v.ListaGrupy.empty());
    EXPECT_FALSE(v.DrawGridPrzyciskiGrupa->isVisibleTo(&v));
    // Pressing button 3's tile opens it; pressing it again closes it.
    ClickTile(*v.DrawGridPrzyciski, 0);
    EXPECT_EQ(v.BiezacaGrupa, 3);
    ClickTile(*v.DrawGridPrzyciski, 0);
    EXPECT_EQ(v.BiezacaGrupa, 0);
}

TEST_F(TFormWizualizacjaTest, ATileReleasedIsForgottenAndOneDraggedOffIsReleasedOnce) {
    TFormWizualizacja& v = Open();
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    SiatkaKafelkow& grid = *v.DrawGridPrzyciski;
    const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);

    PressTile(grid, 2);
    EXPECT_TRUE(Button(7).Wcisniety);
    ReleaseTile(grid, 2);
    EXPECT_FALSE(Button(7).Wcisniety);
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 1);
    // Moves after the release release nothing more.
    for (int index : {1, 0, 2})
        Mouse(*grid.viewport(), QEvent::MouseMove, TileAt(grid, index), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 1);

    // Dragged off a held tile: released once, on leaving it.
    PressTile(grid, 2);
    for (int index : {1, 0, 1})
        Mouse(*grid.viewport(), QEvent::MouseMove, TileAt(grid, index), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(Button(7).Wcisniety);
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 2);
    ReleaseTile(grid, 1);
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 2);
    EXPECT_FALSE(Button(5).Wcisniety);
}

// Space lets go of the tile it pressed, wherever the arrows have since
// moved the current tile: the held button must not stay held, nor the
// tile the release lands on be released unpressed.
TEST_F(TFormWizualizacjaTest, ASpaceReleaseLetsGoOfTheTileItPressedAfterTheArrowsMoved) {
    TFormWizualizacja& v = Open();
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    SiatkaKafelkow& grid = *v.DrawGridPrzyciski;
    grid.setFocus(Qt::OtherFocusReason);
    const auto key = [&](QEvent::Type type, int code) {
        QKeyEvent event(type, code, Qt::NoModifier, code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(&grid, &event);
    };
    const auto cell = [&](int index) {
        return grid.model()->index(index / grid.LiczbaKolumn(), index % grid.LiczbaKolumn());
    };
    grid.setCurrentIndex(cell(2));
    const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);

    key(QEvent::KeyPress, Qt::Key_Space);
    ASSERT_TRUE(Button(7).Wcisniety);
    const int arrow = grid.LiczbaKolumn() > 2 ? Qt::Key_Left : Qt::Key_Up;
    key(QEvent::KeyPress, arrow);
    key(QEvent::KeyRelease, arrow);
    ASSERT_NE(grid.currentIndex(), cell(2)) << "the arrow did not move the current tile";
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(Button(7).Wcisniety) << "the tile Space pressed stays held";
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 1) << "not one release, of the held tile";
    // Nothing is held any more: losing the focus releases nothing.
    v.DrawGridZdazreniaAktywne->setFocus(Qt::OtherFocusReason);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&grid, &out);
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 1);
}

// A tile held by the mouse or by Space that goes from its grid (the view
// goes to another layer, another group opens) is let go as it goes: the
// release that comes later finds another tile or none there, and the
// button would stay held, its output on.
TEST_F(TFormWizualizacjaTest, AHeldTileThatLeavesItsGridIsLetGo) {
    const auto key = [&](QWidget& grid, QEvent::Type type, int code) {
        QKeyEvent event(type, code, Qt::NoModifier, code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(&grid, &event);
    };
    const auto spaceOn = [&](SiatkaKafelkow& grid, int index) {
        grid.setFocus(Qt::OtherFocusReason);
        grid.setCurrentIndex(grid.model()->index(index / grid.LiczbaKolumn(), index % grid.LiczbaKolumn()));
        key(grid, QEvent::KeyPress, Qt::Key_Space);
    };
    const auto buttons = [&]() -> SiatkaKafelkow& { return *view->DrawGridPrzyciski; };
    const auto group = [&]() -> SiatkaKafelkow& { return *view->DrawGridPrzyciskiGrupa; };
    const auto escape = [&] { key(buttons(), QEvent::KeyPress, Qt::Key_Escape); };

    struct Case {
        const char* name;
        int button;
        std::function<void()> hold, replace, release;
    };
    const Case cases[] = {
        {"the mouse's, the view gone to the whole estate", 7, [&] { PressTile(buttons(), 2); }, escape,
         [&] { ReleaseTile(buttons(), 2); }},
        {"Space's, the view gone to the whole estate", 7, [&] { spaceOn(buttons(), 2); }, escape,
         [&] { key(buttons(), QEvent::KeyRelease, Qt::Key_Space); }},
        {"Space's in the group, another button's group opened", 31, [&] { spaceOn(group(), 0); },
         [&] { ClickTile(buttons(), 1); }, [&] { key(group(), QEvent::KeyRelease, Qt::Key_Space); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Button 3, pressed, shows its group (31, 32) on "Blok A"; a button
        // an earlier case left held is let go.
        for (int id : {7, 31})
            if (Button(id).Wcisniety)
                static_cast<Object_Przycisk*>(Przyciski->Znajdz(id))->Zwolnij();
        if (!Button(3).Wcisniety)
            static_cast<Object_Przycisk*>(Przyciski->Znajdz(3))->Nacisnij();
        delete view.data();
        Open();
        ClickScene(50, 30, 50);
        ASSERT_EQ(Layer(), 2);
        ASSERT_EQ(Tiles(), (std::vector<int>{3, 5, 7}));
        ASSERT_EQ(view->BiezacaGrupa, 3);
        const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);

        c.hold();
        ASSERT_TRUE(Button(c.button).Wcisniety);
        c.replace();
        EXPECT_FALSE(Button(c.button).Wcisniety) << "held after its tile went";
        c.release();
        EXPECT_FALSE(Button(c.button).Wcisniety);
        // One release of the held tile (and the click's own, of the third).
        EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + (c.button == 31 ? 2 : 1));
    }
}

// A tile held with the mouse or Space while the buttons change beneath it
// (one added and the list sorted, one deleted) is let go as the view takes
// its tiles anew, whichever comes first: its release, the view's timer, a
// loss of the focus or a move to another layer. A held tile forgotten then
// leaves its button pressed, its outputs on, and nothing lets it go later.
TEST_F(TFormWizualizacjaTest, AHeldTileIsLetGoWhenTheButtonsChangeUnderIt) {
    const auto key = [&](QWidget& grid, QEvent::Type type, int code) {
        QKeyEvent event(type, code, Qt::NoModifier, code == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(&grid, &event);
    };
    const auto added = [] {
        Przyciski->DodajRekord(1, "Nowy", "", 0, 0x808080, 0x808080, 0, 0, false);
        Przyciski->Sortuj(0);
    };
    const auto deleted = [] { Przyciski->Usun(32); };

    enum class First { Release, Timer, FocusOut, Escape };
    struct Case {
        const char* name;
        bool group; // the tile is in the group's column, else the buttons'
        int index, button;
        bool space; // held with Space, else with the mouse
        std::function<void()> change;
        First first;
    };
    const Case cases[] = {
        {"the mouse's, a button added, released", false, 2, 7, false, added, First::Release},
        {"Space's, a button added, released", false, 2, 7, true, added, First::Release},
        {"the mouse's in the group, a button of it deleted, released", true, 0, 31, false, deleted, First::Release},
        {"the mouse's, a button added, the view's timer first", false, 2, 7, false, added, First::Timer},
        {"Space's, a button added, the focus lost first", false, 2, 7, true, added, First::FocusOut},
        {"the mouse's, a button added, the whole estate shown first", false, 2, 7, false, added, First::Escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What a case before left: held buttons, the button added, the one
        // deleted.
        for (int id : {7, 31})
            static_cast<Object_Przycisk*>(Przyciski->Znajdz(id))->Zwolnij(true);
        Przyciski->Usun(1);
        if (!Przyciski->Znajdz(32))
            Przyciski->DodajRekord(32, "Zamknij", "", 0, 0x808080, 0x808080, 0, 3, false)->Polacz();
        if (!Button(3).Wcisniety)
            static_cast<Object_Przycisk*>(Przyciski->Znajdz(3))->Nacisnij();
        delete view.data();
        Open();
        ClickScene(50, 30, 50);
        ASSERT_EQ(Layer(), 2);
        ASSERT_EQ(view->ListaGrupy, (std::vector<int>{31, 32}));
        SiatkaKafelkow& grid = c.group ? *view->DrawGridPrzyciskiGrupa : *view->DrawGridPrzyciski;
        if (c.space) {
            grid.setFocus(Qt::OtherFocusReason);
            grid.setCurrentIndex(
                grid.model()->index(c.index / grid.LiczbaKolumn(), c.index % grid.LiczbaKolumn()));
            key(grid, QEvent::KeyPress, Qt::Key_Space);
        } else {
            PressTile(grid, c.index);
        }
        ASSERT_TRUE(Button(c.button).Wcisniety);
        const QPoint held = TileAt(grid, c.index);
        const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);

        c.change();
        switch (c.first) {
        case First::Release: break;
        case First::Timer:
            EXPECT_TRUE(PumpUntil([&] { return !Button(c.button).Wcisniety; }, 3000)) << "held after the change";
            break;
        case First::FocusOut: {
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(&grid, &out);
            break;
        }
        case First::Escape:
            key(grid, QEvent::KeyPress, Qt::Key_Escape);
            ASSERT_EQ(Layer(), 1);
            break;
        }
        if (c.space)
            key(grid, QEvent::KeyRelease, Qt::Key_Space);
        else
            Mouse(*grid.viewport(), QEvent::MouseButtonRelease, held, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(Button(c.button).Wcisniety) << "the held button stays pressed";
        EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 1) << "not one release, of the held tile";
    }

    // A reload's buttons are new and none is the view's to let go: button 5
    // of the new container, pressed on the button panel meanwhile, stays
    // pressed when the old 5's tile is released.
    PressTile(*view->DrawGridPrzyciski, 0);
    ASSERT_EQ(Tiles(), (std::vector<int>{5}));
    ASSERT_TRUE(Button(5).Wcisniety);
    NoweKontenery nowe{};
    auto* przyciski = static_cast<Objects_Przyciski*>(UtworzKontener(NrPrzyciski));
    przyciski->DodajRekord(5, "Wszędzie", "", 0, 0x808080, 0x808080, 0, 0, true);
    nowe[NrPrzyciski] = przyciski;
    ZamienKontenery(nowe);
    static_cast<Object_Przycisk*>(Przyciski->Znajdz(5))->Nacisnij();
    const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);
    ReleaseTile(*view->DrawGridPrzyciski, 0);
    EXPECT_TRUE(Button(5).Wcisniety) << "the new container's button let go";
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted);
}

// A press on another tile while one is held (a second mouse button, a touch
// beside the mouse, with no move between) lets the held one go, as a move
// off it does: the releases that follow come where the pointer now is. A
// second press of the held tile itself lets go of nothing.
TEST_F(TFormWizualizacjaTest, APressOnAnotherTileLetsTheHeldOneGo) {
    TFormWizualizacja& v = Open();
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    SiatkaKafelkow& buttons = *v.DrawGridPrzyciski;
    SiatkaKafelkow& commands = *v.DrawGridWarstwy;
    const auto second = [&](SiatkaKafelkow& grid, int index) {
        Mouse(*grid.viewport(), QEvent::MouseButtonPress, TileAt(grid, index), Qt::RightButton,
              Qt::LeftButton | Qt::RightButton);
    };

    struct Case {
        const char* name;
        SiatkaKafelkow& grid;
        int index;
        const Object_Przycisk& button;
    };
    const Case cases[] = {
        {"another tile of its grid", buttons, 1, Button(5)},
        {"a tile of the layer commands", commands, 3, *v.ListaWarstw[3]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PressTile(buttons, 2);
        ASSERT_TRUE(Button(7).Wcisniety);
        const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);
        second(c.grid, c.index);
        EXPECT_FALSE(Button(7).Wcisniety) << "7 stays pressed with no tile left to let go of it";
        EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 1);
        Mouse(*c.grid.viewport(), QEvent::MouseButtonRelease, TileAt(c.grid, c.index), Qt::RightButton,
              Qt::LeftButton);
        Mouse(*c.grid.viewport(), QEvent::MouseButtonRelease, TileAt(c.grid, c.index), Qt::LeftButton,
              Qt::NoButton);
        EXPECT_FALSE(Button(7).Wcisniety);
        EXPECT_FALSE(c.button.Wcisniety) << "the second tile stays pressed";
    }

    // A release that lands off the held tile with no move before it lets
    // go of the held tile.
    PressTile(buttons, 2);
    const int held = window.count(WM_ODSWIEZ_PRZYCISKI);
    ReleaseTile(buttons, 1);
    EXPECT_FALSE(Button(7).Wcisniety) << "a release off the tile left it pressed";
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), held + 1);

    PressTile(buttons, 2);
    const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);
    second(buttons, 2);
    EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted) << "the held tile let go on its own second press";
    EXPECT_EQ(Button(7).LicznikNacisniec, 2);
    ReleaseTile(buttons, 2);
    EXPECT_FALSE(Button(7).Wcisniety);
}

// A resize of the view lays its tiles out anew, in more columns when fewer
// rows fit, and another tile may come into the held one's cell: the tile
// the mouse holds is the one let go, wherever the new layout has put it.
TEST_F(TFormWizualizacjaTest, AHeldTileIsLetGoWhereverAResizeMovedIt) {
    TFormWizualizacja& v = Open();
    v.showNormal();
    v.resize(800, 700);
    Settle();
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    SiatkaKafelkow& grid = *v.DrawGridPrzyciski;
    const auto at = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        Mouse(*grid.viewport(), type, p, button, held);
    };

    struct Case {
        const char* name;
        bool pressAgain; // a second button pressed in the held tile's cell, else the release
    };
    for (const Case& c : {Case{"released in its old cell", false}, Case{"pressed again in its old cell", true}}) {
        SCOPED_TRACE(c.name);
        v.resize(800, 700);
        ASSERT_TRUE(PumpUntil([&] { return grid.LiczbaKolumn() == 1; }, 5000)) << grid.LiczbaKolumn();
        const QPoint held = TileAt(grid, 1);
        at(QEvent::MouseButtonPress, held, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(Button(5).Wcisniety);
        const int posted = window.count(WM_ODSWIEZ_PRZYCISKI);

        // Two rows fit: tile 1 moves to the first row's second column, and
        // tile 2 (button 7) comes into its cell.
        v.resize(800, 350);
        ASSERT_TRUE(PumpUntil([&] { return grid.LiczbaKolumn() == 2; }, 5000)) << grid.LiczbaKolumn();
        if (c.pressAgain) {
            at(QEvent::MouseButtonPress, held, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
            EXPECT_FALSE(Button(5).Wcisniety) << "the held button stays pressed";
            EXPECT_TRUE(Button(7).Wcisniety);
            at(QEvent::MouseButtonRelease, held, Qt::RightButton, Qt::LeftButton);
            EXPECT_FALSE(Button(7).Wcisniety);
            EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 2) << "a release each, of 5 and 7";
            at(QEvent::MouseButtonRelease, held, Qt::LeftButton, Qt::NoButton);
        } else {
            at(QEvent::MouseButtonRelease, held, Qt::LeftButton, Qt::NoButton);
            EXPECT_FALSE(Button(5).Wcisniety) << "the held button stays pressed";
            EXPECT_EQ(window.count(WM_ODSWIEZ_PRZYCISKI), posted + 1) << "not one release, of the held tile";
        }
    }
}

TEST_F(TFormWizualizacjaTest, TheAlarmOnlyTileSwitchesTheModeOnAndOffAndTheCloseTileAsksForRights) {
    TFormWizualizacja& v = Open();
    SiatkaKafelkow& commands = *v.DrawGridWarstwy;
    ClickTile(commands, 0);
    EXPECT_TRUE(v.Scene.getAlarmOnly());
    EXPECT_TRUE(v.ListaWarstw[0]->Wcisniety);
    // Nothing in alarm: everything translucent, and a click enters nothing.
    Settle();
    EXPECT_TRUE(IrrlichtScene::isTranslucent(v.Scene.getTopLayer()));
    ClickScene(50, 30, 50);
    EXPECT_EQ(Layer(), 1);
    ClickTile(commands, 0);
    EXPECT_FALSE(v.Scene.getAlarmOnly());
    EXPECT_FALSE(v.ListaWarstw[0]->Wcisniety);

    rightsGiven = false;
    ClickTile(commands, 5);
    EXPECT_EQ(rightsAsked, 1);
    Pump();
    ASSERT_TRUE(view);
    rightsGiven = true;
    ClickTile(commands, 5);
    EXPECT_EQ(rightsAsked, 2);
    EXPECT_TRUE(PumpUntil([&] { return view.isNull(); }));
}

TEST_F(TFormWizualizacjaTest, AnActiveKindBlinksItsLayerAndTilesAndIsListedByPriorityThenTime) {
    TFormWizualizacja& v = Open();
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    Object_Zdarzenie at10(1), at1005(2);
    at10.DataCzasWystapienie = local_days{year{2026} / 12 / 11} + 10h;
    at1005.DataCzasWystapienie = local_days{year{2026} / 12 / 11} + 10h + 5min;
    fault->Zdarzenie = &at1005;
    early->Zdarzenie = &at10;
    for (auto* r : {alarm, fault, loose, early})
        r->Wlacz();
    v.OdswiezZdarzenia();
    Pump();
    // Priority 1 first, then the two of priority 5 by time, the kind
    // without a group last.
    EXPECT_EQ(v.ZdarzeniaAktywne, (std::vector<int>{20, 23, 21, 22}));
    EXPECT_EQ(v.DrawGridZdazreniaAktywne->LiczbaWierszy(), 5);
    v.DrawGridZdazreniaAktywne->grab();

    IrrlichtScene::Node* blokA = IrrlichtScene::parentOf(v.WezlyZdarzen[0]);
    EXPECT_EQ(IrrlichtScene::layerId(blokA), 2);
    EXPECT_TRUE(IrrlichtScene::isAlarm(blokA));

    // Tile 2 (button 7, kind 20) in the kind's colour in the lit phase; tile
    // 0 (button 3, whose sub-button 31 has kind 20) in its group colour.
    struct Phase {
        int ms;
        bool lit;
    };
    for (const Phase& phase : {Phase{200, false}, Phase{400, true}, Phase{900, true}, Phase{1100, false}}) {
        SetBlinkPhase(phase.ms % 1000);
        Pump(30);
        EXPECT_EQ(v.FazaMigania, phase.lit) << phase.ms;
        EXPECT_EQ(v.WygladKafelka(2).first, phase.lit ? 0x0000FF : 0x808080) << phase.ms;
        EXPECT_EQ(v.WygladKafelka(0).first, phase.lit ? 0x00FFFF : 0x808080) << phase.ms;
        EXPECT_EQ(v.WygladKafelka(1).first, 0x808080) << phase.ms;
    }

    for (auto* r : {alarm, fault, loose, early})
        r->Wylacz();
    v.OdswiezZdarzenia();
    Pump();
    EXPECT_TRUE(v.ZdarzeniaAktywne.empty());
    EXPECT_EQ(v.DrawGridZdazreniaAktywne->LiczbaWierszy(), 2);
    EXPECT_FALSE(IrrlichtScene::isAlarm(blokA));
}

TEST_F(TFormWizualizacjaTest, ABurstOfEventsRefreshesOnceAndAReloadOfTheButtonsRebuildsTheTiles) {
    TFormWizualizacja& v = Open();
    ClickScene(50, 30, 50);
    ASSERT_EQ(Layer(), 2);
    const int before = v.LiczbaOdswiezenZdarzen;
    for (int i = 0; i < 3024; ++i)
        v.OdswiezZdarzenia();
    Pump();
    EXPECT_EQ(v.LiczbaOdswiezenZdarzen, before + 1);

    // A button deleted: the tiles follow, and the deleted button has none.
    Przyciski->Usun(7);
    Pump(30);
    EXPECT_EQ(Tiles(), (std::vector<int>{3, 5}));
    v.grab();

    // The buttons' container replaced, as a start of the system does: the
    // tiles are the new container's.
    NoweKontenery nowe{};
    auto* przyciski = static_cast<Objects_Przyciski*>(UtworzKontener(NrPrzyciski));
    for (int id : {5, 7})
        przyciski->DodajRekord(id, "Nowy", "", 0, 0x808080, 0x808080, 0, 0, id == 5);
    nowe[NrPrzyciski] = przyciski;
    ZamienKontenery(nowe);
    EXPECT_TRUE(PumpUntil([&] { return Tiles() == std::vector<int>{5, 7}; }, 5000)) << Tiles().size();
    v.grab();
}

TEST_F(TFormWizualizacjaTest, ADeviceThatCannotBeMadeIsReportedAndTheViewClosesWithoutAskingForRights) {
    setenv("KANDOR_3D_DRIVER", "opengl", 1);
    view = new TFormWizualizacja([this] {
        ++rightsAsked;
        return false;
    });
    setenv("KANDOR_3D_DRIVER", "null", 1);
    view->Pokaz();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Nie udało się uruchomić widoku 3D."));
    EXPECT_EQ(rightsAsked, 0);
    EXPECT_TRUE(PumpUntil([&] { return view.isNull(); }));
}

TEST_F(TFormWizualizacjaTest, AViewClosedWhileItLoadsDropsTheLayers) {
    for (int i = 0; i < 200; ++i)
        Layer(100 + i, 1, "Dom " + std::to_string(i), float(i % 20) * 15, float(i / 20) * 15, 10, 1);
    view = new TFormWizualizacja([] { return true; });
    view->Pokaz();
    EXPECT_TRUE(view->Wczytywanie());
    EXPECT_TRUE(view->close());
    EXPECT_TRUE(PumpUntil([&] { return Gone(); }));
    Pump(50);
}

// A restore or an import replaces the tables under the view: layers read
// from the old tables are not shown (their button and event-kind ids may
// name other rows by now), nor kept; while the system is stopped for the
// replacement nothing is read, and once it runs on the new tables the view
// shows theirs.
TEST_F(TFormWizualizacjaTest, TheLayersOfReplacedTablesGiveWayToTheNewOnesOnceTheSystemRunsOnThem) {
    const auto names = [&] { return view->Scene.currentLayerNames(); };
    const auto layersOfKind = [&](int kind) {
        std::vector<int> layers;
        for (IrrlichtScene::Node* node : view->WezlyZdarzen)
            if (IrrlichtScene::eventKindId(node) == kind)
                layers.push_back(IrrlichtScene::layerId(IrrlichtScene::parentOf(node)));
        return layers;
    };

    // Replaced while the reader reads the old tables.
    PGconn* restore = connect();
    UstawPrzerweOdczytuWarstw([restore] {
        UstawPrzerweOdczytuWarstw({});
        PQclear(PQexec(restore, "UPDATE obiekty SET Nazwa = 'Po przywróceniu' WHERE IdObiekt = 1"));
    });
    view = new TFormWizualizacja([] { return true; });
    view->Pokaz();
    ASSERT_TRUE(view->Wczytywanie());
    DM->PrzedZastapieniemTabel();
    EXPECT_TRUE(PumpUntil([&] { return !view->Wczytywanie(); }));
    NextFrame();
    NextFrame();
    EXPECT_EQ(view->Scene.getTopLayer(), nullptr) << "the old tables' layers are shown";
    ASSERT_TRUE(MozgStart());
    EXPECT_TRUE(PumpUntil([&] { return names() == std::vector<std::string>{"Po przywróceniu"}; }))
        << names().size();
    EXPECT_EQ(layersOfKind(20), std::vector<int>{2});

    // Replaced under the scene shown: kind 20 moves from "Blok A" to "Blok B".
    MozgStop();
    DM->PrzedZastapieniemTabel();
    exec("UPDATE obiekty SET Nazwa = 'Po imporcie' WHERE IdObiekt = 1");
    exec("UPDATE obiekty_rodzaje_zdarzen SET IdObiekt = 3 WHERE IdRodzajZdarzenia = 20");
    NextFrame();
    NextFrame();
    EXPECT_EQ(names(), std::vector<std::string>{"Po przywróceniu"}) << "read while the system is stopped";
    ASSERT_TRUE(MozgStart());
    EXPECT_TRUE(PumpUntil([&] { return names() == std::vector<std::string>{"Po imporcie"}; }));
    EXPECT_TRUE(PumpUntil([&] { return !view->Wczytywanie(); }));
    EXPECT_EQ(layersOfKind(20), std::vector<int>{3});
}

// A refused statement is said once, with the server's reason, and the view
// stays: its commands work on the empty scene.
TEST_F(TFormWizualizacjaTest, ALoadThatFailsIsSaidOnceAndTheViewStaysUsable) {
    exec("ALTER TABLE obiekty RENAME TO obiekty_stare");
    TFormWizualizacja& v = Open();
    EXPECT_TRUE(PumpUntil([&] { return !dialogs.messages.empty(); }, 5000)) << "nothing said";
    Pump(50);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString text = dialogs.messages[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Nie udało się wczytać wizualizacji."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("obiekty"))) << "no reason: " << text.toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Error);

    ASSERT_TRUE(view);
    EXPECT_EQ(v.Scene.getTopLayer(), nullptr);
    v.WykonajPolecenieWarstwy(1);
    v.WykonajPolecenieWarstwy(3);
    v.grab();
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

// Tab and Shift+Tab leave a tile grid for the window's next control (the
// arrows walk its tiles), and the tile Space would press is framed while
// the grid has the focus.
TEST_F(TFormWizualizacjaTest, TabLeavesATileGridAndItsCurrentTileIsFramedWhileItHasTheFocus) {
    TFormWizualizacja& v = Open();
    v.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return v.isActiveWindow(); }, 5000));
    SiatkaKafelkow& grid = *v.DrawGridWarstwy;
    ASSERT_GE(grid.LiczbaKolumn(), 2);
    const auto press = [&](int key) {
        grid.setFocus(Qt::OtherFocusReason);
        QKeyEvent event(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
        return v.focusWidget();
    };
    EXPECT_NE(press(Qt::Key_Tab), &grid);
    EXPECT_NE(press(Qt::Key_Backtab), &grid);
    grid.setCurrentIndex(grid.model()->index(0, 0));
    EXPECT_EQ(press(Qt::Key_Right), &grid);
    ASSERT_EQ(grid.currentIndex().column(), 1);

    const auto paint = [&](QWidget& focus) {
        focus.setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(PumpUntil([&] { return focus.hasFocus(); }, 5000));
        return grid.viewport()->grab().toImage();
    };
    const QImage focused = paint(grid);
    const QImage unfocused = paint(*v.DrawGridZdazreniaAktywne);
    const QRect current = grid.visualRect(grid.currentIndex());
    const QRect other = grid.visualRect(grid.model()->index(0, 0));
    EXPECT_NE(focused.copy(current), unfocused.copy(current)) << "the current tile looks as without the focus";
    EXPECT_EQ(focused.copy(other), unfocused.copy(other)) << "a tile not current changed";
}
