// Renders the desk's windows offscreen into PNG files, for people to look
// at (scripts/screenshots):
//   kandor_screenshots FOLDER
#include <QElapsedTimer>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/UnitBackupRestore.h"
#include "controllers/TFormCentralaKonfiguracja.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "controllers/TFormDiagnostyka.h"
#include "controllers/TFormIdentyfikatorOdczyt.h"
#include "controllers/TFormProgramowanieCentrale.h"
#include "controllers/TFormTransponderOdczyt.h"
#include "app/UnitImportAdmin.h"
#include "app/UnitImportVendrix.h"
#include "app/UnitLogowanie.h"
#include "app/UnitMain.h"
#include "app/UnitCloudIntegration.h"
#include "app/UnitOptions.h"
#include "cloud/TDMCloud.h"
#include "app/ListaZaznaczen.h"
#include "app/UnitRaport.h"
#include "app/UnitRaportZmian.h"
#include "app/UnitStatus.h"
#include "app/UnitZdarzenia.h"
#include "app/UnitZdarzeniaAktywne.h"
#include "app/UnitZdarzeniaCentrali.h"
#include "controllers/UnitZarvoCentraleGsmEdycja.h"
#include "controllers/UnitZarvoKlawiaturaEdycja.h"
#include "core/PowieloneTranspondery.h"
#include "core/Object_Gfx_Symbol.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Neuron.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Zdarzenie.h"
#include "core/Mozg.h"
#include "core/Objects_globals.h"
#include "core/TCPUMonitor.h"
#include "devices/Urzadzenia.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "designer/UnitBramyEdycja.h"
#include "designer/UnitBramyGrupyUzytkownikow.h"
#include "designer/UnitBramyPrzejazdy.h"
#include "designer/UnitCzytniki.h"
#include "designer/UnitCzytnikiEdycja.h"
#include "designer/UnitEnkoderyEdycja.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitMagistraleEdycja.h"
#include "designer/UnitBramy.h"
#include "designer/UnitPrzejazdy.h"
#include "designer/UnitPrzejazdyEdycja.h"
#include "designer/UnitPrzejazdyPosrednie.h"
#include "designer/UnitPowielKarte.h"
#include "designer/UnitProjektowanie.h"
#include "designer/UnitPrzejazdyWejsciaPodtrzymujace.h"
#include "designer/UnitPrzyciski.h"
#include "designer/PoleKoloru.h"
#include "designer/UnitPrzyciskiEdycja.h"
#include "designer/UnitPrzyciskiLista.h"
#include "designer/UnitRodzajZdarzeniaEdycja.h"
#include "designer/UnitRodzajZdarzeniaLista.h"
#include "designer/UnitNeuronEdycja.h"
#include "designer/UnitNeuronyLista.h"
#include "designer/UnitSynapsaEdycja.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWejsciaLista.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "designer/UnitWyjsciaLista.h"
#include "designer/UnitZdarzeniaAkcjaEdycja.h"
#include "designer/UnitWejscia.h"
#include "designer/UnitWyjscia.h"
#include "residents/UnitAdministratorzy.h"
#include "residents/UnitAdministratorzyEdycja.h"
#include "residents/UnitAdresyEdycja.h"
#include "residents/UnitGrupyLokaliEdycja.h"
#include "residents/UnitGrupyUzytkownikowEdycja.h"
#include "residents/UnitObszaryEdycja.h"
#include "residents/UnitPowieloneTranspondery.h"
#include "residents/UnitTworzenieUzytkownikowDoLokali.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitMagazynIdentyfikatorow.h"
#include "residents/UnitMiejscaParkingowe.h"
#include "residents/UnitMiejsceParkingoweEdycja.h"
#include "residents/UnitUzytkownicyEdycja.h"
#include "residents/UnitWybieranieGrupLokali.h"
#include "residents/UnitWybieranieLokali.h"
#include "residents/UnitWybieranieZarvoKlawiatur.h"
#include "residents/UnitWyborLokali.h"
#include "residents/UnitWyborUzytkownikow.h"
#include "core/Object_Brama.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/MD5.h"
#include "core/Object_Administrator.h"
#include "core/Object_Adres.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Lokal.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "platform/registry/Registry.h"
#include "platform/report/Dataset.h"
#include "platform/report/Export.h"
#include "platform/report/Layout.h"
#include "platform/report/Preview.h"
#include "platform/report/Printer.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/Kolory.h"
#include "platform/ui/RysowanieSiatki.h"
#include "tests/support/ScriptedDialogs.h"

namespace ui = platform::ui;

