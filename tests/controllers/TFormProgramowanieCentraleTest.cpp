// The controller programming window over emulated controllers on a
// pseudo-terminal and the test database: its runs started and stopped by
// its buttons and stepped by its own timer between the test's ticks, with
// the clock under the test's hand.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controllers/TFormProgramowanieCentrale.h"
#include "designer/UnitProjektowanie.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "devices/Object_Com.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/ProgramowanieCentral.h"
#include "database/TDM.h"
#include "platform/ui/DrawGrid.h"
#include "tests/controllers/OknoProgramowaniaFixture.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/SettableClock.h"

namespace {

using namespace std::chrono_literals;
namespace sp = stan_programowania;
namespace ui = platform::ui;
using Fault = ControllerEmulator::Fault;

// Passed as the same argument of Centrale->Dodaj for every controller the fixture adds; no test
// varies it.
constexpr std::uint16_t Desk = 0x00FE;

// The memory words a controller was written, each once however often a
// write was sent again after its answer came late.
std::size_t ZapisaneSlowa(const ControllerEmulator& emulator, std::uint16_t serial) {
    // writes(serial) holds one address per write sent, repeats included, and the set keeps each
    // address once: writes to 0x10, 0x11 and 0x10 give a list of three and a result of two.
    const std::vector<std::uint16_t> adresy = emulator.writes(serial);
    return std::set<std::uint16_t>(adresy.begin(), adresy.end()).size();
}

// Each test adds its controllers with Centrala, opens the window with Otworz, drives it through
// its buttons, menu and keys, and pumps events with Pompuj until a condition holds; controller
// state, memo lines, grid pixels and emulator records are then compared.
class ProgramowanieCentraleTest : public OknoProgramowaniaTest {
protected:
    ProgramowanieCentraleTest() : OknoProgramowaniaTest(43) {}

