/*
 * These tests drive the live windows for gates, passages, inputs and outputs against a running
 * system on a simulated serial bus. They check what the grids paint, how cells are coloured, and
 * what the buttons change. Members are built in declaration order: the Qt application, a temporary
 * registry, device registration, and only then the peer, the simulator and the model containers,
 * so every later member can use the earlier ones. A test opens its windows before or after Start,
 * and TickUntil waits until changes have travelled over the bus. TearDown stops the system in
 * every test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <chrono>
#include <functional>
#include <thread>

#include "core/Mozg.h"
#include "core/Object_Brama.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "designer/UnitBramy.h"
#include "designer/UnitPrzejazdy.h"
#include "designer/UnitWejscia.h"
#include "designer/UnitWyjscia.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Urzadzenia.h"
#include "platform/registry/Registry.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/GridCell.h"
#include "platform/ui/PozycjaOkna.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TemporaryRegistry.h"
#include "tests/support/TickUntil.h"

namespace {

namespace ui = platform::ui;

// The cell backgrounds the tests expect for an idle, a silent-board and an active element.
const QColor White(Qt::white);
const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);

// The colour of a corner of the cell the texts do not reach.
QColor Background(ui::DrawGrid& grid, int column, int row) {
    // Samples two pixels inside the bottom-right corner, away from the cell's text.
    const QImage image = GridCell(grid, column, row);
    return image.pixelColor(image.width() - 2, image.height() - 2);
}

// An installation on a simulated bus: boards at 300 and 301, an input and an
// output on each, a controller output, a gate driven by two more outputs of
// board 300, and an ordinary and an intermediate passage through it. The
// system is started by the test, so a window can be opened before.
class OknaNaZywoTest : public ::testing::Test {
protected:
    // Board 300 is wired to card 10 and board 301 to card 11. Inputs 31 and 32 are the start and
    // end sensors of the ordinary passage, outputs 41 and 42 drive gate 50, and output 44 sits on
    // controller 5 rather than on a card.
    void SetUp() override {
        simulator.addBoard(300, 1);
        simulator.addBoard(301, 1);
        Magistrale->Dodaj(1, peer.com(), 2, 19200, "Wjazd");
        karta = Karty->DodajRekord(10, 1, 1, 300, "Karta wjazdu");
        Karty->DodajRekord(11, 1, 1, 301, "Karta wyjazdu");
        static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(5))->Nazwa = "Klatka A";
        start = Wejscia->DodajRekord(31, 10, 1, "Przed bramą");
        Wejscia->DodajRekord(32, 11, 1, "Za bramą");
        Wyjscia->DodajRekord(41, 10, 0, 1, "Otwórz", 0, 0);
        Wyjscia->DodajRekord(42, 10, 0, 2, "Zamknij", 0, 0);
        lampa = Wyjscia->DodajRekord(43, 10, 0, 3, "Lampa", 0, 0);
        Wyjscia->DodajRekord(44, 0, 5, 1, "Drzwi klatki", 0, 0);
        brama = Bramy->DodajRekord(50, "Szlaban", 41, 42, 300, 300, 100, 100, 0, 0, 0, 0);
        zwykly = Przejazdy->DodajRekord(100, "Wjazd", 50, true, 0, 31, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, false,
                                        false, "");
        posredni = Przejazdy->DodajRekord(101, "Wjazd dalej", 50, true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true,
                                          false, "");
    }
    // Stops the system even when a test ended on a failed assertion.
    void TearDown() override { MozgStop(); }
    void Start() { ASSERT_TRUE(MozgStart()); }
    // Enough inputs on board 10 to scroll the inputs window, and the system
    // running.
    void StartWithManyInputs() {
        // Thirty-eight more inputs give forty in all, so the inputs grid has 41 rows once the
        // header is counted.
        for (int i = 0; i < 38; ++i)
            Wejscia->DodajRekord(200 + i, 10, 2, "Wejście " + std::to_string(i));
        Start();
    }

    // The comma expression creates the application before any later member needs it.
    bool application_ = (TestApplication(), true);
    TemporaryRegistry registry_;
    bool urzadzenia_ = (RejestrujUrzadzenia(), true); // before the containers are made
    PtyPeer peer{9};
    // Built after peer, which it takes by reference.
    BoardSimulator simulator{peer, 2};
    GlobalModel model_;
    RecordingWindow okno_;
    Object_Karta* karta = nullptr;
    Object_Wejscie* start = nullptr;
    Object_Wyjscie* lampa = nullptr;
    Object_Brama* brama = nullptr;
    Object_Przejazd* zwykly = nullptr;
    Object_Przejazd* posredni = nullptr;
};

TEST_F(OknaNaZywoTest, TheGateWindowShowsTheStateAndItsButtonsMoveTheGate) {
    Start();
    TFormBramy window;
    EXPECT_EQ(window.windowTitle(), "Bramy");
    // Two rows: the header and the one gate, which is also selected.
    EXPECT_EQ(window.DrawGridBramy->rowCount(), 2);
    EXPECT_EQ(window.DrawGridBramy->row(), 1);
    EXPECT_EQ(window.DrawGridBramy->columnWidth(0), 30);
    EXPECT_STREQ(TFormBramy::TekstStanu(*brama), "Zamknięta");
    EXPECT_FALSE(Painted(*window.DrawGridBramy, 2, 1)) << "no passage holds the gate";

    window.ButtonOtworz->click();
    EXPECT_STREQ(TFormBramy::TekstStanu(*brama), "Otwieranie");
    // Bit 0b01 is output 1 of board 300, the open output 41. Bit 0b10, checked below, is output 2,
    // the close output 42.
    ASSERT_TRUE(TickUntil([&] { return simulator.board(300).outputs.value_or(0) & 0b01; }))
        << "the open output in a poll frame to the board";
    ASSERT_TRUE(TickUntil([&] { return brama->Otwarta; }));
    EXPECT_STREQ(TFormBramy::TekstStanu(*brama), "Otwarta");

    window.ButtonZamknij->click();
    EXPECT_STREQ(TFormBramy::TekstStanu(*brama), "Zamykanie");
    ASSERT_TRUE(TickUntil([&] { return simulator.board(300).outputs.value_or(0) & 0b10; }));
    ASSERT_TRUE(TickUntil([&] { return !brama->Otwiera() && !brama->Zamyka(); }));
    EXPECT_STREQ(TFormBramy::TekstStanu(*brama), "Zamknięta");

    // With the flag set directly, column 2 gains the text that a passage holds the gate.
    brama->Zajeta = true;
    EXPECT_TRUE(Painted(*window.DrawGridBramy, 2, 1)) << "Trwa przejazd";
}

// Even with no gates or passages, each grid keeps one empty row under the header. Clicking the
// buttons with nothing selected paints nothing and must not fail.
TEST_F(OknaNaZywoTest, WithoutElementsTheWindowsShowOneEmptyRowAndTheButtonsDoNothing) {
    Bramy->Wyczysc();
    Przejazdy->Wyczysc();
    Start();
    TFormBramy bramy;
    TFormPrzejazdy przejazdy;
    EXPECT_EQ(bramy.DrawGridBramy->rowCount(), 2);
    EXPECT_EQ(przejazdy.DrawGridPrzejazdy->rowCount(), 2);
    bramy.ButtonOtworz->click();
    bramy.ButtonZamknij->click();
    przejazdy.ButtonAnuluj->click();
    for (int column = 0; column < 3; ++column)
        EXPECT_FALSE(Painted(*bramy.DrawGridBramy, column, 1));
    EXPECT_TRUE(Painted(*bramy.DrawGridBramy, 0, 0)) << "the header";
}

TEST_F(OknaNaZywoTest, ThePassageStatusFollowsTheStateOnlyWhileUnderWay) {
    struct Case {
        int state;
        const char* text;
    };
    // Only the states of a passage under way have a text, and state 1000 is the one a cancel sets.
    const Case cases[] = {
        {0, ""},
        {2, ""},
        {3, "Otwieranie bramy"},
        {4, "Otwieranie bramy"},
        {5, "Można jechać"},
        {6, "Wjedź na czujnik końcowy"},
        {7, "Zjedź z czujnika końcowego"},
        {8, ""},
        {9, ""},
        {90, "Oczekiwanie na zakończenie przejazdu macierzystego"},
        {91, "Wycofywanie pojazdu"},
        {100, ""},
        {101, ""},
        {1000, ""},
    };
    Start();
    TFormPrzejazdy window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        zwykly->Stan = c.state;
        EXPECT_STREQ(TFormPrzejazdy::TekstStatusu(*zwykly), c.text);
        // Column 2 is painted exactly when the status text is non-empty.
        EXPECT_EQ(Painted(*window.DrawGridPrzejazdy, 2, 1), *c.text != '\0');
    }
    EXPECT_TRUE(Painted(*window.DrawGridPrzejazdy, 1, 1)) << "the gate's name";
    EXPECT_FALSE(Painted(*window.DrawGridPrzejazdy, 3, 1)) << "no user";
    EXPECT_TRUE(Painted(*window.DrawGridPrzejazdy, 4, 1)) << "the start sensor's name";
    // Row 2 is the intermediate passage, which has no start sensor.
    EXPECT_FALSE(Painted(*window.DrawGridPrzejazdy, 4, 2)) << "no start sensor";
}

TEST_F(OknaNaZywoTest, CancelActsOnlyOnAnOrdinaryPassage) {
    Start();
    TFormPrzejazdy window;
    ASSERT_EQ(window.DrawGridPrzejazdy->rowCount(), 3);
    zwykly->Stan = 5;
    posredni->Stan = 5;
    // Grid rows are container index plus one, because row 0 is the header.
    const int rowOf = Przejazdy->IndeksId(posredni->Id()) + 1;
    const int rowOfOrdinary = Przejazdy->IndeksId(zwykly->Id()) + 1;

    window.DrawGridPrzejazdy->setRow(rowOf);
    EXPECT_FALSE(window.ButtonAnuluj->isEnabled());
    window.DrawGridPrzejazdy->setRow(rowOfOrdinary);
    EXPECT_TRUE(window.ButtonAnuluj->isEnabled());

    window.DrawGridPrzejazdy->setRow(rowOf);
    // The button is forced on to show that the click handler itself refuses an intermediate
    // passage.
    window.ButtonAnuluj->setEnabled(true);
    window.ButtonAnuluj->click();
    EXPECT_EQ(posredni->Stan, 5) << "an intermediate passage is never cancelled here";

    window.DrawGridPrzejazdy->setRow(rowOfOrdinary);
    window.ButtonAnuluj->click();
    // Cancelling sets the state to 1000 and starts closing the gate.
    EXPECT_EQ(zwykly->Stan, 1000);
    EXPECT_TRUE(brama->Zamyka()) << "cancelling closes the gate";
    EXPECT_FALSE(window.ButtonUzytkownik->isVisible());
}

TEST_F(OknaNaZywoTest, InputsShowRowsOnlyWhileRunningAndColourByBoardAndState) {
    TFormWejscia window;
    EXPECT_EQ(window.windowTitle(), "Wizualizacja wejść");
    // A stopped system shows no inputs, only the header and one empty row.
    EXPECT_EQ(window.DrawGridWejscia->rowCount(), 2) << "stopped: the header and one empty row";
    EXPECT_FALSE(Painted(*window.DrawGridWejscia, 1, 1));

    Start();
    window.UstawWiersze();
    ui::DrawGrid& grid = *window.DrawGridWejscia;
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.row(), 2) << "the last row selected";
    EXPECT_EQ(grid.columnWidth(0), 30);
    const int row = Wejscia->IndeksId(start->Id()) + 1;
    // The two inputs sit in rows 1 and 2, so 3 - row is the other one: row 1 gives 2, and row 2
    // gives 1.
    const int other = 3 - row;

    simulator.setInputs(300, 0b1);
    ASSERT_TRUE(TickUntil([&] { return start->Stan; }));
    EXPECT_EQ(Background(grid, 1, row), Green) << "active";
    EXPECT_EQ(Background(grid, 1, other), White) << "inactive on an answering board";

    // With board 300 silent, its input turns red even though it still holds its last state. The
    // input on the answering board 301 stays white.
    simulator.setAnswer(300, BoardSimulator::Answer::Silent);
    ASSERT_TRUE(TickUntil([&] { return karta->Status() != StatusOk; }));
    EXPECT_TRUE(start->Stan) << "an input keeps its last state";
    EXPECT_EQ(Background(grid, 1, row), Red) << "the board does not answer";
    EXPECT_EQ(Background(grid, 1, other), White);

    // After the stop, UstawWiersze drops the rows, and a late Odswiez must not bring them back.
    MozgStop();
    window.UstawWiersze();
    EXPECT_EQ(grid.rowCount(), 2);
    window.Odswiez(); // as a change the bus reported before the stop asks
    EXPECT_EQ(grid.rowCount(), 2) << "rows of a stopped system";
}

TEST_F(OknaNaZywoTest, OutputsShowTheAcknowledgedStateOfBoardOutputsOnly) {
    Start();
    TFormWyjscia window;
    ui::DrawGrid& grid = *window.DrawGridWyjscia;
    EXPECT_EQ(window.windowTitle(), "Wizualizacja wyjść");
    // Four outputs plus the header.
    ASSERT_EQ(grid.rowCount(), 5);
    const int boardRow = Wyjscia->IndeksId(lampa->Id()) + 1;
    const int controllerRow = Wyjscia->IndeksId(44) + 1;

    // A board output has its name in column 0 and a controller output in column 1. Only a board
    // output shows a state in column 3.
    EXPECT_TRUE(Painted(grid, 0, boardRow)) << "the board";
    EXPECT_FALSE(Painted(grid, 1, boardRow));
    EXPECT_FALSE(Painted(grid, 0, controllerRow));
    EXPECT_TRUE(Painted(grid, 1, controllerRow)) << "the controller";
    EXPECT_TRUE(Painted(grid, 3, boardRow)) << "Nie";
    EXPECT_FALSE(Painted(grid, 3, controllerRow)) << "a controller reports no state";

    lampa->Wlacz();
    // Column 2 turns green only once the board acknowledges the output, not when Wlacz is called.
    ASSERT_TRUE(TickUntil([&] { return lampa->StanKarty(); })) << "the board acknowledged the output";
    EXPECT_EQ(Background(grid, 2, boardRow), Green);
    EXPECT_EQ(Background(grid, 2, controllerRow), White);
}

TEST_F(OknaNaZywoTest, TheVisibleRangeFollowsScrolling) {
    StartWithManyInputs();
    TFormWejscia window;
    ui::DrawGrid& grid = *window.DrawGridWejscia;
    ASSERT_EQ(grid.rowCount(), 41);
    window.show();
    // Exactly twenty rows in view.
    const int rowHeight = grid.rowHeight(0);
    // Grows the window by the gap between twenty rows and the current viewport, so exactly twenty
    // rows fit.
    window.resize(400, window.height() + 20 * rowHeight - grid.viewport()->height());
    QApplication::processEvents();
    ASSERT_EQ(grid.viewport()->height(), 20 * rowHeight);

    grid.verticalScrollBar()->setValue(0);
    // grab forces a paint, and the paint records the range. The end is exclusive, so the first
    // view covers rows 0 to 19 and gives 0 and 20.
    window.grab();
    EXPECT_EQ(window.PierwszyWidoczny, 0);
    EXPECT_EQ(window.KoniecWidocznych, 20);

    grid.verticalScrollBar()->setValue(10);
    ASSERT_EQ(grid.rowAt(0), 10) << "rows 11 to 30 in view";
    window.grab();
    EXPECT_EQ(window.PierwszyWidoczny, 10);
    EXPECT_EQ(window.KoniecWidocznych, 30);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the paint go through; the filter only counts it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(OknaNaZywoTest, ABurstOfRefreshesPaintsOnce) {
    Start();
    TFormWejscia window;
    window.show();
    // Lets the paints caused by show finish before counting starts.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    PaintCounter counter;
    window.DrawGridWejscia->viewport()->installEventFilter(&counter);
    for (int i = 0; i < 100; ++i)
        window.Odswiez();
    // Odswiez only schedules an update, so a hundred calls merge into the one paint of the next
    // event pass.
    EXPECT_EQ(counter.paints, 0) << "a refresh only schedules the paint";
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

// A scroll on the screen moves the rows already painted and paints only the
// rows it brings into view: the range is still every row in view, or the
// main window lets a change of a row that was moved, not painted, go by.
TEST_F(OknaNaZywoTest, TheVisibleRangeIsEveryRowInViewWhenAScrollPaintsOnlyTheNewRows) {
    StartWithManyInputs();
    TFormWejscia window;
    ui::DrawGrid& grid = *window.DrawGridWejscia;
    window.show();
    const int rowHeight = grid.rowHeight(0);
    window.resize(400, window.height() + 20 * rowHeight - grid.viewport()->height());
    QApplication::processEvents();
    ASSERT_EQ(grid.viewport()->height(), 20 * rowHeight);
    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);
    // The screen's own paint, as the window system asks for it.
    const auto scroll = [&](int top) {
        // Pumps events for up to five seconds until a paint arrives, then once more so the paint
        // completes. The lambda is true only if the view painted and its top row is the one
        // requested.
        counter.paints = 0;
        grid.verticalScrollBar()->setValue(top);
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (counter.paints == 0 && std::chrono::steady_clock::now() < cap)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        return counter.paints > 0 && grid.rowAt(0) == top;
    };
    window.update(); // the first scroll paints the whole view
    ASSERT_TRUE(scroll(10));
    ASSERT_EQ(window.PierwszyWidoczny, 10);
    ASSERT_EQ(window.KoniecWidocznych, 30);

    struct Case {
        const char* name;
        int top;
    };
    const Case cases[] = {
        {"one row up", 9},
        {"one row down", 10},
        {"three rows down", 13},
        {"five rows up", 8},
        {"to the end", 20},
    };
    // Each scroll, up or down and of any size, must leave the range at top to top + 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scroll(c.top)) << "the scroll painted nothing";
        EXPECT_EQ(window.PierwszyWidoczny, c.top);
        EXPECT_EQ(window.KoniecWidocznych, c.top + 20);
    }
}

TEST_F(OknaNaZywoTest, AWindowKeepsItsPlaceAndIsFreedWhenClosed) {
    auto* window = new TFormPrzejazdy;
    QPointer<TFormPrzejazdy> alive(window);
    window->setGeometry(40, 50, 640, 300);
    // Closing frees the window once the deferred delete is delivered, which QPointer detects as
    // null.
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    platform::registry::Registry registry;
    // The closed window saved its place under the settings key, and a new window takes its size
    // from there.
    ASSERT_TRUE(registry.openKey(ui::KluczUstawien, false));
    EXPECT_TRUE(registry.valueExists("PrzejazdyPos"));
    TFormPrzejazdy again;
    EXPECT_EQ(again.size(), QSize(640, 300));
}

} // namespace
