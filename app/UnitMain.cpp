/*
 * The program's main window: it builds the menu, status bar, tray icon, logic and connection
 * timers, and the MDI area with one preview window per kind. It makes the data module when none
 * exists and owns the dialogs created in UtworzFormy. Other threads reach it through Post and
 * PostWaiting, which queue a ZdarzenieKomunikatu; event() unpacks it into ObsluzKomunikat, which
 * refreshes the affected windows and keeps the list of sounding event kinds. Every handler runs
 * inside Bezpiecznie, so an exception is logged and never leaves the event loop. Closing goes
 * closeEvent, FormCloseQuery, FormClose, then Zamknieto, which UstawKoniecPoZamknieciu turns into
 * the end of the program.
 */
#include "app/UnitMain.h"


#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLineEdit>
#include <QDateTime>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "app/Dzwieki.h"
#include "app/Modalnie.h"
#include "app/OknaPortiera.h"
#include "app/UnitAbout.h"
#include "app/UnitBackupRestore.h"
#include "app/UnitInfo.h"
#include "app/UnitKomunikaty.h"
#include "app/UnitLogowanie.h"
#include "app/UnitOptions.h"
#include "app/UnitStatus.h"
#include "cloud/TDMCloud.h"
#include "controllers/TFormProgramowanieCentrale.h"
#include "designer/UnitCzytnikiEdycja.h"
#include "designer/UnitEnkoderyEdycja.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitMagistraleEdycja.h"
#include "residents/OknaMieszkancow.h"
#include "residents/UnitAdministratorzy.h"
#include "core/Komunikaty.h"
#include "core/Mozg.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "core/TCPUMonitor.h"
#include "core/WersjaProgramu.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/IkonaTray.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/SingleInstance.h"

namespace ui = platform::ui;
using platform::registry::Registry;

// UtworzFormy sets these globals. The dialogs are children of FormMain, so UsunFormy only sets
// their pointers to null after deleting it.
TFormMain* FormMain = nullptr;
TFormOptions* FormOptions = nullptr;
TFormLogowanie* FormLogowanie = nullptr;
TFormZmianaHasla* FormZmianaHasla = nullptr;
QWidget* FormProgramowanieCentrale = nullptr;

namespace {

// The source line the exception log has always named for a handler's
// failure.
constexpr int LiniaObslugi = 3395;

// The type is unique within the process; event() uses it to recognise a ZdarzenieKomunikatu.
const QEvent::Type TypKomunikatu = static_cast<QEvent::Type>(QEvent::registerEventType());

// The values that remember the live windows across runs, with their
// windows, in the order they are reopened.
struct OknoRejestru {
    // Name of the registry value that holds 1 when the window was open.
    const char* wartosc;
    RodzajOkna rodzaj;
};
// Both reading and writing use this list, so only these five windows are remembered across runs.
constexpr OknoRejestru OknaRejestru[] = {
    {"OknoZdarzenia", RodzajOkna::Zdarzenia},
    {"OknoZdarzeniaAktywne", RodzajOkna::ZdarzeniaAktywne},
    {"OknoWejscia", RodzajOkna::Wejscia},
    {"OknoPrzyciski", RodzajOkna::Przyciski},
    {"OknoWyjscia", RodzajOkna::Wyjscia},
};

// The background of the MDI client: the button face with the logo.
class ObszarMdi : public QMdiArea {
public:
    // The pixmap is held by reference and must outlive the area; FormCreate passes the member
    // Logo, which is drawn before the area is built.
    ObszarMdi(const QPixmap& logo, QWidget* rodzic) : QMdiArea(rodzic), logo_(logo) {}

protected:
    // Only the empty background is painted; the subwindows are drawn on top of it, and the logo
    // sits 10 px from the top left.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Button));
        painter.drawPixmap(10, 10, logo_);
        Q_UNUSED(event);
    }

private:
    const QPixmap& logo_;
};

// The logo of 255 × 98 pixels.
QPixmap RysujLogo() {
    QPixmap logo(255, 98);
    // The transparent fill lets the button face show through beyond the rounded corners.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRect(0, 0, 255, 98), 12, 12);
    QFont czcionka(QStringLiteral("Sans"), 30, QFont::Bold);
    painter.setFont(czcionka);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 255, 98), Qt::AlignCenter, QStringLiteral("Kandoro"));
    return logo;
}

} // namespace

// Carries a message either with a fixed lParam or with a shared CoalescedMessage cell whose latest
// value is taken when the event is handled.
class TFormMain::ZdarzenieKomunikatu : public QEvent {
public:
    ZdarzenieKomunikatu(unsigned komunikat, std::intptr_t w, std::intptr_t l)
        : QEvent(TypKomunikatu), message(komunikat), wParam(w), lParam(l) {}
    ZdarzenieKomunikatu(unsigned komunikat, std::intptr_t w, std::shared_ptr<platform::CoalescedMessage> o)
        : QEvent(TypKomunikatu), message(komunikat), wParam(w), oczekujacy(std::move(o)) {}
    // A coalesced message dropped unhandled, as the window goes, must not
    // hold back its poster's later messages.
    ~ZdarzenieKomunikatu() override {
        if (oczekujacy)
            oczekujacy->Take();
    }
    // Copying is blocked, so a cell is taken by one event only.
    ZdarzenieKomunikatu(const ZdarzenieKomunikatu&) = delete;
    ZdarzenieKomunikatu& operator=(const ZdarzenieKomunikatu&) = delete;

    // The lParam to handle the message with, taken from a coalesced
    // message's cell now, so that changes from here on post anew.
    std::optional<std::intptr_t> WezLParam() {
        if (!oczekujacy)
            return lParam;
        // Take yields the cell's current value, or nothing when there is none; the reset then
        // keeps the destructor from taking it a second time.
        const auto wartosc = oczekujacy->Take();
        oczekujacy.reset();
        return wartosc;
    }

