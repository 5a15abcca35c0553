// The main window's design, administration and tool commands: each
// prepares what its window needs (the configuration loaded, the tables
// open), shows the window modally and tidies up after it, also when the
// window fails. None reloads the model while the system runs.
#include <QAction>
#include <QDialog>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/Modalnie.h"
#include "app/OknaPortiera.h"
#include "app/UnitImportAdmin.h"
#include "app/UnitImportVendrix.h"
#include "app/UnitMain.h"
#include "app/UnitRaport.h"
#include "app/UnitRaportZmian.h"
#include "cloud/TDMCloud.h"
#include "controllers/TFormProgramowanieCentrale.h"
#include "core/Mozg.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Identyfikator.h"
#include "core/Objects_globals.h"
#include "core/PowieloneTranspondery.h"
#include "database/OdczytajBaze.h"
#include "database/OtwarteNaChwile.h"
#include "database/TDM.h"
#include "database/Wersje.h"
#include "designer/UnitBramyPrzejazdy.h"
#include "designer/UnitProjektowanie.h"
#include "platform/serial/SerialPort.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Klepsydra.h"
#include "residents/UnitAdministratorzy.h"
#include "residents/UnitMagazynIdentyfikatorow.h"
#include "residents/UnitPowieloneTranspondery.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"

namespace ui = platform::ui;

namespace {

// The main window's pointer to a window, set for as long as it lives.
class Wskazany {
public:
    Wskazany(OknoPodgladu*& wskaznik, OknoPodgladu* okno) : wskaznik_(wskaznik) { wskaznik_ = okno; }
    ~Wskazany() { wskaznik_ = nullptr; }
    Wskazany(const Wskazany&) = delete;
    Wskazany& operator=(const Wskazany&) = delete;

private:
    OknoPodgladu*& wskaznik_;
};

} // namespace

bool TFormMain::ZalogowanyDoKonfiguracji() {
    if (IdAdministratora != 0)
        return true;
    ui::MessageBox(this, QStringLiteral("Brak autoryzacji"),
                   QStringLiteral("Należy zalogować się, aby skonfigurować system."), ui::Icon::Warning);
    return false;
}

bool TFormMain::PrzygotujKonfiguracje() {
    if (!ZalogowanyDoKonfiguracji())
        return false;
    if (!BazaAktualna()) {
        ui::MessageBox(this, QStringLiteral("Baza danych nieaktualna"),
                       QStringLiteral("Baza danych nie jest aktualna. Użyj opcji Administracja->Baza->Aktualizacja "
                                      "bazy danych, aby dostosować bazę do nowej wersji progrmamu."),
                       ui::Icon::Warning);
        MenuAktualizacjaBazy->setEnabled(true);
        return false;
    }
    if (!MozgIsRunning())
        return true;
    // A stop, not a toggle: the question's box runs the event loop, where the
    // cloud may stop the system before the answer.
    if (ui::MessageBox(this, QStringLiteral("Praca systemu"),
                       QStringLiteral("Nie można konfigurować systemu podaczs pracy.\nCzy zatrzymać system i przejść "
                                      "do konfiguracji?"),
                       ui::Icon::Question, ui::Yes | ui::No, ui::No) != ui::Yes ||
        !UruchomZatrzymajSystem(0))
        return false;
    WyczyscKontenery({NrRodzajeZdarzen, NrZdarzenia});
    return true;
}

void TFormMain::WczytajPrzyZamknietymPolaczeniu() {
    if (DM->FDConnection.connected() || MozgIsRunning())
        return;
    const Klepsydra klepsydra;
    DM->FDConnection.open();
    WczytajKonfiguracje();
}

void TFormMain::WczytajKonfiguracje() {
    OdczytajBaze();
    ObiektyInicjalizuj();
    ObiektySortuj();
}

void TFormMain::PolecenieProjektowania(const std::function<std::unique_ptr<QDialog>()>& utworz,
                                       std::initializer_list<db::Table*> tabele) {
    if (!PrzygotujKonfiguracje())
        return;
    ZamknijOknaPodgladu();
    Klepsydra klepsydra;
    WczytajKonfiguracje();
    const OtwarteNaChwile otwarte(tabele, OtwarteNaChwile::ZWierszami);
    const std::unique_ptr<QDialog> okno = utworz();
    klepsydra.Zwolnij();
    // A start would load a new model under the window's edits.
    const WstrzymanieStartu wstrzymanieStartu(*this);
    WykonajModalnie(*okno);
}

