/*
 * A window that programs or reads back the ZARVO controllers of the global Centrale and scans a
 * COM port for controllers not yet known. The programming tab shows the controllers with a tick
 * mark kept in each one's StanProgramowania bits, next to the keypads of the controller last
 * chosen; the scanning tab shows copies of what the scan found. A run (ProgramowanieCentral in
 * run_) or a scan (SkanowanieCentral in skan_) advances one step per tick of a shared 1 ms timer,
 * while the flags Praca and Skanowanie keep the other one, tab changes, closing and sub-windows
 * out. Each start clears MemoStatus and names a log file; KoniecPracy or KoniecSkanowania end the
 * job and write the file, and a stop runs the remaining steps at once before that end.
 */
#include "controllers/TFormProgramowanieCentrale.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

#include "controllers/TFormCentralaKonfiguracja.h"
#include "core/Czas.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "database/OtwarteNaChwile.h"
#include "database/TDM.h"
#include "designer/UnitProjektowanie.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/ProgramowanieCentral.h"
#include "devices/SlotyCentrali.h"
#include "devices/ZapisProgramowania.h"
#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;
namespace sp = stan_programowania;

namespace {

// Set from outside through UstawOtwieraczLokali; while it is empty the "Lokale" button shows
// nothing.
OtwieraczLokali otwieraczLokali;

constexpr int WysokoscWiersza = 18;
// The progress label and bar are refreshed at most every 250 ms while a run steps, except at its
// maximum or when forced.
constexpr std::uint32_t OdswiezanieMs = 250;
// How often a close waiting for a box looks again.
constexpr int PonowZamkniecieMs = 50;
// The scan range used when the "Od" or "Do" field is empty or does not parse.
constexpr int DomyslnyOd = 1;
constexpr int DomyslnyDo = 9999;

// The run buttons take "Za&trzymaj" while their job runs and one of the captions below when it
// ends.
const QString Zatrzymaj = QStringLiteral("Za&trzymaj");
const QString Programuj = QStringLiteral("&Programuj");
const QString Odczytywanie = QStringLiteral("Odczy&tywanie");
const QString Skanuj = QStringLiteral("&Skanuj");

// Indexed by column: the programming grid uses all 10 captions, the scan grid only the first 9.
const char* const NaglowkiCentral[] = {"L.p.", "Wybór", "Nazwa", "COM Centrali", "Numer seryjny", "Numer sieciowy",
                                       "Typ", "Wersja", "Adres Centrali PC", "Odczyt konfiguracji"};

// What a row of the controller grids shows: a configured controller, or
// one a scan found.
struct WierszCentrali {
    QString Nazwa;
    int Com = 0;
    int NumerSeryjny = 0;
    int Adres = 0;
    std::uint8_t Typ = 0;
    std::uint8_t Wersja = 0;
    int AdresPC = 0;
    DataCzas Konfiguracja{};
    std::uint8_t Stan = 0;
};

// Null for a position outside the container or with no container, so callers can pass a grid row
// minus 1 unchecked, header row included.
Object_Zarvo_Centrala* CentralaNaPozycji(int pozycja) {
    return Centrale && pozycja >= 0 && pozycja < Centrale->Rozmiar()
               ? static_cast<Object_Zarvo_Centrala*>(Centrale->Element(pozycja))
               : nullptr;
}

// Two upper-case hex digits after a lower-case prefix: 10 gives "0x0A", 255 gives "0xFF".
QString Hex(std::uint8_t bajt) { return QStringLiteral("0x") + QStringLiteral("%1").arg(bajt, 2, 16, QLatin1Char('0')).toUpper(); }

// Windows colour values as the status bits paint them: the last bit that
// matches wins.
QColor KolorStanu(std::uint8_t stan, const QColor& zwykly) {
    // For example, WToku together with Gotowa paints green, and Blad alone red.
    QColor kolor = zwykly;
    if (stan & sp::WToku)
        kolor = QColor(0, 0, 255);
    if (stan & sp::Blad)
        kolor = QColor(255, 0, 0);
    if (stan & sp::Gotowa)
        kolor = QColor(0, 128, 0);
    return kolor;
}

// Falls back to zamiast for an empty field, which the digit validator allows; "007" gives 7.
int Liczba(const QLineEdit* pole, int zamiast) {
    bool ok = false;
    const int n = pole->text().toInt(&ok);
    return ok ? n : zamiast;
}

// Not auto-default, so that ButtonZamknij stays the only default button of the window.
QPushButton* Przycisk(const QString& tekst, const char* nazwa, QWidget* rodzic) {
    auto* p = new QPushButton(tekst, rodzic);
    p->setObjectName(QString::fromLatin1(nazwa));
    p->setAutoDefault(false);
    return p;
}

QCheckBox* Opcja(const QString& tekst, const char* nazwa, bool stan, QWidget* rodzic) {
    auto* c = new QCheckBox(tekst, rodzic);
    c->setObjectName(QString::fromLatin1(nazwa));
    c->setChecked(stan);
    return c;
}

QLineEdit* PoleLiczby(const QString& tekst, const char* nazwa, int cyfry, QWidget* rodzic) {
    auto* e = new QLineEdit(tekst, rodzic);
    e->setObjectName(QString::fromLatin1(nazwa));
    e->setMaxLength(cyfry);
    // Digits only, up to cyfry characters: 5 allows at most 99999.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setMaximumWidth(60);
    return e;
}

} // namespace

void UstawOtwieraczLokali(OtwieraczLokali otwieracz) { otwieraczLokali = std::move(otwieracz); }