    // A controller of the line with its row; serial number and type as given.
    Object_Zarvo_Centrala* Centrala(int id, std::uint16_t serial, std::uint8_t typ, std::uint8_t wersja) {
        // The serial is registered with the emulator first; the same serial then goes into the
        // database row and into Centrale->Dodaj, so emulator, table and object agree.
        emulator.add(serial, typ, wersja);
        // Type in the high byte, version in the low: typ 1 with wersja 112 gives 1 * 256 + 112 =
        // 368, the value stored in TypWersja and passed to Dodaj.
        const int typWersja = typ * 256 + wersja;
        // The row's Adres is 10 + id, so controller 1 gets 11, the same value Dodaj gets; the name
        // is 'Klatka <id>', which memo lines and box texts later quote.
        exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, Adres, TypWersja) VALUES (" +
             std::to_string(id) + ", 'Klatka " + std::to_string(id) + "', " + std::to_string(serial) + ", " +
             std::to_string(10 + id) + ", " + std::to_string(typWersja) + ")");
        // The header is DlugoscKonfiguracji bytes of i * 7 + id cut to a byte, so each id gives a
        // different header: for id 1 the bytes start 1, 8, 15, and byte 37 is 260 mod 256 = 4.
        std::vector<std::uint8_t> naglowek(Object_Zarvo_Centrala::DlugoscKonfiguracji);
        for (std::size_t i = 0; i < naglowek.size(); ++i)
            naglowek[i] = static_cast<std::uint8_t>(i * 7 + id);
        auto* c = Centrale->Dodaj(id, "Klatka " + std::to_string(id), line.com(), Desk, serial, 10 + id, typWersja,
                                  false, {}, naglowek, {}, {}, {});
        // Polacz is called on each controller before any test opens the window.
        c->Polacz();
        return c;
    }
    bool DoKonca() {
        // Stops pumping once the window is gone or neither a run (Praca) nor a scan (Skanowanie)
        // is on; the tests assert the result of Pompuj, which it returns as is.
        return Pompuj([this] { return !forma || (!forma->Praca && !forma->Skanowanie); });
    }
    std::vector<std::string> Memo() const {
        std::vector<std::string> linie;
        // Splitting an empty memo yields one empty string, so the vector is never empty and back()
        // in Ostatnia always has an element.
        for (const QString& l : forma->MemoStatus->toPlainText().split('\n'))
            linie.push_back(l.toStdString());
        return linie;
    }
    // Drops the first eight characters of the last line, the time stamp seen in '00:00:00
    // Programowanie zakończone', leaving the text with its leading space; a last line shorter than
    // eight characters makes substr throw.
    std::string Ostatnia() const { return Memo().back().substr(8); }
    // The mouse let go over a cell of the controller grid.
    void Pusc(int kolumna, int wiersz) {
        ui::DrawGrid& s = *forma->DrawGridZarvoCentrale;
        // Grid rows count from 1 here and model rows from 0, so wiersz 1 is model row 0; the point
        // is the centre of that cell in viewport coordinates.
        const QPoint p = s.visualRect(s.model()->index(wiersz - 1, kolumna)).center();
        QMouseEvent release(QEvent::MouseButtonRelease, p, s.viewport()->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // Only a release is sent, with no press before it, and sendEvent delivers it at once, so
        // the state can be checked on the next line.
        QApplication::sendEvent(s.viewport(), &release);
    }
    // Pixels of the grid in the status colour, as it paints now.
    int Piksele(QColor kolor) const {
        // grab renders the grid as it would paint now; only pixels exactly equal to the colour
        // count, so a count taken before a run and one after show whether a row turned that
        // colour.
        const QImage obraz = forma->DrawGridZarvoCentrale->grab().toImage();
        int n = 0;
        for (int y = 0; y < obraz.height(); ++y)
            for (int x = 0; x < obraz.width(); ++x)
                n += obraz.pixelColor(x, y) == kolor;
        return n;
    }
    QStringList Logi() const {
        // Lists files only; when the logs folder does not exist the list is empty.
        return QDir(dane.filePath("kandor/logs")).entryList(QDir::Files);
    }

};

TEST_F(ProgramowanieCentraleTest, WithoutASelectedControllerTheRunWritesTwoLinesAndItsLog) {
    if (IsSkipped())
        return;
    auto* c = Centrala(1, 0x1001, 1, 100);
    // Gotowa is set before the window opens; opening replaces it with Wybrana alone, as the next
    // check expects.
    c->StanProgramowania = sp::Gotowa;
    Otworz();
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana) << "every controller selected, no state shown";
    // Column 1 of row 1 is the mark; with no run on, each release toggles Wybrana between set and
    // 0.
    Pusc(1, 1);
    EXPECT_EQ(c->StanProgramowania, 0) << "an idle click on the mark clears it";
    Pusc(1, 1);
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana);
    // Action 1 of the popup menu is the one the trailing note names; it clears every state to 0,
    // so the run below finds nothing selected.
    forma->PopupMenuCentrale->actions().at(1)->trigger(); // "Odznacz wszystkie"
    EXPECT_EQ(c->StanProgramowania, 0);

    // The logs folder is made first so this run writes its log; the second run below removes it.
    ASSERT_TRUE(QDir(dane.path()).mkpath("kandor/logs"));
    // With nothing selected the run ends at once: the memo holds just its opening line and its end
    // line, and commands(0x1001, 9) stays 0.
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(DoKonca());
    EXPECT_EQ(Memo(), (std::vector<std::string>{"Odczytuję konfigurację central", "00:00:00 Programowanie zakończone"}));
    EXPECT_EQ(forma->ButtonProgramuj->text(), "&Programuj");
    EXPECT_EQ(emulator.commands(0x1001, 9), 0);
    const QStringList logi = Logi();
    // Exactly one log, named 'programowanie central ... .log', whose bytes read as UTF-8 equal the
    // memo's whole text.
    ASSERT_EQ(logi.size(), 1);
    EXPECT_TRUE(logi[0].startsWith("programowanie central ") && logi[0].endsWith(".log")) << logi[0].toStdString();
    QFile plik(dane.filePath("kandor/logs/" + logi[0]));
    ASSERT_TRUE(plik.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(plik.readAll()), forma->MemoStatus->toPlainText());

    // Without the folder the run ends the same and nothing is made.
    ASSERT_TRUE(QDir(dane.filePath("kandor/logs")).removeRecursively());
    // Second run without the folder: it ends the same, the folder is not recreated and no box is
    // raised.
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(DoKonca());
    EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
    EXPECT_FALSE(QDir(dane.filePath("kandor/logs")).exists());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ProgramowanieCentraleTest, AStopInTheConfigurationPhaseEndsTheRunStoppedAndRed) {
    if (IsSkipped())
        return;
    auto* c = Centrala(1, 0x6001, 1, 100);
    Otworz();
    // Red pixels before the run; after the stop the count must be higher, from the row turned red.
    const int czerwonePrzed = Piksele(QColor(255, 0, 0));
    forma->CBKonfiguracja->setChecked(true);
    forma->ButtonProgramuj->click();
    // The click sets Praca before any tick, and the same button becomes the stop button.
    EXPECT_TRUE(forma->Praca);
    EXPECT_EQ(forma->ButtonProgramuj->text(), "Za&trzymaj");
    // While a run is on, reading, the designer buttons and all four option boxes are disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{forma->ButtonOdczytuj, forma->ButtonLokale,
                                                      forma->ButtonZarvoCentrale, forma->ButtonCentralaKonfiguracja,
                                                      forma->CBKonfiguracja, forma->CBTranspondery,
                                                      forma->CBProgramowanieRoznicowe, forma->CBProgramowanieSpecjalne})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Waits for at least 40 writes to the controller, so the stop below lands inside the
    // configuration phase.
    ASSERT_TRUE(Pompuj([&] { return emulator.writes(0x6001).size() >= 40; }));

    // The tabs, the mark and the window stay as they are while it runs.
    forma->PageControl->setCurrentWidget(forma->TabSheetSkanowanie);
    // A tab switch during the run is undone at once.
    EXPECT_EQ(forma->PageControl->currentWidget(), forma->TabSheetProgramowanie);
    // A release on the mark during the run leaves Wybrana set.
    Pusc(1, 1);
    EXPECT_TRUE(c->StanProgramowania & sp::Wybrana);
    // Closing, Escape and the designer button all leave the window up while the run is on.
    forma->close();
    PressEscape(forma);
    EXPECT_TRUE(forma && forma->isVisible());
    forma->ButtonZarvoCentraleClick();
    EXPECT_TRUE(forma->isVisible()) << "no designer during a run";
    // No is scripted for the close question: one box with caption 'Błąd' and a question icon, and
    // the run goes on.
    dialogs.messageAnswers = {ui::No};
    forma->ButtonZamknij->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Trwa programowanie. Czy przerwać?");
    EXPECT_EQ(dialogs.messages[0].caption, "Błąd");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Question);
    EXPECT_TRUE(forma->Praca);
    // Lets more writes go out; the result of Pompuj is not checked here.
    Pompuj([&] { return emulator.writes(0x6001).size() >= 60; });

    // The stop is synchronous: right after the click Praca is false, the end line is written, the
    // row carries Wybrana | Blad and the controls are enabled again.
    forma->ButtonProgramuj->click(); // the stop request
    EXPECT_FALSE(forma->Praca);
    EXPECT_EQ(Ostatnia(), " Programowanie przerwane");
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Blad);
    EXPECT_EQ(forma->ButtonProgramuj->text(), "&Programuj");
    EXPECT_TRUE(forma->ButtonOdczytuj->isEnabled());
    EXPECT_TRUE(forma->CBKonfiguracja->isEnabled());
    EXPECT_GT(Piksele(QColor(255, 0, 0)), czerwonePrzed) << "the row is painted red";
    // After the stop, 200 rounds of events and Krok calls with short sleeps; the write count must
    // not grow, and no configuration is stored in the database.
    const auto wyslane = emulator.writes(0x6001).size();
    for (int n = 0; n < 200; ++n) {
        QCoreApplication::processEvents();
        Centrale->Krok();
        std::this_thread::sleep_for(200us);
    }
    EXPECT_EQ(emulator.writes(0x6001).size(), wyslane) << "nothing goes out after the stop";
    EXPECT_EQ(scalar("SELECT count(*) FROM centrala_zarvo_gsm WHERE Konfiguracja IS NOT NULL"), "0");
}