    unsigned message;
    std::intptr_t wParam;

private:
    std::intptr_t lParam = 0;
    std::shared_ptr<platform::CoalescedMessage> oczekujacy;
};

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    FormCreate();
}

TFormMain::~TFormMain() {
    FormDestroy();
}

void TFormMain::FormCreate() {
    setObjectName(QStringLiteral("FormMain"));
    // Cleared so that FormShow's one-time start runs on the first show only.
    Pokazane = false;
    UtworzSchowek();
    // The opener is removed again in FormDestroy, before the window goes.
    UstawOtwieraczLokali([this](QWidget& wlasciciel) { PokazLokaleProgramowania(wlasciciel); });
    if (CPUMonitor)
        CPUMonitor->UstawNazweWatku(TCPUMonitor::IdBiezacegoWatku(), "Main_Thread");
    setWindowTitle(QStringLiteral("Kandoro - wersja ") + QString::fromStdString(WersjaProgramu()));

    // Losing the focus releases a pressed tile of the button panel.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState stan) {
        // Only leaving the active state matters; becoming active again does nothing.
        if (stan != Qt::ApplicationActive && OknoPrzyciski)
            Bezpiecznie([this] { OknoPrzyciski->ZwolnijPrzycisk(); });
    });
    // A later copy of the program asks this one to the front.
    connect(&ui::Instancja(), &ui::SingleInstance::raised, this, &TFormMain::AplikacjaBezczynnosc);
    // The session manager asks before the session ends.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { KoniecSesji = true; });

    Logo = RysujLogo();
    KoniecSesji = false;
    PierwszePolaczenie = true;
    odtwarzaczWlasny_ = std::make_unique<OdtwarzaczSystemowy>();
    // Sounds go to the window's own system player until UstawOdtwarzacz hands in another.
    odtwarzacz_ = odtwarzaczWlasny_.get();
    zegar_ = [] { return QDateTime::currentDateTime(); };

    MdiArea = new ObszarMdi(Logo, this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);
    ZbudujMenu();
    ZbudujPasekStanu();
    TimerMozg = new QTimer(this);
    TimerMozg->setObjectName(QStringLiteral("TimerMozg"));
    TimerMozg->setTimerType(Qt::PreciseTimer);
    // The logic tick every 10 ms on a precise timer; TimerConnect below fires every 1 ms and is
    // started by FormShow.
    TimerMozg->setInterval(10);
    connect(TimerMozg, &QTimer::timeout, this, [this] { Bezpiecznie([this] { TimerMozgTimer(); }); });
    TimerConnect = new QTimer(this);
    TimerConnect->setObjectName(QStringLiteral("TimerConnect"));
    TimerConnect->setInterval(1);
    connect(TimerConnect, &QTimer::timeout, this, [this] { Bezpiecznie([this] { TimerConnectTimer(); }); });

    Rejestr = std::make_unique<Registry>();
    // This size applies until the saved window placement is restored.
    resize(1024, 700);
    ui::PrzywrocPozycjeOkna(*this, true);
    // Id 0 means nobody is logged in; MenuOpcjeClick refuses on it, and the menu is set up for
    // that role.
    IdAdministratora = 0;
    RodzajAdministratora = 0;
    UstawMenuWgRoli();

    auto* info = new TFormInfo(this);
    info->Pokaz(QStringLiteral("Inicjowanie bazy danych..."));
    Probkuj("FormMain");
    // A data module made before the window (a test's) stays its maker's.
    if (!DM) {
        DM = new TDM;
        wlasnyDM_ = true;
    }
    Probkuj("DM");
    // Pending events run before the window registers itself with the objects and the message log.
    QCoreApplication::processEvents();
    // These three registrations are undone first in FormDestroy, in the same order.
    ObiektyUstawOkno(this);
    UstawDziennikKomunikatow(this);
    ui::Application::setGuard(&TFormMain::Bezpiecznie);
    info->Zamknij();
    delete info;

    UstawLinieKomend(QString());
    ui::IkonaTrayDodaj(this, QApplication::windowIcon(), QStringLiteral("Gotowy"));
    if (QSystemTrayIcon* ikona = ui::IkonaTray())
        connect(ikona, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason powod) {
            // The tray activation is turned into a posted message carrying 515 or 517 as lParam,
            // so NaIkoneZasobnika runs later from the event loop.
            if (powod == QSystemTrayIcon::DoubleClick)
                Post(WM_IKONA_ZASOBNIKA, 0, 515);
            else if (powod == QSystemTrayIcon::Context)
                Post(WM_IKONA_ZASOBNIKA, 0, 517);
        });
}

void TFormMain::FormDestroy() {
    // Its runs end while the model and the ports they use are still there.
    delete FormProgramowanieCentrale;
    UstawOtwieraczLokali(nullptr);
    // Nothing reaches the window once it starts going; the encoders'
    // connection threads end before the model they read goes. One of them
    // may be passing a call to the cloud, which is allowed 10 s: the cloud's
    // requests are cut first, so the server's stop does not wait them out.
    ObiektyUstawOkno(nullptr);
    UstawDziennikKomunikatow(nullptr);
    ui::Application::setGuard(nullptr);
    if (DMCloud)
        DMCloud->PrzerwijWszystko();
    Serwer.Zatrzymaj();
    // The pointer is checked first, so only a backup object that still exists is deleted.
    if (kopia_)
        delete kopia_.data();
    ui::ZapiszPozycjeOkna(*this);
    Rejestr.reset();
    ui::IkonaTrayUsun();
    if (odtwarzacz_)
        odtwarzacz_->Zatrzymaj();
    AktywneDzwieki.clear();
    // Deleting each preview widget fires its destroyed connection, which clears the matching
    // pointer.
    for (int i = 0; i < LiczbaRodzajowOkien; ++i)
        if (OknoPodgladu*& okno = Wskaznik(static_cast<RodzajOkna>(i)))
            delete okno->Widget();
    delete OknoKomunikaty;
    delete OknoStatus;
    // Only a data module this window made is deleted; one made by a test stays with its maker.
    if (wlasnyDM_) {
        delete DM;
        DM = nullptr;
    }
    UsunSchowek();
}

