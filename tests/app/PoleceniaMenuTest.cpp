// The main window's design, administration and tool commands, through its
// menu, on the test's own database.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/ListaZaznaczen.h"
#include "app/UnitImportAdmin.h"
#include "app/UnitImportVendrix.h"
#include "app/UnitRaport.h"
#include "app/UnitRaportZmian.h"
#include "cloud/TDMCloud.h"
#include "core/Object_Administrator.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Brama.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "designer/UnitBramyPrzejazdy.h"
#include "designer/UnitProjektowanie.h"
#include "platform/registry/Registry.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "residents/UnitAdministratorzy.h"
#include "residents/UnitMiejscaParkingowe.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/AdminFixture.h"

namespace mdb = platform::access;
namespace ui = platform::ui;
using platform::registry::Registry;

namespace {

// The operator logged in with the role, the menu following.
void LogIn(int role) {
    FormMain->IdAdministratora = role ? 1 : 0;
    FormMain->RodzajAdministratora = role;
    FormMain->NazwaAdministratora = QStringLiteral("tusko");
    FormMain->UstawMenuWgRoli();
}

// What a window the menu opened found as it was shown; the window itself
// is cancelled at once.
struct Shown {
    std::string window;
    bool running = false;
    bool hourglass = false;
    std::vector<bool> tablesOpen;
};

class MenuCommands : public MainWindowOnDatabase {
protected:
    // Every window the menu shows is recorded with the tables' state, then
    // handed to `inside` when given.
    void Record(std::vector<db::Table*> tables, std::function<void(QDialog&)> inside = {}) {
        logins.others = [this, tables, inside](QDialog& dialog) {
            Shown s{dialog.objectName().toStdString(), MozgIsRunning(), QApplication::overrideCursor() != nullptr, {}};
            for (db::Table* t : tables)
                s.tablesOpen.push_back(t->active());
            shown.push_back(s);
            if (inside)
                inside(dialog);
            return int(QDialog::Rejected);
        };
    }
    static bool AllOpen(const Shown& s) {
        return !s.tablesOpen.empty() && std::all_of(s.tablesOpen.begin(), s.tablesOpen.end(), [](bool o) { return o; });
    }
    static bool NoneOpen(const std::vector<db::Table*>& tables) {
        return std::none_of(tables.begin(), tables.end(), [](db::Table* t) { return t->active(); });
    }
    // The windows that work on the model they were opened over, running or
    // stopped; two transponders of one code make the duplicates' window open.
    struct Polecenie {
        const char* name;
        QAction* command;
    };
    std::vector<Polecenie> WindowsOverTheModel() {
        exec("INSERT INTO identyfikatory (Rodzaj, NumerSeryjny) VALUES (2, '1abcd'), (2, '2abcd')");
        TFormMain& m = *FormMain;
        return {{"residents", m.MenuUzytkownicyGrupy},
                {"identifiers store", m.MenuMagazynIdentyfikatorow},
                {"parking spaces", m.MenuMiejscaParkingowe},
                {"duplicate transponders", m.MenuPowieloneTranspondery}};
    }
    std::vector<db::Table*> DesignerTables() const {
        return {&DM->TableRodzajZdarzenia, &DM->TableMagistrale, &DM->TableKarty, &DM->TableCzytniki,
                &DM->TableWejscia, &DM->TablePrzyciski, &DM->TableWyjscia, &DM->TableNeurony,
                &DM->TableSynapsy, &DM->TableCentralaZarvoGsm, &DM->TableZarvoKlawiatury,
                &DM->TableZdarzeniaAkcja, &DM->TableEnkodery};
    }
    std::vector<db::Table*> GateTables() const {
        return {&DM->TableBramy, &DM->TableGrupyUzytkownikowBramy, &DM->TablePrzejazdy,
                &DM->TablePrzejazdyPodtrzymanie, &DM->TablePrzejazdyPosrednie};
    }