// Closed after a run that ended by itself, kept after one stopped.
TEST_F(ProgramowanieCentraleTest, TheCloseOptionClosesOnlyAfterACompletedRun) {
    if (IsSkipped())
        return;
    Centrala(1, 0x2001, 1, 112);
    Otworz();
    forma->CheckBoxZamknij->setChecked(true);
    // Silence keeps the controller from answering, so the run stays on until the test stops it.
    emulator.setFault(0x2001, Fault::Silence);
    forma->ButtonProgramuj->click();
    // Waits until the run has sent the controller a command 9, then stops it; the result of Pompuj
    // is ignored.
    Pompuj([&] { return emulator.commands(0x2001, 9) > 0; });
    forma->ButtonProgramuj->click();
    // Deferred deletes are flushed, so a close posted by the stopped run would show as a null
    // forma; with CheckBoxZamknij set the window must still be there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(forma);
    EXPECT_EQ(Ostatnia(), " Programowanie przerwane");

    // With the fault cleared the next run ends by itself; the flush runs in each round of the pump
    // until the window deletes itself.
    emulator.setFault(0x2001, Fault::None);
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(Pompuj([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !forma;
    }));
}

// The run ends while the operator's question is open, for the step timer
// fires in the box's own loop too: the window stays, and its box with it,
// until the box is answered, and closes then.
TEST_F(ProgramowanieCentraleTest, TheCloseOptionWaitsForAnOpenQuestion) {
    if (IsSkipped())
        return;
    Centrala(1, 0x2101, 1, 112);
    Otworz();
    forma->CheckBoxZamknij->setChecked(true);
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(forma->Praca);

    // The real box in its loop, the logic ticking in it; answered a while
    // after the run has ended under it, time enough for a close the end
    // posted (or at last, should the run never end).
    ui::SetDialogAnswerer(nullptr);
    // Restores the scripted answerer on every exit from the scope, failed assertions included, so
    // the dialogs of later tests are scripted again.
    const auto przywroc = qScopeGuard([this] { ui::SetDialogAnswerer(&dialogs); });
    QString pytanie;
    bool otwartePoKoncu = false;
    // Caps the wait for the run's end at 3000 ticks; at 10 ms a tick that is about 30 s.
    int takty = 0;
    // Once the run has ended, or the cap is hit, the box stays up 20 more ticks, about 200 ms,
    // giving a close posted by the end time to act while the box is open.
    int poKoncu = 0;
    QTimer tick;
    // Krok is stepped from this timer because the box's own loop holds the test inside click
    // below; each tick then looks for the modal box.
    tick.callOnTimeout([&] {
        Centrale->Krok();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        pytanie = box->text();
        // The condition short-circuits: while the run is on and takty is under the cap, poKoncu is
        // not counted; only after that does it count to 20.
        if ((forma && forma->Praca && ++takty < 3000) || ++poKoncu < 20)
            return;
        // Taken just before the answer: the window must still be visible with no run on.
        otwartePoKoncu = forma && forma->isVisible() && !forma->Praca;
        box->button(QMessageBox::No)->click();
    });
    tick.start(10);
    // Returns only after the timer has clicked No in the box.
    forma->ButtonZamknij->click();
    tick.stop();
    EXPECT_EQ(pytanie, "Trwa programowanie. Czy przerwać?");
    EXPECT_TRUE(otwartePoKoncu) << "the run ended under the open question and the window stayed";
    ASSERT_TRUE(Pompuj([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !forma;
    })) << "the window closes once the question is answered";
}