// Adds a menu action whose handler runs inside Bezpiecznie. An empty shortcut is not set, and a
// null action leaves the item unconnected.
QAction* TFormMain::Polecenie(QMenu* menu, const char* nazwa, const QString& tekst, const QKeySequence& skrot,
                              std::function<void()> akcja) {
    auto* pozycja = menu->addAction(tekst);
    pozycja->setObjectName(QString::fromLatin1(nazwa));
    if (!skrot.isEmpty())
        pozycja->setShortcut(skrot);
    if (akcja)
        connect(pozycja, &QAction::triggered, this, [this, akcja = std::move(akcja)] { Bezpiecznie(akcja); });
    return pozycja;
}

void TFormMain::OknoPodgladuMenu(QMenu* menu, QAction*& pozycja, const char* nazwa, const QString& tekst,
                                 const QKeySequence& skrot, RodzajOkna rodzaj) {
    // The new action is stored through the reference into the member the caller passed.
    pozycja = Polecenie(menu, nazwa, tekst, skrot, [this, rodzaj] { OtworzOkno(rodzaj); });
}

// Every command is here with its rights; the items of windows not built yet
// do nothing.
void TFormMain::ZbudujMenu() {
    QMenuBar* pasek = menuBar();
    const auto podmenu = [&](QMenu* rodzic, const char* nazwa, const QString& tekst) {
        // With no parent menu, the menu goes on the menu bar itself.
        QMenu* menu = rodzic ? rodzic->addMenu(tekst) : pasek->addMenu(tekst);
        menu->setObjectName(QString::fromLatin1(nazwa));
        return menu;
    };

    MenuAdministracja = podmenu(nullptr, "MenuAdministracja", QStringLiteral("Administracja"));
    MenuLogin = Polecenie(MenuAdministracja, "MenuLogin", QStringLiteral("Logowanie"), QKeySequence(QStringLiteral("Ctrl+L")),
                          [this] { MenuLoginClick(); });
    // There is nobody to log in against until the database answers.
    MenuLogin->setEnabled(false);
    MenuZmianaHasla = Polecenie(MenuAdministracja, "MenuZmianaHasla", QStringLiteral("Zmiana hasła"), {},
                                [this] { MenuZmianaHaslaClick(); });
    MenuAdministratorzy = Polecenie(MenuAdministracja, "MenuAdministratorzy", QStringLiteral("Administratorzy"), {},
                                    [this] { MenuAdministratorzyClick(); });
    MenuOpcje = Polecenie(MenuAdministracja, "MenuOpcje", QStringLiteral("Opcje"), {}, [this] { MenuOpcjeClick(); });
    MenuBaza = podmenu(MenuAdministracja, "MenuBaza", QStringLiteral("Baza danych"));
    MenuBazaKopia = Polecenie(MenuBaza, "MenuBazaKopia", QStringLiteral("Utwórz kopię bazy"), {},
                              [this] { MenuBazaKopiaClick(); });
    MenuBazaPrzywroc = Polecenie(MenuBaza, "MenuBazaPrzywroc", QStringLiteral("Przywróc bazę z kopii"), {},
                                 [this] { MenuBazaPrzywrocClick(); });
    MenuBaza->addSeparator();
    MenuBazaNowa =
        Polecenie(MenuBaza, "MenuBazaNowa", QStringLiteral("Nowa baza"), {}, [this] { MenuBazaNowaClick(); });
    MenuBaza->addSeparator();
    MenuImportBazy = Polecenie(MenuBaza, "MenuImportBazy", QStringLiteral("Importuj dane z innej bazy"), {},
                                [this] { MenuImportBazyClick(); });
    MenuAktualizacjaBazy =
        Polecenie(MenuBaza, "MenuAktualizacjaBazy", QStringLiteral("Aktualizacja bazy danych"), {},
                  [this] { MenuAktualizacjaBazyClick(); });
    // Starts disabled; StatusBarClick relies on MenuDiagnostyka being enabled before it opens
    // anything.
    MenuAktualizacjaBazy->setEnabled(false);
    MenuAdministracja->addSeparator();
    MenuDiagnostyka = Polecenie(MenuAdministracja, "MenuDiagnostyka", QStringLiteral("Diagnostyka"), {},
                                [this] { OtworzOkno(RodzajOkna::Diagnostyka); });
    MenuDiagnostyka->setEnabled(false);
    MenuStatus = Polecenie(MenuAdministracja, "MenuStatus", QStringLiteral("Status systemu"), {}, [this] { PokazStatus(); });
    MenuUruchamianie = Polecenie(MenuAdministracja, "MenuUruchamianie", QStringLiteral("Uruchom system"),
                                 QKeySequence(QStringLiteral("Ctrl+F12")), [this] { MenuUruchamianieClick(); });
    MenuAdministracja->addSeparator();
    MenuImport = podmenu(MenuAdministracja, "MenuImport", QStringLiteral("Import"));
    MenuImportAdmin = Polecenie(MenuImport, "MenuImportAdmin", QStringLiteral("Plik bazy programu ADMIN"), {},
                                [this] { MenuImportAdminClick(); });
    MenuImportVendrix =
        Polecenie(MenuImport, "MenuImportVendrix", QStringLiteral("Baza Vendrix"), {}, [this] { MenuImportVendrixClick(); });
    MenuProjektowanie = podmenu(MenuAdministracja, "MenuProjektowanie", QStringLiteral("Projektowanie"));
    MenuProjektowanieSystemu = Polecenie(MenuProjektowanie, "MenuProjektowanieSystemu", QStringLiteral("Projektowanie systemu"),
                                         QKeySequence(QStringLiteral("Ctrl+D")), [this] { MenuProjektowanieSystemuClick(); });
    MenuPrzejazdy = Polecenie(MenuProjektowanie, "MenuPrzejazdy", QStringLiteral("Przejazdy, bramy"),
                              QKeySequence(QStringLiteral("Alt+B")), [this] { MenuPrzejazdyClick(); });
    MenuUzytkownicyGrupy = Polecenie(MenuProjektowanie, "MenuUzytkownicyGrupy",
                                     QStringLiteral("Użytkownicy, grupy, adresy i obszary"),
                                     QKeySequence(QStringLiteral("Alt+U")), [this] { MenuUzytkownicyGrupyClick(); });
    MenuProjektowanieWizualizacji =
        Polecenie(MenuProjektowanie, "MenuProjektowanieWizualizacji", QStringLiteral("Projektowanie wizualizacji"),
                  QKeySequence(QStringLiteral("Alt+D")), [this] { MenuProjektowanieWizualizacjiClick(); });
    MenuMagazynIdentyfikatorow = Polecenie(MenuProjektowanie, "MenuMagazynIdentyfikatorow",
                                           QStringLiteral("Magazyn Identyfikatorów"), QKeySequence(QStringLiteral("Alt+I")),
                                           [this] { MenuMagazynIdentyfikatorowClick(); });
    MenuMiejscaParkingowe = Polecenie(MenuProjektowanie, "MenuMiejscaParkingowe", QStringLiteral("Miejsca parkingowe"),
                                      QKeySequence(QStringLiteral("Alt+P")), [this] { MenuMiejscaParkingoweClick(); });
    MenuNarzedzia = podmenu(MenuAdministracja, "MenuNarzedzia", QStringLiteral("Narzędzia"));
    MenuPowieloneTranspondery = Polecenie(MenuNarzedzia, "MenuPowieloneTranspondery",
                                          QStringLiteral("Wyszukaj powielone transpondery"), {},
                                          [this] { MenuPowieloneTransponderyClick(); });
    MenuProgramowanie = podmenu(MenuAdministracja, "MenuProgramowanie", QStringLiteral("Programowanie"));
    MenuProgramowanieCentrale =
        Polecenie(MenuProgramowanie, "MenuProgramowanieCentrale", QStringLiteral("Centrale ZARVO"), {},
                  [this] { MenuProgramowanieCentraleClick(); });
    MenuNarzedziaSystemowe = podmenu(MenuAdministracja, "MenuNarzedziaSystemowe", QStringLiteral("Narzędzia systemowe"));
    MenuMenedzerUrzadzen =
        Polecenie(MenuNarzedziaSystemowe, "MenuMenedzerUrzadzen", QStringLiteral("Menedżer urządzeń"), {},
                  [this] { MenuMenedzerUrzadzenClick(); });
    MenuAdministracja->addSeparator();
    // close() goes through closeEvent, so the menu item asks the same questions as the title-bar
    // button.
    MenuZamknij = Polecenie(MenuAdministracja, "MenuZamknij", QStringLiteral("Zamknij"), {}, [this] { close(); });

    MenuPortier = podmenu(nullptr, "MenuPortier", QStringLiteral("Portier"));
    OknoPodgladuMenu(MenuPortier, MenuWejscia, "MenuWejscia", QStringLiteral("Wizualizacja wejść"),
                     QKeySequence(QStringLiteral("Ctrl+E")), RodzajOkna::Wejscia);
    OknoPodgladuMenu(MenuPortier, MenuWyjscia, "MenuWyjscia", QStringLiteral("Wizualizacja wyjść"),
                     QKeySequence(QStringLiteral("Ctrl+Y")), RodzajOkna::Wyjscia);
    OknoPodgladuMenu(MenuPortier, MenuPrzyciski, "MenuPrzyciski", QStringLiteral("Przyciski"),
                     QKeySequence(QStringLiteral("Ctrl+P")), RodzajOkna::Przyciski);
    OknoPodgladuMenu(MenuPortier, MenuZdarzenia, "MenuZdarzenia", QStringLiteral("Zdarzenia"),
                     QKeySequence(QStringLiteral("Ctrl+Z")), RodzajOkna::Zdarzenia);
    OknoPodgladuMenu(MenuPortier, MenuZdarzeniaAktywne, "MenuZdarzeniaAktywne", QStringLiteral("Zdarzenia aktywne"),
                     QKeySequence(QStringLiteral("Ctrl+A")), RodzajOkna::ZdarzeniaAktywne);
    OknoPodgladuMenu(MenuPortier, MenuWizualizacjaBramy, "MenuWizualizacjaBramy", QStringLiteral("Bramy"),
                     QKeySequence(QStringLiteral("Ctrl+B")), RodzajOkna::Bramy);
    OknoPodgladuMenu(MenuPortier, MenuWizualizacjaPrzejazdy, "MenuWizualizacjaPrzejazdy", QStringLiteral("Przejazdy"),
                     QKeySequence(QStringLiteral("Ctrl+J")), RodzajOkna::Przejazdy);
    OknoPodgladuMenu(MenuPortier, MenuCzytniki, "MenuCzytniki", QStringLiteral("Czytniki"),
                     QKeySequence(QStringLiteral("Ctrl+C")), RodzajOkna::Czytniki);
    MenuPortier->addSeparator();
    OknoPodgladuMenu(MenuPortier, MenuZdarzeniaCentrali, "MenuZdarzeniaCentrali", QStringLiteral("Zdarzenia centrali"),
                     QKeySequence(QStringLiteral("Alt+Z")), RodzajOkna::ZdarzeniaCentrali);
    MenuPortier->addSeparator();
    MenuWizualizacja = Polecenie(MenuPortier, "MenuWizualizacja", QStringLiteral("Wizualizacja 3D"),
                                 QKeySequence(QStringLiteral("Ctrl+O")), [this] { MenuWizualizacjaClick(); });
    MenuPortier->addSeparator();
    MenuRaport = Polecenie(MenuPortier, "MenuRaport", QStringLiteral("Raport"), QKeySequence(QStringLiteral("Ctrl+R")),
                           [this] { MenuRaportClick(); });
    MenuRaportZmian = Polecenie(MenuPortier, "MenuRaportZmian", QStringLiteral("Raport zmian"),
                                QKeySequence(QStringLiteral("Ctrl+Shift+R")), [this] { MenuRaportZmianClick(); });

    MenuOkna = podmenu(nullptr, "MenuOkna", QStringLiteral("Okna"));
    MenuRozmiesc = Polecenie(MenuOkna, "MenuRozmiesc", QStringLiteral("Rozmieść równo"), {}, [this] { MdiArea->tileSubWindows(); });
    MenuKaskada = Polecenie(MenuOkna, "MenuKaskada", QStringLiteral("Ułóż kaskadowo"), {}, [this] { MdiArea->cascadeSubWindows(); });
    MenuRozmiescIkony = Polecenie(MenuOkna, "MenuRozmiescIkony", QStringLiteral("Rozmieść ikony"), {}, [this] {
        // Only windows that are already minimized are minimized again, which rearranges their
        // icons.
        for (QMdiSubWindow* okno : MdiArea->subWindowList())
            if (okno->isMinimized())
                okno->showMinimized();
    });
    MenuMinimalizuj = Polecenie(MenuOkna, "MenuMinimalizuj", QStringLiteral("Minimalizuj"), {}, [this] {
        const auto okna = MdiArea->subWindowList();
        // Windows are minimized from the last in the list to the first.
        for (auto it = okna.rbegin(); it != okna.rend(); ++it)
            (*it)->showMinimized();
    });
    MenuPrzywroc = Polecenie(MenuOkna, "MenuPrzywroc", QStringLiteral("Przywróć"), {}, [this] {
        for (QMdiSubWindow* okno : MdiArea->subWindowList())
            okno->showNormal();
    });

    Pomoc1 = podmenu(nullptr, "Pomoc1", QStringLiteral("Pomoc"));
    MenuAbout = Polecenie(Pomoc1, "MenuAbout", QStringLiteral("O programie"), QKeySequence(QStringLiteral("Ctrl+F1")),
                          [this] { PokazInformacje(); });
}