    std::vector<Shown> shown;
};

// The system running with a cloud link of the test's own, its timer on a
// fixed minute and its first tick done, so only the test sets the rentals
// flag.
class RunningWithCloud : public MenuCommands {
protected:
    void SetUp() override {
        MenuCommands::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DMCloud = &cloud;
        FormMain->UstawZegar([] { return QDateTime(QDate(2026, 12, 9), QTime(10, 0, 0)); });
        ASSERT_TRUE(FormMain->UruchomZatrzymajSystem(1));
        ASSERT_TRUE(TickUntilRentalsApplied()) << "the start's rentals";
    }
    void TearDown() override {
        DMCloud = nullptr;
        MenuCommands::TearDown();
    }
    // The rentals' pass runs on a thread of its own: the timer's ticks start
    // it and take its end. False when it has not ended in time.
    bool TickUntilRentalsApplied() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            FormMain->TimerMozgTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while ((cloud.rentalsChanged || DM->WynajemWToku()) && std::chrono::steady_clock::now() < end);
        return !cloud.rentalsChanged && !DM->WynajemWToku();
    }
    TDMCloud cloud;
};

// A live window that notes, as it closes, what the model holds then.
struct ClosingWindow : StandInWindow {
    using StandInWindow::StandInWindow;
    void closeEvent(QCloseEvent* event) override {
        kindsAtClose = RodzajeZdarzen->Rozmiar();
        eventsAtClose = Zdarzenia->Rozmiar();
        StandInWindow::closeEvent(event);
    }
    int kindsAtClose = -1, eventsAtClose = -1;
};

} // namespace

// Answered Yes, the stop's own question too: the system stops with its
// event, the event kinds and events go, the live windows close, and the
// designer opens on what the database holds now, its tables open around it.
TEST_F(MenuCommands, TheDesignerWhileRunningStopsOnYesAndOpensOnFreshData) {
    exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa) VALUES (1, 'Pożar', 0)");
    TFormMain& m = *FormMain;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    ASSERT_EQ(RodzajeZdarzen->Rozmiar(), 1);
    ClosingWindow* gates = nullptr;
    UstawFabrykeOkna(RodzajOkna::Bramy, [&] { return gates = new ClosingWindow("Bramy", windows.log); });
    m.OtworzOkno(RodzajOkna::Bramy);
    ASSERT_NE(gates, nullptr);
    exec("INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (5, 3, 2, 19200, 'Nowa')");
    LogIn(TFormMain::Administrator);
    bool freshBus = false;
    Record(DesignerTables(), [&](QDialog& d) {
        freshBus = dynamic_cast<TFormProjektowanie*>(&d) && Magistrale->Znajdz(5) && RodzajeZdarzen->Rozmiar() == 1;
    });
    dialogs.messageAnswers = {ui::Yes, ui::Yes};

    m.MenuProjektowanieSystemu->trigger();
    ASSERT_EQ(Captions(dialogs), (std::vector<std::string>{"Praca systemu", "Zatrzymanie systemu"}));
    EXPECT_EQ(dialogs.messages[0].text,
              "Nie można konfigurować systemu podaczs pracy.\nCzy zatrzymać system i przejść do konfiguracji?");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Question);
    EXPECT_EQ(dialogs.messages[0].defaultButton, ui::No);
    EXPECT_EQ(gates->kindsAtClose, 0) << "the kinds emptied before the windows close";
    EXPECT_EQ(gates->eventsAtClose, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, "FormProjektowanie");
    EXPECT_TRUE(freshBus) << "loaded after the stop";
    EXPECT_FALSE(shown[0].running);
    EXPECT_FALSE(shown[0].hourglass) << "the default cursor while it is shown";
    EXPECT_TRUE(AllOpen(shown[0]));
    EXPECT_TRUE(NoneOpen(DesignerTables())) << "closed after the window";
    EXPECT_TRUE(PumpUntil([&] { return Events(28) == 1; }, 5000));
    Pump();
    EXPECT_EQ(m.OknoBramy, nullptr) << "the live window went once the loop turned";
}