TEST_F(ProgramowanieCentraleTest, AReadBackKeepsItsOptionsOpenAndRenamesItsButton) {
    if (IsSkipped())
        return;
    auto* c = Centrala(1, 0x3001, 1, 112);
    // 1982 bytes of i * 3 cut to a byte, placed in the emulator's memory from address 0; byte 100,
    // for one, is 300 mod 256 = 44.
    std::vector<std::uint8_t> naglowek(1982);
    for (std::size_t i = 0; i < naglowek.size(); ++i)
        naglowek[i] = static_cast<std::uint8_t>(i * 3);
    emulator.setMemory(0x3001, 0, naglowek);
    Otworz();
    forma->CBKonfiguracja->setChecked(true);
    forma->CBTranspondery->setChecked(false);
    // A read renames its own button and disables Programuj, but the option boxes stay enabled,
    // unlike during a programming run.
    forma->ButtonOdczytuj->click();
    EXPECT_EQ(forma->ButtonOdczytuj->text(), "Za&trzymaj");
    EXPECT_FALSE(forma->ButtonProgramuj->isEnabled());
    EXPECT_TRUE(forma->CBKonfiguracja->isEnabled());
    ASSERT_TRUE(DoKonca());
    EXPECT_EQ(forma->ButtonOdczytuj->text(), "Odczy&tywanie");
    EXPECT_TRUE(forma->ButtonProgramuj->isEnabled());
    EXPECT_EQ(Ostatnia(), " Odczytywanie pamięci zakończone");
    // The read leaves Wybrana | Gotowa, the whole block in Konfiguracja and in the database, and
    // no write to the controller.
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Gotowa);
    EXPECT_TRUE(std::equal(naglowek.begin(), naglowek.end(), c->Konfiguracja.begin()));
    EXPECT_EQ(scalar("SELECT length(Konfiguracja) FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"), "1982");
    EXPECT_TRUE(emulator.writes(0x3001).empty());
}

// A flat the database refuses is reported in the box of the configuration
// and keeps its row; the run goes on to its end.
TEST_F(ProgramowanieCentraleTest, AFlatTheDatabaseRefusesIsReportedAndTheRunGoesOn) {
    if (IsSkipped())
        return;
    Centrala(1, 0x4001, 1, 112);
    // The row starts with KodDomofonu 1111; after the refused update it must still read 1111.
    exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin, KodDomofonu) VALUES (40, '12', 1, 3, 1111)");
    Lokale->DodajRekord(40, 0, "12", 1, 3, true, 12, false, "", 4321, false, false, 0);
    // The trigger raises on every update of lokale, so the flat's write-back fails with the text
    // the box must quote.
    exec("CREATE FUNCTION odmowa() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'lokal zablokowany'; END $$ "
         "LANGUAGE plpgsql");
    exec("CREATE TRIGGER odmowa BEFORE UPDATE ON lokale FOR EACH ROW EXECUTE FUNCTION odmowa()");
    Otworz();
    forma->CBKonfiguracja->setChecked(true);
    forma->CBTranspondery->setChecked(false);
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(DoKonca());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Konfiguracja centrali");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Nie udało się zapisać konfiguracji lokalu 12"));
    EXPECT_TRUE(dialogs.messages[0].text.contains("lokal zablokowany"));
    EXPECT_EQ(scalar("SELECT KodDomofonu FROM lokale WHERE IdLokalu = 40"), "1111");
    EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
    // 496 distinct words, the same count the other completed configuration case below expects.
    EXPECT_EQ(ZapisaneSlowa(emulator, 0x4001), 496u);
}