TFormProgramowanieCentrale::TFormProgramowanieCentrale(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("FormProgramowanieCentrale"));
    setWindowTitle(QStringLiteral("Programowanie centrali ZARVO"));
    // With WA_DeleteOnClose an accepted close deletes the window, which is why closing waits for
    // boxes and a question guards against the window going.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 450);
    resize(817, 450);

    PopupMenuCentrale = new QMenu(this);
    PopupMenuCentrale->setObjectName(QStringLiteral("PopupMenuCentrale"));
    QAction* zaznacz = PopupMenuCentrale->addAction(QStringLiteral("Zaznacz wszystkie"));
    zaznacz->setObjectName(QStringLiteral("MenuZaznaczWszystkie"));
    connect(zaznacz, &QAction::triggered, this, [this] { MenuZaznaczWszystkieClick(); });
    QAction* odznacz = PopupMenuCentrale->addAction(QStringLiteral("Odznacz wszystkie"));
    odznacz->setObjectName(QStringLiteral("MenuOdznaczWszystkie"));
    connect(odznacz, &QAction::triggered, this, [this] { MenuOdznaczWszystkieClick(); });

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    ZbudujProgramowanie();
    ZbudujSkanowanie();
    PageControl->setCurrentWidget(TabSheetProgramowanie);
    // A run holds the tab it started on.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int zakladka) {
        if ((Praca || Skanowanie) && zakladka != zakladka_) {
            PageControl->setCurrentIndex(zakladka_);
            return;
        }
        zakladka_ = zakladka;
    });

    ButtonZamknij = Przycisk(QStringLiteral("&Zamknij"), "ButtonZamknij", this);
    ButtonZamknij->setDefault(true);
    connect(ButtonZamknij, &QPushButton::clicked, this, [this] { ButtonZamknijClick(); });

    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(PageControl, 1);
    auto* dol = new QHBoxLayout;
    dol->addStretch(1);
    dol->addWidget(ButtonZamknij);
    uklad->addLayout(dol);

    // The two 100 ms timers only show elapsed time; the work itself is driven by TimerKroku, one
    // precise 1 ms timer shared by runs and scans through Krok.
    TimerProgramowanie = new QTimer(this);
    TimerProgramowanie->setInterval(100);
    connect(TimerProgramowanie, &QTimer::timeout, this, [this] { TimerProgramowanieTimer(); });
    TimerSkanowanie = new QTimer(this);
    TimerSkanowanie->setInterval(100);
    connect(TimerSkanowanie, &QTimer::timeout, this, [this] { TimerSkanowanieTimer(); });
    TimerKroku = new QTimer(this);
    TimerKroku->setInterval(1);
    TimerKroku->setTimerType(Qt::PreciseTimer);
    connect(TimerKroku, &QTimer::timeout, this, [this] { Krok(); });

    ui::PrzywrocPozycjeOkna(*this, true);
    ZbudujZnacznik();
    // Every controller opens ticked; the assignment replaces all the bits of StanProgramowania
    // with Wybrana alone.
    for (int i = 0; Centrale && i < Centrale->Rozmiar(); ++i)
        CentralaNaPozycji(i)->StanProgramowania = sp::Wybrana;
}

TFormProgramowanieCentrale::~TFormProgramowanieCentrale() {
    // Destroyed with its owner during a run: the run ends stopped, its log
    // written, and the scan's probe leaves the tick.
    if (run_)
        ZatrzymajPrace();
    if (skan_)
        ZatrzymajSkanowanie();
    ui::ZapiszPozycjeOkna(*this);
}