namespace {

// Renders the window twice and writes only the second grab as NAME.png in the folder, printing the
// path on stdout on success or on stderr on failure. Layouts are activated first so the picture
// does not depend on an earlier show. The return value is what every caller adds into its ok.
bool Save(QWidget& window, const QDir& folder, const QString& name) {
    if (window.layout() != nullptr)
        window.layout()->activate();
    // The first rendering lets the cell painters widen their columns.
    window.grab();
    // Events posted while the first grab painted, such as column resizes, are handled before the
    // picture that counts.
    QApplication::processEvents();
    const QString file = folder.filePath(name + ".png");
    // A failed save returns false, but the caller still goes on with the other windows.
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The options' cloud tab after a successful "Wyślij", with its message: a
// service of its own on 127.0.0.1, with a certificate made for the run,
// accepts the schedule.
bool ZakladkaChmuryPoWyslaniu(TFormOptions& options, const QDir& folder, const ScriptedDialogs& dialogs) {
    // The key pair lives in this temporary folder, which is destroyed last because it is declared
    // first, after the server and the cloud link that use its files.
    QTemporaryDir klucze;
    const std::string cert = klucze.filePath(QStringLiteral("cert.pem")).toStdString();
    const std::string key = klucze.filePath(QStringLiteral("key.pem")).toStdString();
    // A throwaway self-signed certificate for the loopback address, valid for one day, made with
    // the openssl command line; its output is discarded and only the exit code counts.
    const std::string polecenie = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext "
                                  "subjectAltName=IP:127.0.0.1 -days 1 -keyout '" + key + "' -out '" + cert +
                                  "' >/dev/null 2>&1";
    platform::net::HttpsServer serwer;
    platform::net::HttpsServer::Options opcje;
    opcje.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, which serwer.port() reads back below.
    opcje.port = 0;
    opcje.certFile = cert;
    opcje.keyFile = key;
    // The order of the tests matters: openssl runs only when the folder exists, and the server
    // starts only once the files exist. The handler answers every request with an empty JSON
    // object.
    if (!klucze.isValid() || std::system(polecenie.c_str()) != 0 ||
        !serwer.start(opcje, [](const platform::net::HttpsRequest&, platform::net::HttpsResponse& odpowiedz) {
            odpowiedz.contentType = "application/json";
            odpowiedz.body = "{}";
        })) {
        std::fprintf(stderr, "no service for the cloud tab's picture (openssl?)\n");
        return false;
    }
    TDMCloud chmura;
    // The generated certificate serves as the only CA, so the self-signed server passes
    // verification.
    chmura.SetCaFile(cert);
    // The address carries the port the system chose; the facility id matches the one typed into
    // the tab below.
    chmura.SetCredentials("127.0.0.1:" + std::to_string(serwer.port()), "12", "klucz-obiektu");
    // The global pointer is set for the options window to reach this link and is reset before the
    // link goes out of scope at the end.
    DMCloud = &chmura;
    options.EditCloudAddress->setText(QStringLiteral("127.0.0.1"));
    options.EditFacilityId->setText(QStringLiteral("12"));
    options.EditKopiaGodzina->setText(QStringLiteral("7"));
    options.EditKopiaMinuty->setText(QStringLiteral("5"));
    options.CheckBoxDz[0]->setChecked(true);
    options.CheckBoxDz[4]->setChecked(true);
    // The tab holding the send button is found by ancestry, so the picture does not depend on the
    // tabs' order.
    for (int tab = 0; tab < options.PageControl->count(); ++tab)
        if (options.PageControl->widget(tab)->isAncestorOf(options.ButtonSendBackupSchedule))
            options.PageControl->setCurrentIndex(tab);
    options.show();
    // The answer comes back from the sending thread while the event loop
    // turns; its message box, answered by the script, is drawn over the
    // window as the porter sees it.
    const std::size_t przed = dialogs.messages.size();
    options.ButtonSendBackupSchedule->click();
    QElapsedTimer czas;
    czas.start();
    // The event loop is turned in 50 ms slices for at most 10 s, stopping as soon as a new message
    // is recorded.
    while (dialogs.messages.size() == przed && czas.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    bool ok = dialogs.messages.size() > przed;
    if (!ok) {
        std::fprintf(stderr, "the cloud tab's answer did not come\n");
    } else {
        const platform::ui::MessageBoxRequest& odpowiedz = dialogs.messages.back();
        // The recorded message is drawn again as a real box parented to the window, since the
        // scripted one was never on screen.
        QMessageBox komunikat(QMessageBox::Information, odpowiedz.caption, odpowiedz.text, QMessageBox::Ok, &options);
        komunikat.show();
        // The second picture is only attempted when the first one saved.
        ok = Save(options, folder, QStringLiteral("FormOptions-Chmura-Wyslano")) &&
             Save(komunikat, folder, QStringLiteral("FormOptions-Chmura-Wyslano-Komunikat"));
    }
    options.hide();
    DMCloud = nullptr;
    return ok;
}

// A small installation for the designer's dialogs and windows to show.
void WypelnijModel() {
    // The same order as the program's own start: devices registered, then the containers made,
    // then records added.
    RejestrujUrzadzenia();
    ObiektyUtworz();
    // The ids added here are the ones later functions look up: bus 1, boards 1 and 2 at addresses
    // 5 and 6, controller 1, reader 2 with a recent read, outputs 1 and 2, gates 1 and 2 and
    // passage 1.
    Magistrale->Dodaj(1, 1, 2, 19200, "Magistrala parkingu");
    Magistrale->Dodaj(2, 2, 1, 9600, "Magistrala bram");
    Karty->DodajRekord(1, 1, 1, 5, "Wjazd główny")->Polacz();
    Karty->DodajRekord(2, 2, 1, 6, "Kamera tablic")->Polacz();
    static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(1))->Nazwa = "Klatka A";
    Czytniki->DodajRekord(1, 1, 1, "Czytnik wjazdu")->Polacz();
    auto* czytnik = Czytniki->DodajRekord(2, 2, 1, "Czytnik tablic");
    czytnik->Polacz();
    czytnik->OstatniKod = "wz12345";
    czytnik->Licznik = 12;
    czytnik->Przycisk = 1;
    czytnik->CzasOdczytu = TerazLokalnie();
    Wyjscia->DodajRekord(1, 1, 0, 1, "Szlaban otwórz", 0, 0)->Polacz();
    Wyjscia->DodajRekord(2, 1, 0, 2, "Szlaban zamknij", 0, 0)->Polacz();
    Bramy->DodajRekord(1, "Szlaban wjazdowy", 1, 2, 1000, 1000, 5000, 5000, 0, 0, 52.25, 21.0)->Polacz();
    // The second gate has no position: BrakPolozenia stands for both coordinates.
    Bramy->DodajRekord(2, "Furtka", 1, 0, 500, 0, 0, 0, 0, 0, BrakPolozenia, BrakPolozenia)->Polacz();
    Przejazdy->DodajRekord(1, "Wjazd na parking", 1, false, 1, 0, 30000, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, true, "")
        ->Polacz();
}

// A modal picker as its call shows it, saved from inside its own loop.
template <class Form, class Call>
bool SaveModal(Form& form, const QDir& folder, Call call) {
    // The zero-delay timer fires once call's modal loop is turning, so the picture shows the
    // dialog as the call set it up; reject then ends that loop and call returns with ok set.
    bool ok = false;
    QTimer::singleShot(0, &form, [&] {
        ok = Save(form, folder, form.objectName());
        form.reject();
    });
    call();
    return ok;
}

// A window of its own at the given size, saved under its object name and
// deleted.
bool SaveAndDelete(QWidget* window, const QDir& folder, int width, int height) {
    // The window must come from new and have no parent that would delete it again; it is deleted
    // whether or not the save succeeds.
    window->resize(width, height);
    window->show();
    const bool ok = Save(*window, folder, window->objectName());
    delete window;
    return ok;
}

// The dialog as its show leaves it, then with the values typed.
template <class Form, class Fill>
bool SaveDialog(Form& form, const QDir& folder, const QString& caption, Fill fill) {
    // fill runs after show, so typed values replace whatever show loaded; the dialog is then
    // hidden, not destroyed, and stays with the caller.
    form.setWindowTitle(caption);
    form.show();
    fill(form);
    const bool ok = Save(form, folder, form.objectName());
    form.hide();
    return ok;
}

// The main window with a menu of its bar open below its title and, when
// given, a submenu of it beside its item; the picture grows to hold them.
bool SaveMenu(TFormMain& main, QMenu& menu, QMenu* podmenu, const QDir& folder, const QString& name) {
    // Menus are popups rather than children of the window, so each is grabbed on its own and
    // composed onto one canvas with the window.
    const QImage okno = main.grab().toImage();
    const QRect pozycja = main.menuBar()->actionGeometry(menu.menuAction());
    menu.resize(menu.sizeHint());
    // The menu's top left corner is the bar item's bottom left corner in window coordinates.
    const QPoint rogMenu = main.menuBar()->mapTo(&main, pozycja.bottomLeft());
    // The canvas is the union of the window and menu rectangles, so a menu reaching below the
    // window enlarges the picture; the parts outside both stay transparent.
    QRect obszar = okno.rect().united(QRect(rogMenu, menu.size()));
    QPoint rogPodmenu;
    if (podmenu) {
        podmenu->resize(podmenu->sizeHint());
        // Marking the submenu's item active shows it highlighted in the menu's grab.
        menu.setActiveAction(podmenu->menuAction());
        // The submenu starts at its item's top right corner, moved by the menu's own corner.
        rogPodmenu = rogMenu + menu.actionGeometry(podmenu->menuAction()).topRight();
        obszar = obszar.united(QRect(rogPodmenu, podmenu->size()));
    }
    QImage obraz(obszar.size(), QImage::Format_ARGB32);
    obraz.fill(Qt::transparent);
    QPainter painter(&obraz);
    painter.drawImage(0, 0, okno);
    painter.drawPixmap(rogMenu, menu.grab());
    if (podmenu)
        painter.drawPixmap(rogPodmenu, podmenu->grab());
    painter.end();
    const QString file = folder.filePath(name + ".png");
    if (!obraz.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The main window with an administrator logged in and the system running
// (on an empty model, without a database), the login dialog and the status
// window.
bool DeskWindows(const QDir& folder) {
    // Runs the program's start sequence with all its forms and undoes it in reverse at the end;
    // main calls this only after its own model is gone.
    bool ok = true;
    InicjujGlobalne();
    RejestrujUrzadzenia();
    ObiektyUtworz();
    UtworzFormy();
    {
        TFormMain& main = *FormMain;
        main.Pokazane = true; // no connection attempt
        main.resize(900, 560);
        main.IdAdministratora = 1;
        // The role is set before UstawMenuWgRoli so the menus shown follow it.
        main.RodzajAdministratora = TFormMain::Administrator;
        main.NazwaAdministratora = QStringLiteral("tusko");
        main.UstawMenuWgRoli();
        // The system is started only for these pictures and stopped before the forms go.
        MozgStart();
        main.UstawStanSystemu();
        main.MenuDiagnostyka->setEnabled(true);
        ok &= Save(main, folder, QStringLiteral("FormMain"));
        // The three submenus are all taken from the administration menu, each drawn open beside
        // its item.
        ok &= SaveMenu(main, *main.MenuAdministracja, nullptr, folder, QStringLiteral("FormMain-MenuAdministracja"));
        ok &= SaveMenu(main, *main.MenuAdministracja, main.MenuProjektowanie, folder,
                       QStringLiteral("FormMain-MenuProjektowanie"));
        ok &= SaveMenu(main, *main.MenuAdministracja, main.MenuNarzedzia, folder,
                       QStringLiteral("FormMain-MenuNarzedzia"));
        ok &= SaveMenu(main, *main.MenuAdministracja, main.MenuNarzedziaSystemowe, folder,
                       QStringLiteral("FormMain-MenuNarzedziaSystemowe"));

        FormLogowanie->EditUzytkownik->setText(QStringLiteral("tusko"));
        FormLogowanie->EditHaslo->setText(QStringLiteral("tusko"));
        ok &= Save(*FormLogowanie, folder, QStringLiteral("FormLogowanie"));

        // Probkuj is called under three labels before the status window reads the monitor.
        for (const char* etykieta : {"Application", "FormMain", "SprawdzWatki"})
            Probkuj(etykieta);
        TFormStatus status;
        status.TaktyNaSekunde = 100;
        status.SredniCzasTaktu = 1;
        status.ZapisDozwolony = false; // nothing goes to the thread log
        // With TaktyNaSekunde 100 and SredniCzasTaktu 1 the first lines read "PPS: 100" and "PT
        // AVG: 1"; CzasSynchronizacji keeps whatever value it starts with.
        status.OdswiezStatus(*CPUMonitor);
        ok &= Save(status, folder, QStringLiteral("FormStatus"));
        MozgStop();
    }
    UsunFormy();
    ObiektyUsun();
    ZwolnijGlobalne();
    return ok;
}


// The input, output, event action, logic node and logic link dialogs and
// the three pick lists over the model of WypelnijModel, with inputs, a
// keypad, nodes and event kinds of their own that go again before the
// porter's windows are filled.
bool DialogiLogiki(const QDir& folder) {
    // Records with the ids the dialogs below are given: inputs 1 and 2, output 3, keypad 1, flat
    // group 1, built-in kinds 20 and 22, event kind 1 and nodes 1 and 2.
    Wejscia->DodajRekord(1, 1, 1, "Pętla przed szlabanem")->Polacz();
    Wejscia->DodajRekord(2, 1, 2, "Pętla za szlabanem")->Polacz();
    Wyjscia->DodajRekord(3, 0, 1, 1, "Drzwi klatki A", 0, 0)->Polacz();
    Klawiatury->Dodaj(1, 1, 1, "Klawiatura wejścia", 0);
    GrupyLokali->DodajRekord(1, "Klatka A");
    RodzajeZdarzenWbudowane->DodajRekord(20, "Otwarcie rygla kodem", 0, 0xFFFFFF);
    RodzajeZdarzenWbudowane->DodajRekord(22, "Otwarcie rygla identyfikatorem", 0, 0xFFFFFF);
    RodzajeZdarzen->DodajRekord(1, "Pożar w garażu", 0, 0, 0x0000C0, 0, 0, "");
    // TFormNeuronEdycja::Czas packs an hour and a minute into the node's time value, here from
    // 20:00 to 06:30.
    Neurony->DodajRekord(1, "Noc", Object_Neuron::DowolneWejscie, TFormNeuronEdycja::Czas(20, 0),
                         TFormNeuronEdycja::Czas(6, 30), 0);
    Neurony->DodajRekord(2, "Oba wjazdy zajęte", Object_Neuron::WszystkieWejscia, 0, 0, 30);

    bool ok = true;
    TFormWejsciaEdycja wejscie;
    wejscie.IdKarty = 2;
    ok &= SaveDialog(wejscie, folder, QStringLiteral("Dodawanie wejścia"), [](TFormWejsciaEdycja& f) {
        f.EditNazwa->setText(QStringLiteral("Fotokomórka"));
        f.EditWejscie->setText(QStringLiteral("3"));
    });
    TFormWyjsciaEdycja wyjscie;
    wyjscie.IdCentralaZarvoGsm = 1;
    ok &= SaveDialog(wyjscie, folder, QStringLiteral("Edycja wyjścia"), [](TFormWyjsciaEdycja& f) {
        f.EditNazwa->setText(QStringLiteral("Drzwi klatki A"));
    });
    TFormZdarzeniaAkcjaEdycja akcja;
    akcja.IdRodzajZdarzeniaWbudowane = 20;
    akcja.IdZarvoKlawiatury = 1;
    akcja.IdGrupyLokali = 1;
    akcja.IdWyjscia = 3;
    ok &= SaveDialog(akcja, folder, QStringLiteral("Dodawanie akcji do zdarzenia"),
                     [](TFormZdarzeniaAkcjaEdycja& f) { f.EditCzas->setText(QStringLiteral("5")); });
    TFormNeuronEdycja neuron;
    ok &= SaveDialog(neuron, folder, QStringLiteral("Edycja neuronu"), [](TFormNeuronEdycja& f) {
        f.EditNazwa->setText(QStringLiteral("Noc"));
        f.ComboBoxRodzaj->setCurrentIndex(0);
        f.EditOdGodzina->setText(QStringLiteral("20"));
        f.EditDoGodzina->setText(QStringLiteral("6"));
        f.EditDoMinuta->setText(QStringLiteral("30"));
        f.EditPodtrzymanie->setText(QStringLiteral("60"));
    });
    TFormSynapsaEdycja synapsa;
    // The link dialog opens with input 1 and node 2 already chosen as its ends.
    synapsa.WstepneIdWejscia = 1;
    synapsa.WstepneIdNeuronuWy = 2;
    ok &= SaveDialog(synapsa, folder, QStringLiteral("Dodawanie synapsy"),
                     [](TFormSynapsaEdycja& f) { f.EditOpoznienie->setText(QStringLiteral("2")); });
    // The list windows are made with new because SaveAndDelete deletes them.
    ok &= SaveAndDelete(new TFormWejsciaLista(nullptr), folder, 420, 140);
    ok &= SaveAndDelete(new TFormWyjsciaLista(nullptr), folder, 520, 140);
    ok &= SaveAndDelete(new TFormNeuronyLista(nullptr), folder, 534, 342);

    // Everything added at the top goes again, output 3 alone among the outputs since outputs 1 and
    // 2 belong to WypelnijModel's model, so the porter's windows start from that model.
    Wejscia->Wyczysc();
    Wyjscia->Usun(3);
    Klawiatury->Wyczysc();
    GrupyLokali->Wyczysc();
    RodzajeZdarzenWbudowane->Wyczysc();
    RodzajeZdarzen->Wyczysc();
    Neurony->Wyczysc();
    return ok;
}

// The porter's live windows over the model of WypelnijModel, started: its
// bus ports are not there, so what the boards reported is written into the
// bus image here, and the board "Kamera tablic" does not answer.
// Every tab of the device-network designer over the sample model with a
// few more elements (taken out again afterwards), and the board duplication
// window.
bool Projektowanie(const QDir& folder) {
    Objects_Enkodery::Wstrzymaj();
    Wejscia->DodajRekord(1, 1, 1, "Pętla wjazdowa")->Polacz();
    Wejscia->DodajRekord(2, 1, 2, "Czujnik szlabanu")->Polacz();
    // Times packed as hour * 256 + minute: 22 * 256 = 5632 for 22:00 and 6 * 256 + 30 = 1566 for
    // 06:30.
    Neurony->DodajRekord(1, "Noc", Object_Neuron::DowolneWejscie, 22 * 256, 6 * 256 + 30, 0);
    Neurony->DodajRekord(2, "Oświetlenie", Object_Neuron::WszystkieWejscia, 0, 0, 120);
    Synapsy->DodajRekord(1, 1, 0, 0, 0, 0, 1, 0, false, 2)->Polacz();
    Synapsy->DodajRekord(2, 0, 0, 2, 0, 0, 2, 0, true, 0)->Polacz();
    Synapsy->DodajRekord(3, 0, 0, 1, 0, 0, 1, 0, false, 0)->Polacz();
    Synapsy->DodajRekord(4, 0, 1, 0, 0, 1, 0, 0, false, 0)->Polacz();
    Synapsy->DodajRekord(5, 0, 1, 0, 0, 0, 0, 1, true, 10)->Polacz();
    ModemySim->Dodaj(1, "Klatka A", 5, 1234);
    ZdarzeniaAkcje->DodajRekord(1, 10, 1, 0, 0, 1, 0, true, 15);
    Enkodery->Dodaj(1, "Furtka", 0xC0A80114, 5000, 5001, 443, 4443, 1)->Polacz();
    bool ok = true;
    {
        TFormProjektowanie okno;
        okno.resize(915, 441);
        okno.show();
        // The connections around the night node: two links in, two out.
        okno.PokazPolaczenia({ElementLogiki::Neuron, 1});
        for (int tab = 0; tab < okno.TabControlProjekt->count(); ++tab) {
            okno.TabControlProjekt->setCurrentIndex(tab);
            // Tab files are numbered -01, -02 and so on, so they sort in tab order.
            ok &= Save(okno, folder, QStringLiteral("FormProjektowanie-%1").arg(tab + 1, 2, 10, QLatin1Char('0')));
        }
        okno.TabControlProjekt->setCurrentWidget(okno.TabSheetPolaczenia);
        // Emitting the context-menu signal opens the nodes popup as a right click at (100, 100) on
        // the connection view would.
        emit okno.PaintBoxPolaczenie->customContextMenuRequested(QPoint(100, 100));
        ok &= Save(*okno.PopupMenuNeurony, folder, okno.PopupMenuNeurony->objectName());
        okno.PopupMenuNeurony->close();
        TFormPowielKarte powiel(&okno);
        powiel.EditAdres->setText(QStringLiteral("10"));
        powiel.EditIloscKart->setText(QStringLiteral("4"));
        // The duplication dialog runs modally inside UstawKarte, so it is pictured from within its
        // own loop, for board 1 with the address and count typed above.
        ok &= SaveModal(powiel, folder, [&] { powiel.UstawKarte(*static_cast<Object_Karta*>(Karty->Znajdz(1))); });
    }
    // The containers are emptied in the reverse of the order they were filled.
    for (Objects* kontener : std::initializer_list<Objects*>{Enkodery, ZdarzeniaAkcje, ModemySim, Synapsy, Neurony,
                                                             Wejscia})
        kontener->Wyczysc();
    return ok;
}

// The records added here are left in the model for the functions that follow: inputs 1 to 3 and
// passages 1 and 2 for the passage dialogs, user 1 and gate 1 for the event monitors.
bool OknaPortiera(const QDir& folder) {
    Wejscia->DodajRekord(1, 1, 1, "Pętla przed szlabanem");
    Wejscia->DodajRekord(2, 1, 2, "Pętla za szlabanem");
    Wejscia->DodajRekord(3, 2, 1, "Fotokomórka");
    Wyjscia->DodajRekord(1, 1, 0, 1, "Otwórz szlaban", 0, 0);
    Wyjscia->DodajRekord(2, 1, 0, 2, "Zamknij szlaban", 0, 0);
    Wyjscia->DodajRekord(3, 0, 1, 1, "Drzwi klatki A", 0, 0);
    Bramy->DodajRekord(1, "Szlaban wjazdowy", 1, 2, 500, 500, 8000, 8000, 2, 0, 0, 0);
    Bramy->DodajRekord(2, "Brama garażu", 0, 0, 500, 500, 8000, 8000, 0, 0, 0, 0);
    Uzytkownicy->DodajRekord(1, 0, "Anna", "Nowak", "", "", "", "", 0, false, "");
    Przejazdy->DodajRekord(1, "Wjazd", 1, false, 1, 1, 30000, 2, 0, 0, 0, 0, 0, 0, 0, 0, false, false, "");
    Przejazdy->DodajRekord(2, "Wjazd do garażu", 2, true, 0, 3, 30000, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false, "");
    Przyciski->DodajRekord(1, "Otwórz szlaban", "", Object_Przycisk::Klik, 0x40C040, 0, 0, 0, false);
    Przyciski->DodajRekord(2, "Oświetlenie parkingu", "", Object_Przycisk::Bistabilny, 0x40A0F0, 0, 0, 0, false);
    Przyciski->DodajRekord(3, "Furtki", "", Object_Przycisk::Klik, 0xC08040, 0, 0, 0, false);
    Przyciski->DodajRekord(4, "Furtka północna", "", Object_Przycisk::Klik, 0xC08040, 0, 0, 3, false);
    Przyciski->DodajRekord(5, "Alarm", "", Object_Przycisk::Klik, 0x4040E0, 0, 0, 0, true);
    // The system runs while the live windows are pictured and is stopped once they are all saved.
    MozgStart();
    auto* magistrala = static_cast<Object_Magistrala*>(Magistrale->Znajdz(1));
    // Board 5's entry in the bus image is written directly, with input bit 0 set and output bit 0
    // confirmed; board 6 is marked as not answering.
    magistrala->ZmienWpis(5, [](WpisKarty& w) {
        w.Wejscia = 0b01;
        w.WyjsciaPotwierdzone = 0b01;
    });
    magistrala->ZmienWpis(6, [](WpisKarty& w) { w.Status = StatusBrakOdpowiedzi; });
    // Input 1, gate 1 and passage 1 are set by hand to an active, open and occupied state, passage
    // 1 with user 1 on it.
    static_cast<Object_Wejscie*>(Wejscia->Znajdz(1))->Stan = true;
    auto* brama = static_cast<Object_Brama*>(Bramy->Znajdz(1));
    brama->Otwarta = true;
    brama->Zamknieta = false;
    brama->Zajeta = true;
    auto* przejazd = static_cast<Object_Przejazd*>(Przejazdy->Znajdz(1));
    przejazd->Stan = 5;
    przejazd->Uzytkownik = static_cast<Object_Uzytkownik*>(Uzytkownicy->Znajdz(1));
    // Button 2, the bistable one, is pressed so its window shows it in the pressed state.
    static_cast<Object_Przycisk*>(Przyciski->Znajdz(2))->Nacisnij();

    bool ok = true;
    const auto zapisz = [&](QWidget* okno, int szerokosc, int wysokosc) {
        ok &= SaveAndDelete(okno, folder, szerokosc, wysokosc);
    };
    zapisz(new TFormBramy, 420, 140);
    zapisz(new TFormPrzejazdy, 860, 140);
    zapisz(new TFormWejscia, 420, 140);
    zapisz(new TFormWyjscia, 520, 160);
    // The button window's tile size is written to the settings before the window is made; with
    // KANDOR_REGISTRY_DIR set in main, this goes into the temporary registry.
    platform::registry::Registry rejestr;
    if (rejestr.openKey(ui::KluczUstawien, true)) {
        rejestr.writeInteger("PrzyciskiSzerokosc", 150);
        rejestr.writeInteger("PrzyciskiWysokosc", 48);
    }
    zapisz(new TFormPrzyciski, 480, 140);
    MozgStop();
    return ok;
}

// A dialog that shows itself modally, saved while it is open and cancelled.
bool SaveModal(QDialog& dialog, const QDir& folder, int width, int height, const std::function<void()>& open) {
    bool ok = false;
    // The resize happens inside the dialog's loop, after open has shown it, so the given size wins
    // over any size open set.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.resize(width, height);
        ok = Save(dialog, folder, dialog.objectName());
        dialog.reject();
    });
    open();
    return ok;
}

// The passage dialog editing the entry passage of the model above, with a
// holding input and an intermediate passage, and its two sub-dialogs.
bool DialogiPrzejazdow(const QDir& folder) {
    PrzejazdyPodtrzymanie->DodajRekord(1, 1, 3)->Polacz();
    PrzejazdyPosrednie->DodajRekord(1, 1, 2, true, 3, 0)->Polacz();
    bool ok = true;
    TFormPrzejazdyEdycja przejazd;
    // Edytuj(1) opens the dialog modally for passage 1, which returns once the timer rejects it.
    ok &= SaveModal(przejazd, folder, 560, 720, [&] { przejazd.Edytuj(1); });

    TFormPrzejazdyPosrednie posredni(nullptr);
    posredni.IdPrzejazduMacierzystego = 1;
    posredni.IdPrzejazdu = 2;
    // The intermediate passage is activated by the opening of its parent passage's gate and by
    // input 3.
    posredni.AktywacjaOtwarcieBramyMacierzystej = true;
    posredni.AktywacjaIdWejscia = 3;
    ok &= SaveDialog(posredni, folder, QStringLiteral("Edycja przejazdu pośredniego"),
                     [](TFormPrzejazdyPosrednie&) {});

    TFormPrzejazdyWejsciaPodtrzymujace wybor(nullptr);
    Objects_Wejscia wybrane; // borrows, as the passage dialog's list does
    wybrane.Dodaj(Wejscia->Znajdz(3));
    ok &= SaveModal(wybor, folder, 480, 220, [&] { wybor.Wybierz(wybrane); });
    // Zapomnij is called before the list goes out of scope, matching its borrowed entry.
    wybrane.Zapomnij();
    return ok;
}

// The three event monitors over a few events of the model above, with
// the symbols' icons from the program's icon folder.
bool MonitoryZdarzen(const QDir& folder) {
    // Symbols are loaded so the symbol column and the active rows have icons to draw.
    Symbole->Wczytaj();
    GrupyZdarzen->DodajRekord(1, "Alarm", 1);
    GrupyZdarzen->DodajRekord(4, "Informacja", 4);
    // Wlacz is called below on kinds 1 and 3 only, so the active-events window lists those two
    // rows.
    auto* pozar = RodzajeZdarzen->DodajRekord(1, "Pożar w garażu", 1, 8, 0x0000C0, 0, 0, "");
    auto* zalanie = RodzajeZdarzen->DodajRekord(2, "Zalanie piwnicy", 1, 6, 0xF0C060, 0, 0, "");
    auto* drzwi = RodzajeZdarzen->DodajRekord(3, "Drzwi otwarte", 4, 1, 0x80FFFF, 0, 0, "");
    for (auto* rodzaj : {pozar, zalanie, drzwi})
        rodzaj->Polacz();
    pozar->Wlacz();
    drzwi->Wlacz();
    for (auto [id, nazwa] : {std::pair{10, "Przejazd utworzony"}, std::pair{27, "System uruchomiony"},
                             std::pair{15, "Wywołanie lokalu"}, std::pair{16, "Rozmowa z lokatorem"},
                             std::pair{21, "Nieudana próba otwarcia identyfikatorem"},
                             std::pair{22, "Otwarcie rygla identyfikatorem"}})
        RodzajeZdarzenWbudowane->DodajRekord(id, nazwa, 0, 0xFFFFFF);

    // Cut to whole seconds; each event below is placed a number of minutes before this moment.
    const DataCzas teraz = std::chrono::floor<std::chrono::seconds>(TerazLokalnie());
    int id = 0;
    // One counter numbers the events of both registers: 1 to 5 in Zdarzenia and 6 to 9 in
    // ZdarzeniaCentrali.
    const auto zdarzenie = [&](Objects_Zdarzenia* dziennik, int wbudowane, int rodzaj, int minut) {
        auto* z = static_cast<Object_Zdarzenie*>(dziennik->Nowy(++id));
        z->IdRodzajZdarzeniaWbudowane = wbudowane;
        z->IdRodzajZdarzenia = rodzaj;
        z->DataCzasWystapienie = teraz - std::chrono::minutes(minut);
        return z;
    };
    zdarzenie(Zdarzenia, 27, 0, 50);
    auto* przejazd = zdarzenie(Zdarzenia, 10, 0, 42);
    przejazd->IdUzytkownika = 1;
    przejazd->IdBramy = 1;
    // No identifier is linked, so the identifier column shows the reader's number 0x1A2B as
    // "1a2b", and button 2 shows right-aligned.
    przejazd->Transponder = 0x1A2B;
    przejazd->Przycisk = 2;
    // Event 3 ended five minutes after it began, so its end column is filled while the others'
    // stay blank.
    zdarzenie(Zdarzenia, 0, 2, 30)->DataCzasZakonczenie = teraz - std::chrono::minutes(25);
    zdarzenie(Zdarzenia, 0, 3, 12);
    zdarzenie(Zdarzenia, 0, 1, 3);
    const auto centrali = [&](int wbudowane, int minut, int lokal, int klatka, int kod) {
        auto* z = zdarzenie(ZdarzeniaCentrali, wbudowane, 0, minut);
        z->IdCentralaZarvoGsm = 1;
        z->Lokal = lokal;
        z->Klawiatura = 1;
        z->KlatkaZrodlo = klatka;
        z->KlatkaCel = 0xFFFF;
        z->KodPin = kod;
        return z;
    };
    centrali(15, 20, 12, 1, 0);
    centrali(16, 19, 12, 1, 0);
    centrali(21, 8, 0, 2, 0)->Transponder = 0x00C0FFEE;
    centrali(22, 2, 7, 1, 0)->IdUzytkownika = 1;
    // Links are made only once every event of both registers exists.
    for (Objects_Zdarzenia* dziennik : {Zdarzenia, ZdarzeniaCentrali})
        for (int i = 0; i < dziennik->Rozmiar(); ++i)
            dziennik->Element(i)->Polacz();
    // Each controller event's controller link is set by hand to controller 1 after Polacz.
    for (int i = 0; i < ZdarzeniaCentrali->Rozmiar(); ++i)
        static_cast<Object_Zdarzenie*>(ZdarzeniaCentrali->Element(i))->Centrala = Centrale->Znajdz(1);

    bool ok = true;
    const auto zapisz = [&](QWidget* okno, int szerokosc, int wysokosc) {
        ok &= SaveAndDelete(okno, folder, szerokosc, wysokosc);
    };
    zapisz(new TFormZdarzenia, 1180, 200);
    zapisz(new TFormZdarzeniaAktywne, 420, 130);
    zapisz(new TFormZdarzeniaCentrali([] { return 1; }), 760, 160);
    return ok;
}

// The flat and resident dialogs as their edits show them, over the flats
// and residents the residents' windows use, with a few identifiers: a
// temporary code (shown in decimal), a transponder without a flat and one
// without a resident (both red).
bool DialogiLokaluIUzytkownika(const QDir& folder) {
    // Group 1 is made here; GrupyIObszary checks for it because this function may not have run.
    GrupyUzytkownikow->DodajRekord(1, "Mieszkańcy");
    GrupyUzytkownikow->DodajRekord(2, "Goście");
    // Resident 2 and flat 1 come from OknaMieszkancow, which calls this function at its end.
    auto* jan = static_cast<Object_Uzytkownik*>(Uzytkownicy->Znajdz(2));
    jan->IdGrupyUzytkownikow = 1;
    jan->Polacz();
    UzytkownicyLokale->DodajRekord(1, 2, 1, TerazLokalnie())->Polacz();
    UzytkownicyLokale->DodajRekord(2, 3, 1, TerazLokalnie())->Polacz();
    auto* lokal = static_cast<Object_Lokal*>(Lokale->Znajdz(1));
    lokal->TelefonDomofonu = "600100200";
    lokal->KodDomofonu = 1234;
    lokal->KodDomofonuWlaczony = true;
    const DataCzas dodany = TerazLokalnie();
    // Seven days after now: the end of identifier 4's validity.
    const DataCzas tydzien = dodany + std::chrono::hours(24 * 7);
    Identyfikatory->DodajRekord(1, 2, 0, 1, "a3f9c2", 12, 40, dodany, {}, {})->Polacz();
    Identyfikatory->DodajRekord(2, 2, 1, 2, "04b2c911", 0, 7, dodany, {}, {})->Polacz();
    Identyfikatory->DodajRekord(3, 2, 0, 2, "04b2c912", 0, 0, dodany, {}, {})->Polacz();
    Identyfikatory->DodajRekord(4, 2, 0, 4, "1e240", 0, 2, dodany, dodany, tydzien)->Polacz();
    Identyfikatory->DodajRekord(5, 0, 1, 2, "04b2c913", 0, 0, dodany, {}, {})->Polacz();

    bool ok = true;
    TFormUzytkownicyEdycja uzytkownik;
    uzytkownik.resize(720, 720);
    // The resident dialog opens modally for resident 2 and is pictured from within its loop.
    ok &= SaveModal(uzytkownik, folder, [&] { uzytkownik.Edytuj(2, 4); });
    TFormLokaleEdycja edycjaLokalu;
    ok &= SaveModal(edycjaLokalu, folder, [&] { edycjaLokalu.Edytuj(1, 5); });
    return ok;
}

// A report window showing sample rows, and the first page of its PDF as
// poppler renders it.
bool SaveReport(OknoRaportu& okno, const QDir& folder, platform::report::Report raport,
                std::vector<std::string> pola, std::vector<std::vector<std::string>> wiersze) {
    // A report window at a fixed size, filled from the given rows, saved as a picture, then
    // exported as PDF and rendered again as an image.
    okno.resize(900, 640);
    okno.show();
    // The build callback feeds the given fields and rows, instead of a database query, to the
    // layout routine uloz.
    okno.Zbuduj(std::move(raport), [&](const auto&, const OknoRaportu::Uloz& uloz, QStringList&) {
        platform::report::RowsDataset dane(pola, wiersze);
        uloz(dane);
    });
    // The loop waits, handling events up to 10 ms at a time, until Zajete reports that building is
    // done.
    while (okno.Zajete())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    bool ok = Save(okno, folder, okno.objectName());
    const QString pdf = folder.filePath(okno.objectName() + ".pdf");
    // The previewed report is exported to PDF; pdftoppm then writes page 1 at 60 dpi as
    // NAME-pdf.png, since -singlefile drops the page suffix, and the PDF is removed in every case.
    ok &= platform::report::ExportPdf(*okno.frxPreview->report(), pdf, {});
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {"-png", "-r", "60", "-singlefile", "-f", "1", "-l", "1", pdf,
                                                folder.filePath(okno.objectName() + "-pdf")});
    // Waits at most 30 s; a missing tool, a timeout or a nonzero exit code makes ok false.
    ok &= pdftoppm.waitForFinished(30000) && pdftoppm.exitCode() == 0;
    QFile::remove(pdf);
    std::printf("%s\n", qPrintable(folder.filePath(okno.objectName() + "-pdf.png")));
    return ok;
}

// The event report with a few columns and the change report, over sample
// rows instead of a database.
bool OknaRaportow(const QDir& folder) {
    bool ok = true;
    {
        TFormRaport raport(QStringLiteral("admin"));
        raport.MemoIdentyfikatory->setPlainText(QStringLiteral("1a2b\n00c0ffee"));
        // Items 0, 1, 3, 5, 9 and 16 of the available list are ticked to choose the report's
        // columns.
        for (int element : {0, 1, 3, 5, 9, 16})
            raport.ListBoxAvailableElements->item(element)->setCheckState(Qt::Checked);
        const std::vector<std::string> pola = {"DataCzasWystapienie", "NazwaZdarzenia", "Uzytkownik", "Identyfikator",
                                               "Brama"};
        std::vector<std::vector<std::string>> wiersze;
        const char* const nazwy[] = {"Przejazd utworzony", "Przejazd zakończony", "Brak uprawnień do przejazdu przez bramę",
                                     "Pożar w garażu"};
        // 60 rows, six per hour ten minutes apart from 08:00: row 13 is at 10:10 (8 + 13 / 6 = 10,
        // 13 % 6 * 10 = 10); every fourth row is the fire event with no user, identifier or gate.
        for (int i = 0; i < 60; ++i)
            wiersze.push_back({QStringLiteral("2024-05-10 %1:%2:00").arg(8 + i / 6, 2, 10, QChar('0'))
                                   .arg(i % 6 * 10, 2, 10, QChar('0')).toStdString(),
                               nazwy[i % 4], i % 4 == 3 ? "" : "Łucja Żółkiewska", i % 4 == 3 ? "" : "1a2b",
                               i % 4 == 3 ? "" : "Szlaban wjazdowy"});
        // The layout follows the current printer's page and the ticked columns.
        ok &= SaveReport(raport, folder,
                         TFormRaport::ZbudujRaport(platform::report::PageOf(platform::report::CurrentPrinter()),
                                                   raport.Kolumny()),
                         pola, wiersze);
    }
    {
        TFormRaportZmian zmiany(QStringLiteral("admin"));
        // The four kinds of change go into the checklist with ids 1 to 4.
        for (const auto& [id, opis] : {std::pair{1, "Dodanie transpondera"}, std::pair{2, "Usunięcie transpondera"},
                                       std::pair{3, "Dodanie lokalu do obszaru"}, std::pair{4, "Usunięcie lokalu z obszaru"}})
            zmiany.CheckListBoxRodzajeZmianZmiana->Dodaj(QString::fromUtf8(opis), id);
        // The field names are the ones the change report's layout reads.
        ok &= SaveReport(zmiany, folder, TFormRaportZmian::ZbudujRaportZmian(),
                         {"DataCzasWystapienie", "Opis", "nr_seryjny", "lokal", "obszar"},
                         {{"2024-05-10 08:12:00", "Dodanie transpondera", "00000000000000000000000000001A2B",
                           "Różana 5/1", ""},
                          {"2024-05-10 09:40:00", "Dodanie lokalu do obszaru", "", "Różana 5/1", "Ogród"},
                          {"2024-05-11 17:05:00", "Usunięcie transpondera", "000000000000000000000000000C0FFE",
                           "Różana 5/2", ""}});
    }
    return ok;
}

// The residents administration's windows: the operator accounts with their
// dialog, the address dialog, the multi-select pickers and the choosers,
// over a few addresses, flats, groups, keypads and residents.
// The controller configuration editor on a Std controller (with the flats
// and keypads of the residents' windows) and on an Ext one with cameras.
bool KonfiguracjaCentrali(const QDir& folder) {
    // Builds the default configuration header for a controller type and serial number, copied into
    // a zero-filled buffer of the controller's configuration length.
    const auto domyslny = [](std::uint8_t typ, std::uint16_t numer) {
        KonfiguracjaPamieciCentrali wzor(typ, 1, numer);
        wzor.Mapa->UstawDomyslne(typ, numer);
        std::vector<std::uint8_t> naglowek(Object_Zarvo_Centrala::DlugoscKonfiguracji, 0);
        wzor.Mapa->PobierzNaglowek(naglowek.data(), naglowek.size());
        return naglowek;
    };
    auto* standardowa = static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(1));
    standardowa->UstawTypWersja(0x0201);
    standardowa->KonfiguracjaNowa = domyslny(2, 10452);
    // Every network camera entry of controller 1 gets 65535, the value that also fills the unused
    // slots of controller 2's list below.
    standardowa->KameraSieciowaNowa.fill(65535);
    const std::array<std::uint16_t, 10> kamery = {101, 102, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
    // Controller 2, with cameras 101 and 102 and keypad 3, exists only for this function and is
    // removed at its end.
    Centrale->Dodaj(2, "Klatka B", 2, 7, 20877, 2, 0x0401, false, {}, domyslny(4, 20877), {}, kamery, kamery);
    Klawiatury->Dodaj(3, 2, 1, "Wejście B", 0)->Polacz();

    bool ok = true;
    {
        TFormCentralaKonfiguracja forma;
        forma.resize(1400, 680);
        forma.show();
        // For each controller the form is shown again and the combo switched, and then its change
        // handler is called directly.
        for (int pozycja : {0, 1}) {
            forma.FormShow();
            forma.ComboBoxCentrala->setCurrentIndex(pozycja);
            forma.ComboBoxCentralaChange();
            ok &= Save(forma, folder, forma.objectName() + (pozycja == 0 ? "-Std" : "-Ext"));
        }
        forma.hide();
    }
    Klawiatury->Usun(3);
    Centrale->Usun(2);
    return ok;
}

bool OknaMieszkancow(const QDir& folder) {
    // Three operator accounts; the second and third get the hash of an empty password.
    Administratorzy->DodajRekord(1, "tusko", SkrotHasla("tusko"), 1);
    Administratorzy->DodajRekord(2, "portier_dzienny", SkrotHasla(""), 5);
    Administratorzy->DodajRekord(3, "raporty", SkrotHasla(""), 4);
    Adresy->DodajRekord(1, "00950", "Warszawa", "Długa", "7");
    Adresy->DodajRekord(2, "00950", "Warszawa", "Krótka", "1");
    int numer = 0;
    // Flats 1 to 5 with ids in listing order: the first three at address 1, "4A" and "5" at
    // address 2.
    for (const char* lokal : {"1", "2", "3", "4A", "5"}) {
        ++numer;
        Lokale->DodajRekord(numer, numer < 4 ? 1 : 2, lokal, 1, numer, true, numer * 5, false, "", 0, false, false, 0)
            ->Polacz();
    }
    int grupa = 0;
    for (const char* nazwa : {"Klatka A", "Klatka B", "Garaże", "Lokale usługowe"})
        GrupyLokali->DodajRekord(++grupa, nazwa);
    auto* centrala = static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(1));
    centrala->NumerSeryjny = 10452;
    centrala->Adres = 1;
    Klawiatury->Dodaj(1, 1, 1, "Wejście główne", 0)->Polacz();
    Klawiatury->Dodaj(2, 1, 2, "Wejście od garażu", 0)->Polacz();
    Uzytkownicy->DodajRekord(2, 0, "Jan", "Kowalski", "Długa 7/1", "00950", "Warszawa", "jan@poczta.pl", 0, false,
                             "");
    Uzytkownicy->DodajRekord(3, 0, "Ewa", "Zielińska", "Krótka 1/4A", "00950", "Warszawa", "ewa@poczta.pl", 0,
                             false, "właścicielka");