// With the server gone every flat of the write-back fails alike: one box
// says so for the controller's flats, not one box per flat.
TEST_F(ProgramowanieCentraleTest, AServerGoneIsShownOnceForTheFlatsOfAController) {
    if (IsSkipped())
        return;
    Centrala(1, 0x4101, 1, 112);
    // Twelve flats, ids 41 to 52 named '1' to '12', each on controller 1 with Pin equal to its
    // number.
    for (int i = 1; i <= 12; ++i) {
        exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (" + std::to_string(40 + i) +
             ", '" + std::to_string(i) + "', 1, " + std::to_string(i) + ")");
        Lokale->DodajRekord(40 + i, 0, std::to_string(i), 1, static_cast<std::uint16_t>(i), true, i, false, "", 0,
                            false, false, 0);
    }
    Otworz();
    forma->CBKonfiguracja->setChecked(true);
    forma->CBTranspondery->setChecked(false);
    forma->ButtonProgramuj->click();
    // Once the configuration goes out, the server goes away.
    ASSERT_TRUE(Pompuj([&] { return !emulator.writes(0x4101).empty(); }));
    bool doKonca = false;
    {
        // ServerGone is held for the pump alone; the asserts below run after its scope has ended.
        const ServerGone odszedl(*this);
        doKonca = DoKonca();
    }
    ASSERT_TRUE(doKonca);
    // Across the twelve failing flats exactly one box starts with that text; on failure the memo
    // is printed.
    EXPECT_EQ(std::count_if(dialogs.messages.begin(), dialogs.messages.end(),
                            [](const auto& m) {
                                return m.text.startsWith("Nie udało się zapisać konfiguracji lokalu");
                            }),
              1) << forma->MemoStatus->toPlainText().toStdString();
    EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
}

// Slots that cannot be read fail their controller like a refused write-back:
// a line, the row red, the run to its end; and the window runs again.
TEST_F(ProgramowanieCentraleTest, UnreadableSlotsFailTheControllerAndTheRunEnds) {
    if (IsSkipped())
        return;
    auto* c = Centrala(1, 0x8001, 1, 112);
    auto* druga = Centrala(2, 0x8002, 1, 112);
    // With the slot table renamed, reading slots fails for both controllers; it is renamed back
    // before the second run.
    exec("ALTER TABLE centrala_zarvo_gsm_pamiec RENAME TO pamiec_odlozona");
    Otworz();
    const int czerwonePrzed = Piksele(QColor(255, 0, 0));
    // The transponder option is on when the window opens, so the run reads slots.
    ASSERT_TRUE(forma->CBTranspondery->isChecked());
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(DoKonca());
    const auto memo = Memo();
    // One such memo line per controller, two in all, and both rows end with Blad.
    EXPECT_EQ(std::count_if(memo.begin(), memo.end(),
                            [](const std::string& l) {
                                return l.starts_with("Nie udało się odczytać transponderów centrali Klatka ");
                            }),
              2);
    EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Blad);
    EXPECT_EQ(druga->StanProgramowania, sp::Wybrana | sp::Blad);
    EXPECT_GT(Piksele(QColor(255, 0, 0)), czerwonePrzed) << "the rows are painted red";
    EXPECT_TRUE(emulator.writes(0x8001).empty());
    EXPECT_EQ(forma->ButtonProgramuj->text(), "&Programuj");

    // With the table back, a second run in the same window brings both controllers to Wybrana |
    // Gotowa with no box.
    exec("ALTER TABLE pamiec_odlozona RENAME TO centrala_zarvo_gsm_pamiec");
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(Pompuj([this] { return !forma->Praca; })) << "the next run stalls";
    EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana | sp::Gotowa);
    EXPECT_EQ(druga->StanProgramowania, sp::Wybrana | sp::Gotowa);
    EXPECT_TRUE(dialogs.messages.empty());
}

// The fob's slot is programmed, but the database refuses its row: the
// operator is told in a box, once, and the run goes on to its end.
TEST_F(ProgramowanieCentraleTest, ARefusedSlotRewriteIsShownInABox) {
    if (IsSkipped())
        return;
    Centrala(1, 0x8101, 1, 112);
    // A keypad, an area holding it and flat 100, and an identifier on flat 100; with these the run
    // writes to the controller, as checked below.
    Klawiatury->Dodaj(11, 1, 1, "K", 0);
    Obszary->DodajRekord(1, "O1");
    ObszaryObiekty->DodajRekord(1, 1, 11, 0, 0);
    ObszaryObiekty->DodajRekord(2, 1, 0, 0, 100);
    Lokale->DodajRekord(100, 0, "100", 1, 0, false, 5, false, "", 0, false, false, 0);
    Identyfikatory->DodajRekord(1, 0, 100, 2, "1234", 0, 0, {}, {}, {});
    exec("CREATE FUNCTION odmowa() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'sloty zablokowane'; END $$ "
         "LANGUAGE plpgsql");
    // Inserts into the slot table raise, so the slot reaches the controller while its row never
    // reaches the database.
    exec("CREATE TRIGGER odmowa BEFORE INSERT ON centrala_zarvo_gsm_pamiec FOR EACH ROW EXECUTE FUNCTION odmowa()");
    Otworz();
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(DoKonca());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Programowanie centrali");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
    // The box's text continues after the controller's name with '\r\n' before the database's
    // message.
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Nie udało się zapisać transponderów centrali Klatka 1\r\n"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages[0].text.contains("sloty zablokowane"));
    EXPECT_FALSE(emulator.writes(0x8101).empty()) << "the slot was programmed";
    EXPECT_EQ(scalar("SELECT count(*) FROM centrala_zarvo_gsm_pamiec"), "0");
    EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
}