void TFormProgramowanieCentrale::ZbudujProgramowanie() {
    TabSheetProgramowanie = new QWidget;
    TabSheetProgramowanie->setObjectName(QStringLiteral("TabSheetProgramowanie"));
    PageControl->addTab(TabSheetProgramowanie, QStringLiteral("Programowanie"));

    GroupBoxZarvoCentrale = new QGroupBox(QStringLiteral("Centrale ZARVO"), TabSheetProgramowanie);
    GroupBoxZarvoCentrale->setObjectName(QStringLiteral("GroupBoxZarvoCentrale"));
    DrawGridZarvoCentrale = SiatkaCentral("DrawGridZarvoCentrale", 10, false);
    (new QVBoxLayout(GroupBoxZarvoCentrale))->addWidget(DrawGridZarvoCentrale);
    // The viewport filter catches clicks on cells and the grid filter catches Space; both end in
    // DrawGridZarvoCentraleMouseUp.
    DrawGridZarvoCentrale->viewport()->installEventFilter(this);
    DrawGridZarvoCentrale->installEventFilter(this);
    connect(DrawGridZarvoCentrale, &ui::DrawGrid::headerClicked, this,
            [this](int kolumna) { DrawGridZarvoCentraleHeaderClick(kolumna); });

    GroupBoxZarvoKlawiatury = new QGroupBox(QStringLiteral("Klawiatury"), TabSheetProgramowanie);
    GroupBoxZarvoKlawiatury->setObjectName(QStringLiteral("GroupBoxZarvoKlawiatury"));
    DrawGridZarvoKlawiatury = new ui::DrawGrid(GroupBoxZarvoKlawiatury);
    DrawGridZarvoKlawiatury->setObjectName(QStringLiteral("DrawGridZarvoKlawiatury"));
    DrawGridZarvoKlawiatury->setColumnCount(3);
    DrawGridZarvoKlawiatury->verticalHeader()->setDefaultSectionSize(WysokoscWiersza);
    DrawGridZarvoKlawiatury->setColumnWidth(0, 10);
    DrawGridZarvoKlawiatury->setCellPainter(
        [this](QPainter& p, int k, int w, const QRect& r) { RysujKlawiature(p, k, w, r); });
    // Any column of the keypad header sorts the same way, by name.
    connect(DrawGridZarvoKlawiatury, &ui::DrawGrid::headerClicked, this, [this] { DrawGridZarvoKlawiaturyHeaderClick(); });
    (new QVBoxLayout(GroupBoxZarvoKlawiatury))->addWidget(DrawGridZarvoKlawiatury);

    CBTranspondery = Opcja(QStringLiteral("Programowanie transponderów"), "CBTranspondery", true, TabSheetProgramowanie);
    CBProgramowanieRoznicowe = Opcja(QStringLiteral("Programowanie różnicowe (tylko zmiany)"),
                                     "CBProgramowanieRoznicowe", true, TabSheetProgramowanie);
    CBKonfiguracja = Opcja(QStringLiteral("Programowanie konfiguracji"), "CBKonfiguracja", false, TabSheetProgramowanie);
    CBProgramowanieSpecjalne = Opcja(QStringLiteral("Programowanie specjalne (mapa pamięci)"),
                                     "CBProgramowanieSpecjalne", false, TabSheetProgramowanie);
    CheckBoxZamknij = Opcja(QStringLiteral("Zakmnij po zakończeniu programowania"), "CheckBoxZamknij", false,
                            TabSheetProgramowanie);

    ButtonProgramuj = Przycisk(Programuj, "ButtonProgramuj", TabSheetProgramowanie);
    connect(ButtonProgramuj, &QPushButton::clicked, this, [this] { ButtonProgramujClick(); });
    ButtonOdczytuj = Przycisk(QStringLiteral("&Odczytaj"), "ButtonOdczytuj", TabSheetProgramowanie);
    connect(ButtonOdczytuj, &QPushButton::clicked, this, [this] { ButtonOdczytujClick(); });
    ProgressBar = new QProgressBar(TabSheetProgramowanie);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    LabelProgramowanie = new QLabel(QStringLiteral("--:--:--"), TabSheetProgramowanie);
    LabelProgramowanie->setObjectName(QStringLiteral("LabelProgramowanie"));
    LabelElement = new QLabel(TabSheetProgramowanie);
    LabelElement->setObjectName(QStringLiteral("LabelElement"));
    LabelElement->setMinimumWidth(120);
    MemoStatus = new QPlainTextEdit(TabSheetProgramowanie);
    MemoStatus->setObjectName(QStringLiteral("MemoStatus"));
    MemoStatus->setReadOnly(true);
    MemoStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    ButtonKonfiguracjaZCentrali = Przycisk(QStringLiteral("Konfiguruj z centrali"), "ButtonKonfiguracjaZCentrali",
                                           TabSheetProgramowanie);
    connect(ButtonKonfiguracjaZCentrali, &QPushButton::clicked, this, [this] { ButtonKonfiguracjaZCentraliClick(); });
    ButtonCentralaKonfiguracja = Przycisk(QStringLiteral("Konfiguracja centrali"), "ButtonCentralaKonfiguracja",
                                          TabSheetProgramowanie);
    connect(ButtonCentralaKonfiguracja, &QPushButton::clicked, this, [this] { ButtonCentralaKonfiguracjaClick(); });
    ButtonZarvoCentrale = Przycisk(QStringLiteral("&Centrale"), "ButtonZarvoCentrale", TabSheetProgramowanie);
    connect(ButtonZarvoCentrale, &QPushButton::clicked, this, [this] { ButtonZarvoCentraleClick(); });
    ButtonLokale = Przycisk(QStringLiteral("Lokale"), "ButtonLokale", TabSheetProgramowanie);
    connect(ButtonLokale, &QPushButton::clicked, this, [this] { ButtonLokaleClick(); });

    auto* siatki = new QHBoxLayout;
    siatki->addWidget(GroupBoxZarvoCentrale, 3);
    siatki->addWidget(GroupBoxZarvoKlawiatury, 1);
    auto* opcje = new QGridLayout;
    opcje->addWidget(CBTranspondery, 0, 0);
    opcje->addWidget(CBProgramowanieRoznicowe, 1, 0);
    opcje->addWidget(CBKonfiguracja, 0, 1);
    opcje->addWidget(CBProgramowanieSpecjalne, 1, 1);
    opcje->addWidget(ButtonProgramuj, 0, 2);
    opcje->addWidget(ButtonOdczytuj, 1, 2);
    opcje->addWidget(CheckBoxZamknij, 2, 0, 1, 2);
    opcje->addWidget(LabelProgramowanie, 2, 2);
    auto* postep = new QHBoxLayout;
    postep->addWidget(ProgressBar, 1);
    postep->addWidget(LabelElement);
    auto* przyciski = new QVBoxLayout;
    for (QPushButton* p : {ButtonKonfiguracjaZCentrali, ButtonCentralaKonfiguracja, ButtonZarvoCentrale, ButtonLokale})
        przyciski->addWidget(p);
    przyciski->addStretch(1);
    auto* memo = new QHBoxLayout;
    memo->addWidget(MemoStatus, 1);
    memo->addLayout(przyciski);
    auto* uklad = new QVBoxLayout(TabSheetProgramowanie);
    uklad->addLayout(siatki, 3);
    uklad->addLayout(opcje);
    uklad->addLayout(postep);
    uklad->addLayout(memo, 2);
}

void TFormProgramowanieCentrale::ZbudujSkanowanie() {
    TabSheetSkanowanie = new QWidget;
    TabSheetSkanowanie->setObjectName(QStringLiteral("TabSheetSkanowanie"));
    PageControl->addTab(TabSheetSkanowanie, QStringLiteral("Skanowanie"));

    auto* grupa = new QGroupBox(QStringLiteral("Centrale ZARVO"), TabSheetSkanowanie);
    grupa->setObjectName(QStringLiteral("GroupBox1"));
    DrawGridZarvoCentraleOdkryte = SiatkaCentral("DrawGridZarvoCentraleOdkryte", 9, true);
    (new QVBoxLayout(grupa))->addWidget(DrawGridZarvoCentraleOdkryte);

    EditCom = PoleLiczby(QStringLiteral("1"), "EditCom", 3, TabSheetSkanowanie);
    EditOd = PoleLiczby(QString::number(DomyslnyOd), "EditOd", 5, TabSheetSkanowanie);
    EditDo = PoleLiczby(QString::number(DomyslnyDo), "EditDo", 5, TabSheetSkanowanie);
    ButtonSkanuj = Przycisk(Skanuj, "ButtonSkanuj", TabSheetSkanowanie);
    connect(ButtonSkanuj, &QPushButton::clicked, this, [this] { ButtonSkanujClick(); });
    ProgressBarSkanowanie = new QProgressBar(TabSheetSkanowanie);
    ProgressBarSkanowanie->setObjectName(QStringLiteral("ProgressBarSkanowanie"));
    ProgressBarSkanowanie->setTextVisible(false);
    LabelSkanowanie = new QLabel(QStringLiteral("--:--:--"), TabSheetSkanowanie);
    LabelSkanowanie->setObjectName(QStringLiteral("LabelSkanowanie"));
    LabelElementSkanowanie = new QLabel(QStringLiteral("--:--:--"), TabSheetSkanowanie);
    LabelElementSkanowanie->setObjectName(QStringLiteral("LabelElementSkanowanie"));

    auto* pola = new QHBoxLayout;
    auto* label1 = new QLabel(QStringLiteral("COM"), TabSheetSkanowanie);
    label1->setObjectName(QStringLiteral("Label1"));
    pola->addWidget(label1);
    pola->addWidget(EditCom);
    pola->addWidget(new QLabel(QStringLiteral("Od"), TabSheetSkanowanie));
    pola->addWidget(EditOd);
    pola->addWidget(new QLabel(QStringLiteral("Do"), TabSheetSkanowanie));
    pola->addWidget(EditDo);
    pola->addWidget(ButtonSkanuj);
    pola->addWidget(LabelSkanowanie);
    pola->addWidget(LabelElementSkanowanie);
    pola->addStretch(1);
    auto* uklad = new QVBoxLayout(TabSheetSkanowanie);
    uklad->addWidget(grupa, 1);
    uklad->addLayout(pola);
    uklad->addWidget(ProgressBarSkanowanie);
}