    bool ok = true;
    {
        TFormAdministratorzy konta;
        konta.DrawGridAdministratorzy->setRow(1);
        konta.show();
        ok &= Save(konta, folder, konta.objectName());
    }
    TFormAdministratorzyEdycja konto;
    ok &= SaveDialog(konto, folder, QStringLiteral("Dodawanie administratora"), [](TFormAdministratorzyEdycja& f) {
        f.EditNazwa->setText(QStringLiteral("portier_nocny"));
        f.EditHaslo->setText(QStringLiteral("haslo"));
        f.EditHasloPonownie->setText(QStringLiteral("haslo"));
        f.ComboBoxRodzaj->setCurrentIndex(4);
    });
    TFormAdresyEdycja adres;
    ok &= SaveDialog(adres, folder, QStringLiteral("Edycja adresu"), [](TFormAdresyEdycja& f) {
        f.EditKodPocztowy->setText(QStringLiteral("00950"));
        f.EditMiejscowosc->setText(QStringLiteral("Warszawa"));
        f.EditUlica->setText(QStringLiteral("Długa"));
        f.EditNumer->setText(QStringLiteral("7"));
    });

    std::set<int> wybrane = {2, 4};
    TFormWybieranieLokali lokale;
    // The range text is typed before the picker opens with flats 2 and 4 already chosen.
    lokale.EditLokale->setText(QStringLiteral("-10,20-"));
    ok &= SaveModal(lokale, folder, [&] { lokale.Wybierz(wybrane); });
    std::set<int> grupy = {1};
    TFormWybieranieGrupLokali wyborGrup;
    ok &= SaveModal(wyborGrup, folder, [&] { wyborGrup.Wybierz(grupy); });
    TFormWybieranieZarvoKlawiatur klawiatury;
    Objects_Zarvo_Klawiatury wybraneKlawiatury; // borrows, as the area dialog's list does
    ok &= SaveModal(klawiatury, folder, [&] { klawiatury.Wybierz(wybraneKlawiatury); });