// Running, the visualisation designer asks for the stop and opens with its
// three tables; No to the stop opens nothing and the system runs on.
TEST_F(MenuCommands, TheVisualisationDesignerStopsTheSystemAndOpensWithItsTables) {
    setenv("KANDOR_3D_DRIVER", "null", 1);
    TFormMain& m = *FormMain;
    LogIn(TFormMain::Administrator);
    const std::vector<db::Table*> tables{&DM->TableGrupyZdarzen, &DM->TableRodzajZdarzenia, &DM->TablePrzyciski};
    bool started = false;
    Record(tables, [&](QDialog& d) {
        auto* designer = dynamic_cast<TFormProjektowanieWizualizacji*>(&d);
        started = designer && designer->Uruchomiony();
    });
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    dialogs.messageAnswers = {ui::No};
    m.MenuProjektowanieWizualizacji->trigger();
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Praca systemu"});
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(MozgIsRunning());

    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::Yes, ui::Yes};
    m.MenuProjektowanieWizualizacji->trigger();
    EXPECT_EQ(Captions(dialogs), (std::vector<std::string>{"Praca systemu", "Zatrzymanie systemu"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, "FormProjektowanieWizualizacji");
    EXPECT_TRUE(started);
    EXPECT_FALSE(shown[0].running);
    EXPECT_TRUE(AllOpen(shown[0]));
    EXPECT_TRUE(NoneOpen(tables)) << "closed after the window";
}

// Whatever stops the guard, nothing opens and a running system runs on
// (the system is started after the first case).
TEST_F(MenuCommands, TheDesignersGuardOpensNothingWhenItSaysNo) {
    TFormMain& m = *FormMain;
    QWidget programming;
    struct Case {
        const char* name;
        int role;
        int schema;
        bool running;
        std::deque<ui::Button> answers;
        QWidget* programmingWindow;
        std::vector<std::string> captions;
    };
    const Case cases[] = {
        {"an old schema", 1, 41, false, {}, nullptr, {"Baza danych nieaktualna"}},
        {"nobody logged in", 0, KrokAktualny, true, {}, nullptr, {"Brak autoryzacji"}},
        {"No to the stop", 1, KrokAktualny, true, {ui::No}, nullptr, {"Praca systemu"}},
        {"No to the stop's own question", 1, KrokAktualny, true, {ui::Yes, ui::No}, nullptr,
         {"Praca systemu", "Zatrzymanie systemu"}},
        {"the stop refused while programming", 1, KrokAktualny, true, {ui::Yes}, &programming,
         {"Praca systemu", "Błąd komunikacji"}},
    };
    Record(GateTables());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.running) {
            ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
        }
        m.IdAdministratora = c.role;
        m.RodzajAdministratora = c.role;
        WersjaBazy = c.schema;
        FormProgramowanieCentrale = c.programmingWindow;
        dialogs.messages.clear();
        dialogs.messageAnswers = c.answers;
        m.MenuPrzejazdyClick();
        FormProgramowanieCentrale = nullptr;
        WersjaBazy = KrokAktualny;
        EXPECT_EQ(Captions(dialogs), c.captions);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(MozgIsRunning(), c.running);
    }
    EXPECT_EQ(dialogs.messages.back().icon, ui::Icon::Error);
    EXPECT_TRUE(m.MenuAktualizacjaBazy->isEnabled()) << "the old schema offers the update";
}