ui::DrawGrid* TFormProgramowanieCentrale::SiatkaCentral(const char* nazwa, int kolumny, bool odkryte) {
    auto* siatka = new ui::DrawGrid(this);
    siatka->setObjectName(QString::fromLatin1(nazwa));
    siatka->setColumnCount(kolumny);
    siatka->horizontalHeader()->setDefaultSectionSize(32);
    siatka->verticalHeader()->setDefaultSectionSize(WysokoscWiersza);
    siatka->setColumnWidth(0, 10);
    siatka->setColumnWidth(1, 20);
    // Both controller grids share PopupMenuCentrale; it opens where the right click was, mapped
    // from the viewport to the screen.
    siatka->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(siatka, &QWidget::customContextMenuRequested, this,
            [this, siatka](const QPoint& p) { PopupMenuCentrale->popup(siatka->viewport()->mapToGlobal(p)); });
    // odkryte chooses the source of the rows: the scan's copies in Odkryte or the global Centrale.
    siatka->setCellPainter([this, siatka, odkryte](QPainter& p, int k, int w, const QRect& r) {
        RysujCentrale(*siatka, p, k, w, r, odkryte);
    });
    return siatka;
}

// A check mark in the text colour on a transparent square of the keypad
// grid's row height, so that it shows on a selected row and a plain one.
void TFormProgramowanieCentrale::ZbudujZnacznik() {
    Znacznik = QPixmap(WysokoscWiersza, WysokoscWiersza);
    Znacznik.fill(Qt::transparent);
    QPainter p(&Znacznik);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    // The stroke is drawn inside the 18 × 18 square, so RysujCentrale can centre the whole pixmap
    // on a cell.
    const QPointF znak[] = {{4.5, 9.5}, {7.5, 12.5}, {13.5, 5.5}};
    p.drawPolyline(znak, 3);
}

void TFormProgramowanieCentrale::RysujCentrale(ui::DrawGrid& siatka, QPainter& painter, int kolumna, int wiersz,
                                               const QRect& komorka, bool odkryte) {
    const QColor tekst = siatka.palette().color(QPalette::WindowText);
    painter.setPen(tekst);
    if (wiersz == 0) {
        ui::RysujTekstKomorki(siatka, painter, komorka, QString::fromUtf8(NaglowkiCentral[kolumna]), kolumna,
                              ui::DoLewej);
        return;
    }
    // The selection background is drawn before the row is known to exist, so rows past the data
    // still show the selection.
    ui::RysujTloZaznaczenia(siatka, painter, kolumna, wiersz, komorka);
    WierszCentrali w;
    if (odkryte) {
        if (wiersz - 1 >= static_cast<int>(Odkryte.size()))
            return;
        const SkanowanieCentral::Odkryta& o = Odkryte[static_cast<std::size_t>(wiersz - 1)];
        // A found controller takes the scanner's fixed PC address and leaves name, date and state
        // empty.
        w = {{}, o.Com, o.NumerSeryjny, o.Adres, o.Typ, o.Wersja, SkanowanieCentral::AdresPC, {}, 0};
    } else {
        const Object_Zarvo_Centrala* c = CentralaNaPozycji(wiersz - 1);
        if (!c)
            return;
        w = {QString::fromStdString(c->Nazwa.str()), c->ComCentralaZarvo, c->NumerSeryjny, c->Adres, c->Typ,
             c->Wersja, c->AdresCentraliPC, c->DataCzasKonfiguracja, c->StanProgramowania};
    }
    // Columns 0 and 1 keep the text colour; from the name column on the colour follows the state
    // bits, and it is restored after the cell.
    if (kolumna >= 2)
        painter.setPen(KolorStanu(w.Stan, tekst));
    switch (kolumna) {
    case 0: ui::RysujLiczbeKomorki(siatka, painter, komorka, wiersz, kolumna, ui::DoPrawej); break;
    case 1:
        // The mark is centred on the cell, whatever the column's width.
        if (w.Stan & sp::Wybrana)
            painter.drawPixmap(komorka.center().x() - Znacznik.width() / 2, komorka.center().y() - Znacznik.height() / 2,
                               Znacznik);
        break;
    case 2: ui::RysujTekstKomorki(siatka, painter, komorka, w.Nazwa, kolumna, ui::DoLewej); break;
    case 3: ui::RysujLiczbeKomorki(siatka, painter, komorka, w.Com, kolumna, ui::DoPrawej); break;
    case 4: ui::RysujLiczbeKomorki(siatka, painter, komorka, w.NumerSeryjny, kolumna, ui::DoPrawej); break;
    case 5: ui::RysujLiczbeKomorki(siatka, painter, komorka, w.Adres, kolumna, ui::DoPrawej); break;
    case 6: ui::RysujTekstKomorki(siatka, painter, komorka, Hex(w.Typ), kolumna, ui::DoLewej); break;
    case 7: ui::RysujTekstKomorki(siatka, painter, komorka, Hex(w.Wersja), kolumna, ui::DoLewej); break;
    case 8: ui::RysujLiczbeKomorki(siatka, painter, komorka, w.AdresPC, kolumna, ui::DoPrawej); break;
    case 9:
        // The date is drawn only when it is after the clock's epoch, cut to milliseconds and to
        // its first 23 characters.
        if (w.Konfiguracja.time_since_epoch().count() > 0)
            ui::RysujTekstKomorki(siatka, painter, komorka, platform::db::formatDateTime(
                                      std::chrono::floor<std::chrono::milliseconds>(w.Konfiguracja))
                                      .substr(0, 23),
                                  kolumna, ui::DoLewej);
        break;
    default: break;
    }
    painter.setPen(tekst);
}