    // Each preselected entry pairs an id with its record.
    WybraneElementy wybraneLokale = {{2, Lokale->Znajdz(2)}};
    TFormWyborLokali wyborLokalu(nullptr, nullptr);
    ok &= SaveModal(wyborLokalu, folder, [&] { wyborLokalu.Wybierz(wybraneLokale, 1); });
    WybraneElementy wybraniUzytkownicy = {{3, Uzytkownicy->Znajdz(3)}};
    TFormWyborUzytkownikow wyborUzytkownika(nullptr, nullptr);
    ok &= SaveModal(wyborUzytkownika, folder, [&] { wyborUzytkownika.Wybierz(wybraniUzytkownicy, 0); });
    // && skips the flat and resident dialogs when any picture above failed, so the groups and
    // links they add may be missing later.
    return ok && DialogiLokaluIUzytkownika(folder);
}

// The ADMIN import with the fixture open and its persons shown, read by
// the reader beside this program; the path is the source tree's, where
// scripts/screenshots runs.
bool ImportAdmin(const QDir& folder) {
    const QString fixture = QStringLiteral("tests/fixtures/admin/admin-jet4.mdb");
    // Opening a missing file would wait on its message box.
    if (!QFileInfo::exists(fixture)) {
        std::fprintf(stderr, "%s: not found; run from the source tree\n", qPrintable(fixture));
        return false;
    }
    TFormImportAdmin okno;
    okno.EditNazwa->setText(fixture);
    // Returns false with no picture when the database cannot be opened.
    if (!okno.OpenDatabase())
        return false;
    // Row 7 of the tables grid is selected before ShowTable shows that table's persons.
    okno.DrawGridTabele->setRow(7);
    return okno.ShowTable() && Save(okno, folder, QStringLiteral("FormImportAdmin"));
}