// The options hold the server's address and the cloud's identity: not for
// whoever happens to sit at the desk.
void TFormMain::MenuOpcjeClick() {
    // IdAdministratora is 0 until someone logs in.
    if (IdAdministratora == 0) {
        ui::MessageBox(this, QStringLiteral("Brak autoryzacji"),
                       QStringLiteral("Należy zalogować się, aby zmieniać opcje systemu."), ui::Icon::Warning);
        return;
    }
    // Nothing opens before UtworzFormy has made the options dialog.
    if (FormOptions)
        WykonajModalnie(*FormOptions);
}

// The address and facility id come from the options dialog's edits; the key is the window's own
// FacilityKey. Nothing is sent when there is no cloud link.
void TFormMain::UstawPoswiadczeniaChmury(const TFormOptions& opcje) {
    if (DMCloud)
        DMCloud->SetCredentials(opcje.EditCloudAddress->text().toStdString(),
                                opcje.EditFacilityId->text().toStdString(), FacilityKey.toStdString());
}

void TFormMain::ZbudujPasekStanu() {
    // A width of 0 leaves the panel unfixed. Panel0 stretches across the left, while Panel1 (20
    // px) and Panel2 (100 px) stay at the right as permanent panels.
    const auto panel = [&](const char* nazwa, int szerokosc) {
        auto* etykieta = new QLabel(this);
        etykieta->setObjectName(QString::fromLatin1(nazwa));
        etykieta->setFrameShape(QFrame::Panel);
        etykieta->setFrameShadow(QFrame::Sunken);
        if (szerokosc > 0)
            etykieta->setFixedWidth(szerokosc);
        return etykieta;
    };
    Panel0 = panel("Panel0", 0);
    Panel1 = panel("Panel1", 20);
    Panel2 = panel("Panel2", 100);
    statusBar()->addWidget(Panel0, 1);
    statusBar()->addPermanentWidget(Panel1);
    statusBar()->addPermanentWidget(Panel2);
    // Clicks on Panel1, the bus warning icon, reach eventFilter and open the diagnostics.
    Panel1->installEventFilter(this);
}