// Stopped, "Przejazdy, bramy" opens on its five tables; they are closed after
// the window, also when the window fails, and the cursor comes back.
TEST_F(MenuCommands, TheGatesWindowHasItsTablesOpenAndClosedAfterEvenWhenItFails) {
    exec("INSERT INTO bramy (IdBramy, Nazwa) VALUES (7, 'Wjazd')");
    LogIn(TFormMain::ProjektantSystemowy);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the window fails" : "the window closes");
        shown.clear();
        bool gateLoaded = false;
        Record(GateTables(), [&](QDialog& d) {
            gateLoaded = dynamic_cast<TFormBramyPrzejazdy*>(&d) && Bramy->Znajdz(7);
            if (fails)
                throw std::runtime_error("awaria okna bram");
        });
        FormMain->MenuPrzejazdy->trigger();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(gateLoaded);
        EXPECT_TRUE(AllOpen(shown[0]));
        EXPECT_TRUE(NoneOpen(GateTables()));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_NE(ExceptionLog().find("awaria okna bram"), std::string::npos);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Running, the residents window opens on the residents' tab with the tabs
// of the configuration disabled, over the model as it stands, and the
// rentals wait while it is open; stopped, every tab over the configuration
// read afresh and its ten tables.
TEST_F(RunningWithCloud, TheResidentsWindowRunningAndStopped) {
    TFormMain& m = *FormMain;
    exec("INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (3, 'Mieszkańcy')");
    exec("INSERT INTO lokale (IdLokalu, Lokal) VALUES (1, '1')");
    LogIn(TFormMain::ProjektantSystemowy);
    const std::vector<db::Table*> tables = {
        &DM->TableGrupyUzytkownikow, &DM->TableGrupyUzytkownikowBramy, &DM->TableUzytkownicy,
        &DM->TableIdentyfikatory, &DM->TableAdresy, &DM->TableObszary, &DM->TableObszaryObiekty,
        &DM->TableLokale, &DM->TableGrupyLokali, &DM->TableGrupyLokaliLokale};
    std::vector<bool> enabled;
    bool onResidents = false, waited = false, groupLoaded = false;
    int idAdministratora = 0, rowsHeld = -1;
    Record(tables, [&](QDialog& d) {
        auto& okno = dynamic_cast<TFormUzytkownicyGrupy&>(d);
        rowsHeld = DM->TableUzytkownicy.recordCount() + DM->TableLokale.recordCount();
        enabled.clear();
        for (int i = 0; i < okno.PageControlUzytkownicy->count(); ++i)
            enabled.push_back(okno.PageControlUzytkownicy->isTabEnabled(i));
        onResidents = okno.PageControlUzytkownicy->currentWidget() == okno.TabSheetUzytkownicy;
        idAdministratora = okno.IdAdministratora;
        groupLoaded = GrupyUzytkownikow->Znajdz(3) != nullptr;
        cloud.rentalsChanged = true;
        m.TimerMozgTimer();
        waited = cloud.rentalsChanged;
    });

    m.OtworzOkno(RodzajOkna::Wizualizacja);
    m.MenuUzytkownicyGrupy->trigger();
    Pump();
    EXPECT_NE(m.OknoWizualizacja, nullptr) << "the 3-D view stays while running";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_TRUE(dialogs.messages.empty()) << "nothing stops";
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true, false, false}));
    EXPECT_TRUE(onResidents);
    EXPECT_EQ(idAdministratora, 1);
    EXPECT_FALSE(groupLoaded) << "no reload while running";
    EXPECT_EQ(shown[0].tablesOpen, (std::vector<bool>{false, false, true, true, false, false, false, true, false, false}));
    EXPECT_EQ(rowsHeld, 0) << "the residents' and flats' rows are not read while running";
    EXPECT_TRUE(waited);
    m.TimerMozgTimer();
    EXPECT_FALSE(cloud.rentalsChanged) << "applied at the first tick after";

    dialogs.messageAnswers = {ui::Yes};
    m.MenuUruchamianieClick();
    ASSERT_FALSE(MozgIsRunning());
    dialogs.messages.clear();
    m.MenuUzytkownicyGrupy->trigger();
    Pump();
    EXPECT_EQ(m.OknoWizualizacja, nullptr) << "stopped, the 3-D view closes";
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(enabled, std::vector<bool>(6, true));
    EXPECT_TRUE(groupLoaded);
    EXPECT_TRUE(AllOpen(shown[1]));
    EXPECT_GT(rowsHeld, 0);
    EXPECT_TRUE(NoneOpen(tables));
}