TEST_F(ProgramowanieCentraleTest, AScanListsTheControllersThatAnswered) {
    if (IsSkipped())
        return;
    // Three serials answer, 3, 7 and 12; the range below is 1 to 9, so 12 is never sent a command
    // 9.
    emulator.add(3, 1, 100);
    emulator.add(7, 3, 18);
    emulator.add(12, 1, 100);
    Otworz();
    EXPECT_EQ(forma->EditOd->text(), "1");
    EXPECT_EQ(forma->EditDo->text(), "9999");
    forma->PageControl->setCurrentWidget(forma->TabSheetSkanowanie);
    // The scan takes its port from this edit, here the emulated line's port.
    forma->EditCom->setText(QString::number(line.com()));
    forma->EditDo->setText("9");
    forma->ButtonSkanuj->click();
    EXPECT_EQ(forma->ButtonSkanuj->text(), "Za&trzymaj");
    forma->PageControl->setCurrentWidget(forma->TabSheetProgramowanie);
    EXPECT_EQ(forma->PageControl->currentWidget(), forma->TabSheetSkanowanie) << "the tab is held";
    // While the scan runs its port is registered in PortyCom and open; once the scan ends it is
    // gone from PortyCom.
    auto* port = static_cast<Object_Com*>(PortyCom->Znajdz(line.com()));
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->Otwarty());
    // Time passes for the silent numbers only.
    const auto cicha = [this] {
        const QString t = forma->LabelElementSkanowanie->text();
        return t != "Centrala: 3" && t != "Centrala: 7";
    };
    ASSERT_TRUE(Pompuj([this] { return !forma->Skanowanie; }, 0.01, cicha));
    // Two found, in the order of their serials; the found grid's rowCount reads 3 for them.
    ASSERT_EQ(forma->Odkryte.size(), 2u);
    EXPECT_EQ(forma->Odkryte[0].NumerSeryjny, 3);
    EXPECT_EQ(forma->Odkryte[1].NumerSeryjny, 7);
    EXPECT_EQ(forma->DrawGridZarvoCentraleOdkryte->rowCount(), 3);
    EXPECT_EQ(forma->ButtonSkanuj->text(), "&Skanuj");
    EXPECT_EQ(Memo().front(), "Szukam central w sieci");
    EXPECT_EQ(Ostatnia(), " Skanowanie zakończone");
    EXPECT_EQ(emulator.commands(12, 9), 0);
    EXPECT_EQ(PortyCom->Znajdz(line.com()), nullptr) << "the scan opened the port and closes it";

    // Closing asks while a scan runs; No keeps both.
    forma->EditDo->setText("9999");
    // A second scan over the full range, so it is still on when Zamknij asks.
    forma->ButtonSkanuj->click();
    dialogs.messageAnswers = {ui::No};
    forma->ButtonZamknij->click();
    EXPECT_EQ(dialogs.messages.back().text, "Trwa skanowanie. Czy przerwać?");
    EXPECT_TRUE(forma->Skanowanie);
    // Yes stops the scan and closes the window; afterwards the port is gone and Centrale->Sonda()
    // is null.
    dialogs.messageAnswers = {ui::Yes};
    forma->ButtonZamknij->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(forma);
    EXPECT_EQ(PortyCom->Znajdz(line.com()), nullptr);
    EXPECT_EQ(Centrale->Sonda(), nullptr);
}