// The user-group, flat-group and area dialogs editing sample members, over
// the residents' model above.
bool GrupyIObszary(const QDir& folder) {
    // The flat and resident dialogs above may have made the group already.
    if (!GrupyUzytkownikow->Znajdz(1))
        GrupyUzytkownikow->DodajRekord(1, "Mieszkańcy");
    GrupyUzytkownikowBramy->DodajRekord(1, 1, 1, 0b0101)->Polacz();
    GrupyUzytkownikowBramy->DodajRekord(2, 1, 2, 0b1111)->Polacz();
    // Flats 1 to 3 go into flat group 1, with record ids equal to the flat ids.
    for (int lokal : {1, 2, 3})
        GrupyLokaliLokale->DodajRekord(lokal, 1, lokal)->Polacz();
    Obszary->DodajRekord(1, "Klatka A z garażem");
    // Area 1's members: each record fills one of the three link fields, two of the first, one of
    // the second and two of the third.
    ObszaryObiekty->DodajRekord(1, 1, 1, 0, 0)->Polacz();
    ObszaryObiekty->DodajRekord(2, 1, 2, 0, 0)->Polacz();
    ObszaryObiekty->DodajRekord(3, 1, 0, 3, 0)->Polacz();
    ObszaryObiekty->DodajRekord(4, 1, 0, 0, 4)->Polacz();
    ObszaryObiekty->DodajRekord(5, 1, 0, 0, 5)->Polacz();

    bool ok = true;
    TFormGrupyUzytkownikowEdycja grupa;
    ok &= SaveModal(grupa, folder, [&] { grupa.Edytuj(1); });
    TFormGrupyLokaliEdycja grupaLokali;
    ok &= SaveModal(grupaLokali, folder, [&] { grupaLokali.Edytuj(1); });
    TFormObszaryEdycja obszar;
    ok &= SaveModal(obszar, folder, [&] { obszar.Edytuj(1); });
    return ok;
}