// Only an administrator: the accounts read afresh and sorted by name, their
// table open while the window is.
TEST_F(MenuCommands, OperatorsOnlyForAnAdministrator) {
    AddOperator("ala", "a", TFormMain::Raportowanie);
    Record({&DM->TableAdministratorzy});
    LogIn(TFormMain::Raportowanie);
    FormMain->MenuAdministratorzyClick();
    EXPECT_TRUE(shown.empty()) << "role 4 opens nothing";
    EXPECT_EQ(Administratorzy->Rozmiar(), 0);

    LogIn(TFormMain::Administrator);
    FormMain->MenuAdministratorzy->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, "FormAdministratorzy");
    EXPECT_TRUE(AllOpen(shown[0]));
    EXPECT_FALSE(DM->TableAdministratorzy.active());
    ASSERT_EQ(Administratorzy->Rozmiar(), 2);
    EXPECT_EQ(Administratorzy->RodzajSortowania(), 0);
    EXPECT_EQ(FormAdministratorzy->IdZalogowanego, 1);
}

// The event report reads the kinds from the database only while none is in
// memory and the system is stopped; the change report reads nothing.
TEST_F(MenuCommands, TheReportsOpenWithTheLoginAndTheEventReportLoadsTheKinds) {
    TFormMain& m = *FormMain;
    LogIn(TFormMain::Raportowanie);
    int kinds = -1;
    Record({}, [&](QDialog& d) {
        if (auto* raport = dynamic_cast<TFormRaport*>(&d))
            kinds = raport->CheckListBoxRodzajeZdarzen->count();
    });
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa) VALUES (1, 'Pożar', 0), (2, 'Alarm', 0)");
    m.MenuRaport->trigger();
    EXPECT_EQ(kinds, 0) << "running: no reload";

    m.IdAdministratora = 1;
    m.RodzajAdministratora = TFormMain::Administrator;
    dialogs.messageAnswers = {ui::Yes};
    ASSERT_TRUE(m.UruchomZatrzymajSystem(0));
    LogIn(TFormMain::Raportowanie);
    m.MenuRaport->trigger();
    EXPECT_EQ(kinds, 2) << "stopped with no kind in memory: loaded";
    m.MenuRaportZmian->trigger();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].window, "FormRaport");
    EXPECT_EQ(shown[2].window, "FormRaportZmian");
    EXPECT_FALSE(shown[1].hourglass);
}

// While the store is open the timer leaves the rentals for later, and
// starts their pass at its first tick after; the parking window does not
// hold them back: its grid follows each pass.
TEST_F(RunningWithCloud, TheRentalsWaitForTheStoreAndRepaintTheParkingWindow) {
    TFormMain& m = *FormMain;
    ASSERT_FALSE(cloud.rentalsChanged);
    LogIn(TFormMain::ProjektantWizualizacji);

    bool waited = false;
    Record({}, [&](QDialog&) {
        cloud.rentalsChanged = true;
        m.TimerMozgTimer();
        waited = cloud.rentalsChanged;
    });
    m.MenuMagazynIdentyfikatorow->trigger();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(cloud.rentalsChanged);
    m.TimerMozgTimer();
    EXPECT_FALSE(cloud.rentalsChanged) << "applied at the first tick after";

    bool applied = false, viewed = false;
    int rows = 0;
    cloud.parkingPlacesChanged = true;
    Record({&DM->TableAdresy, &DM->TableMiejscaParkingowe}, [&](QDialog& d) {
        viewed = m.OknoMiejscaParkingowe && m.OknoMiejscaParkingowe->Widget() == &d;
        EXPECT_FALSE(cloud.parkingPlacesChanged) << "cleared as the window opens";
        // A space for rent the cloud does not know, as the rental step may
        // leave one.
        MiejscaParkingowe->DodajRekord(40, 0, 0, "P1", true, 0, 0, 0, 0, 0);
        cloud.rentalsChanged = true;
        applied = TickUntilRentalsApplied();
        rows = static_cast<TFormMiejscaParkingowe&>(d).DrawGridMiejscaParkingowe->rowCount();
    });
    m.MenuMiejscaParkingowe->trigger();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].window, "FormMagazynIdentyfikatorow");
    EXPECT_TRUE(viewed);
    EXPECT_TRUE(applied);
    EXPECT_EQ(rows, 2) << "repainted with the new space";
    EXPECT_TRUE(AllOpen(shown[1]));
    EXPECT_EQ(m.OknoMiejscaParkingowe, nullptr);
    EXPECT_TRUE(cloud.parkingPlacesChanged) << "the new space waits for the cloud";
    EXPECT_FALSE(DM->TableMiejscaParkingowe.active());
}