void TFormProgramowanieCentrale::RysujKlawiature(QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
    ui::DrawGrid& siatka = *DrawGridZarvoKlawiatury;
    painter.setPen(siatka.palette().color(QPalette::WindowText));
    if (wiersz == 0) {
        static const char* const naglowki[] = {"L.p.", "Numer", "Nazwa"};
        ui::RysujTekstKomorki(siatka, painter, komorka, QString::fromLatin1(naglowki[kolumna]), kolumna, ui::DoLewej);
        return;
    }
    ui::RysujTloZaznaczenia(siatka, painter, kolumna, wiersz, komorka);
    // The list holds copies filled by WczytajKlawiatury, so rows are checked against its own size.
    if (wiersz - 1 >= KlawiaturyCentrali.Rozmiar())
        return;
    const auto* k = static_cast<const Object_Zarvo_Klawiatura*>(KlawiaturyCentrali.Element(wiersz - 1));
    if (kolumna == 0)
        ui::RysujLiczbeKomorki(siatka, painter, komorka, wiersz, kolumna, ui::DoPrawej);
    else if (kolumna == 1)
        ui::RysujLiczbeKomorki(siatka, painter, komorka, k->Numer, kolumna, ui::DoPrawej);
    else
        ui::RysujTekstKomorki(siatka, painter, komorka, std::string_view(k->Nazwa.str()), kolumna, ui::DoLewej);
}

void TFormProgramowanieCentrale::OdswiezSiatki() {
    // The counts come from the containers as they are now, so call this after Centrale or Odkryte
    // change size.
    ui::UstawLiczbeWierszy(*DrawGridZarvoCentrale, Centrale ? Centrale->Rozmiar() : 0);
    ui::UstawLiczbeWierszy(*DrawGridZarvoCentraleOdkryte, static_cast<int>(Odkryte.size()));
    DrawGridZarvoCentrale->viewport()->update();
    DrawGridZarvoCentraleOdkryte->viewport()->update();
}

void TFormProgramowanieCentrale::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ObiektyOdswiez();
    OdswiezSiatki();
    // The grid opens on its first controller, and the keypads shown are that
    // controller's.
    if (DrawGridZarvoCentrale->row() == 0 && CentralaNaPozycji(0))
        DrawGridZarvoCentrale->setRow(1);
    // With no controller, keypads of id 0 are asked for, which leaves the keypad list empty.
    const Object_Zarvo_Centrala* c = CentralaNaPozycji(DrawGridZarvoCentrale->row() - 1);
    PokazKlawiatury(c ? c->Id() : 0);
    DrawGridZarvoCentrale->setFocus();
}

void TFormProgramowanieCentrale::closeEvent(QCloseEvent* event) {
    // The close is refused while a job runs; ButtonZamknijClick stops it first, after asking.
    if (Praca || Skanowanie) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFormProgramowanieCentrale::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through close, so closeEvent still keeps a running window open.
        close();
        return;
    }
    // A plain widget has no default button of its own: Enter that no
    // control took is "&Zamknij", which a run would answer with its question.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Praca && !Skanowanie) {
        ButtonZamknijClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFormProgramowanieCentrale::eventFilter(QObject* obiekt, QEvent* event) {
    // Space ticks the current row, as a click on its mark does; the grid
    // would take it for its own selection.
    if (obiekt == DrawGridZarvoCentrale && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Space acts as a click on the mark column of the current row; with no current row it is
        // only swallowed.
        if (DrawGridZarvoCentrale->row() > 0)
            DrawGridZarvoCentraleMouseUp(1, DrawGridZarvoCentrale->row());
        return true;
    }
    if (obiekt == DrawGridZarvoCentrale->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The model index counts rows from 0 while row() and the painters count from 1 under the
        // header, hence the +1; the release is not consumed, so the grid still moves its
        // selection.
        const QModelIndex i = DrawGridZarvoCentrale->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (i.isValid())
            DrawGridZarvoCentraleMouseUp(i.column(), i.row() + 1);
    }
    return QWidget::eventFilter(obiekt, event);
}

void TFormProgramowanieCentrale::DrawGridZarvoCentraleHeaderClick(int kolumna) {
    // The order is the global container's, which other windows show too.
    if (Centrale && kolumna >= 2 && kolumna <= 4)
        Centrale->Sortuj(kolumna - 2);
    if (kolumna >= 1)
        DrawGridZarvoCentrale->viewport()->update();
}

void TFormProgramowanieCentrale::DrawGridZarvoCentraleMouseUp(int kolumna, int wiersz) {
    Object_Zarvo_Centrala* c = CentralaNaPozycji(wiersz - 1);
    if (!c)
        return;
    // A click in any column shows that controller's keypads, during a run too.
    PokazKlawiatury(c->Id());
    if (!Praca && kolumna == 1) {
        // Only a click on the mark column outside a run flips the tick; the XOR leaves the other
        // state bits as they are.
        c->StanProgramowania ^= sp::Wybrana;
        DrawGridZarvoCentrale->viewport()->update();
    }
}

// Every keypad of the list is of the same controller, so the name alone
// orders them.
void TFormProgramowanieCentrale::DrawGridZarvoKlawiaturyHeaderClick() {
    KlawiaturyCentrali.Sortuj(0);
    DrawGridZarvoKlawiatury->viewport()->update();
}