// The designer on its controllers tab, its two tables open for the call; a
// controller deleted there is gone from the window, which held its id only.
TEST_F(ProgramowanieCentraleTest, TheControllersDesignerOpensOverTheWindowAndMayDeleteOne) {
    if (IsSkipped())
        return;
    Centrala(1, 0x7001, 1, 100);
    Centrala(2, 0x7002, 1, 100);
    Otworz();
    Pusc(2, 2);
    bool widziane = false;
    // PlayIn makes the click and hands the designer, once shown, to the lambda, which checks the
    // tab, both tables and the hidden window, deletes controller 1 and rejects.
    PlayIn<TFormProjektowanie>(*forma, [this] { forma->ButtonZarvoCentraleClick(); },
                               {[&](TFormProjektowanie& d) {
                                   widziane = d.TabControlProjekt->currentWidget() == d.TabSheetZarvoCentraleGsm &&
                                              DM->TableCentralaZarvoGsm.active() &&
                                              DM->TableZarvoKlawiatury.active() && !forma->isVisible();
                                   Centrale->Usun(1);
                                   d.reject();
                               }});
    EXPECT_TRUE(widziane);
    EXPECT_TRUE(forma->isVisible());
    // Once the designer is closed the window shows again and the controllers table is closed.
    EXPECT_FALSE(DM->TableCentralaZarvoGsm.active());
    EXPECT_EQ(forma->DrawGridZarvoCentrale->rowCount(), 2);
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(DoKonca());
    // The run reaches only controller 2: command 9 once to 0x7002 and never to the deleted one.
    EXPECT_EQ(emulator.commands(0x7001, 9), 0);
    EXPECT_EQ(emulator.commands(0x7002, 9), 1);
    EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
}

TEST_F(ProgramowanieCentraleTest, BuildingTheConfigurationFromTheControllersOnlyAsks) {
    if (IsSkipped())
        return;
    Centrala(1, 0x5001, 1, 100);
    Centrala(2, 0x5002, 1, 100);
    Otworz();
    // One Yes is scripted; with it the first question is answered, yet neither call sends anything
    // to a controller.
    dialogs.messageAnswers = {ui::Yes};
    forma->ButtonKonfiguracjaZCentraliClick();
    forma->MenuOdznaczWszystkieClick();
    forma->ButtonKonfiguracjaZCentraliClick();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    // The question quotes the selected count, 2, and defaults to No; after unticking, the second
    // call only tells the operator to select controllers.
    EXPECT_EQ(dialogs.messages[0].text, "Czy utworzyć konfigurację systemu na podstawie danych zaprogramowanych w "
                                        "pamięci z wybranych central?\nIlość wybranych central 2");
    EXPECT_EQ(dialogs.messages[0].defaultButton, ui::No);
    EXPECT_EQ(dialogs.messages[1].text, "Wybierze centrale do utworzenia konfiguracji");
    for (const auto& m : dialogs.messages)
        EXPECT_EQ(m.caption, "Konfigurowanie");
    EXPECT_EQ(emulator.commands(0x5001, 9), 0);
}

// "Odznacz wszystkie" during a run holds back every controller whose turn
// has not come yet; the one being handled goes on to its end.
TEST_F(ProgramowanieCentraleTest, UntickingDuringARunHoldsBackTheControllersNotYetReached) {
    if (IsSkipped())
        return;
    struct Case {
        const char* name;
        // True unticks while the first controller has been sent a command 9 but has no WToku;
        // false unticks once it has WToku and 10 writes.
        bool wPierwszejFazie; // unticked during the first's handshake, else while it is programmed
    };
    const Case cases[] = {{"during the first controller's handshake", true},
                          {"while the first controller is programmed", false}};
    auto* c = Centrala(1, 0x9001, 1, 112);
    auto* druga = Centrala(2, 0x9002, 1, 112);
    Otworz();
    forma->CBKonfiguracja->setChecked(true);
    forma->CBProgramowanieRoznicowe->setChecked(false);
    forma->CBTranspondery->setChecked(false);
    // Each case selects all again and clears the write records of both controllers, so the second
    // case does not count the first case's writes.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        forma->MenuZaznaczWszystkieClick();
        emulator.clearWrites(0x9001);
        emulator.clearWrites(0x9002);
        // Only the handshake case silences the first controller, with the extra argument 1, so the
        // pump can catch it before WToku is set.
        if (k.wPierwszejFazie)
            emulator.setFault(0x9001, Fault::Silence, 1);
        forma->ButtonProgramuj->click();
        ASSERT_TRUE(Pompuj([&] {
            return k.wPierwszejFazie ? emulator.commands(0x9001, 9) > 0 && !(c->StanProgramowania & sp::WToku)
                                     : (c->StanProgramowania & sp::WToku) && emulator.writes(0x9001).size() >= 10;
        }));
        forma->PopupMenuCentrale->actions().at(1)->trigger(); // "Odznacz wszystkie"
        ASSERT_TRUE(forma->Praca);
        // After unticking, the run must still end by itself with its end line.
        ASSERT_TRUE(Pompuj([this] { return !forma->Praca; }, 0.01));
        EXPECT_EQ(Ostatnia(), " Programowanie zakończone");
        EXPECT_TRUE(emulator.writes(0x9002).empty()) << "the second controller was programmed";
        EXPECT_EQ(druga->StanProgramowania, 0);
        // Unticked in its handshake, the first controller is dropped too: no writes and state 0;
        // unticked while programmed, it ends with 496 distinct words and Gotowa alone.
        if (k.wPierwszejFazie) {
            const auto memo = Memo();
            EXPECT_EQ(std::count_if(memo.begin(), memo.end(),
                                    [](const std::string& l) { return l.starts_with("Klatka 2, "); }),
                      0)
                << "the second controller was asked";
            EXPECT_TRUE(emulator.writes(0x9001).empty());
            EXPECT_EQ(c->StanProgramowania, 0);
        } else {
            EXPECT_EQ(ZapisaneSlowa(emulator, 0x9001), 496u);
            EXPECT_EQ(c->StanProgramowania, sp::Gotowa);
        }
    }
}