void TFormMain::MenuProjektowanieSystemuClick() {
    PolecenieProjektowania([this] { return std::make_unique<TFormProjektowanie>(this); },
                           {&DM->TableRodzajZdarzenia, &DM->TableMagistrale, &DM->TableKarty, &DM->TableCzytniki,
                            &DM->TableWejscia, &DM->TablePrzyciski, &DM->TableWyjscia, &DM->TableNeurony,
                            &DM->TableSynapsy, &DM->TableCentralaZarvoGsm, &DM->TableZarvoKlawiatury,
                            &DM->TableZdarzeniaAkcja, &DM->TableEnkodery});
}

void TFormMain::MenuProjektowanieWizualizacjiClick() {
    PolecenieProjektowania([this] { return std::make_unique<TFormProjektowanieWizualizacji>(this); },
                           {&DM->TableGrupyZdarzen, &DM->TableRodzajZdarzenia, &DM->TablePrzyciski});
}

void TFormMain::MenuPrzejazdyClick() {
    PolecenieProjektowania([this] { return std::make_unique<TFormBramyPrzejazdy>(this); },
                           {&DM->TableBramy, &DM->TableGrupyUzytkownikowBramy, &DM->TablePrzejazdy,
                            &DM->TablePrzejazdyPodtrzymanie, &DM->TablePrzejazdyPosrednie});
}

namespace {

// The residents window with only these of its tabs usable, the first current.
void TylkoZakladki(TFormUzytkownicyGrupy& okno, std::initializer_list<QWidget*> uzywane) {
    QTabWidget& zakladki = *okno.PageControlUzytkownicy;
    zakladki.setCurrentWidget(*uzywane.begin());
    for (int i = 0; i < zakladki.count(); ++i)
        if (std::find(uzywane.begin(), uzywane.end(), zakladki.widget(i)) == uzywane.end())
            zakladki.setTabEnabled(i, false);
}

} // namespace

// Running, only residents are worked on, over the model as it stands, and
// the residents' devices are checked for the cloud after; stopped, every
// tab over the configuration read afresh. The identifiers' table is opened
// without its rows: the window writes identifiers through statements, and a
// large table read at once would hold the logic tick. Running, so are the
// residents' and flats' tables: an edit reads its one row when it saves.
void TFormMain::MenuUzytkownicyGrupyClick() {
    const std::initializer_list<db::Table*> identyfikatory = {&DM->TableIdentyfikatory};
    if (MozgIsRunning()) {
        if (!ZalogowanyDoKonfiguracji())
            return;
        const OtwarteNaChwile bezWierszy({&DM->TableUzytkownicy, &DM->TableLokale, &DM->TableIdentyfikatory});
        TFormUzytkownicyGrupy okno(this);
        TylkoZakladki(okno, {okno.TabSheetUzytkownicy, okno.TabSheetLokale});
        PokazMieszkancow(okno);
        return;
    }
    if (!PrzygotujKonfiguracje())
        return;
    if (OknoWizualizacja)
        OknoWizualizacja->Widget()->close();
    Klepsydra klepsydra;
    WczytajKonfiguracje();
    const OtwarteNaChwile otwarte({&DM->TableGrupyUzytkownikow, &DM->TableGrupyUzytkownikowBramy,
                                   &DM->TableUzytkownicy, &DM->TableAdresy, &DM->TableObszary,
                                   &DM->TableObszaryObiekty, &DM->TableLokale, &DM->TableGrupyLokali,
                                   &DM->TableGrupyLokaliLokale},
                                  OtwarteNaChwile::ZWierszami);
    const OtwarteNaChwile bezWierszy(identyfikatory);
    TFormUzytkownicyGrupy okno(this);
    klepsydra.Zwolnij();
    PokazMieszkancow(okno);
}