// Copies without links: the list outlives no controller it names.
void TFormProgramowanieCentrale::WczytajKlawiatury(int idCentrali) {
    KlawiaturyCentrali.Wyczysc();
    // An id of 0 or less, or no keypad container, leaves the list empty.
    if (idCentrali <= 0 || !Klawiatury)
        return;
    for (int i = 0; i < Klawiatury->Rozmiar(); ++i) {
        const auto* k = static_cast<const Object_Zarvo_Klawiatura*>(Klawiatury->Element(i));
        if (k->IdCentralaZarvoGsm == idCentrali)
            KlawiaturyCentrali.Dodaj(k->Id(), k->IdCentralaZarvoGsm, k->Numer, k->Nazwa.str(), k->IdDeviceCloud);
    }
}

void TFormProgramowanieCentrale::PokazKlawiatury(int idCentrali) {
    WczytajKlawiatury(idCentrali);
    ui::UstawLiczbeWierszy(*DrawGridZarvoKlawiatury, KlawiaturyCentrali.Rozmiar());
    DrawGridZarvoKlawiatury->viewport()->update();
}

void TFormProgramowanieCentrale::ZaznaczWszystkie(bool zaznacz) {
    for (int i = 0; Centrale && i < Centrale->Rozmiar(); ++i) {
        Object_Zarvo_Centrala* c = CentralaNaPozycji(i);
        // Only the Wybrana bit is set or cleared; the other state bits stay.
        c->StanProgramowania = zaznacz ? c->StanProgramowania | sp::Wybrana
                                       : static_cast<std::uint8_t>(c->StanProgramowania & ~sp::Wybrana);
    }
    DrawGridZarvoCentrale->viewport()->update();
}

// ---- runs ----

QString TFormProgramowanieCentrale::FolderLogow() {
    // The folder is never created here; ZapiszLog writes only where it already exists.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("kandor/logs"));
}

void TFormProgramowanieCentrale::Loguj(const std::string& linia) {
    MemoStatus->appendPlainText(QString::fromStdString(linia));
}

void TFormProgramowanieCentrale::RozpocznijLog(const char* nazwa) {
    MemoStatus->clear();
    // Only the path is chosen here: the prefix, the local time to milliseconds and ".log"; nothing
    // is written until the job ends.
    plikLogu_ = QDir(FolderLogow())
                    .filePath(QString::fromUtf8(nazwa) +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss.zzz")) +
                              QStringLiteral(".log"));
}

// A log that cannot be written is no fault of the run: the folder is only
// there when the operator wants the logs.
void TFormProgramowanieCentrale::ZapiszLog() {
    if (plikLogu_.isEmpty() || !QDir(FolderLogow()).exists())
        return;
    QFile plik(plikLogu_);
    // Each write replaces the file with the whole text of MemoStatus.
    if (plik.open(QIODevice::WriteOnly | QIODevice::Truncate))
        plik.write(MemoStatus->toPlainText().toUtf8());
}

void TFormProgramowanieCentrale::UstawKontrolki(bool odczyt, bool wlaczone) {
    for (QWidget* w : {static_cast<QWidget*>(ButtonCentralaKonfiguracja), static_cast<QWidget*>(ButtonZarvoCentrale),
                       static_cast<QWidget*>(ButtonLokale)})
        w->setEnabled(wlaczone);
    // A read run switches only "&Programuj" besides the sub-window buttons, so its two boxes stay
    // usable and KrokPracy reads them at every step; a programming run also locks "&Odczytaj" and
    // the four options.
    if (odczyt) {
        ButtonProgramuj->setEnabled(wlaczone);
        return;
    }
    for (QWidget* w : {static_cast<QWidget*>(ButtonOdczytuj), static_cast<QWidget*>(CBTranspondery),
                       static_cast<QWidget*>(CBKonfiguracja), static_cast<QWidget*>(CBProgramowanieRoznicowe),
                       static_cast<QWidget*>(CBProgramowanieSpecjalne)})
        w->setEnabled(wlaczone);
}

void TFormProgramowanieCentrale::ButtonProgramujClick() {
    DrawGridZarvoCentrale->viewport()->update();
    // A second click stops the run in progress; a new run starts only when no scan runs.
    if (Praca)
        ZatrzymajPrace();
    else if (!Skanowanie)
        RozpocznijPrace(false);
}

void TFormProgramowanieCentrale::ButtonOdczytujClick() {
    if (Praca)
        ZatrzymajPrace();
    else if (!Skanowanie)
        RozpocznijPrace(true);
}

void TFormProgramowanieCentrale::RozpocznijPrace(bool odczyt) {
    odczyt_ = odczyt;
    RozpocznijLog(odczyt ? "odczytywanie central " : "programowanie central ");
    ProgressBar->setValue(0);
    // Praca is set before the first step, so tab changes, closing and sub-windows are already
    // refused while the run is built.
    Praca = true;
    (odczyt ? ButtonOdczytuj : ButtonProgramuj)->setText(Zatrzymaj);
    UstawKontrolki(odczyt, false);
    Start = Czas::TickMs();
    TimerProgramowanie->start();
    // Shows the elapsed time at once instead of after the first 100 ms.
    TimerProgramowanieTimer();
    LabelElement->clear();
    // Konfiguracja, transponders, differential and special, in the order the options are built
    // from the four boxes.
    const ProgramowanieCentral::Opcje opcje{CBKonfiguracja->isChecked(), CBTranspondery->isChecked(),
                                            CBProgramowanieRoznicowe->isChecked(),
                                            CBProgramowanieSpecjalne->isChecked()};
    // With the server gone a controller's write-back ends at its first flat:
    // one box for the controller.
    auto bladLokalu = [this](const Object_Lokal& lokal, const platform::db::DbError& e) {
        ui::MessageBox(this, QStringLiteral("Konfiguracja centrali"),
                       QString::fromStdString(TekstBledu("Nie udało się zapisać konfiguracji lokalu " + lokal.Lokal.str(), e)),
                       ui::Icon::Error);
    };
    auto bladSlotow = [this](const std::string& tekst) {
        ui::MessageBox(this, QStringLiteral("Programowanie centrali"), QString::fromStdString(tekst), ui::Icon::Error);
    };
    const auto log = [this](const std::string& l) { Loguj(l); };
    // Without the data module (the window's pictures) nothing is read or written back.
    ProgramowanieCentral::Uslugi uslugi = DM ? UslugiProgramowania(DM->FDConnection, log, bladLokalu, bladSlotow)
                                             : ProgramowanieCentral::Uslugi{};
    // Set again after UslugiProgramowania, so a run without the data module still logs.
    uslugi.Log = log;
    // The run reports a changed controller by id; the grid row is its index plus 1.
    uslugi.ZmianaCentrali = [this](int id) {
        if (Centrale)
            DrawGridZarvoCentrale->refreshRow(Centrale->IndeksId(id) + 1);
    };
    run_ = std::make_unique<ProgramowanieCentral>(
        opcje, std::move(uslugi),
        odczyt ? ProgramowanieCentral::Rodzaj::Odczyt : ProgramowanieCentral::Rodzaj::Programowanie);
    odswiezono_ = Czas::TickMs();
    TimerKroku->start();
    // The first step runs at once; later ones come from TimerKroku.
    KrokPracy();
}

