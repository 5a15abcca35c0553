// The main window's "Wizualizacja 3D" command and the view it makes, on a
// running system.
#include <cstdlib>
#include <functional>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>

#include "app/OknaPortiera.h"
#include "app/OknoPodgladu.h"
#include "core/Komunikaty.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/PtyPeer.h"
#include "visualisation/SiatkaKafelkow.h"
#include "visualisation/engine/EngineWidget.h"
#include "visualisation/UnitWizualizacja.h"

namespace ui = platform::ui;

namespace {

// Each test starts on a shown main window over a database holding one root object, 'Osiedle' (id
// 1, parent 0), tied to event kind 20. The visualisation is registered with a check that asks the
// main window's WymagajUprawnien, and the tests below drive that check through LogInAs.
class WizualizacjaMenu : public MainWindowOnDatabase {
protected:
    void SetUp() override {
        // The "null" driver is set before the base SetUp so the views made in these tests get it;
        // one test sets "opengl" instead to see a device that cannot be made.
        setenv("KANDOR_3D_DRIVER", "null", 1);
        MainWindowOnDatabase::SetUp();
        // When the base fixture skips or fails, no rows are written and the window is not shown.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The root's name is what the view's path shows first: "Osiedle / " in the first test.
        exec("INSERT INTO obiekty (IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, Wysokosc, Poziom, Widok, NazwaPolozenie) "
             "VALUES (1, 0, 0, 'Osiedle', 10, 0, 1, 1)");
        exec("INSERT INTO obiekty_rodzaje_zdarzen (IdObiekt, IdRodzajZdarzenia) VALUES (1, 20)");
        exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa, Symbol, Kolor, CzasTrwania, "
             "IdRodzajZdarzeniaKolejne) VALUES (20, 'Pożar', 0, 0, 255, 0, 0)");
        ZarejestrujWizualizacje([] { return FormMain && FormMain->WymagajUprawnien(); });
        FormMain->show();
    }
    void TearDown() override {
        // The view factory is cleared before the base TearDown, and the driver is set back to
        // "null" after it, so a test that switched to "opengl" does not hand that on to the next
        // one.
        UstawFabrykeOkna(RodzajOkna::Wizualizacja, nullptr);
        MainWindowOnDatabase::TearDown();
        setenv("KANDOR_3D_DRIVER", "null", 1);
    }

    // The views the porter sees: closed ones wait hidden for their
    // deletion.
    std::vector<TFormWizualizacja*> Views() const {
        // Closed views are removed by deferred deletion; sending those posted events first drops
        // them, and the visibility check below skips any still waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<TFormWizualizacja*> views;
        for (auto* v : FormMain->findChildren<TFormWizualizacja*>())
            if (v->isVisible())
                views.push_back(v);
        return views;
    }
    // Returns the view only when exactly one is visible, and nullptr for none or several. It waits
    // (limit 10000) for loading to end; a timeout is a failed expectation, but the view is still
    // returned.
    TFormWizualizacja* Loaded() {
        const auto views = Views();
        if (views.size() != 1)
            return nullptr;
        EXPECT_TRUE(PumpUntil([&] { return !views[0]->Wczytywanie(); }, 10000));
        return views[0];
    }
    // Sets administrator id 1 and the given role on the main window; the tests use Portier to make
    // a close ask for a login and Administrator to close without one.
    void LogInAs(TFormMain::Rola role) {
        FormMain->IdAdministratora = 1;
        FormMain->RodzajAdministratora = role;
    }
};

} // namespace

TEST_F(WizualizacjaMenu, StoppedTheCommandAsksToStartAndYesStartsTheSystemAndShowsTheView) {
    TFormMain& m = *FormMain;
    // Answers are given to question boxes in order. With No, the system must stay stopped and no
    // view may appear.
    dialogs.messageAnswers = {ui::No};
    m.MenuWizualizacjaClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, m.windowTitle());
    EXPECT_EQ(dialogs.messages[0].text,
              "Aby włączyć wizualizację należy najpierw uruchomić system.\nCzy uruchomić system teraz?");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Question);
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_TRUE(Views().empty());

    // With Yes the same command starts the system and then opens the view, so one click leaves a
    // loaded view.
    dialogs.messageAnswers = {ui::Yes};
    m.MenuWizualizacjaClick();
    EXPECT_TRUE(MozgIsRunning());
    TFormWizualizacja* view = Loaded();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(m.OknoWizualizacja->Widget(), view);
    // The path begins with the root object's name, the layer the view opens on.
    EXPECT_EQ(view->Scene.getPathText(), "Osiedle / ");

    // Chosen again: the open view is closed and one new view shows.
    m.MenuWizualizacjaClick();
    TFormWizualizacja* second = Loaded();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m.OknoWizualizacja->Widget(), second);
}