TEST_F(MenuCommands, TheImportsOpenTheirWindows) {
    LogIn(TFormMain::Administrator);
    Record({});
    FormMain->MenuImportAdmin->trigger();
    FormMain->MenuImportVendrix->trigger();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].window, "FormImportAdmin");
    EXPECT_EQ(shown[1].window, "FormImportVendrix");
}

// The ADMIN import replaces the transponders under the running logic: the
// stop comes first, the import runs while the main thread's loop turns (a
// lock on the flats, released by a timer of the main thread, holds it until
// then), and the next start serves what it brought.
TEST_F(MenuCommands, TheAdminImportWhileRunningStopsFirstAndTheNextStartServesItsTransponders) {
    exec("INSERT INTO lokale (IdLokalu, Lokal) VALUES (1, 'Stary')");
    exec("INSERT INTO identyfikatory (Rodzaj, NumerSeryjny, IdLokalu) VALUES (2, 'aa', 1)");
    TFormMain& m = *FormMain;
    LogIn(TFormMain::Administrator);
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    ASSERT_NE(Identyfikatory->ZnajdzNumer(2, "aa"), nullptr);

    MemorySource source;
    for (const mdb::Table& t : AdminManifestTables())
        source.add({t.name, t.columns, {}});
    mdb::Table& osoby = source["Osoby"];
    osoby.rows = {mdb::Row(osoby.columns.size())};
    osoby.rows[0][*osoby.column("Id")] = 5;
    osoby.rows[0][*osoby.column("Nazwisko")] = "Nowy";
    mdb::Table& ident = source["Ident"];
    ident.rows = {mdb::Row(ident.columns.size())};
    ident.rows[0][*ident.column("Osoba")] = 5;
    ident.rows[0][*ident.column("wartosc")] = "00BB";

    // No: nothing stops, nothing opens.
    Record({});
    dialogs.messageAnswers = {ui::No};
    m.MenuImportAdmin->trigger();
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Zatrzymanie systemu"});
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_EQ(scalar("SELECT string_agg(NumerSeryjny, ',') FROM identyfikatory"), "aa");

    PGconn* blokada = connect();
    PQclear(PQexec(blokada, "BEGIN; LOCK TABLE lokale IN ACCESS EXCLUSIVE MODE"));
    if (!m.TimerMozg->isActive())
        m.TimerMozg->start();
    int ticks = 0;
    bool importing = false;
    QObject context;
    // The lock goes only once the tick has fired while the import waits for
    // it, however loaded the machine.
    QObject::connect(m.TimerMozg, &QTimer::timeout, &context, [&] {
        if (importing && ++ticks == 11)
            PQclear(PQexec(blokada, "COMMIT"));
    });
    Record({}, [&](QDialog& d) {
        auto& form = dynamic_cast<TFormImportAdmin&>(d);
        ASSERT_TRUE(form.OpenDatabase(std::make_unique<MemorySource>(source)));
        importing = true;
        form.ButtonImport->click();
        importing = false;
    });
    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::Yes, ui::Yes};
    m.MenuImportAdmin->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].running) << "stopped before the window opened";
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[2].text, QStringLiteral("Import został zakończony prawidłowo."));
    EXPECT_GT(ticks, 10) << "the tick's timer fired while the import waited for the lock";
    EXPECT_EQ(scalar("SELECT string_agg(NumerSeryjny || '/' || IdLokalu, ',') FROM identyfikatory"), "bb/5");

    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(2, "aa"), nullptr) << "the removed transponder opens nothing";
    const Object_Identyfikator* nowy = Identyfikatory->ZnajdzNumer(2, "bb");
    ASSERT_NE(nowy, nullptr);
    EXPECT_EQ(nowy->IdLokalu, 5);
}