// The stop request: nothing more goes out, and the run ends now, with its
// last lines and its log.
void TFormProgramowanieCentrale::ZatrzymajPrace() {
    // Praca is cleared before the end, so KoniecPracy never closes the window after a stop.
    Praca = false;
    if (run_) {
        run_->Zatrzymaj();
        // A box a step opens runs the event loop, where the step timer can finish and reset the
        // run; run_ is tested on each pass, and KoniecPracy returns at once when it is gone.
        while (run_ && run_->Krok()) {
        }
        KoniecPracy();
    }
}

void TFormProgramowanieCentrale::Krok() {
    // A message box of the write-back runs the event loop: no step within a step.
    if (wKroku_)
        return;
    wKroku_ = true;
    // Left set, it would hold every later run of the window.
    const auto koniecKroku = qScopeGuard([this] { wKroku_ = false; });
    if (run_)
        KrokPracy();
    if (skan_)
        KrokSkanowania();
}

void TFormProgramowanieCentrale::KrokPracy() {
    // A read run takes its two options from the boxes at every step, with differential and special
    // programming always off.
    if (odczyt_)
        run_->UstawOpcje({CBKonfiguracja->isChecked(), CBTranspondery->isChecked(), false, false});
    const bool dalej = run_->Krok();
    // The element label turns red while the run repeats something and goes back to the text colour
    // after.
    const QColor kolor = run_->Ponawianie() ? QColor(255, 0, 0) : palette().color(QPalette::WindowText);
    if (LabelElement->palette().color(QPalette::WindowText) != kolor) {
        QPalette p = LabelElement->palette();
        p.setColor(QPalette::WindowText, kolor);
        LabelElement->setPalette(p);
    }
    if (!dalej) {
        KoniecPracy();
        return;
    }
    OdswiezPostep(false);
}

void TFormProgramowanieCentrale::OdswiezPostep(bool zawsze) {
    const std::uint32_t teraz = Czas::TickMs();
    // The unsigned difference stays right across a wrap of the 32-bit tick; with the last refresh
    // at 1000 and now 1200, 200 ms is under 250, so nothing changes unless the progress has
    // reached its maximum.
    if (!zawsze && teraz - odswiezono_ < OdswiezanieMs && run_->Postep() != run_->PostepMax())
        return;
    odswiezono_ = teraz;
    LabelElement->setText(QString::fromStdString(run_->TekstPostepu()));
    // The maximum is at least 1, so a run with nothing to do never turns the bar into Qt's busy
    // indicator (minimum and maximum both 0).
    ProgressBar->setMaximum(std::max(run_->PostepMax(), 1));
    ProgressBar->setValue(run_->Postep());
}

void TFormProgramowanieCentrale::KoniecPracy() {
    if (!run_)
        return;
    // The last progress is shown while run_ still exists, and Ukonczony is read before the reset
    // destroys the run.
    OdswiezPostep(true);
    TimerKroku->stop();
    TimerProgramowanie->stop();
    TimerProgramowanieTimer();
    const bool ukonczony = run_->Ukonczony();
    run_.reset();
    ZapiszLog();
    // Only a run that ended by itself (Praca still set), finished, and with the box ticked closes
    // the window.
    const bool zamknij = Praca && ukonczony && CheckBoxZamknij->isChecked();
    Praca = false;
    (odczyt_ ? ButtonOdczytuj : ButtonProgramuj)->setText(odczyt_ ? Odczytywanie : Programuj);
    UstawKontrolki(odczyt_, true);
    DrawGridZarvoCentrale->viewport()->update();
    if (zamknij)
        QTimer::singleShot(0, this, &TFormProgramowanieCentrale::ZamknijPoPracy);
}

void TFormProgramowanieCentrale::TimerProgramowanieTimer() {
    // Elapsed time since Start, set when the run began.
    LabelProgramowanie->setText(QString::fromStdString(ProgramowanieCentral::CzasTekst(Czas::TickMs() - Start)));
}

void TFormProgramowanieCentrale::TimerSkanowanieTimer() {
    LabelSkanowanie->setText(QString::fromStdString(ProgramowanieCentral::CzasTekst(Czas::TickMs() - StartSkanowania)));
}

void TFormProgramowanieCentrale::ButtonSkanujClick() {
    DrawGridZarvoCentraleOdkryte->viewport()->update();
    if (Skanowanie) {
        ZatrzymajSkanowanie();
        return;
    }
    // A scan does not start during a programming or read run.
    if (Praca)
        return;
    RozpocznijLog("skanowanie central ");
    ProgressBar->setValue(0);
    Skanowanie = true;
    ButtonSkanuj->setText(Zatrzymaj);
    StartSkanowania = Czas::TickMs();
    TimerSkanowanie->start();
    TimerSkanowanieTimer();
    // The earlier results go before the new scan, so its grid starts empty.
    Odkryte.clear();
    LabelElement->clear();
    OdswiezSiatki();
    // Port, first and last address come from the fields, with defaults for fields that do not
    // parse.
    skan_ = std::make_unique<SkanowanieCentral>(Liczba(EditCom, 1), Liczba(EditOd, DomyslnyOd),
                                                Liczba(EditDo, DomyslnyDo),
                                                [this](const std::string& l) { Loguj(l); });
    TimerKroku->start();
    KrokSkanowania();
}