TEST_F(WizualizacjaMenu, APorterWhoCancelsTheLoginKeepsTheViewAndGetsNoSecondOne) {
    TFormMain& m = *FormMain;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    m.MenuWizualizacjaClick();
    TFormWizualizacja* view = Loaded();
    ASSERT_NE(view, nullptr);

    LogInAs(TFormMain::Portier);
    // Two cancelled logins, one for the close and one for the second menu command, so the view is
    // neither closed nor replaced.
    logins.logins = {std::nullopt, std::nullopt};
    EXPECT_FALSE(view->close());
    EXPECT_EQ(logins.shown, (std::vector<std::string>{"FormLogowanie"}));
    m.MenuWizualizacjaClick();
    // The close asked once and the menu command asked again, making two.
    EXPECT_EQ(logins.shown.size(), 2u);
    EXPECT_EQ(Views(), std::vector<TFormWizualizacja*>{view});
    EXPECT_EQ(m.OknoWizualizacja->Widget(), view);

    // An administrator closes it without a question.
    LogInAs(TFormMain::Administrator);
    // As administrator the close asks nothing. OknoWizualizacja clears only once the view's
    // deferred deletion runs, hence the loop that sends those events while pumping.
    EXPECT_TRUE(view->close());
    EXPECT_TRUE(PumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m.OknoWizualizacja == nullptr;
    }));
}

TEST_F(WizualizacjaMenu, ADeviceThatCannotBeMadeLeavesNoView) {
    TFormMain& m = *FormMain;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    // With "opengl" the test expects the view's device not to be made, so the command shows the
    // failure message, asks for no login and drops the window.
    setenv("KANDOR_3D_DRIVER", "opengl", 1);
    m.MenuWizualizacjaClick();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text, "Nie udało się uruchomić widoku 3D.");
    EXPECT_TRUE(logins.shown.empty());
    EXPECT_TRUE(PumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m.OknoWizualizacja == nullptr;
    }));
}

// The model is reloaded under the open view: it keeps only ids, so it
// paints and takes events after the restart as before.
TEST_F(WizualizacjaMenu, TheViewOutlivesARestartOfTheSystem) {
    TFormMain& m = *FormMain;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    m.MenuWizualizacjaClick();
    TFormWizualizacja* view = Loaded();
    ASSERT_NE(view, nullptr);
    // grab() renders the view into an image, so it paints before the stop, while stopped and after
    // the restart.
    view->grab();

    LogInAs(TFormMain::Administrator);
    // The queued Yes answers a question the stop may ask; as administrator no login is needed.
    dialogs.messageAnswers = {ui::Yes};
    ASSERT_TRUE(m.UruchomZatrzymajSystem(0));
    view->grab();
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    // Kind 20 is looked up again after the restart. Wlacz turns it on, and the posted WM_ZDARZENIE
    // with 20 and 1 is what the view must turn into its active list.
    auto* fire = static_cast<Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Znajdz(20));
    ASSERT_NE(fire, nullptr);
    fire->Wlacz();
    PostujDoOkna(WM_ZDARZENIE, 20, 1);
    EXPECT_TRUE(PumpUntil([&] { return view->ZdarzeniaAktywne == std::vector<int>{20}; }, 5000));
    EXPECT_TRUE(IrrlichtScene::isAlarm(view->Scene.getTopLayer()));
    view->grab();
    // Turned off again so kind 20 is not left on.
    fire->Wylacz();
}

