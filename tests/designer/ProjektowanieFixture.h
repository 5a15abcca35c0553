/*
 * Shared fixture for the designer window tests. It writes the sample plus any rows a derived
 * fixture adds, loads them into the global containers as the designer's menu does, opens the data
 * module's tables and creates the edit dialogs the window uses, then frees those dialogs in
 * TearDown. Helpers turn an element's id into its grid row, send Ctrl keys, right-click a row, and
 * paint every cell of every grid.
 */
#pragma once
#include <QApplication>
#include <QKeyEvent>

#include "core/Mozg.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitNeuronEdycja.h"
#include "designer/UnitProjektowanie.h"
#include "designer/UnitSynapsaEdycja.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "designer/UnitZdarzeniaAkcjaEdycja.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"

using platform::ui::DrawGrid;

// Buses 1 (version 1, with boards), 2 (version 2) and 3 (an unknown
// version, empty); boards 10 (a reader, which a passage uses), 11 (an input
// and an output), 12 (an output), 13 (nothing) and 14 (on a bus that is
// gone); inputs, outputs, a controller with a keypad and a GSM modem and
// one without, event kinds, buttons, nodes, links, an action, an encoder
// and a gate that opens with output 51.
constexpr const char* Zasiew = R"sql(
INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES
  (1, 3, 1, 19200, 'Brama'), (2, 4, 2, 57600, 'Garaż'), (3, 5, 7, 9600, 'Zapas');
INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES
  (10, 1, 1, 5, 'Wjazd'), (11, 2, 2, 7, 'Tablice'), (12, 3, 1, 9, 'Kody'), (13, 1, 2, 1, 'Wolna'),
  (14, 1, 9, 2, 'Sierota');
INSERT INTO czytniki (IdCzytnika, IdKarty, Czytnik, Nazwa) VALUES (20, 10, 1, 'Czytnik wjazdu'), (21, 0, 4, 'Bez karty');
INSERT INTO bramy (IdBramy, Nazwa, IdWyjsciaOtworz, IdWyjsciaZamknij) VALUES (140, 'Szlaban wjazdowy', 51, 52);
INSERT INTO przejazdy (IdPrzejazdu, Nazwa, IdBramy, IdCzytnika) VALUES (30, 'Wjazd główny', 140, 20);
INSERT INTO wejscia (IdWejscia, IdKarty, Wejscie, Nazwa) VALUES (40, 11, 2, 'Pętla'), (41, 0, 3, 'Luźne');
INSERT INTO wyjscia (IdWyjscia, IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa) VALUES
  (50, 11, 0, 1, 'Szlaban'), (51, 0, 60, 2, 'Furtka'), (52, 12, 0, 3, 'Lampa');
INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, ComCentralaZarvo, AdresCentraliPC, ComGsm, Pin,
  NumerSeryjny, Adres) VALUES (60, 'Centrala A', 7, 2, 8, 1234, 5555, 3), (61, 'Centrala B', 9, 1, 6, 0, 6666, 4),
  (64, 'Centrala C', 10, 0, 0, 0, 7777, 5);
INSERT INTO zarvo_klawiatury (IdZarvoKlawiatury, IdCentralaZarvoGsm, Numer, Nazwa) VALUES (62, 60, 1, 'Klatka 1');
INSERT INTO grupy_lokali (IdGrupyLokali, Nazwa) VALUES (120, 'Parter');
INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa, Symbol, Kolor, CzasTrwania) VALUES
  (70, 'Pożar', 0, 0, 255, 0), (71, 'Alarm', 0, 0, 65280, 30);
INSERT INTO przyciski (IdPrzycisku, IdPrzyciskuRodzic, IdZdarzenia, Etykieta, Opis, Rodzaj, Kolor, KolorGrupy,
  WszystkieWarstwy) VALUES (80, 0, 0, 'Grupa', 'Wszystkie', 1, 255, 255, 0), (81, 80, 0, 'Otwórz', 'Brama', 0, 65280, 255, 0);
INSERT INTO neurony (IdNeuronu, Nazwa, Rodzaj, GodzinaOd, GodzinaDo, Podtrzymanie) VALUES
  (90, 'Zawsze', 0, 0, 0, 0), (91, 'Noc', 1, 5632, 1566, 15);