void TFormProgramowanieCentrale::ZatrzymajSkanowanie() {
    Skanowanie = false;
    if (skan_) {
        skan_->Zatrzymaj();
        // Same drain as ZatrzymajPrace: remaining steps run at once, and the end is skipped when a
        // step already reached it.
        while (skan_ && skan_->Krok()) {
        }
        KoniecSkanowania();
    }
}

void TFormProgramowanieCentrale::KrokSkanowania() {
    const bool dalej = skan_->Krok();
    LabelElementSkanowanie->setText(QStringLiteral("Centrala: ") + QString::number(skan_->Biezacy()));
    // The copy follows the scanner only when the count of found controllers changes;
    // KoniecSkanowania takes the final list either way.
    if (skan_->Odkryte().size() != Odkryte.size()) {
        Odkryte = skan_->Odkryte();
        OdswiezSiatki();
    }
    if (!dalej)
        KoniecSkanowania();
}

void TFormProgramowanieCentrale::KoniecSkanowania() {
    if (!skan_)
        return;
    // The final list is copied before the scanner is destroyed.
    Odkryte = skan_->Odkryte();
    skan_.reset();
    TimerKroku->stop();
    TimerSkanowanie->stop();
    OdswiezSiatki();
    ZapiszLog();
    Skanowanie = false;
    ButtonSkanuj->setText(Skanuj);
}

// ---- closing and the sub-windows ----

void TFormProgramowanieCentrale::ButtonZamknijClick() {
    // The window may yet go while a question is open (with its owner):
    // then nothing of it is touched after the answer.
    const QPointer<TFormProgramowanieCentrale> ja(this);
    auto przerwac = [this, &ja](const QString& pytanie) {
        const bool tak =
            ui::MessageBox(this, QStringLiteral("Błąd"), pytanie, ui::Icon::Question, ui::Yes | ui::No, ui::Yes) ==
            ui::Yes;
        // A "Yes" counts only while the window still exists; when it went during the question,
        // false makes the caller return at once.
        return ja && tak;
    };
    // Each job is asked about on its own; "No" leaves the window open and the job running.
    if (Praca) {
        if (!przerwac(QStringLiteral("Trwa programowanie. Czy przerwać?")))
            return;
        ZatrzymajPrace();
    }
    if (Skanowanie) {
        if (!przerwac(QStringLiteral("Trwa skanowanie. Czy przerwać?")))
            return;
        ZatrzymajSkanowanie();
    }
    // With both flags cleared by the stops, closeEvent lets the close through and the window is
    // deleted.
    close();
}

void TFormProgramowanieCentrale::Podokno(const std::function<void()>& pokaz) {
    // Refused while a job runs; otherwise this window is hidden while the sub-window is shown and
    // comes back when pokaz returns.
    if (Praca || Skanowanie)
        return;
    hide();
    pokaz();
    show();
}

// The step timer fires in a box's loop too, so a run may end under an open
// box: closing then would delete the window, and the box with it, under the
// handler that opened it. The close waits until no box is open.
void TFormProgramowanieCentrale::ZamknijPoPracy() {
    // A box in its loop is the application's active modal widget.
    const QWidget* modalne = QApplication::activeModalWidget();
    // While another modal widget is active, the close is tried again every 50 ms.
    if (modalne && modalne != this) {
        QTimer::singleShot(PonowZamkniecieMs, this, &TFormProgramowanieCentrale::ZamknijPoPracy);
        return;
    }
    close();
}

void TFormProgramowanieCentrale::ButtonZarvoCentraleClick() {
    Podokno([this] {
        if (!DM)
            return;
        // Opens the project window limited to controllers, on the GSM controllers tab.
        TFormProjektowanie okno(this, TFormProjektowanie::Zakres::TylkoCentrale);
        okno.TabControlProjekt->setCurrentWidget(okno.TabSheetZarvoCentraleGsm);
        // The two tables are held open, with their rows, by this object until the modal window
        // returns.
        const OtwarteNaChwile otwarte({&DM->TableCentralaZarvoGsm, &DM->TableZarvoKlawiatury},
                                      OtwarteNaChwile::ZWierszami);
        okno.exec();
    });
}

void TFormProgramowanieCentrale::ButtonLokaleClick() {
    Podokno([this] {
        // Nothing happens while no opener has been set.
        if (otwieraczLokali)
            otwieraczLokali(*this);
    });
}

void TFormProgramowanieCentrale::ButtonCentralaKonfiguracjaClick() {
    Podokno([this] { PokazKonfiguracjeCentrali(this); });
}

// Building the system's configuration from what the controllers hold is
// not done: the button asks its question and stops there.
void TFormProgramowanieCentrale::ButtonKonfiguracjaZCentraliClick() {
    int wybrane = 0;
    for (int i = 0; Centrale && i < Centrale->Rozmiar(); ++i)
        wybrane += (CentralaNaPozycji(i)->StanProgramowania & sp::Wybrana) != 0;
    const QString tytul = QStringLiteral("Konfigurowanie");
    if (wybrane == 0) {
        // With no controller ticked, only a notice is shown.
        ui::MessageBox(this, tytul, QStringLiteral("Wybierze centrale do utworzenia konfiguracji"));
        return;
    }
    ui::MessageBox(this, tytul,
                   QStringLiteral("Czy utworzyć konfigurację systemu na podstawie danych zaprogramowanych w pamięci z "
                                  "wybranych central?\nIlość wybranych central ") +
                       QString::number(wybrane),
                   ui::Icon::Question, ui::Yes | ui::No, ui::No);
}