// Space ticks the current row as a click on its mark does, and Enter is
// "&Zamknij"; neither acts while a run is on.
TEST_F(ProgramowanieCentraleTest, SpaceTogglesTheCurrentRowAndEnterCloses) {
    if (IsSkipped())
        return;
    auto* c = Centrala(1, 0xA001, 1, 112);
    auto* druga = Centrala(2, 0xA002, 1, 112);
    Otworz();
    ui::DrawGrid& siatka = *forma->DrawGridZarvoCentrale;
    const auto nacisnij = [&](QWidget* cel, Qt::Key klawisz) {
        // Space carries the text ' ' and both Return and Enter carry '\r'.
        QKeyEvent press(QEvent::KeyPress, klawisz, Qt::NoModifier, klawisz == Qt::Key_Space ? " " : "\r");
        QApplication::sendEvent(cel, &press);
    };
    // Row 2 is controller 2: the first Space clears its mark and the second sets it again, while
    // controller 1 stays selected.
    siatka.setRow(2);
    nacisnij(&siatka, Qt::Key_Space);
    EXPECT_EQ(druga->StanProgramowania, 0);
    EXPECT_EQ(c->StanProgramowania, sp::Wybrana);
    nacisnij(&siatka, Qt::Key_Space);
    EXPECT_EQ(druga->StanProgramowania, sp::Wybrana);

    // The silent first controller keeps the run on while Space and Return are tried; the test
    // stops the run itself afterwards.
    emulator.setFault(0xA001, Fault::Silence);
    forma->ButtonProgramuj->click();
    ASSERT_TRUE(Pompuj([&] { return emulator.commands(0xA001, 9) > 0; }));
    nacisnij(&siatka, Qt::Key_Space);
    EXPECT_TRUE(druga->StanProgramowania & sp::Wybrana) << "Space during a run";
    // Return on the grid and on the port edit alike leaves the window up during a run, with no
    // box.
    for (QWidget* cel : {static_cast<QWidget*>(&siatka), static_cast<QWidget*>(forma->EditCom)}) {
        nacisnij(cel, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(forma) << "Enter during a run";
    }
    EXPECT_TRUE(dialogs.messages.empty());
    forma->ButtonProgramuj->click();
    ASSERT_FALSE(forma->Praca);

    // Qt::Key_Enter, not Key_Return, closes the window once idle.
    nacisnij(&siatka, Qt::Key_Enter);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(forma) << "Enter when idle";
}

// A controller's row is repainted as its state changes: the handshake's
// give-up and an answered type show before the programming phase starts.
TEST_F(ProgramowanieCentraleTest, TheRowOfAControllerRepaintsAsItsStateChanges) {
    if (IsSkipped())
        return;
    auto* c = Centrala(1, 0xB001, 1, 112);
    auto* druga = Centrala(2, 0xB002, 1, 112);
    // Typ is set to 0 in memory, so the type 1 the emulator answers is a change that must repaint
    // row 1.
    c->Typ = 0;
    Otworz();
    std::vector<int> wiersze;
    // Each changed range is recorded as rows counted from 1: model rows 0 to 1 record 1 and 2.
    QObject::connect(forma->DrawGridZarvoCentrale->model(), &QAbstractItemModel::dataChanged, forma,
                     [&](const QModelIndex& od, const QModelIndex& doIndeksu) {
                         for (int w = od.row(); w <= doIndeksu.row(); ++w)
                             wiersze.push_back(w + 1);
                     });
    // The second controller never answers, so its handshake gives up and it gets Blad.
    emulator.setFault(0xB002, Fault::Silence);
    forma->ButtonProgramuj->click();
    // The answer comes with the ticks below, after the run's start has
    // shown every row cleared.
    wiersze.clear();
    ASSERT_TRUE(Pompuj([&] { return forma->MemoStatus->toPlainText().contains("Typ: 0x01"); }));
    EXPECT_EQ(c->Typ, 1);
    EXPECT_NE(std::find(wiersze.begin(), wiersze.end(), 1), wiersze.end()) << "the answered type";
    wiersze.clear();
    ASSERT_TRUE(Pompuj([&] { return (druga->StanProgramowania & sp::Blad) != 0; }, 0.05));
    EXPECT_NE(std::find(wiersze.begin(), wiersze.end(), 2), wiersze.end()) << "the give-up, red";
    // Stops the run, leaving no run on when the test ends.
    forma->ButtonProgramuj->click();
}

} // namespace