// The identifier store with stock of every kind, the parking spaces (one
// the cloud knows, rented and occupied, and one it does not yet, in blue)
// and the parking-space dialog starting a series, over the residents'
// model above.
bool MagazynIMiejscaParkingowe(const QDir& folder) {
    const DataCzas dodany = TerazLokalnie();
    // One stock identifier of each kind 1 to 4; the kind 4 one is valid for 30 days from now.
    Identyfikatory->DodajRekord(10, 0, 0, 1, "a3f9d0", 3, 0, dodany, {}, {})->Polacz();
    Identyfikatory->DodajRekord(11, 0, 0, 2, "04b2c920", 0, 0, dodany, {}, {})->Polacz();
    Identyfikatory->DodajRekord(12, 0, 0, 3, "WZ12345", 0, 5, dodany, {}, {})->Polacz();
    Identyfikatory->DodajRekord(13, 0, 0, 4, "1f4", 0, 0, dodany, dodany, dodany + std::chrono::hours(24 * 30))
        ->Polacz();
    MiejscaParkingowe->DodajRekord(1, 1, 0, "P01", true, 2, 3, 1017, 1, 1)->Polacz();
    MiejscaParkingowe->DodajRekord(2, 2, 0, "P02", true, 0, 0, 0, 1, 2)->Polacz();

    bool ok = true;
    TFormMagazynIdentyfikatorow magazyn(nullptr);
    ok &= SaveModal(magazyn, folder, [&] { magazyn.Pokaz(); });
    TFormMiejscaParkingowe miejsca(nullptr);
    miejsca.resize(1180, 200); // every column in view
    miejsca.show();
    ok &= Save(miejsca, folder, miejsca.objectName());
    TFormMiejsceParkingoweEdycja miejsce;
    miejsce.WybranyAdres = 2;
    miejsce.WybranaGrupa = 1;
    miejsce.WybranaBrama = 1;
    ok &= SaveDialog(miejsce, folder, QStringLiteral("Dodawanie miejsca parkingowego"),
                     [](TFormMiejsceParkingoweEdycja& f) {
                         // A name pattern, a starting number and a count are typed to show the
                         // dialog starting a series.
                         f.EditNazwa->setText(QStringLiteral("G{N}"));
                         f.EditNumer->setText(QStringLiteral("1"));
                         f.EditIlosc->setText(QStringLiteral("12"));
                     });
    return ok;
}

// The controller dialog editing "Klatka A" with its GSM module and
// keypads, the keypad dialog, the controllers-only designer with the dialog
// installed, and the colliding transponders (taken out again afterwards).
bool CentraleIPowielone(const QDir& folder) {
    auto* centrala = static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(1));
    centrala->ComCentralaZarvo = 3;
    centrala->NumerSeryjny = 41234;
    centrala->Adres = 1;
    centrala->AdresCentraliPC = 254;
    centrala->UstawTypWersja(0x150);
    // The SIM modem is added before controller 1's Polacz call and cleared at the end.
    ModemySim->Dodaj(1, "Klatka A", 5, 1234);
    centrala->Polacz();
    int numer = 0;
    // Keypads 1 to 3 are added only where the id is still free; 1 and 2 may already exist from
    // OknaMieszkancow.
    for (const char* nazwa : {"Wejście główne", "Garaż", "Furtka"})
        if (!Klawiatury->Znajdz(++numer))
            Klawiatury->Dodaj(numer, 1, numer, nazwa, 0)->Polacz();
    bool ok = true;
    {
        TFormZarvoCentraleGsmEdycja centrale;
        centrale.CheckBoxModulGSM->setChecked(false);
        ok &= SaveModal(centrale, folder, [&] { centrale.Edytuj(1); });
        Objects_Zarvo_Klawiatury lista;
        lista.Dodaj(0, 1, 2, "Garaż", 0);
        // The keypad dialog edits a separate one-item list, not the model's keypads.
        ok &= SaveModal(*FormZarvoKlawiaturaEdycja, folder, [&] { FormZarvoKlawiaturaEdycja->Edytuj(lista, 2); });
        UstawEdycjeCentrali(&centrale);
        TFormProjektowanie okno(nullptr, TFormProjektowanie::Zakres::TylkoCentrale);
        okno.resize(915, 300);
        okno.show();
        ok &= Save(okno, folder, QStringLiteral("FormProjektowanie-Centrale"));
    }
    const DataCzas dodany = TerazLokalnie();
    // Four transponders in two pairs with matching endings ("5a01c0" and "01c0", "77fe12" and
    // "fe12") for the collision window; they are removed by id afterwards.
    const int ids[] = {30, 31, 32, 33};
    const char* numery[] = {"5a01c0", "01c0", "77fe12", "fe12"};
    for (int i = 0; i < 4; ++i)
        Identyfikatory->DodajRekord(ids[i], 0, 1, 2, numery[i], 0, i * 4, dodany, {}, {})->Polacz();
    {
        TFormPowieloneTranspondery powielone;
        ok &= SaveModal(powielone, folder, [&] { powielone.Pokaz(PowieloneTranspondery(*Identyfikatory)); });
    }
    for (int id : ids)
        Identyfikatory->Usun(id);
    ModemySim->Wyczysc();
    return ok;
}