// Running, what closing rebuilt (the devices of residents who left a flat
// or joined one) goes to the cloud. The window works on the model it was
// opened over, running or stopped: a start, also one after a stop made
// under the window, would load a new model beneath it.
void TFormMain::PokazMieszkancow(TFormUzytkownicyGrupy& okno) {
    okno.IdAdministratora = IdAdministratora;
    {
        const WstrzymanieWynajmu wstrzymanie(*this);
        const WstrzymanieStartu wstrzymanieStartu(*this);
        WykonajModalnie(okno);
    }
    if (MozgIsRunning())
        SprawdzUrzadzeniaDoSynchronizacji();
}

// The flats and areas of the residents over the running model: the
// programming window sends what these tabs store. The large tables are
// opened without rows, as for the residents' command while running.
void TFormMain::PokazLokaleProgramowania(QWidget& wlasciciel) {
    const OtwarteNaChwile otwarte({&DM->TableGrupyLokali, &DM->TableGrupyLokaliLokale, &DM->TableZarvoKlawiatury,
                                   &DM->TableObszary, &DM->TableObszaryObiekty},
                                  OtwarteNaChwile::ZWierszami);
    const OtwarteNaChwile bezWierszy({&DM->TableLokale, &DM->TableIdentyfikatory});
    TFormUzytkownicyGrupy okno(&wlasciciel);
    TylkoZakladki(okno, {okno.TabSheetLokale, okno.TabSheetObszary});
    PokazMieszkancow(okno);
}

// Only while the system runs, so that the controller ports are open; one
// window, modeless, and the system cannot be stopped while it exists.
void TFormMain::MenuProgramowanieCentraleClick() {
    if (IdAdministratora <= 0)
        return;
    if (!MozgIsRunning()) {
        if (ui::MessageBox(this, QStringLiteral("System nieaktywny"),
                           QStringLiteral("Należy uruchomić system, aby zaprogramować Centrale ZARVO.\nCzy uruchomić teraz?"),
                           ui::Icon::Warning, ui::Yes | ui::No, ui::Yes) != ui::Yes)
            return;
        // A start, not a toggle: the question's box ran the event loop, where
        // the cloud may have started the system already.
        UruchomZatrzymajSystem(1);
        if (!MozgIsRunning())
            return;
    }
    if (!FormProgramowanieCentrale) {
        auto* okno = new TFormProgramowanieCentrale(this);
        FormProgramowanieCentrale = okno;
        connect(okno, &QObject::destroyed, [] { FormProgramowanieCentrale = nullptr; });
    }
    FormProgramowanieCentrale->show();
    FormProgramowanieCentrale->raise();
    FormProgramowanieCentrale->activateWindow();
}

// Only an administrator manages the accounts; the list is read afresh from
// the table, which stays open while the window is.
void TFormMain::MenuAdministratorzyClick() {
    if (IdAdministratora <= 0 || RodzajAdministratora != Administrator || !FormAdministratorzy)
        return;
    if (!DM->FDConnection.connected())
        DM->FDConnection.open();
    FormAdministratorzy->Pokaz(IdAdministratora, WykonajModalnie);
}

// The store works on the model as it stands, loading it only when the
// connection had been closed; the rentals wait while it is open.
void TFormMain::MenuMagazynIdentyfikatorowClick() {
    WczytajPrzyZamknietymPolaczeniu();
    TFormMagazynIdentyfikatorow okno(this);
    const WstrzymanieWynajmu wstrzymanie(*this);
    const WstrzymanieStartu wstrzymanieStartu(*this);
    okno.Pokaz(WykonajModalnie);
}

// While it is shown, the timer repaints the parking window after each
// rental application, through the main window's view of it.
void TFormMain::MenuMiejscaParkingoweClick() {
    Klepsydra klepsydra;
    if (!MozgIsRunning())
        WczytajKonfiguracje();
    const OtwarteNaChwile otwarte({&DM->TableAdresy, &DM->TableMiejscaParkingowe}, OtwarteNaChwile::ZWierszami);
    if (DMCloud) {
        DMCloud->parkingPlacesChanged = false;
        DMCloud->usersDevicesChanged = false;
    }
    OknoPodgladu* podglad = UtworzOknoMiejscParkingowych();
    const std::unique_ptr<QWidget> okno(podglad->Widget());
    okno->setParent(this, okno->windowFlags());
    const Wskazany wskazany(OknoMiejscaParkingowe, podglad);
    klepsydra.Zwolnij();
    const WstrzymanieStartu wstrzymanieStartu(*this);
    WykonajModalnie(static_cast<QDialog&>(*okno));
    SprawdzMiejscaDoSynchronizacji();
}