// Catches std::exception and anything else, logs it under the fixed line, and never rethrows.
// Callers go on with whatever was set before the throw: Send then returns 0, and closeEvent
// refuses the close.
void TFormMain::Bezpiecznie(const std::function<void()>& obsluga) {
    try {
        obsluga();
    } catch (const std::exception& wyjatek) {
        ZapiszWyjatek(wyjatek, "UnitMain", LiniaObslugi);
    } catch (...) {
        ZapiszWyjatek("unknown exception", "UnitMain", LiniaObslugi);
    }
}

// ---------------------------------------------------------------- messages

void TFormMain::Post(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    // Qt takes ownership of the event and deletes it after delivery, or unhandled when the window
    // goes.
    QCoreApplication::postEvent(this, new ZdarzenieKomunikatu(message, wParam, lParam));
}

void TFormMain::PostWaiting(std::shared_ptr<platform::CoalescedMessage> waiting, unsigned message,
                            std::intptr_t wParam) {
    QCoreApplication::postEvent(this, new ZdarzenieKomunikatu(message, wParam, std::move(waiting)));
}

std::intptr_t TFormMain::Send(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    // Off the window's thread, Send falls back to posting and returns 0 at once; on its thread the
    // message is handled synchronously and its result returned.
    if (QThread::currentThread() != thread()) {
        Post(message, wParam, lParam);
        return 0;
    }
    std::intptr_t wynik = 0;
    Bezpiecznie([&] { wynik = ObsluzKomunikat(message, wParam, lParam); });
    return wynik;
}