// The residents window over the residents' model above: every tab, the
// tabs the main window leaves while the system runs and those the
// programming window leaves, and the dialog that makes residents for the
// flats without one.
bool OknoUzytkownikowGrup(const QDir& folder) {
    // Each picture is taken at 960 by 360 and named after the window plus a suffix.
    bool ok = true;
    const auto zapisz = [&](TFormUzytkownicyGrupy& okno, const QString& nazwa) {
        okno.resize(960, 360);
        okno.show();
        ok &= Save(okno, folder, okno.objectName() + nazwa);
    };
    {
        TFormUzytkownicyGrupy okno;
        // Cell (5, 2) of the flats grid is selected before the tabs are saved.
        okno.DrawGridLokale->setCell(5, 2);
        for (int strona = 0; strona < okno.PageControlUzytkownicy->count(); ++strona) {
            okno.PageControlUzytkownicy->setCurrentIndex(strona);
            // Files -1, -2 and so on follow the tabs' order.
            zapisz(okno, QStringLiteral("-%1").arg(strona + 1));
        }
    }
    {
        TFormUzytkownicyGrupy okno;
        okno.PageControlUzytkownicy->setCurrentWidget(okno.TabSheetUzytkownicy);
        // Disabled tabs stay in view, greyed; the third case below removes tabs instead.
        for (QWidget* strona : {okno.TabSheetGrupyUzytkownikow, okno.TabSheetAdresy, okno.TabSheetGrupyLokali,
                                okno.TabSheetObszary})
            okno.PageControlUzytkownicy->setTabEnabled(okno.PageControlUzytkownicy->indexOf(strona), false);
        zapisz(okno, QStringLiteral("-system"));
    }
    {
        TFormUzytkownicyGrupy okno;
        for (QWidget* strona : {okno.TabSheetGrupyUzytkownikow, okno.TabSheetUzytkownicy, okno.TabSheetAdresy,
                                okno.TabSheetGrupyLokali})
            okno.UsunZakladke(strona);
        okno.PageControlUzytkownicy->setCurrentWidget(okno.TabSheetLokale);
        zapisz(okno, QStringLiteral("-programowanie"));
    }
    // A borrowed list of flats 4 and 5, released with Zapomnij before it goes out of scope.
    Objects_Lokale bezUzytkownikow;
    for (int id : {4, 5})
        bezUzytkownikow.Dodaj(Lokale->Znajdz(id));
    TFormTworzenieUzytkownikowDoLokali tworzenie;
    ok &= SaveModal(tworzenie, folder, [&] { tworzenie.Pokaz(bezUzytkownikow); });
    bezUzytkownikow.Zapomnij();
    return ok;
}

// Lets the windows' timers run for a while.
void Czekaj(int ms) {
    // A local loop ended by a single-shot timer after ms milliseconds, so the open windows' timers
    // and queued events run in the meantime.
    QEventLoop petla;
    QTimer::singleShot(ms, &petla, &QEventLoop::quit);
    petla.exec();
}

// The diagnostics tree with a board that stopped answering and one the bus
// never polls, and both capture dialogs just after a read.
// The programming window idle, during a run (whose commands find no port:
// the folder of the COM links is the renderer's own) and on its scan tab
// with two controllers found. Its logs go to a data folder of its own.
bool OknoProgramowaniaCentral(const QDir& folder) {
    QTemporaryDir dane;
    // The variable is overwritten (last argument 1) and unset at the end; the temporary folder
    // itself goes when dane leaves scope.
    setenv("XDG_DATA_HOME", qPrintable(dane.path()), 1);
    Centrale->Dodaj(2, "Klatka B", 2, 7, 20877, 2, 0x0401, false, {}, {}, {}, {}, {});
    Klawiatury->Dodaj(3, 2, 1, "Wejście B", 0)->Polacz();
    bool ok = true;
    {
        TFormProgramowanieCentrale forma;
        forma.resize(900, 520);
        forma.show();
        ok &= Save(forma, folder, forma.objectName());
        forma.CBKonfiguracja->setChecked(true);
        // The first click starts a run, 250 ms let the window show it under way, and the second
        // click comes before the scan tab is shown.
        forma.ButtonProgramuj->click();
        Czekaj(250);
        ok &= Save(forma, folder, forma.objectName() + "-Programowanie");
        forma.ButtonProgramuj->click();
        forma.PageControl->setCurrentWidget(forma.TabSheetSkanowanie);
        // Two found controllers are written straight into Odkryte; hide and show then follow, so
        // the scan tab is shown again with them.
        forma.Odkryte = {{1141, 3, 1, 0x64, 6000}, {20877, 3, 4, 0x01, 12288}};
        forma.hide();
        forma.show();
        ok &= Save(forma, folder, forma.objectName() + "-Skanowanie");
    }
    Klawiatury->Usun(3);
    Centrale->Usun(2);
    unsetenv("XDG_DATA_HOME");
    return ok;
}

