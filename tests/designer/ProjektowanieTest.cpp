/*
 * Tests the designer window over the fixture's sample. They cover each tab's headers and cell
 * texts, and the checks and questions before deleting each kind of element. They check that
 * deleted records are never read by a grid or by a later load, and they cover sorting by header
 * clicks, Ctrl+F keys, Tab focus order, controllers added and edited only through an installed
 * dialog, and refusal while the system runs. The context menus that add or copy boards and open an
 * encoder's page are tested too, as are the logic tabs' edit dialogs. RecordingControllerDialog
 * counts adds and records edited ids.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "core/Mozg.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "designer/EdycjaCentrali.h"
#include "designer/ListaElementow.h"
#include "designer/UnitBramyPrzejazdy.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitNeuronEdycja.h"
#include "designer/UnitPowielKarte.h"
#include "designer/UnitProjektowanie.h"
#include "designer/UnitSynapsaEdycja.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "designer/UnitZdarzeniaAkcjaEdycja.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/GridCell.h"
#include "tests/designer/ProjektowanieFixture.h"

namespace {

using platform::ui::Icon;

// Records what the designer asks of the controller dialog; its add makes a
// controller as the dialog would.
class RecordingControllerDialog : public EdycjaCentrali {
public:
    // The dialog is installed while the object lives and removed in its destructor. Windows can
    // only add and edit controllers while it is installed.
    RecordingControllerDialog() { UstawEdycjeCentrali(this); }
    ~RecordingControllerDialog() override { UstawEdycjeCentrali(nullptr); }
    Object_Zarvo_Centrala* Dodaj() override {
        ++added;
        // Every call adds a controller with id 63 named "Nowa" and returns it, as the real dialog
        // would after OK.
        return Centrale->Dodaj(63, "Nowa", 2, 0, 0, 0, 0, false, {}, {}, {}, {}, {});
    }
    bool Edytuj(int id) override {
        edited.push_back(id);
        // Returning true reports each edit as accepted.
        return true;
    }
    int added = 0;
    std::vector<int> edited;
};

} // namespace

TEST_F(ProjektowanieTest, EveryTabShowsItsColumnsAndCells) {
    window.show();
    EXPECT_EQ(window.windowTitle(), "Projektowanie sieci urządzeń");
    EXPECT_EQ(window.minimumSize(), QSize(500, 350));
    QStringList tabs;
    for (int i = 0; i < window.TabControlProjekt->count(); ++i)
        tabs << window.TabControlProjekt->tabText(i);
    // Thirteen tabs, in this order. Ctrl+F keys choose among them by position.
    EXPECT_EQ(tabs, QStringList({"Magistrale", "Karty", "Czytniki", "Wejścia", "Wyjścia", "Zdarzenia", "Przyciski",
                                 "Neurony", "Synapsy", "Połączenia", "Centrale i GSM", "Akcje zdarzeń", "Enkodery"}));
    EXPECT_EQ(window.TabControlProjekt->currentIndex(), 0);
    EXPECT_TRUE(window.ButtonMagistraleEdytuj->isDefault());
    window.TabControlProjekt->setCurrentWidget(window.TabSheetKarty);
    EXPECT_TRUE(window.ButtonKartyEdytuj->isDefault());
    EXPECT_FALSE(window.ButtonMagistraleEdytuj->isDefault());
    // The header plus the five seeded boards, including board 14 on a missing bus.
    EXPECT_EQ(window.DrawGridKarty->rowCount(), 6);

    struct Case {
        DrawGrid* grid;
        const Objects* kontener;
        int id; // 0: the header row
        std::vector<QString> cells; // from column 0
    };
    // A version 1 bus shows "128 kart" and a version 2 bus "4096 kart", while the unknown version
    // 7 shows nothing. Cells that point to a missing bus, board or controller are left empty.
    const Case cases[] = {
        {window.DrawGridMagistrale, Magistrale, 0, {"L.p.", "COM", "Nazwa", "Wersja", "Prędkość"}},
        {window.DrawGridMagistrale, Magistrale, 1, {"1", "3", "Brama", "128 kart", "19200"}},
        {window.DrawGridMagistrale, Magistrale, 2, {"2", "4", "Garaż", "4096 kart", "57600"}},
        {window.DrawGridMagistrale, Magistrale, 3, {"3", "5", "Zapas", "", "9600"}},
        {window.DrawGridKarty, Karty, 0, {"L.p.", "Nazwa karty", "Rodzaj karty", "Magistrala COM", "Adres"}},
        {window.DrawGridKarty, Karty, 10, {"", "Wjazd", "Karta VL 6/6 RX", "3", "5"}},
        {window.DrawGridKarty, Karty, 11, {"", "Tablice", "Karta odczytu tablic rejestracyjnych", "4", "7"}},
        {window.DrawGridKarty, Karty, 12, {"", "Kody", "Kod tymczasowy", "3", "9"}},
        {window.DrawGridKarty, Karty, 14, {"", "Sierota", "Karta VL 6/6 RX", "", "2"}},
        {window.DrawGridCzytniki, Czytniki, 0, {"L.p.", "Nazwa czytnika", "Nazwa karty", "Numer czytnika"}},
        {window.DrawGridCzytniki, Czytniki, 20, {"", "Czytnik wjazdu", "Wjazd", "1"}},
        {window.DrawGridCzytniki, Czytniki, 21, {"", "Bez karty", "", ""}},
        {window.DrawGridWejscia, Wejscia, 0, {"L.p.", "Nazwa wejścia", "Nazwa karty", "Wejscie"}},
        {window.DrawGridWejscia, Wejscia, 40, {"", "Pętla", "Tablice", "2"}},
        {window.DrawGridWejscia, Wejscia, 41, {"", "Luźne", "", "3"}},
        {window.DrawGridWyjscia, Wyjscia, 0, {"L.p.", "Nazwa wyjścia", "Nazwa karty", "Nazwa centrali Zarvo", "Wyjscie"}},
        {window.DrawGridWyjscia, Wyjscia, 50, {"", "Szlaban", "Tablice", "", "1"}},
        {window.DrawGridWyjscia, Wyjscia, 51, {"", "Furtka", "", "Centrala A", "2"}},
        {window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 0,
         {"L.p.", "Nazwa zdarzenia", "Rodzaj zdarzenia", "Symbol", "Kolor", "Czas trwania"}},
        {window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 70, {"", "Pożar", "", "", "", "nie przerywaj"}},
        {window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 71, {"", "Alarm", "", "", "", "30 sek."}},
        {window.DrawGridPrzyciski, Przyciski, 0,
         {"L.p.", "Etykieta", "Opis", "Rodzaj", "Kolor", "Kolor migania grupy", "W grupie przycisków"}},
        {window.DrawGridPrzyciski, Przyciski, 80, {"", "Grupa", "Wszystkie", "Bistabilny", "", "", ""}},
        {window.DrawGridPrzyciski, Przyciski, 81, {"", "Otwórz", "Brama", "Klik", "", "", "Grupa"}},
        {window.DrawGridNeurony, Neurony, 0, {"L.p.", "Nazwa neuronu", "Uaktywniany poprzez", "Aktywność", "Podtrzymanie"}},
        {window.DrawGridNeurony, Neurony, 90, {"", "Zawsze", "Dowolne wejście", "zawsze", "bez podtrzymania"}},
        {window.DrawGridNeurony, Neurony, 91, {"", "Noc", "Wszystkie wejścia", "22:00 - 06:30", "15"}},
        {window.DrawGridSynapsy, Synapsy, 0, {"L.p.", "Początek", "Koniec", "Negowanie", "Opóźnienie sygnału"}},
        {window.DrawGridSynapsy, Synapsy, 100, {"", "Przycisk: Otwórz", "Wyjście: Szlaban", "Bez zmian", "5"}},
        {window.DrawGridSynapsy, Synapsy, 101, {"", "Neuron: Zawsze", "Zdarzenie: Alarm", "Zanegowany", "0"}},
        {window.DrawGridZarvoCentraleGsm, Centrale, 0,
         {"L.p.", "Nazwa", "COM Centrali", "Numer seryjny", "Numer sieciowy", "COM GSM", "PIN", "Adres Centrali PC"}},
        {window.DrawGridZarvoCentraleGsm, Centrale, 60, {"", "Centrala A", "7", "5555", "3", "8", "1234", "2"}},
        {window.DrawGridZarvoCentraleGsm, Centrale, 61, {"", "Centrala B", "9", "6666", "4", "6", "", "1"}},
        {window.DrawGridZarvoCentraleGsm, Centrale, 64, {"", "Centrala C", "10", "7777", "5", "", "", "0"}},
        {window.DrawGridZdarzeniaAkcja, ZdarzeniaAkcje, 0,
         {"L.p.", "Rodzaj zdarzenia", "Centrala Zarvo", "Klawiatura", "Grupa lokali", "Wyjście", "Neuron", "Włącz",
          "Czas"}},
        {window.DrawGridZdarzeniaAkcja, ZdarzeniaAkcje, 110,
         {"1", "Przejazd utworzony", "Centrala A", "Klatka 1", "Parter", "Furtka", "Noc", "Tak", "15"}},
        {window.DrawGridEnkodery, Enkodery, 0,
         {"L.p.", "Nazwa", "Adres IP", "Centrala Zarvo", "Port wych.", "Port wych. zew.", "Port przych.",
          "Port przych. zew."}},
        {window.DrawGridEnkodery, Enkodery, 130,
         {"1", "Enkoder 1", "10.0.0.5", "Centrala A", "5001", "6001", "5000", "6000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString() + " " + std::to_string(c.id));
        // Header cases use row 0. Other cases look up the row, and the assert needs the id to be
        // found.
        const int row = c.id == 0 ? 0 : Row(c.kontener, c.id);
        ASSERT_GT(row, c.id == 0 ? -1 : 0);
        // Each case lists every column, so the column count must match too.
        ASSERT_EQ(c.grid->columnCount(), static_cast<int>(c.cells.size()));
        // Rows looked up by id leave the row number unchecked.
        for (int column = 0; column < c.grid->columnCount(); ++column) {
            // The "L.p." column is checked only where the case gives a text.
            if (column > 0 || !c.cells[column].isEmpty()) {
                EXPECT_EQ(CellText(*c.grid, column, row), c.cells[column]) << "column " << column;
            }
        }
    }
    // Colour columns are drawn as colour, not as text, so the test checks only that something was
    // painted.
    EXPECT_TRUE(Painted(*window.DrawGridRodzajeZdarzen, 4, Row(RodzajeZdarzen, 70))) << "the colour";
    EXPECT_TRUE(Painted(*window.DrawGridPrzyciski, 5, Row(Przyciski, 81))) << "the group's colour";

    window.TabControlProjekt->setCurrentWidget(window.TabSheetZdarzenia);
    window.resize(700, 400);
    // Pending events are handled so the new size reaches the layout before geometry is read.
    QApplication::processEvents();
    const QWidget* panel = window.ButtonZakoncz->parentWidget();
    // The finish button sits in the same button panel as the events tab's delete button.
    EXPECT_EQ(panel, window.ButtonZdarzeniaUsun->parentWidget());
    EXPECT_GE(window.ButtonZakoncz->geometry().right(), panel->width() - 8) << "at the panel's right edge";
    // The finish button hides the window.
    window.ButtonZakoncz->click();
    EXPECT_FALSE(window.isVisible());
}

// Each case selects a row and clicks the tab's delete button. A refusal is one warning with no
// question. An allowed delete asks once, and the recorded answer lets it go ahead. The cases share
// state, so their order matters: synapse 100 is deleted only after the input and button that it
// links were refused.
TEST_F(ProjektowanieTest, DeletionAsksAfterItsChecksInOrder) {
    window.show();
    struct Message {
        QString text;
        QString caption;
        Icon icon;
    };
    struct Case {
        QPushButton* usun;
        DrawGrid* grid;
        const Objects* kontener;
        int id;
        const char* table; // where the row is looked for after
        std::vector<Message> messages;
        bool deleted;
    };
    const auto refused = [](const char* text, const char* caption) { return Message{text, caption, Icon::Warning}; };
    const auto asked = [](const char* text, const char* caption) { return Message{text, caption, Icon::Question}; };
    const Case cases[] = {
        {window.ButtonMagistraleUsun, window.DrawGridMagistrale, Magistrale, 1, "magistrale WHERE IdMagistrali = 1",
         {refused("Ta magistrala jest użyta w kartach. Usuń kartę a następnie tą magistralę.", "Usuwanie magistrali")},
         false},
        {window.ButtonMagistraleUsun, window.DrawGridMagistrale, Magistrale, 3, "magistrale WHERE IdMagistrali = 3",
         {asked("Czy na pewno usunąć wybraną magistralę?", "Usuwanie magistrali")}, true},
        {window.ButtonKartyUsun, window.DrawGridKarty, Karty, 11, "karty WHERE IdKarty = 11",
         {refused("Ta karta jest użyta w wejściach. Usuń wejścia a następnie tą kartę.", "Usuwanie karty")}, false},
        {window.ButtonKartyUsun, window.DrawGridKarty, Karty, 12, "karty WHERE IdKarty = 12",
         {refused("Ta karta jest użyta w wyjściach. Usuń wyjścia a następnie tą kartę.", "Usuwanie karty")}, false},
        {window.ButtonKartyUsun, window.DrawGridKarty, Karty, 13, "karty WHERE IdKarty = 13",
         {asked("Czy na pewno usunąć wybraną kartę?", "Usuwanie karty")}, true},
        {window.ButtonCzytnikiUsun, window.DrawGridCzytniki, Czytniki, 20, "czytniki WHERE IdCzytnika = 20",
         {refused("Ten czytnik jest użyty w przejazdach. Usuń przejazd a następnie ten czytnik.", "Usuwanie czytnika")},
         false},
        {window.ButtonCzytnikiUsun, window.DrawGridCzytniki, Czytniki, 21, "czytniki WHERE IdCzytnika = 21",
         {asked("Czy na pewno usunąć wybrany czytnik?", "Usuwanie czytnika")}, true},
        {window.ButtonWejsciaUsun, window.DrawGridWejscia, Wejscia, 40, "wejscia WHERE IdWejscia = 40",
         {refused("Z tym wejściem jest połączona synapsa. Usuń synapsę a następnie to wejście.", "Usuwanie wejścia")},
         false},
        {window.ButtonWejsciaUsun, window.DrawGridWejscia, Wejscia, 41, "wejscia WHERE IdWejscia = 41",
         {asked("Czy na pewno usunąć wybrane wejście?", "Usuwanie wejścia")}, true},
        {window.ButtonWyjsciaUsun, window.DrawGridWyjscia, Wyjscia, 50, "wyjscia WHERE IdWyjscia = 50",
         {refused("Z tym wyjściem jest połączona synapsa. Usuń synapsę a następnie to wyjście.", "Usuwanie wyjścia")},
         false},
        {window.ButtonWyjsciaUsun, window.DrawGridWyjscia, Wyjscia, 52, "wyjscia WHERE IdWyjscia = 52",
         {asked("Czy na pewno usunąć wybrane wyjście?", "Usuwanie wyjścia")}, true},
        {window.ButtonZdarzeniaUsun, window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 71,
         "rodzaj_zdarzenia WHERE IdRodzajZdarzenia = 71",
         {refused("Z tym rodzajem zdarzenia jest połączona synapsa. Usuń synapsę a następnie ten rodzaj zdarzenia.",
                  "Usuwanie zdarzenia")},
         false},
        {window.ButtonZdarzeniaUsun, window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 70,
         "rodzaj_zdarzenia WHERE IdRodzajZdarzenia = 70",
         {asked("Czy na pewno usunąć wybrany rodzaj zdarzenia?", "Usuwanie zdarzenia")}, true},
        {window.ButtonPrzyciskiUsun, window.DrawGridPrzyciski, Przyciski, 81, "przyciski WHERE IdPrzycisku = 81",
         {refused("Z tym przyciskiem jest połączona synapsa. Usuń synapsę a następnie ten przycis.",
                  "Usuwanie przycisku")},
         false},
        {window.ButtonPrzyciskiUsun, window.DrawGridPrzyciski, Przyciski, 80, "przyciski WHERE IdPrzycisku = 80",
         {asked("Czy na pewno usunąć wybrany przycisk?", "Usuwanie przycisku")}, true},
        {window.ButtonNeuronyUsun, window.DrawGridNeurony, Neurony, 90, "neurony WHERE IdNeuronu = 90",
         {refused("Z tym neuronem jest połączona synapsa. Usuń synapsę a następnie ten neuron.", "Usuwanie neuronu")},
         false},
        {window.ButtonNeuronyUsun, window.DrawGridNeurony, Neurony, 91, "neurony WHERE IdNeuronu = 91",
         {asked("Czy na pewno usunąć ten neuron?", "Usuwanie neuronu")}, true},
        {window.ButtonSynapsyUsun, window.DrawGridSynapsy, Synapsy, 100, "synapsy WHERE IdSynapsy = 100",
         {asked("Czy na pewno usunąć tą synapsę?", "Usuwanie synapsy")}, true},
        {window.ButtonZarvoCentraleGsmUsun, window.DrawGridZarvoCentraleGsm, Centrale, 60,
         "centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 60",
         {refused("Ta centrala ma skonfigurowane klawiatury. Usuń najpierw klawiatury tej centrali.",
                  "Usuwanie centrali Zarvo")},
         false},
        {window.ButtonZarvoCentraleGsmUsun, window.DrawGridZarvoCentraleGsm, Centrale, 61,
         "centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 61",
         {asked("Czy na pewno usunąć wybraną Centralę ZARVO?", "Usuwanie Centrali ZARVO")}, true},
        {window.ButtonZdarzeniaAkcjaUsun, window.DrawGridZdarzeniaAkcja, ZdarzeniaAkcje, 110,
         "zdarzenia_akcje WHERE IdZdarzeniaAkcja = 110",
         {asked("Czy na pewno usunąć wybraną akcję dla zdarzenia?", "Usuwanie akcji zdarzenia")}, true},
        {window.ButtonEnkoderyUsun, window.DrawGridEnkodery, Enkodery, 130, "enkodery WHERE IdEnkodera = 130",
         {asked("Czy na pewno usunąć enkoder?", "Usuwanie enkodera")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        dialogs.messages.clear();
        c.grid->setRow(Row(c.kontener, c.id));
        c.usun->click();
        ASSERT_EQ(dialogs.messages.size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(dialogs.messages[i].text, c.messages[i].text);
            EXPECT_EQ(dialogs.messages[i].caption, c.messages[i].caption);
            EXPECT_EQ(dialogs.messages[i].icon, c.messages[i].icon);
        }
        // Container and table must agree: the record is missing from both or present in both.
        EXPECT_EQ(c.kontener->Znajdz(c.id) == nullptr, c.deleted);
        EXPECT_EQ(Rows(c.table), c.deleted ? 0 : 1);
        // The grid always has the header plus at least one row, even when the container becomes
        // empty.
        EXPECT_EQ(c.grid->rowCount(), std::max(c.kontener->Rozmiar(), 1) + 1);
    }
    // Controller 61 had a modem, and deleting the controller took the modem with it.
    EXPECT_EQ(ModemySim->Znajdz(61), nullptr) << "the controller's modem went with it";
    EXPECT_TRUE(MigawkaEnkoderowTeraz()->Enkodery.empty()) << "the encoders' threads no longer see it";
    // Button 81's group, button 80, was deleted, so its group cell is now empty.
    EXPECT_EQ(CellText(*window.DrawGridPrzyciski, 6, Row(Przyciski, 81)), "") << "its group deleted";
}

// Board 10 is used by reader 20, and output 51 by the gate and by action 110. Both are deleted
// without refusal and land in Kosz. Grids in both windows must then show blanks and paint every
// cell without reading the deleted records.
TEST_F(ProjektowanieTest, ADeletedElementIsNeverFollowedByAGridOrTheNextStart) {
    TFormBramyPrzejazdy bramy;
    window.show();
    bramy.show();
    window.DrawGridKarty->setRow(Row(Karty, 10));
    window.ButtonKartyUsun->click();
    window.DrawGridWyjscia->setRow(Row(Wyjscia, 51));
    window.ButtonWyjsciaUsun->click();
    ASSERT_EQ(Karty->Znajdz(10), nullptr);
    ASSERT_EQ(Wyjscia->Znajdz(51), nullptr);
    // Both deleted records are held in Kosz until it is emptied.
    EXPECT_EQ(Kosz->Ilosc(), 2);

    EXPECT_EQ(CellText(*window.DrawGridCzytniki, 2, Row(Czytniki, 20)), "") << "the reader's board";
    EXPECT_EQ(CellText(*window.DrawGridCzytniki, 3, Row(Czytniki, 20)), "");
    EXPECT_EQ(CellText(*window.DrawGridZdarzeniaAkcja, 5, 1), "") << "the action's output";
    EXPECT_EQ(CellText(*bramy.DrawGridBramy, 2, 1), "") << "the gate's output";
    // The gate's close output, 52, was not deleted and still shows its name.
    EXPECT_EQ(CellText(*bramy.DrawGridBramy, 3, 1), "Lampa");
    PaintEverything();
    for (DrawGrid* grid : bramy.findChildren<DrawGrid*>())
        for (int row = 0; row < grid->rowCount(); ++row)
            for (int column = 0; column < grid->columnCount(); ++column)
                GridCell(*grid, column, row);

    // As a start does: the trash goes, then the load.
    Kosz->Oproznij();
    // After the reload, the board is also gone from the database, so reader 20 stays with no
    // board.
    Wczytaj();
    window.hide();
    window.show();
    PaintEverything();
    EXPECT_EQ(Czytniki->Rozmiar(), 2);
    // The header plus the four boards that remain.
    EXPECT_EQ(window.DrawGridKarty->rowCount(), 5);
    EXPECT_EQ(CellText(*window.DrawGridCzytniki, 2, Row(Czytniki, 20)), "");
}

// Each click sorts the boards, and the container then reports the kind of sort. The clicks run in
// order, one after another.
TEST_F(ProjektowanieTest, HeaderClicksSortByTheirColumnsKind) {
    window.show();
    struct Case {
        int column;
        int kind; // as the container is sorted after the click
    };
    const Case cases[] = {{3, 1}, {2, 1}, {0, 1}, {4, 2}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        emit window.DrawGridKarty->headerClicked(c.column);
        EXPECT_EQ(Karty->RodzajSortowania(), c.kind);
    }
    emit window.DrawGridKarty->headerClicked(2);
    // 12, 14, 11, 10 and 13 are Kody, Sierota, Tablice, Wjazd and Wolna, which is alphabetical by
    // name.
    EXPECT_EQ(Ids(*Karty), (std::vector<int>{12, 14, 11, 10, 13})) << "'Rodzaj karty' keeps the names' order";
}

TEST_F(ProjektowanieTest, CtrlFunctionKeysShowTheTabsThereAre) {
    window.show();
    // Ctrl+F11 goes to the eleventh tab, the controllers.
    Ctrl(&window, Qt::Key_F11);
    EXPECT_EQ(window.TabControlProjekt->currentWidget(), window.TabSheetZarvoCentraleGsm);
    // Sent to the focused grid, Ctrl+F3 is still handled by the window and opens the third tab.
    Ctrl(window.DrawGridZarvoCentraleGsm, Qt::Key_F3);
    EXPECT_EQ(window.TabControlProjekt->currentIndex(), 2) << "seen before the focused grid";
    // Ctrl+F12 names no tab, so the current one stays.
    Ctrl(&window, Qt::Key_F12);
    EXPECT_EQ(window.TabControlProjekt->currentIndex(), 2);
    Ctrl(&window, Qt::Key_F1);
    EXPECT_EQ(window.TabControlProjekt->currentIndex(), 0);

    // The controllers-only window has one tab, and no finish button or board grid, which are left
    // null.
    TFormProjektowanie centrale(nullptr, TFormProjektowanie::Zakres::TylkoCentrale);
    centrale.show();
    EXPECT_EQ(centrale.TabControlProjekt->count(), 1);
    EXPECT_EQ(centrale.TabControlProjekt->currentWidget(), centrale.TabSheetZarvoCentraleGsm);
    // The header plus the three seeded controllers.
    EXPECT_EQ(centrale.DrawGridZarvoCentraleGsm->rowCount(), 4);
    EXPECT_EQ(centrale.ButtonZakoncz, nullptr);
    EXPECT_EQ(centrale.DrawGridKarty, nullptr);
    // Only Ctrl+F1 names a tab there; every other key is not the window's
    // and goes on to its owner (Ctrl+F12 starts the system there).
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) {
        SCOPED_TRACE(key - Qt::Key_F1 + 1);
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(&centrale, &press);
        // A key the window does not handle stays unaccepted, so it can reach the window's owner.
        EXPECT_EQ(press.isAccepted(), key == Qt::Key_F1);
        EXPECT_EQ(centrale.TabControlProjekt->currentWidget(), centrale.TabSheetZarvoCentraleGsm);
    }
}

// Tab leaves a list for its commands and Shift+Tab comes back: the arrows
// walk the cells.
TEST_F(ProjektowanieTest, TabLeavesTheListForItsCommands) {
    // The test checks that Down moves the row without leaving the grid. Tab then walks through
    // add, edit and delete, and Backtab returns to the grid with row 2 still selected.
    window.show();
    window.TabControlProjekt->setCurrentWidget(window.TabSheetKarty);
    window.DrawGridKarty->setFocus();
    window.DrawGridKarty->setRow(1);
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(window.focusWidget(), &event);
        return window.focusWidget();
    };
    ASSERT_EQ(window.focusWidget(), window.DrawGridKarty);
    EXPECT_EQ(press(Qt::Key_Down), window.DrawGridKarty);
    EXPECT_EQ(window.DrawGridKarty->row(), 2);
    EXPECT_EQ(press(Qt::Key_Tab), window.ButtonKartyDodaj);
    EXPECT_EQ(press(Qt::Key_Tab), window.ButtonKartyEdytuj);
    EXPECT_EQ(press(Qt::Key_Tab), window.ButtonKartyUsun);
    EXPECT_EQ(press(Qt::Key_Backtab), window.ButtonKartyEdytuj);
    EXPECT_EQ(press(Qt::Key_Backtab), window.ButtonKartyDodaj);
    EXPECT_EQ(press(Qt::Key_Backtab), window.DrawGridKarty);
    EXPECT_EQ(window.DrawGridKarty->row(), 2) << "the row stays as the focus comes and goes";
}

TEST_F(ProjektowanieTest, ControllersAreAddedAndEditedOnlyThroughAnInstalledDialog) {
    window.show();
    // With no dialog installed, adding and editing are off and the double-click below does
    // nothing. Deleting does not need the dialog.
    EXPECT_FALSE(window.ButtonZarvoCentraleGsmDodaj->isEnabled());
    EXPECT_FALSE(window.ButtonZarvoCentraleGsmEdytuj->isEnabled());
    EXPECT_TRUE(window.ButtonZarvoCentraleGsmUsun->isEnabled());
    emit window.DrawGridZarvoCentraleGsm->cellDoubleClicked(1, 1);

    RecordingControllerDialog dialog;
    // The controllers-only window is created after the recording dialog is installed.
    TFormProjektowanie centrale(nullptr, TFormProjektowanie::Zakres::TylkoCentrale);
    centrale.show();
    EXPECT_TRUE(centrale.ButtonZarvoCentraleGsmDodaj->isEnabled());
    centrale.ButtonZarvoCentraleGsmDodaj->click();
    EXPECT_EQ(dialog.added, 1);
    // The added controller adds one row to the header plus three.
    EXPECT_EQ(centrale.DrawGridZarvoCentraleGsm->rowCount(), 5);
    centrale.DrawGridZarvoCentraleGsm->setRow(Row(Centrale, 61));
    centrale.ButtonZarvoCentraleGsmEdytuj->click();
    centrale.DrawGridZarvoCentraleGsm->setRow(Row(Centrale, 60)); // the double click's first click
    emit centrale.DrawGridZarvoCentraleGsm->cellDoubleClicked(1, Row(Centrale, 60));
    // The edit button and the double-click each pass the selected controller's id, in that order.
    EXPECT_EQ(dialog.edited, (std::vector<int>{61, 60}));
    EXPECT_TRUE(dialogs.messages.empty());
}

// The trash is emptied before the start, as a start needs, and the system is stopped at the end.
// While it runs, deleting a controller gives a warning and leaves both the record and its row.
TEST_F(ProjektowanieTest, AControllerIsNotDeletedWhileTheSystemRuns) {
    RecordingMessageLog log; // the start reports the ports it could not open
    Kosz->Oproznij();
    MozgStart();
    ASSERT_TRUE(MozgIsRunning());
    TFormProjektowanie centrale(nullptr, TFormProjektowanie::Zakres::TylkoCentrale);
    centrale.show();
    centrale.DrawGridZarvoCentraleGsm->setRow(Row(Centrale, 61));
    centrale.ButtonZarvoCentraleGsmUsun->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Nie można usunąć centrali podczas gdy system jest uruchomiony.");
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie centrali Zarvo");
    EXPECT_EQ(dialogs.messages[0].icon, Icon::Warning);
    EXPECT_NE(Centrale->Znajdz(61), nullptr);
    EXPECT_EQ(Rows("centrala_zarvo_gsm"), 3);
    MozgStop();
}

TEST_F(ProjektowanieTest, AGuardThatFailsDeletesNothing) {
    // With the keypad table renamed, the keypad check fails in the database. That is reported as a
    // write error, and nothing is deleted.
    exec("ALTER TABLE zarvo_klawiatury RENAME TO klawiatury_stare");
    window.show();
    window.DrawGridZarvoCentraleGsm->setRow(Row(Centrale, 61));
    window.ButtonZarvoCentraleGsmUsun->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Zapis do bazy danych nie powiódł się:"));
    EXPECT_NE(Centrale->Znajdz(61), nullptr);
    EXPECT_EQ(Rows("centrala_zarvo_gsm"), 3);
}

TEST_F(ProjektowanieTest, TheMenusAddABoardToABusCopyABoardAndOpenAnEncodersPage) {
    window.show();
    // The encoder menu stores the element's id in its "Tag" property, and MenuKonfiguruj opens the
    // encoder's page at its address.
    RightClick(window.DrawGridEnkodery, Enkodery, 130);
    EXPECT_TRUE(window.PopupMenuEnkodery->isVisible());
    EXPECT_EQ(window.PopupMenuEnkodery->property("Tag").toInt(), 130);
    window.PopupMenuEnkodery->close();
    window.MenuKonfiguruj->trigger();
    EXPECT_EQ(dialogs.opened, std::vector<QUrl>{QUrl("http://10.0.0.5/admin")});

    // A right-click selects the bus row, and adding a board from the menu then preselects that
    // bus.
    RightClick(window.DrawGridMagistrale, Magistrale, 2);
    window.PopupMenuMagistrale->close();
    EXPECT_EQ(window.DrawGridMagistrale->row(), Row(Magistrale, 2));
    Object_Karta* nowa = nullptr;
    Play(*FormKartyEdycja,
         {[&] {
              EXPECT_EQ(FormKartyEdycja->ComboBoxIdMagistrali->currentText(), "Garaż");
              Choose(FormKartyEdycja->ComboBoxIdRodzajKarty, 0);
              FormKartyEdycja->EditAdres->setText("100");
              FormKartyEdycja->EditNazwa->setText("Nowa");
              FormKartyEdycja->ButtonOk->click();
          }},
         [&] {
             window.MenuDodajKarte->trigger();
             return 0;
         });
    // The new board is taken as the last element of Karty.
    nowa = static_cast<Object_Karta*>(Karty->Element(Karty->Rozmiar() - 1));
    EXPECT_EQ(nowa->IdMagistrali, 2);
    // The header plus the five seeded boards plus the new one.
    EXPECT_EQ(window.DrawGridKarty->rowCount(), 7);

    RightClick(window.DrawGridKarty, Karty, 11);
    window.PopupMenuKarty->close();
    EXPECT_EQ(window.PopupMenuKarty->property("Tag").toInt(), 11);
    // Board 11 is copied to addresses 20 and 21. It has one input and one output, so the board,
    // input and output grids each grow by two rows.
    PlayIn<TFormPowielKarte>(window, [&] { window.MenuPowielKarte->trigger(); },
                             {[](TFormPowielKarte& okno) {
                                 EXPECT_EQ(okno.EditNazwa->text(), "Tablice");
                                 okno.EditAdres->setText("20");
                                 okno.EditIloscKart->setText("2");
                                 okno.ButtonOk->click();
                             }});
    EXPECT_EQ(window.DrawGridKarty->rowCount(), 9);
    EXPECT_EQ(window.DrawGridWejscia->rowCount(), 5);
    EXPECT_EQ(window.DrawGridWyjscia->rowCount(), 6);

    RightClick(window.DrawGridCzytniki, Czytniki, 21);
    // The reader grid has no context menu, so a right-click only selects the row.
    EXPECT_EQ(window.DrawGridCzytniki->row(), Row(Czytniki, 21)) << "a grid without a menu selects the row";
}

TEST_F(ProjektowanieTest, TheLogicTabsAddAndEditThroughTheirDialogs) {
    window.show();
    const auto trigger = [](QAction* action) {
        return [action] {
            action->trigger();
            return 0;
        };
    };
    // Board 13 is selected first, so the input and output dialogs open with "Wolna" chosen.
    RightClick(window.DrawGridKarty, Karty, 13);
    window.PopupMenuKarty->close();
    Play(*FormWejsciaEdycja,
         {[&] {
              EXPECT_EQ(FormWejsciaEdycja->ComboBoxIdKarty->currentText(), "Wolna");
              FormWejsciaEdycja->EditNazwa->setText("Kontaktron");
              FormWejsciaEdycja->EditWejscie->setText("4");
              FormWejsciaEdycja->ButtonOk->click();
          }},
         trigger(window.MenuDodajWejscieKarty));
    EXPECT_EQ(window.DrawGridWejscia->rowCount(), 4);
    Play(*FormWyjsciaEdycja,
         {[&] {
              EXPECT_EQ(FormWyjsciaEdycja->ComboBoxIdKarty->currentText(), "Wolna");
              FormWyjsciaEdycja->EditNazwa->setText("Syrena");
              FormWyjsciaEdycja->EditWyjscie->setText("5");
              FormWyjsciaEdycja->ButtonOk->click();
          }},
         trigger(window.MenuDodajWyjscieKarty));
    EXPECT_EQ(window.DrawGridWyjscia->rowCount(), 5);

    // Every time field is set to 0, then the start hour to 8, so only that field is non-zero.
    Play(*FormNeuronEdycja,
         {[&] {
              FormNeuronEdycja->EditNazwa->setText("Dzień");
              Choose(FormNeuronEdycja->ComboBoxRodzaj, 0);
              for (QLineEdit* edit : {FormNeuronEdycja->EditOdGodzina, FormNeuronEdycja->EditOdMinuta,
                                      FormNeuronEdycja->EditDoGodzina, FormNeuronEdycja->EditDoMinuta,
                                      FormNeuronEdycja->EditPodtrzymanie})
                  edit->setText("0");
              FormNeuronEdycja->EditOdGodzina->setText("8");
              FormNeuronEdycja->ButtonOk->click();
          }},
         [&] {
             window.ButtonNeuronyDodaj->click();
             return 0;
         });
    // The header plus the two seeded neurons plus the new one.
    EXPECT_EQ(window.DrawGridNeurony->rowCount(), 4);
    window.DrawGridNeurony->setRow(Row(Neurony, 90));
    // A double-click on neuron 90 opens its edit dialog, which is then cancelled.
    Play(*FormNeuronEdycja, {[&] { FormNeuronEdycja->ButtonCancel->click(); }}, [&] {
        emit window.DrawGridNeurony->cellDoubleClicked(1, Row(Neurony, 90));
        return 0;
    });

    window.DrawGridSynapsy->setRow(Row(Synapsy, 101));
    Play(*FormSynapsaEdycja,
         {[&] {
              FormSynapsaEdycja->EditOpoznienie->setText("7");
              FormSynapsaEdycja->ButtonOk->click();
          }},
         [&] {
             window.ButtonSynapsyEdytuj->click();
             return 0;
         });
    // Column 4 is the signal delay, so the saved delay shows at once.
    EXPECT_EQ(CellText(*window.DrawGridSynapsy, 4, Row(Synapsy, 101)), "7");
    window.DrawGridZdarzeniaAkcja->setRow(1);
    Play(*FormZdarzeniaAkcjaEdycja,
         {[&] {
              FormZdarzeniaAkcjaEdycja->EditCzas->setText("20");
              FormZdarzeniaAkcjaEdycja->ButtonOk->click();
          }},
         [&] {
             window.ButtonZdarzeniaAkcjaEdytuj->click();
             return 0;
         });
    // Column 8 of the single action row is its time.
    EXPECT_EQ(CellText(*window.DrawGridZdarzeniaAkcja, 8, 1), "20");
    EXPECT_TRUE(dialogs.messages.empty());
}

// With nothing seeded, every grid must show the header and one empty row with no painted cell.
// Double-clicks and every edit or delete button must then open no message.
TEST_F(DesignerTest, EmptyListsShowOneEmptyRowAndTheirCommandsDoNothing) {
    TFormProjektowanie window;
    window.show();
    for (DrawGrid* grid : window.findChildren<DrawGrid*>()) {
        SCOPED_TRACE(grid->objectName().toStdString());
        EXPECT_EQ(grid->rowCount(), 2);
        for (int column = 0; column < grid->columnCount(); ++column)
            EXPECT_FALSE(Painted(*grid, column, 1));
        emit grid->cellDoubleClicked(1, 1);
    }
    // Buttons are chosen by the end of their object names, so every tab's edit and delete buttons
    // are clicked.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->objectName().endsWith("Edytuj") || button->objectName().endsWith("Usun"))
            button->click();
    EXPECT_TRUE(dialogs.messages.empty());
}