INSERT INTO synapsy (IdSynapsy, IdWejscia, IdNeuronuWe, IdPrzycisku, Negacja, Opoznienie, IdWyjscia, IdNeuronuWy,
  IdRodzajZdarzeniaWy, IdRodzajZdarzeniaWe) VALUES (100, 40, 0, 81, 0, 5, 50, 0, 0, 0), (101, 0, 90, 0, 1, 0, 0, 0, 71, 0);
INSERT INTO zdarzenia_akcje (IdZdarzeniaAkcja, IdRodzajZdarzeniaWbudowane, IdCentralaZarvoGsm, IdZarvoKlawiatury,
  IdGrupyLokali, IdWyjscia, Wlaczenie, Czas, IdNeuronu) VALUES (110, 10, 60, 62, 120, 51, true, 15, 91);
INSERT INTO enkodery (IdEnkodera, Nazwa, IPv4, PortIn, PortInForwarded, PortOut, PortOutForwarded,
  IdCentralaZarvoGsm) VALUES (130, 'Enkoder 1', 167772165, 5000, 6000, 5001, 6001, 60);
)sql";

// What the designer's menu opens before the window, with the system
// stopped.
inline void Wczytaj() {
    // The database is read into the containers first, and only then are the objects initialised
    // and sorted. The tests call this again to act like a new start.
    OdczytajBaze();
    ObiektyInicjalizuj();
    ObiektySortuj();
}

class ProjektowanieTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        // A skipped or failed base setup leaves no database to seed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The derived fixture's rows go in the same exec as the sample, so Wczytaj sees them
        // together.
        exec(std::string(Zasiew) + Dodatki());
        Wczytaj();
        // The tables are opened only after the containers are loaded from the same rows.
        for (db::Table* table :
             {&DM->TableRodzajZdarzenia, &DM->TableMagistrale, &DM->TableKarty, &DM->TableCzytniki, &DM->TableWejscia,
              &DM->TablePrzyciski, &DM->TableWyjscia, &DM->TableNeurony, &DM->TableSynapsy,
              &DM->TableCentralaZarvoGsm, &DM->TableZarvoKlawiatury, &DM->TableZdarzeniaAkcja, &DM->TableEnkodery})
            table->open();
        // These global dialog pointers are what the window opens for adding and editing. They are
        // created fresh for each test.
        FormKartyEdycja = new TFormKartyEdycja;
        FormWejsciaEdycja = new TFormWejsciaEdycja;
        FormWyjsciaEdycja = new TFormWyjsciaEdycja;
        FormNeuronEdycja = new TFormNeuronEdycja;
        FormSynapsaEdycja = new TFormSynapsaEdycja;
        FormZdarzeniaAkcjaEdycja = new TFormZdarzeniaAkcjaEdycja;
    }
    // The dialogs are freed before the base TearDown runs.
    void TearDown() override {
        Zwolnij(FormKartyEdycja);
        Zwolnij(FormWejsciaEdycja);
        Zwolnij(FormWyjsciaEdycja);
        Zwolnij(FormNeuronEdycja);
        Zwolnij(FormSynapsaEdycja);
        Zwolnij(FormZdarzeniaAkcjaEdycja);
        DesignerTest::TearDown();
    }
    template <class Form>
    static void Zwolnij(Form*& form) {
        delete form;
        form = nullptr;
    }

    // Rows a derived fixture adds to the sample, loaded with it.
    virtual const char* Dodatki() const { return ""; }

    // Grid row 0 is the header, so an element's row is its container index plus one.
    static int Row(const Objects* kontener, int id) { return kontener->IndeksId(id) + 1; }
    // The event is sent directly and handled before the call returns, with Ctrl held.
    static void Ctrl(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
    }
    // A right press on the element's row, its tab shown.
    void RightClick(DrawGrid* grid, const Objects* kontener, int id) {
        // The row's rectangle is read from the grid, and the context-menu signal is emitted at a
        // point 5 pixels inside its left edge, at its vertical centre.
        window.TabControlProjekt->setCurrentWidget(grid->parentWidget());
        const QRect row = grid->rowRect(Row(kontener, id));
        emit grid->customContextMenuRequested(QPoint(row.left() + 5, row.center().y()));
    }
    // Paints every cell of every grid, as the window would.
    void PaintEverything() {
        // Every cell of every grid is drawn through GridCell, so each record a cell refers to is
        // read.
        for (DrawGrid* grid : window.findChildren<DrawGrid*>())
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int column = 0; column < grid->columnCount(); ++column)
                    GridCell(*grid, column, row);
    }
    TFormProjektowanie window;
};