// The question before a command that needs the system stopped, or running,
// lets the event loop run, and with it the cloud's stop or start: the
// operator's Yes then asks for the state the command needs, and does not
// turn the system back the other way.
TEST_F(MenuCommands, TheStateACommandNeedsHoldsWhenTheCloudChangedItDuringItsQuestion) {
    TFormMain& m = *FormMain;
    LogIn(TFormMain::Administrator);

    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    Record({});
    {
        DialogsWithAnInterlude pytania(
            QStringLiteral("Nie można konfigurować systemu podaczs pracy.\nCzy zatrzymać system i przejść do "
                           "konfiguracji?"),
            [&] { ASSERT_TRUE(m.UruchomZatrzymajSystem(0)); });
        pytania.messageAnswers = {ui::Yes, ui::Yes};
        m.MenuProjektowanieSystemu->trigger();
    }
    platform::ui::SetDialogAnswerer(&dialogs);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].running) << "the designer over a stopped system";
    EXPECT_FALSE(MozgIsRunning());

    {
        DialogsWithAnInterlude pytania(
            QStringLiteral("Należy uruchomić system, aby zaprogramować Centrale ZARVO.\nCzy uruchomić teraz?"),
            [&] { ASSERT_TRUE(m.UruchomZatrzymajSystem(1)); });
        pytania.messageAnswers = {ui::Yes};
        m.MenuProgramowanieCentrale->trigger();
    }
    platform::ui::SetDialogAnswerer(&dialogs);
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_NE(FormProgramowanieCentrale, nullptr) << "the programming window over a running system";
    delete FormProgramowanieCentrale;
    EXPECT_EQ(FormProgramowanieCentrale, nullptr);
}

// A window that replaces the tables, or works on the stopped model, turns
// the event loop: a start the cloud asks for meanwhile, which would load a
// new model under the window, is refused, and one after the window is
// closed runs.
TEST_F(MenuCommands, AStartAskedForWhileAConfigurationWindowIsOpenIsRefused) {
    LogIn(TFormMain::Administrator);
    TFormMain& m = *FormMain;
    std::vector<Polecenie> cases = {
        {"ADMIN import", m.MenuImportAdmin},
        {"system designer", m.MenuProjektowanieSystemu},
        {"gates and passages", m.MenuPrzejazdy},
        {"visualisation designer", m.MenuProjektowanieWizualizacji},
    };
    for (const Polecenie& c : WindowsOverTheModel())
        cases.push_back(c);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> zdalny;
        Record({}, [&](QDialog&) { zdalny = m.UruchomZatrzymajSystem(1); });
        c.command->trigger();
        ASSERT_TRUE(zdalny.has_value());
        EXPECT_FALSE(*zdalny);
        EXPECT_FALSE(MozgIsRunning());
        ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
        dialogs.messageAnswers = {ui::Yes};
        ASSERT_TRUE(m.UruchomZatrzymajSystem(0));
    }
}

// A window opened over the running model works on that model: the cloud
// may stop the system meanwhile (the operator answers its question), but
// the start it asks for next, which would load a new model under the
// window, is refused until the window is closed.
TEST_F(MenuCommands, AStartAfterAStopUnderAWindowOverTheRunningModelIsRefused) {
    LogIn(TFormMain::Administrator);
    TFormMain& m = *FormMain;
    for (const auto& c : WindowsOverTheModel()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
        const Objects_Uzytkownicy* model = Uzytkownicy;
        std::optional<bool> zatrzymany, uruchomiony;
        Record({}, [&](QDialog&) {
            dialogs.messageAnswers = {ui::Yes};
            zatrzymany = m.UruchomZatrzymajSystem(0);
            uruchomiony = m.UruchomZatrzymajSystem(1);
        });
        c.command->trigger();
        ASSERT_TRUE(uruchomiony.has_value()) << "the window did not open";
        EXPECT_TRUE(*zatrzymany);
        EXPECT_FALSE(*uruchomiony);
        EXPECT_FALSE(MozgIsRunning());
        EXPECT_EQ(Uzytkownicy, model) << "a new model was loaded under the window";
    }
}