// The view needs the running system: stopped, the porter is asked to start
// it. An open view is closed first, and when its close is refused (nobody
// with the rights logs in) it stays the only one.
void TFormMain::MenuWizualizacjaClick() {
    if (!MozgIsRunning()) {
        if (ui::MessageBox(this, windowTitle(),
                           QStringLiteral("Aby włączyć wizualizację należy najpierw uruchomić system.\n"
                                          "Czy uruchomić system teraz?"),
                           ui::Icon::Question, ui::Yes | ui::No) == ui::Yes)
            UruchomZatrzymajSystem(1);
        if (!MozgIsRunning())
            return;
    }
    Klepsydra klepsydra;
    if (OknoWizualizacja) {
        if (!OknoWizualizacja->Widget()->close())
            return;
        OknoWizualizacja = nullptr;
    }
    OtworzOkno(RodzajOkna::Wizualizacja);
    klepsydra.Zwolnij();
    if (OknoWizualizacja)
        OknoWizualizacja->Pokaz();
}

// Stopped, the search runs over the configuration read afresh; running,
// over the model as it stands, which a reload would tear from under the
// logic. The window opens the resident and flat dialogs, which write
// identifiers, so the rentals wait while it is open; afterwards every flat
// and resident counts its identifiers anew.
void TFormMain::MenuPowieloneTransponderyClick() {
    Klepsydra klepsydra;
    if (!MozgIsRunning())
        WczytajKonfiguracje();
    const OtwarteNaChwile otwarte({&DM->TableUzytkownicy, &DM->TableLokale}, OtwarteNaChwile::ZWierszami);
    const OtwarteNaChwile bezWierszy({&DM->TableIdentyfikatory});
    const std::vector<Object_Identyfikator*> lista = PowieloneTranspondery(*Identyfikatory);
    klepsydra.Zwolnij();
    if (lista.empty()) {
        ui::MessageBox(this, windowTitle(), QStringLiteral("Nie ma powielonych identyfikatorów."), ui::Icon::Error);
    } else {
        TFormPowieloneTranspondery okno(this);
        const WstrzymanieWynajmu wstrzymanie(*this);
        // The list points into the model a start would load anew.
        const WstrzymanieStartu wstrzymanieStartu(*this);
        okno.Pokaz(lista, WykonajModalnie);
    }
    PoliczPrzypisaniaPoWyszukaniu();
}

// The event report's filters list the event kinds: before the first start
// they are read from the database; a running system's are used as they are.
void TFormMain::MenuRaportClick() {
    if (RodzajeZdarzen->Rozmiar() == 0 && !MozgIsRunning()) {
        const Klepsydra klepsydra;
        WczytajKonfiguracje();
    }
    TFormRaport okno(NazwaAdministratora, this);
    WykonajModalnie(okno);
}

void TFormMain::MenuRaportZmianClick() {
    TFormRaportZmian okno(NazwaAdministratora, this);
    WykonajModalnie(okno);
}

// The import replaces the residents' tables under the running logic: the
// stop is offered first, and the next start reads the model afresh. Its
// window turns the event loop, so the cloud's starts wait until it closes.
void TFormMain::MenuImportAdminClick() {
    if (!ZatrzymajPrzedZmianaBazy())
        return;
    const WstrzymanieStartu wstrzymanieStartu(*this);
    TFormImportAdmin okno(this);
    WykonajModalnie(okno);
}

void TFormMain::MenuImportVendrixClick() {
    TFormImportVendrix okno(this);
    WykonajModalnie(okno);
}

// The serial devices are the folder of the COM links: the desktop's file
// manager shows which ports the installation has.
void TFormMain::MenuMenedzerUrzadzenClick() {
    const QString folder = QString::fromStdString(platform::serial::SerialPort::deviceFolder());
    if (!ui::OpenWithDesktop(QUrl::fromLocalFile(folder)))
        ui::MessageBox(this, windowTitle(), QStringLiteral("Nie można otworzyć katalogu portów COM."),
                       ui::Icon::Error);
}