namespace {

// On a simulated bus: board 300's input 1 is a smoke sensor raising event
// kind 20, operator button 7 drives the board's output 1. The layer "Blok"
// under the estate has button 7 and kind 20.
class WizualizacjaNaMagistrali : public WizualizacjaMenu {
protected:
    // Board 300 sits on a bus whose Com is the pty peer's number, so the system talks to the
    // simulator. Synapse 130 makes input 31 (input 1) raise kind 20, and synapse 131 makes button
    // 7 drive output 41 (output 1).
    void SetUp() override {
        WizualizacjaMenu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        simulator.addBoard(300, 1);
        exec("INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (1, " +
             std::to_string(peer.com()) + ", 2, 19200, 'Osiedle')");
        exec("INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (10, 1, 1, 300, 'Blok')");
        exec("INSERT INTO wejscia (IdWejscia, IdKarty, Wejscie, Nazwa) VALUES (31, 10, 1, 'Czujnik dymu')");
        exec("INSERT INTO wyjscia (IdWyjscia, IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa) VALUES "
             "(41, 10, 0, 1, 'Syrena')");
        exec("INSERT INTO przyciski (IdPrzycisku, IdPrzyciskuRodzic, IdZdarzenia, Etykieta, Opis, Rodzaj, Kolor, "
             "KolorGrupy, WszystkieWarstwy) VALUES (7, 0, 20, 'Syrena', '', 0, 8421504, 8421504, 0)");
        exec("INSERT INTO synapsy (IdSynapsy, IdWejscia, IdNeuronuWe, IdPrzycisku, Negacja, Opoznienie, IdWyjscia, "
             "IdNeuronuWy, IdRodzajZdarzeniaWy, IdRodzajZdarzeniaWe) VALUES "
             "(130, 31, 0, 0, 0, 0, 0, 0, 20, 0), (131, 0, 0, 7, 0, 0, 41, 0, 0, 0)");
        // 'Blok' is a child of the root at height 10; its mesh is a 100 by 100 square in the x–z
        // plane at y 0, with normals up.
        exec("INSERT INTO obiekty (IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, Wysokosc, Poziom, Widok, NazwaPolozenie) "
             "VALUES (2, 1, 0, 'Blok', 10, 0, 1, 1)");
        for (auto [x, z] : {std::pair(0, 0), {100, 0}, {100, 100}, {0, 100}})
            exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) VALUES (2, " +
                 std::to_string(x) + ", 0, " + std::to_string(z) + ", 0, 1, 0)");
        // Two triangles, 0-1-2 and 0-2-3, cover the square.
        for (int i : {0, 1, 2, 0, 2, 3})
            exec("INSERT INTO obiekty_indices (IdObiekt, Index) VALUES (2, " + std::to_string(i) + ")");
        exec("INSERT INTO obiekty_przyciski (IdObiekt, IdPrzycisku) VALUES (2, 7)");
        exec("INSERT INTO obiekty_rodzaje_zdarzen (IdObiekt, IdRodzajZdarzenia) VALUES (2, 20)");
    }

    // Sends a mouse event synchronously at p in the target's coordinates. The changing button is
    // always the left one; held gives the buttons still down after the event, so a release passes
    // Qt::NoButton.
    void Mouse(QWidget& target, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent event(type, p, target.mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }

    // Members are built in declaration order, so the peer exists before the simulator that is
    // constructed on it.
    PtyPeer peer{7};
    BoardSimulator simulator{peer, 2};
};

} // namespace

TEST_F(WizualizacjaNaMagistrali, ASensorOnTheBoardLightsTheLayerAndATilePressDrivesTheOutput) {
    TFormMain& m = *FormMain;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    // The system's timer is started; the waits below on the board's inputs and outputs rely on it
    // running.
    m.TimerMozg->start();
    m.MenuWizualizacjaClick();
    TFormWizualizacja* view = Loaded();
    ASSERT_NE(view, nullptr);
    Pump(400); // the camera's flight to the whole view

    // Into "Blok" by a click on its roof: its button's tile shows.
    const auto [x, y] = view->Scene.screenPoint(50, 10, 50);
    Mouse(*view->AnimationBox, QEvent::MouseButtonPress, {x, y}, Qt::LeftButton);
    Mouse(*view->AnimationBox, QEvent::MouseButtonRelease, {x, y}, Qt::NoButton);
    ASSERT_EQ(IrrlichtScene::layerId(view->Scene.getCurrentLayer()), 2);
    ASSERT_EQ(view->ListaPrzyciskow.size(), 1u);

    // Bit 0 is input 1, the smoke sensor, which raises kind 20 through synapse 130.
    simulator.setInputs(300, 0b1);
    EXPECT_TRUE(PumpUntil([&] { return view->ZdarzeniaAktywne == std::vector<int>{20}; }, 10000));
    EXPECT_TRUE(IrrlichtScene::isAlarm(view->Scene.getCurrentLayer()));
    // The wait is for the tile's first colour value to reach 255 at some moment.
    EXPECT_TRUE(PumpUntil([&] { return view->WygladKafelka(0).first == 255; }, 3000)) << "the tile blinks";
    view->grab();

    // The tile held: the output goes on in a poll; let go: off again.
    SiatkaKafelkow& tiles = *view->DrawGridPrzyciski;
    // The middle of the first cell, the only tile.
    const QPoint tile(tiles.columnWidth(0) / 2, tiles.rowHeight(0) / 2);
    Mouse(*tiles.viewport(), QEvent::MouseButtonPress, tile, Qt::LeftButton);
    // Bit 0 of the outputs is output 1; value_or(0) covers a board whose outputs were never
    // written.
    EXPECT_TRUE(PumpUntil([&] { return (simulator.board(300).outputs.value_or(0) & 0b1) != 0; }, 10000));
    Mouse(*tiles.viewport(), QEvent::MouseButtonRelease, tile, Qt::NoButton);
    EXPECT_TRUE(PumpUntil([&] { return (simulator.board(300).outputs.value_or(0) & 0b1) == 0; }, 10000));

    // Clearing the input must end kind 20 and take the alarm off the layer.
    simulator.setInputs(300, 0);
    EXPECT_TRUE(PumpUntil([&] { return view->ZdarzeniaAktywne.empty(); }, 10000));
    EXPECT_FALSE(IrrlichtScene::isAlarm(view->Scene.getCurrentLayer()));
}