// The device manager of the desk is the folder of the COM links.
TEST_F(MainWindow, TheDeviceManagerOpensTheComPortFolder) {
    QTemporaryDir folder;
    const char* before = std::getenv("KANDOR_COM_DIR");
    const std::string kept = before ? before : "";
    struct Case {
        const char* name;
        const char* variable;
        QString opened;
        bool opens;
    };
    const Case cases[] = {
        {"the default folder", nullptr, QStringLiteral("/dev/kandor"), true},
        {"the folder of the variable", "", folder.path(), true},
        {"the desktop cannot open it", "", folder.path(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable)
            setenv("KANDOR_COM_DIR", qPrintable(folder.path()), 1);
        else
            unsetenv("KANDOR_COM_DIR");
        dialogs.opened.clear();
        dialogs.messages.clear();
        dialogs.openAnswers = {c.opens};
        FormMain->MenuMenedzerUrzadzen->trigger();
        EXPECT_EQ(dialogs.opened, std::vector<QUrl>{QUrl::fromLocalFile(c.opened)});
        if (c.opens) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, "Nie można otworzyć katalogu portów COM.");
            EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
        }
    }
    if (before)
        setenv("KANDOR_COM_DIR", kept.c_str(), 1);
    else
        unsetenv("KANDOR_COM_DIR");
}

TEST_F(MainWindow, TheWindowMenuArrangesTheChildren) {
    TFormMain& m = *FormMain;
    m.resize(900, 600);
    m.show();
    for (RodzajOkna rodzaj : {RodzajOkna::Wejscia, RodzajOkna::Wyjscia, RodzajOkna::Bramy})
        m.OtworzOkno(rodzaj);
    const QList<QMdiSubWindow*> children = m.MdiArea->subWindowList();
    ASSERT_EQ(children.size(), 3);

    m.MenuMinimalizuj->trigger();
    EXPECT_TRUE(std::all_of(children.begin(), children.end(), [](QMdiSubWindow* w) { return w->isMinimized(); }));
    m.MenuRozmiescIkony->trigger();
    EXPECT_TRUE(std::all_of(children.begin(), children.end(), [](QMdiSubWindow* w) { return w->isMinimized(); }));
    m.MenuPrzywroc->trigger();
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), [](QMdiSubWindow* w) { return w->isMinimized(); }));

    m.MenuRozmiesc->trigger();
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry())) << i << " and " << j;
    m.MenuKaskada->trigger();
    const QList<QMdiSubWindow*> stacked = m.MdiArea->subWindowList(QMdiArea::StackingOrder);
    for (int i = 1; i < 3; ++i) {
        EXPECT_GT(stacked[i]->x(), stacked[i - 1]->x());
        EXPECT_GT(stacked[i]->y(), stacked[i - 1]->y());
    }
}

// The cloud link has the facility's address, id and key from the start.
TEST_F(MainWindow, TheFacilityCredentialsAreReadAtStartUp) {
    {
        Registry r;
        r.openKey(ui::KluczUstawien, true);
        r.writeString("CloudAddress", "https://chmura.example");
        r.writeString("FacilityId", "17");
        r.writeString("FacilityKey", "klucz");
    }
    TDMCloud cloud;
    DMCloud = &cloud;
    UsunFormy();
    UtworzFormy();
    EXPECT_EQ(FormMain->FacilityKey, "klucz");
    EXPECT_EQ(FormOptions->EditFacilityId->text(), "17");
    EXPECT_TRUE(cloud.IsReady()) << "without the options opened";
    UsunFormy();
    DMCloud = nullptr;
    UtworzFormy();
}