bool TFormMain::event(QEvent* event) {
    if (event->type() == TypKomunikatu) {
        auto* k = static_cast<ZdarzenieKomunikatu*>(event);
        // When the cell holds nothing the message is skipped, but the event still counts as
        // handled.
        if (const auto lParam = k->WezLParam())
            Bezpiecznie([&] { ObsluzKomunikat(k->message, k->wParam, *lParam); });
        return true;
    }
    // The hints go to the first panel, as the desk has always shown them.
    if (event->type() == QEvent::StatusTip) {
        Panel0->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

std::intptr_t TFormMain::ObsluzKomunikat(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    const auto odswiez = [](OknoPodgladu* okno) {
        if (okno)
            okno->Odswiez();
    };
    switch (message) {
    case WM_IKONA_ZASOBNIKA:
        NaIkoneZasobnika(lParam);
        break;
    case WM_ODSWIEZ_PRZYCISKI:
        // Both windows that paint the button tiles are repainted.
        for (OknoPodgladu* okno : {OknoPrzyciski, OknoWizualizacja})
            if (okno)
                okno->Widget()->update();
        break;
    case WM_ZDARZENIE:
        NaZdarzenie(wParam, lParam);
        break;
    case WM_WEJSCIA_WYJSCIA:
        NaWejsciaWyjscia();
        break;
    case WM_ODCZYT_IDENTYFIKATORA:
        odswiez(OknoCzytniki);
        break;
    case WM_BRAMA:
        odswiez(OknoBramy);
        break;
    case WM_PRZEJAZD:
        odswiez(OknoPrzejazdy);
        break;
    case WM_ZDARZENIE_CENTRALI:
        odswiez(OknoZdarzeniaCentrali);
        break;
    case WM_STAN_KARTY:
        // lParam is CoalescedMessage::Several when several boards of the bus
        // changed before this was handled: the diagnostics take it as all.
        if (OknoDiagnostyka)
            OknoDiagnostyka->OdswiezKarte(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    default:
        break;
    }
    return 0;
}

void TFormMain::NaIkoneZasobnika(std::intptr_t lParam) {
    // 515 is what the tray double click posts: the window is restored and brought forward. 517,
    // the context request, does nothing.
    if (lParam == 515) {
        showNormal();
        raise();
        activateWindow();
    } else if (lParam == 517) {
        // The icon's pop-up menu has no items.
    }
}

void TFormMain::NaZdarzenie(std::intptr_t wParam, std::intptr_t lParam) {
    // lParam 1 adds the event kind's id to the sounding list and 0 removes it; other values only
    // refresh the windows. Kinds without a sound are ignored, and an id is never listed twice.
    if (lParam == 0 || lParam == 1) {
        const auto* rodzaj = Polaczony<Object_Rodzaj_Zdarzenia>(RodzajeZdarzen, static_cast<int>(wParam));
        if (rodzaj && !rodzaj->Dzwiek.empty()) {
            const int id = rodzaj->Id();
            const auto jest = std::find(AktywneDzwieki.begin(), AktywneDzwieki.end(), id);
            if (lParam == 1 && jest == AktywneDzwieki.end())
                AktywneDzwieki.push_back(id);
            else if (lParam == 0 && jest != AktywneDzwieki.end())
                AktywneDzwieki.erase(jest);
            OdtworzDzwieki();
        }
    }
    if (OknoZdarzenia)
        OknoZdarzenia->Odswiez();
    if (OknoZdarzeniaAktywne)
        OknoZdarzeniaAktywne->Odswiez();
    if (OknoWizualizacja)
        OknoWizualizacja->OdswiezZdarzenia();
}

void TFormMain::OdtworzDzwieki() {
    if (!odtwarzacz_)
        return;
    const auto* rodzaj =
        AktywneDzwieki.empty() ? nullptr : Polaczony<Object_Rodzaj_Zdarzenia>(RodzajeZdarzen, AktywneDzwieki.back());
    if (rodzaj)
        odtwarzacz_->Odtwarzaj(QString::fromUtf8(rodzaj->Dzwiek.c_str()));
    else
        odtwarzacz_->Zatrzymaj();
}

void TFormMain::UstawOdtwarzacz(OdtwarzaczDzwiekow* odtwarzacz) {
    // A null player brings back the window's own system player.
    odtwarzacz_ = odtwarzacz ? odtwarzacz : odtwarzaczWlasny_.get();
}

void TFormMain::UstawZegar(std::function<QDateTime()> zegar) {
    // A null clock brings back the current system time.
    zegar_ = zegar ? std::move(zegar) : [] { return QDateTime::currentDateTime(); };
}

// A window is refreshed only when one of the rows it paints belongs to a
// board: the controllers' outputs change without the bus.
void TFormMain::NaWejsciaWyjscia() {
    const auto widoczneNaKarcie = [](OknoPodgladu* okno, Objects* kontener, auto naKarcie) {
        if (!okno || !kontener || kontener->Rozmiar() == 0)
            return false;
        // Only the visible rows are checked, clamped to the container: visible rows 5..20 over 12
        // elements check indices 5 to 11, and a negative first row counts as 0.
        const int koniec = std::min(okno->KoniecWidocznych(), kontener->Rozmiar());
        for (int i = std::max(okno->PierwszyWidoczny(), 0); i < koniec; ++i)
            if (Object* element = kontener->Element(i); element && naKarcie(element))
                return true;
        return false;
    };
    if (widoczneNaKarcie(OknoWejscia, Wejscia, [](Object* e) { return static_cast<Object_Wejscie*>(e)->Karta != nullptr; }))
        OknoWejscia->Odswiez();
    if (widoczneNaKarcie(OknoWyjscia, Wyjscia, [](Object* e) { return static_cast<Object_Wyjscie*>(e)->Karta != nullptr; }))
        OknoWyjscia->Odswiez();
}

// ---------------------------------------------------------------- windows

OknoPodgladu*& TFormMain::Wskaznik(RodzajOkna rodzaj) {
    switch (rodzaj) {
    case RodzajOkna::Zdarzenia: return OknoZdarzenia;
    case RodzajOkna::ZdarzeniaAktywne: return OknoZdarzeniaAktywne;
    case RodzajOkna::ZdarzeniaCentrali: return OknoZdarzeniaCentrali;
    case RodzajOkna::Wejscia: return OknoWejscia;
    case RodzajOkna::Wyjscia: return OknoWyjscia;
    case RodzajOkna::Bramy: return OknoBramy;
    case RodzajOkna::Przejazdy: return OknoPrzejazdy;
    case RodzajOkna::Przyciski: return OknoPrzyciski;
    case RodzajOkna::Czytniki: return OknoCzytniki;
    case RodzajOkna::Diagnostyka: return OknoDiagnostyka;
    case RodzajOkna::Wizualizacja: return OknoWizualizacja;
    // MiejscaParkingowe, like any value not listed, falls through to the final return.
    case RodzajOkna::MiejscaParkingowe: break;
    }
    return OknoMiejscaParkingowe;
}

// One instance each: a second command shows the open window. The
// controller-event monitor is a window of its own, the others are MDI
// children.
void TFormMain::OtworzOkno(RodzajOkna rodzaj) {
    // A reference, so the assignment below updates the window's member.
    OknoPodgladu*& wskaznik = Wskaznik(rodzaj);
    if (wskaznik) {
        QWidget* okno = wskaznik->Widget();
        // For an MDI child the frame is made the active subwindow before the widget is raised.
        if (auto* ramka = qobject_cast<QMdiSubWindow*>(okno->parentWidget()))
            MdiArea->setActiveSubWindow(ramka);
        okno->show();
        okno->raise();
        return;
    }
    const FabrykaOkna& fabryka = FabrykaOknaRodzaju(rodzaj);
    if (!fabryka)
        return;
    // A kind without a factory, or a factory returning null, opens nothing.
    OknoPodgladu* nowe = fabryka();
    if (!nowe)
        return;
    wskaznik = nowe;
    QWidget* okno = nowe->Widget();
    okno->setAttribute(Qt::WA_DeleteOnClose);
    // The pointer is cleared only if it still names this window, so a later window of the same
    // kind stays recorded.
    connect(okno, &QObject::destroyed, this, [this, rodzaj, nowe] {
        if (Wskaznik(rodzaj) == nowe)
            Wskaznik(rodzaj) = nullptr;
    });
    // The Qt::Window flag makes the controller-event monitor a top-level window outside the MDI
    // area.
    if (rodzaj == RodzajOkna::ZdarzeniaCentrali)
        okno->setWindowFlag(Qt::Window);
    else
        MdiArea->addSubWindow(okno)->setAttribute(Qt::WA_DeleteOnClose);
    okno->show();
}

void TFormMain::ZamknijOknaPodgladu() {
    // Closing deletes each window through WA_DeleteOnClose, and its destroyed connection clears
    // the pointer.
    for (RodzajOkna rodzaj :
         {RodzajOkna::Wizualizacja, RodzajOkna::Wejscia, RodzajOkna::Przyciski, RodzajOkna::Wyjscia,
          RodzajOkna::Zdarzenia, RodzajOkna::ZdarzeniaAktywne, RodzajOkna::Bramy, RodzajOkna::Przejazdy,
          RodzajOkna::Czytniki, RodzajOkna::ZdarzeniaCentrali, RodzajOkna::Diagnostyka,
          RodzajOkna::MiejscaParkingowe})
        if (OknoPodgladu* okno = Wskaznik(rodzaj))
            okno->Widget()->close();
    if (OknoKomunikaty)
        OknoKomunikaty->close();
    if (OknoStatus)
        OknoStatus->close();
}

void TFormMain::OtworzOknaZRejestru() {
    // The key is not created here; when it is missing no window is reopened.
    if (!Rejestr || !Rejestr->openKey(ui::KluczUstawien, false))
        return;
    for (const OknoRejestru& o : OknaRejestru)
        if (Rejestr->readInteger(o.wartosc).value_or(0) != 0)
            OtworzOkno(o.rodzaj);
    Rejestr->closeKey();
}

void TFormMain::ZapiszOknaDoRejestru() {
    if (!Rejestr || !Rejestr->openKey(ui::KluczUstawien, true))
        return;
    for (const OknoRejestru& o : OknaRejestru)
        Rejestr->writeInteger(o.wartosc, Wskaznik(o.rodzaj) ? 1 : 0);
    Rejestr->closeKey();
}

void TFormMain::DodajKomunikat(const std::string& tekst) {
    DodajKomunikat(QString::fromStdString(tekst));
}

void TFormMain::DodajKomunikat(const QString& tekst) {
    // An existing log window is shown again before the line is added.
    if (OknoKomunikaty) {
        OknoKomunikaty->show();
    } else {
        OknoKomunikaty = new TFormKomunikaty;
        // The log deletes itself on close, so the pointer is cleared and the next message creates
        // a new window.
        connect(OknoKomunikaty, &QObject::destroyed, this, [this] { OknoKomunikaty = nullptr; });
        MdiArea->addSubWindow(OknoKomunikaty)->setAttribute(Qt::WA_DeleteOnClose);
        OknoKomunikaty->show();
    }
    OknoKomunikaty->Dodaj(tekst);
}

void TFormMain::PokazStatus() {
    if (!OknoStatus) {
        OknoStatus = new TFormStatus;
        connect(OknoStatus, &QObject::destroyed, this, [this] { OknoStatus = nullptr; });
    }
    OknoStatus->show();
    // Status figures are filled in only when a CPU monitor exists.
    if (CPUMonitor)
        OknoStatus->OdswiezStatus(*CPUMonitor);
}

void TFormMain::PokazInformacje() {
    TFormAbout about(this);
    WykonajModalnie(about);
}

// ---------------------------------------------------------------- status bar

bool TFormMain::eventFilter(QObject* obiekt, QEvent* event) {
    if (obiekt == Panel1 && event->type() == QEvent::MouseButtonRelease) {
        StatusBarClick();
        // The release is consumed and does not reach the label.
        return true;
    }
    return QMainWindow::eventFilter(obiekt, event);
}

void TFormMain::StatusBarClick() {
    if (MenuDiagnostyka->isEnabled())
        MenuDiagnostyka->trigger();
}

void TFormMain::UstawPanel1() {
    // The warning icon shows while BladMagistrali is set; otherwise the panel is empty.
    if (BladMagistrali)
        Panel1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    else
        Panel1->clear();
}

// ---------------------------------------------------------------- closing

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Bezpiecznie([this] { FormShow(); });
}

void TFormMain::FormShow() {
    Probkuj("FormMainShow");
    // Later shows, after a restore from the tray for example, repeat nothing.
    if (Pokazane)
        return;
    Pokazane = true;
    SprawdzWatki();
    TimerConnect->start();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    bool wolno = false;
    // If FormCloseQuery throws, wolno stays false and the window stays open.
    Bezpiecznie([&] { wolno = FormCloseQuery(); });
    if (!wolno) {
        event->ignore();
        return;
    }
    Bezpiecznie([this] { FormClose(); });
    event->accept();
    // Zamknieto goes out only after the close is accepted and FormClose has run.
    emit Zamknieto();
}

bool TFormMain::FormCloseQuery() {
    if (KoniecSesji)
        return true;
    // Without a connection there is no account to check.
    const bool polaczony = DM && DM->FDConnection.connected();
    // When WymagajUprawnien returns false, closing is refused without the final question.
    if (polaczony && !WymagajUprawnien())
        return false;
    return ui::MessageBox(this, QStringLiteral("Zamykanie programu"), QStringLiteral("Czy zakończyć pracę programu?"),
                          ui::Icon::Question, ui::Yes | ui::No, ui::Yes) == ui::Yes;
}

// Only the logic stops: no stop event is logged, and the cloud link and
// the encoders are left to the end of the process. The buses' poll threads
// end here, with the runtime.
void TFormMain::FormClose() {
    zamkniety_ = true;
    TimerMozg->stop();
    if (MozgIsRunning())
        MozgStop();
    // The open windows are saved here, while they still exist: FormDestroy deletes them later.
    ZapiszOknaDoRejestru();
}

void TFormMain::AplikacjaBezczynnosc() {
    // Shown even when it was hidden, then brought forward like the tray's double click.
    setVisible(true);
    showNormal();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- forms

void UtworzFormy() {
    // FormMain comes first because the dialogs are its children, and FormOptions exists before its
    // values are read.
    FormMain = new TFormMain;
    FormOptions = new TFormOptions(FormMain);
    // The cloud link has the facility's credentials from the start, not only
    // once the options have been confirmed.
    FormMain->UstawPoswiadczeniaChmury(*FormOptions);
    FormZmianaHasla = new TFormZmianaHasla(FormMain);
    FormLogowanie = new TFormLogowanie(FormMain);
    UtworzDialogiEdycji(FormMain);
    UtworzOknaMieszkancow(FormMain);
}

// The main window has accepted its close, so the program ends: the event
// loops are left without asking the other windows again. A quit would ask
// each to close and give up at the first that refuses (the day's backup
// running, a controller's programming run, the start's information), which
// left the process running without its window; the main window's going
// ends those windows' work.
void UstawKoniecPoZamknieciu(TFormMain& okno) {
    QObject::connect(
        &okno, &TFormMain::Zamknieto, QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
}

void UsunFormy() {
    // The dialogs belong to the main window.
    delete FormMain;
    FormMain = nullptr;
    FormOptions = nullptr;
    FormZmianaHasla = nullptr;
    FormLogowanie = nullptr;
    FormMagistraleEdycja = nullptr;
    FormKartyEdycja = nullptr;
    FormCzytnikiEdycja = nullptr;
    FormEnkoderyEdycja = nullptr;
}