// The porter's hand taken off a held tile by anything but a release (a
// dialog takes the key release, the focus or the window goes elsewhere,
// the view is closed, replaced or minimised): the siren's output is off at
// the next poll.
TEST_F(WizualizacjaNaMagistrali, AHeldTileIsLetGoWhenTheViewLosesThePorter) {
    TFormMain& m = *FormMain;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    m.TimerMozg->start();
    // As administrator, closing or replacing the view asks for no login.
    LogInAs(TFormMain::Administrator);
    const auto sirenOn = [&] { return (simulator.board(300).outputs.value_or(0) & 0b1) != 0; };
    // The focus is taken off the tile grid, where the press was made.
    const auto focusOut = [](TFormWizualizacja& v) {
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(v.DrawGridPrzyciski, &out);
    };

    struct Case {
        const char* name;
        bool space; // held by the Space key, else by the mouse
        std::function<void(TFormWizualizacja&)> letGo;
    };
    const Case cases[] = {
        {"mouse, the grid loses the focus", false, focusOut},
        {"space, the grid loses the focus", true, focusOut},
        {"mouse, the main window is deactivated", false,
         [&](TFormWizualizacja&) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(&m, &deactivate);
         }},
        {"space, the application goes inactive", true,
         [](TFormWizualizacja&) { emit qApp->applicationStateChanged(Qt::ApplicationInactive); }},
        {"mouse, the view is closed", false, [](TFormWizualizacja& v) { EXPECT_TRUE(v.close()); }},
        {"space, the view is replaced", true, [&](TFormWizualizacja&) { m.MenuWizualizacjaClick(); }},
        {"mouse, the windows are minimised", false, [&](TFormWizualizacja&) { m.MenuMinimalizuj->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous case may have closed the view; a replaced view is still there.
        if (Views().empty())
            m.MenuWizualizacjaClick();
        TFormWizualizacja* view = Loaded();
        ASSERT_NE(view, nullptr);
        // A new view opens on the estate and is entered into Blok as above; a view kept from the
        // last case is already there.
        if (IrrlichtScene::layerId(view->Scene.getCurrentLayer()) != 2) {
            Pump(400); // the camera's flight to the whole view
            const auto [x, y] = view->Scene.screenPoint(50, 10, 50);
            Mouse(*view->AnimationBox, QEvent::MouseButtonPress, {x, y}, Qt::LeftButton);
            Mouse(*view->AnimationBox, QEvent::MouseButtonRelease, {x, y}, Qt::NoButton);
            ASSERT_EQ(IrrlichtScene::layerId(view->Scene.getCurrentLayer()), 2);
        }
        ASSERT_FALSE(sirenOn());

        SiatkaKafelkow& tiles = *view->DrawGridPrzyciski;
        if (c.space) {
            // Space acts on the current cell, so the only tile is made current first.
            tiles.setCurrentIndex(tiles.model()->index(0, 0));
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(&tiles, &space);
        } else {
            Mouse(*tiles.viewport(), QEvent::MouseButtonPress, {tiles.columnWidth(0) / 2, tiles.rowHeight(0) / 2},
                  Qt::LeftButton);
        }
        // The siren must be on before the hand is taken off, or the letting go proves nothing.
        ASSERT_TRUE(PumpUntil(sirenOn, 10000));
        c.letGo(*view);
        auto& siren = *static_cast<Object_Przycisk*>(Przyciski->Znajdz(7));
        EXPECT_TRUE(PumpUntil([&] { return !sirenOn(); }, 10000)) << "the siren stays on";
        // The button itself must be released, not only its output turned off.
        EXPECT_FALSE(siren.Wcisniety);
        // Let go by hand when it was not, so the next case starts clean.
        siren.Zwolnij(true);
        // The output must be off again before the next case asserts it.
        ASSERT_TRUE(PumpUntil([&] { return !sirenOn(); }, 10000));
    }
}