bool OknaKontrolerow(const QDir& folder) {
    bool ok = true;
    // Boards 90 and 91 go on the first bus; only the entry for board 91's address 12 is written,
    // as not answering.
    auto* magistrala = static_cast<Object_Magistrala*>(Magistrale->Element(0));
    Karty->DodajRekord(90, 1, magistrala->Id(), 200, "Furtka ogrodowa")->Polacz();
    Karty->DodajRekord(91, 1, magistrala->Id(), 12, "Wyjazd garażu")->Polacz();
    magistrala->ZmienWpis(12, [](WpisKarty& w) { w.Status = StatusBrakOdpowiedzi; });
    // An encoder is added only when none exists, held with Wstrzymaj before it is added, as in
    // Projektowanie.
    if (Enkodery->Rozmiar() == 0) {
        Enkodery->Wstrzymaj();
        Enkodery->Dodaj(1, "Furtka", 0xC0A80114, 5000, 5001, 443, 4443, 1);
    }
    TFormDiagnostyka diagnostyka;
    diagnostyka.resize(560, 380);
    diagnostyka.show();
    ok &= Save(diagnostyka, folder, diagnostyka.objectName());
    diagnostyka.hide();

    auto* czytnik = static_cast<Object_Czytnik*>(Czytniki->Znajdz(1));
    TFormIdentyfikatorOdczyt identyfikator;
    identyfikator.show();
    // The reader's fields are set after the dialog is shown, and the 250 ms wait lets the dialog's
    // timers run before the picture.
    czytnik->Kod = "a1b2c3";
    czytnik->Licznik = 1207;
    czytnik->Przycisk = 2;
    Czekaj(250);
    ok &= Save(identyfikator, folder, identyfikator.objectName());
    identyfikator.reject();

    auto* centrala = static_cast<Object_Zarvo_Centrala*>(Centrale->Element(0));
    TFormTransponderOdczyt transponder;
    transponder.show();
    centrala->Transponder = "4f2a91";
    Czekaj(250);
    ok &= Save(transponder, folder, transponder.objectName());
    transponder.reject();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen only if QT_QPA_PLATFORM is not set already (last argument 0 keeps an existing
    // value).
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    // Exit code 1 when the folder cannot be made; otherwise 0 only when every picture saved.
    if (!QDir().mkpath(folder.path()))
        return 1;
    // No picture waits on a dialog: message boxes take their default
    // button, file dialogs are cancelled, and what they said is printed.
    struct Wypisane : ScriptedDialogs {
        // Runs when dialogs is destroyed at the end of main and prints every scripted message box
        // on stderr.
        ~Wypisane() override {
            for (const platform::ui::MessageBoxRequest& m : messages)
                std::fprintf(stderr, "%s: %s\n", qPrintable(m.caption), qPrintable(m.text));
        }
    } dialogs;
    bool ok = true;

    TFormOptions options;
    options.resize(560, 460);
    for (int tab = 0; tab < options.PageControl->count(); ++tab) {
        options.PageControl->setCurrentIndex(tab);
        // One file per tab, FormOptions-1, FormOptions-2 and so on.
        ok &= Save(options, folder, QStringLiteral("FormOptions-%1").arg(tab + 1));
    }

    ok &= ZakladkaChmuryPoWyslaniu(options, folder, dialogs);

    // The integration key as the operator pastes it, wrapped by the page it
    // was copied from.
    TFormCloudIntegration integration(&options);
    integration.MemoFacilityId->setPlainText(
        QStringLiteral("8C B3 95 AF 98 A2 64 69 9D D5 A5 C0 A3 9A 57 66\n9B B4 99 A8 7C 98 64 6E 9A D0 A8 C7"));
    ok &= Save(integration, folder, QStringLiteral("FormCloudIntegration"));

    // The log as a finished backup leaves it; the window is not shown, so
    // no tool runs.
    TFormBackupRestore backup;
    backup.Memo->setPlainText(QStringLiteral("pg_dump: last built-in OID is 16383\n"
                                             "pg_dump: reading extensions\n"
                                             "pg_dump: saving encoding = UTF8\n"
                                             "pg_dump: dumping contents of table \"public.bramy\"\n\n"
                                             "Proces zwrócił rezultat 0\nSukces"));
    ok &= Save(backup, folder, QStringLiteral("FormBackupRestore"));

    TFormImportVendrix importVendrix;
    importVendrix.EditPlik->setText(QStringLiteral("/home/portier/Pulpit/vendrix.pdb"));
    importVendrix.CBPominUzytkownikowBezIdent->setChecked(false);
    ok &= Save(importVendrix, folder, QStringLiteral("FormImportVendrix"));

    // A list grid as every list window paints it, with coloured tiles.
    ui::DrawGrid grid;
    grid.resize(420, 180);
    grid.setColumnCount(3);
    grid.setFixedColumnCount(1);
    const QStringList names = {"Brama wjazdowa", "Szlaban garaż", "Furtka"};
    grid.setCellPainter([&](QPainter& painter, int column, int row, const QRect& cell) {
        // The title row is drawn centred; every other row gets a tile and its right-aligned row
        // number, the name, and a yes or no, with row 2 alone shown as no and with a different
        // tile state.
        ui::RysujTloZaznaczenia(grid, painter, column, row, cell);
        if (row == 0) {
            static const char* const headers[] = {"Id", "Nazwa", "Aktywna"};
            ui::RysujTekstKomorki(grid, painter, cell, QString::fromUtf8(headers[column]), column, ui::DoSrodka);
        } else if (column == 0) {
            ui::RysujKafelek(painter, cell.adjusted(2, 2, -2, -2), false, 0x0040A040, row == 2 ? 1 : 0);
            ui::RysujLiczbeKomorki(grid, painter, cell, row, column, ui::DoPrawej);
        } else if (column == 1) {
            ui::RysujTekstKomorki(grid, painter, cell, names[row - 1], column, ui::DoLewej);
        } else {
            ui::RysujTakNieKomorki(grid, painter, cell, row != 2, column, ui::DoSrodka);
        }
    });
    // Row 1 is made current among names.size() rows.
    ui::UstawWierszBiezacy(grid, names.size(), 1);
    grid.show();
    ok &= Save(grid, folder, QStringLiteral("DrawGrid"));

    // The readers window saves its placement when it goes; into a registry
    // of its own here, not the settings of whoever renders the pictures.
    QTemporaryDir rejestr;
    // Set before WypelnijModel and before any window that saves its placement.
    setenv("KANDOR_REGISTRY_DIR", qPrintable(rejestr.path()), 1);
    // The model built here serves everything that follows until ObiektyUsun.
    WypelnijModel();
    TFormMagistraleEdycja magistrala;
    ok &= SaveDialog(magistrala, folder, QStringLiteral("Dodawanie magistrali"), [](TFormMagistraleEdycja& f) {
        f.EditCom->setText(QStringLiteral("3"));
        f.ComboBoxWersjaMagistrali->setCurrentIndex(1);
        f.ComboBoxPredkoscMagistrali->setEditText(QStringLiteral("19200"));
        f.EditNazwa->setText(QStringLiteral("Magistrala garażu"));
    });
    TFormKartyEdycja karta;
    karta.IdRodzajKarty = 1;
    karta.IdMagistrali = 1;
    ok &= SaveDialog(karta, folder, QStringLiteral("Dodawanie karty"), [](TFormKartyEdycja& f) {
        f.EditAdres->setText(QStringLiteral("7"));
        f.EditNazwa->setText(QStringLiteral("Wyjazd"));
    });
    TFormCzytnikiEdycja czytnik;
    czytnik.IdKarty = 1;
    ok &= SaveDialog(czytnik, folder, QStringLiteral("Edycja czytnika"), [](TFormCzytnikiEdycja& f) {
        f.EditNazwa->setText(QStringLiteral("Czytnik wyjazdu"));
    });
    TFormEnkoderyEdycja enkoder;
    enkoder.IdCentraliZarvoGsm = 1;
    ok &= SaveDialog(enkoder, folder, QStringLiteral("Dodawanie enkodera"), [](TFormEnkoderyEdycja& f) {
        f.EditNazwa->setText(QStringLiteral("Furtka"));
        f.EditIp->setText(QStringLiteral("192.168.1.20"));
        f.EditPortOut->setText(QStringLiteral("5000"));
        f.EditPortOutForwarded->setText(QStringLiteral("5001"));
        f.EditPortIn->setText(QStringLiteral("443"));
        f.EditPortInForwarded->setText(QStringLiteral("4443"));
    });
    {
        // The button and event kind dialogs and their pick lists, over a few
        // kinds with the program's symbols; gone again before the porter's
        // windows are filled.
        Symbole->Wczytaj();
        GrupyZdarzen->DodajRekord(1, "Alarm", 1);
        GrupyZdarzen->DodajRekord(2, "Awaria", 2);
        RodzajeZdarzen->DodajRekord(1, "Pożar w garażu", 1, 8, 0x0000C0, 0, 0, "")->Polacz();
        RodzajeZdarzen->DodajRekord(2, "Zalanie piwnicy", 2, 6, 0xF0C060, 600, 1, "")->Polacz();
        RodzajeZdarzen->DodajRekord(3, "Brama otwarta za długo", 2, 3, 0x80FFFF, 120, 0, "")->Polacz();
        Przyciski->DodajRekord(1, "Otwórz szlaban", "Szlaban wjazdowy", Object_Przycisk::Klik, 0x40C040, 0x808080, 0,
                               0, false);
        Przyciski->DodajRekord(2, "Oświetlenie", "Parking", Object_Przycisk::Bistabilny, Object_Przycisk::KolorPrzycisku,
                               0x808080, 0, 0, false);
        Przyciski->DodajRekord(3, "Alarmy", "", Object_Przycisk::Klik, 0x4040E0, 0x0000FF, 1, 0, true);
        TFormPrzyciskiEdycja przycisk;
        przycisk.IdZdarzenia = 1;
        przycisk.IdPrzyciskuRodzic = 3;
        ok &= SaveDialog(przycisk, folder, QStringLiteral("Dodawanie przycisku"), [](TFormPrzyciskiEdycja& f) {
            f.EditEtykieta->setText(QStringLiteral("Syrena"));
            f.EditOpis->setText(QStringLiteral("Syrena na dachu garażu"));
            f.ComboBoxRodzaj->setCurrentIndex(1);
            f.PaintBoxKolor->UstawKolor(0x3030D0);
        });
        TFormRodzajZdarzeniaEdycja rodzaj;
        rodzaj.IdGrupyZdarzen = 2;
        rodzaj.IdSymbolu = 6;
        ok &= SaveDialog(rodzaj, folder, QStringLiteral("Edycja zdarzenia"), [](TFormRodzajZdarzeniaEdycja& f) {
            f.EditNazwa->setText(QStringLiteral("Zalanie piwnicy"));
            f.PaintBoxKolor->UstawKolor(0xF0C060);
            f.EditDzwiek->setText(QStringLiteral("/usr/share/kandor/dzwieki/zalanie.wav"));
            f.EditTagi->setText(QStringLiteral("piwnica,woda,zalanie"));
        });
        ok &= SaveAndDelete(new TFormPrzyciskiLista(nullptr), folder, 420, 140);
        ok &= SaveAndDelete(new TFormRodzajZdarzeniaLista(nullptr), folder, 640, 140);
        // Projektowanie runs here while the buttons and event kinds still exist, before they are
        // cleared.
        ok &= Projektowanie(folder);
        Przyciski->Wyczysc();
        RodzajeZdarzen->Wyczysc();
        GrupyZdarzen->Wyczysc();
    }

    ok &= DialogiLogiki(folder);

    TFormBramyEdycja brama;
    brama.IdWyjsciaOtworz = 1;
    brama.IdWyjsciaZamknij = 2;
    ok &= SaveDialog(brama, folder, QStringLiteral("Edycja bramy"), [](TFormBramyEdycja& f) {
        f.EditNazwa->setText(QStringLiteral("Szlaban wjazdowy"));
        // The latitude text comes from the dialog's own formatter; the longitude is typed as a
        // plain number.
        f.EditGeoSzerokosc->setText(TFormBramyEdycja::TekstWspolrzednej(52.25));
        f.EditGeoDlugosc->setText(QStringLiteral("21"));
    });
    {
        TFormBramyGrupyUzytkownikow prawa(nullptr);
        Objects_Grupy_Uzytkownikow_Bramy lista;
        lista.DodajRekord(1, 1, 1, 0b0101)->Polacz();
        prawa.resize(620, 300);
        ok &= SaveModal(prawa, folder, [&] { prawa.Wybierz(lista); });
    }
    ok &= SaveAndDelete(new TFormBramyPrzejazdy, folder, 640, 300);

    auto* czytniki = new TFormCzytniki;
    czytniki->resize(560, 120);
    czytniki->show();
    ok &= Save(*czytniki, folder, QStringLiteral("FormCzytniki"));
    delete czytniki;
    // No bus port of the machine that renders the pictures is touched.
    setenv("KANDOR_COM_DIR", qPrintable(rejestr.path()), 1);
    ok &= OknaPortiera(folder);
    ok &= DialogiPrzejazdow(folder);
    ok &= MonitoryZdarzen(folder);
    ok &= OknaRaportow(folder);
    ok &= OknaMieszkancow(folder);
    ok &= KonfiguracjaCentrali(folder);
    ok &= GrupyIObszary(folder);
    ok &= MagazynIMiejscaParkingowe(folder);
    ok &= CentraleIPowielone(folder);
    ok &= OknoUzytkownikowGrup(folder);
    ok &= OknaKontrolerow(folder);
    ok &= OknoProgramowaniaCentral(folder);
    // The shared model goes before DeskWindows, which builds its own together with the forms and
    // frees the globals.
    ObiektyUsun();

    ok &= DeskWindows(folder);
    // ImportAdmin comes last and needs no model.
    ok &= ImportAdmin(folder);
    return ok ? 0 : 1;
}
