/*
 * Builds the event report window. The range page holds date pickers, the sort order, the traffic
 * kinds, the printer group and filter tabs of tick lists and memos. On the content page, ticking
 * an element adds a column to a table, and the order and widths of those header sections become
 * the report's columns. ButtonRaportClick runs Filtr, Kolumny and ZbudujRaport in turn, then hands
 * the layout to the base Zbuduj with a query-building lambda run through ZBazy. The printer is the
 * shared rpt::CurrentPrinter, so the orientation set here stays on it for later reports.
 */
#include "app/UnitRaport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <numeric>
#include <string>

#include "app/ListaZaznaczen.h"
#include "core/KontrolaTekstu.h"
#include "core/Object_Brama.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "platform/db/Connection.h"
#include "platform/db/RowStream.h"
#include "platform/report/Printer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"

namespace rpt = platform::report;
namespace ui = platform::ui;

using rpt::Align;

// The index into this table is the element number that the list items and the table's header items
// carry as Qt::UserRole. Only the first entry is an expression; the others name fields. Widths are
// header section sizes in pixels, and ZbudujRaport uses them only in proportion.
const TFormRaport::ElementRaportu TFormRaport::ElementyRaportu[LiczbaElementow] = {
    {"L.p.", "[Line]", true, Align::Right, 40},
    {"Czas wystąpienia", "DataCzasWystapienie", false, Align::Right, 110},
    {"Czas zakończenia", "DataCzasZakonczenie", false, Align::Right, 110},
    {"Nazwa zdarzenia", "NazwaZdarzenia", false, Align::Left, 200},
    {"Rodzaj zdarzenia", "GrupaZdarzenia", false, Align::Left, 150},
    {"Użytkownik", "Uzytkownik", false, Align::Left, 120},
    {"Imię", "UzytkownikImie", false, Align::Left, 120},
    {"Nazwisko", "UzytkownikNazwisko", false, Align::Left, 120},
    {"Adres", "AdresUlica", false, Align::Left, 120},
    {"Identyfikator", "Identyfikator", false, Align::Left, 80},
    {"Centrala", "CentralaZarvoGsm", false, Align::Left, 120},
    {"Klawiatura", "ZarvoKlawiatura", false, Align::Left, 120},
    {"Lokal", "Lokal", false, Align::Left, 120},
    {"Kod pin", "KodPin", false, Align::Left, 120},
    {"Klatka źródło", "KlatkaZrodlo", false, Align::Left, 120},
    {"Klatka cel", "KlatkaCel", false, Align::Left, 120},
    {"Brama", "Brama", false, Align::Left, 120},
};

namespace {

const QString BladRaportu = QStringLiteral("Błąd raportu");
// Added as the first item of the keyboard list with id 0. Filtr reads its tick apart from the
// keyboards' own ticks.
constexpr char BezKlawiatury[] = "{bez wskazanej klawiatury}";

// Splits on '\n' only and keeps empty parts, so an empty memo gives one empty string rather than
// no lines.
std::vector<std::string> Linie(const QPlainTextEdit& memo) {
    std::vector<std::string> linie;
    for (const QString& linia : memo.toPlainText().split(QLatin1Char('\n')))
        linie.push_back(linia.toStdString());
    return linie;
}

} // namespace

// The tab pages must be built before FormCreate, which fills the lists and pickers they create.
// The pages live under Gora, the base's top area.
TFormRaport::TFormRaport(const QString& login, QWidget* parent)
    : OknoRaportu(QStringLiteral("FormRaport"), QStringLiteral("Wyciąg zdarzeń"), QStringLiteral("Raport zdarzeń - Kandoro"),
                  login, parent) {
    setWindowTitle(QStringLiteral("Raporty"));
    resize(900, 680);
    PageControl = Kontrolka<QTabWidget>("PageControl", Gora);
    PageControl->addTab(StronaZakresu(), QStringLiteral("Zakres raportu"));
    PageControl->addTab(StronaZawartosci(), QStringLiteral("Zawartość raportu"));
    auto* uklad = new QVBoxLayout(Gora);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(PageControl);
    connect(ButtonRaport, &QPushButton::clicked, this, &TFormRaport::ButtonRaportClick);
    FormCreate();
}

QWidget* TFormRaport::StronaZakresu() {
    auto* strona = new QWidget;
    DateTimePickerOd = Data<QDateTimeEdit>("DateTimePickerOd", strona, "yyyy-MM-dd HH:mm:ss");
    DateTimePickerDo = Data<QDateTimeEdit>("DateTimePickerDo", strona, "yyyy-MM-dd HH:mm:ss");
    ComboBoxSortowanie = Kontrolka<QComboBox>("ComboBoxSortowanie", strona);
    ComboBoxSortowanie->addItems({QStringLiteral("Data wystąpienia"), QStringLiteral("Nazwa zdarzenia"),
                                  QStringLiteral("Rodzaj zdarzenia")});
    CheckBoxRuchKolowy = Kontrolka<QCheckBox>("CheckBoxRuchKolowy", QStringLiteral("Ruch kołowy"), strona);
    CheckBoxRuchPieszy = Kontrolka<QCheckBox>("CheckBoxRuchPieszy", QStringLiteral("Ruch pieszy"), strona);
    // Both kinds start ticked; ButtonRaportClick refuses to run when neither is.
    for (QCheckBox* ruch : {CheckBoxRuchKolowy, CheckBoxRuchPieszy})
        ruch->setChecked(true);

    auto* drukarka = new QGroupBox(QStringLiteral("Drukarka"), strona);
    LabelDrukarka = Kontrolka<QLabel>("LabelDrukarka", drukarka);
    ButtonDrukarka = Kontrolka<QPushButton>("ButtonDrukarka", QStringLiteral("Zmień drukarkę"), drukarka);
    RadioButtonPionowa = Kontrolka<QRadioButton>("RadioButtonPionowa", QStringLiteral("Pionowa"), drukarka);
    RadioButtonPoziomo = Kontrolka<QRadioButton>("RadioButtonPoziomo", QStringLiteral("Poziomo"), drukarka);
    connect(ButtonDrukarka, &QPushButton::clicked, this, &TFormRaport::ButtonDrukarkaClick);
    // Both radio buttons share one handler, which reads only RadioButtonPionowa, so either click
    // sets the orientation from the pair's state.
    connect(RadioButtonPionowa, &QRadioButton::clicked, this, &TFormRaport::CheckBoxPionowoClick);
    connect(RadioButtonPoziomo, &QRadioButton::clicked, this, &TFormRaport::CheckBoxPionowoClick);
    auto* ukladDrukarki = new QGridLayout(drukarka);
    ukladDrukarki->addWidget(LabelDrukarka, 0, 0, 1, 2);
    ukladDrukarki->addWidget(ButtonDrukarka, 1, 0, 1, 2);
    ukladDrukarki->addWidget(RadioButtonPionowa, 2, 0);
    ukladDrukarki->addWidget(RadioButtonPoziomo, 2, 1);

    auto* lewa = new QGridLayout;
    lewa->addWidget(new QLabel(QStringLiteral("Od dnia"), strona), 0, 0);
    lewa->addWidget(DateTimePickerOd, 0, 1);
    lewa->addWidget(new QLabel(QStringLiteral("Do dnia"), strona), 1, 0);
    lewa->addWidget(DateTimePickerDo, 1, 1);
    lewa->addWidget(new QLabel(QStringLiteral("Sortowanie wg pola"), strona), 2, 0);
    lewa->addWidget(ComboBoxSortowanie, 2, 1);
    lewa->addWidget(CheckBoxRuchKolowy, 3, 0, 1, 2);
    lewa->addWidget(CheckBoxRuchPieszy, 4, 0, 1, 2);
    lewa->addWidget(drukarka, 5, 0, 1, 2);
    lewa->setRowStretch(6, 1);

    PageControlFiltry = Kontrolka<QTabWidget>("PageControlFiltry", strona);
    // The list is created without a parent; addTab makes the tab widget its owner.
    const auto lista = [this](ListaZaznaczen*& pole, const char* nazwa, const char* zakladka) {
        pole = new ListaZaznaczen(QString::fromLatin1(nazwa));
        PageControlFiltry->addTab(pole, QString::fromUtf8(zakladka));
    };
    lista(CheckListBoxRodzajeZdarzen, "CheckListBoxRodzajeZdarzen", "Zdarzenia");
    lista(CheckListBoxRodzajeZdarzenWbudowane, "CheckListBoxRodzajeZdarzenWbudowane", "Zdarzenia wbudowane");
    lista(CheckListBoxTagi, "CheckListBoxTagi", "Tagi");
    lista(CheckListBoxZarvoCentrale, "CheckListBoxZarvoCentrale", "Centrale");
    lista(CheckListBoxZarvoKlawiatury, "CheckListBoxZarvoKlawiatury", "Klawiatury");
    lista(CheckListBoxBramy, "CheckListBoxBramy", "Bramy");
    lista(CheckListBoxPrzejazdy, "CheckListBoxPrzejazdy", "Przejazdy");
    // Each memo gets its own page with a label above it. The inner strona is that page, not the
    // range page.
    const auto memo = [this](QPlainTextEdit*& pole, const char* nazwa, const char* zakladka, const char* etykieta) {
        auto* strona = new QWidget;
        pole = Kontrolka<QPlainTextEdit>(nazwa, strona);
        auto* uklad = new QVBoxLayout(strona);
        uklad->addWidget(new QLabel(QString::fromUtf8(etykieta), strona));
        uklad->addWidget(pole);
        PageControlFiltry->addTab(strona, QString::fromUtf8(zakladka));
    };
    memo(MemoIdentyfikatory, "MemoIdentyfikatory", "Identyfikatory i kody", "Identyfikatory i kody do wyszukania");
    memo(MemoLokale, "MemoLokale", "Lokale", "Lokale do wyszukania");

    auto* uklad = new QHBoxLayout(strona);
    uklad->addLayout(lewa);
    uklad->addWidget(PageControlFiltry, 1);
    return strona;
}

QWidget* TFormRaport::StronaZawartosci() {
    auto* strona = new QWidget;
    ListBoxAvailableElements = Kontrolka<QListWidget>("ListBoxAvailableElements", strona);
    // The table starts with no rows and no columns; columns come only from ticking elements.
    // Movable sections let the operator drag columns into a new order, which Kolumny then follows.
    ListViewRaport = Kontrolka<QTableWidget>("ListViewRaport", 0, 0, strona);
    ListViewRaport->verticalHeader()->hide();
    ListViewRaport->horizontalHeader()->setSectionsMovable(true);
    ListViewRaport->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // itemChanged also fires while FormCreate fills the list. The items are unchecked then and the
    // table has no columns, so the handler removes nothing.
    connect(ListBoxAvailableElements, &QListWidget::itemChanged, this, &TFormRaport::ListBoxAvailableElementsClickCheck);

    auto* dostepne = new QVBoxLayout;
    dostepne->addWidget(new QLabel(QStringLiteral("Dostępne elementy raportu"), strona));
    dostepne->addWidget(ListBoxAvailableElements);
    auto* uklad = new QHBoxLayout(strona);
    uklad->addLayout(dostepne);
    uklad->addWidget(ListViewRaport, 1);
    return strona;
}

void TFormRaport::FormCreate() {
    // The day's first and last moments: where summer time begins at
    // midnight, that day has no 00:00, and a picker given one keeps what it
    // held before.
    const QDate dzis = QDate::currentDate();
    DateTimePickerOd->setDateTime(dzis.startOfDay());
    DateTimePickerDo->setDateTime(dzis.endOfDay());
    ui::PrzywrocPozycjeOkna(*this, true);

    CheckListBoxRodzajeZdarzen->DodajElementy<Object_Rodzaj_Zdarzenia>(RodzajeZdarzen);
    CheckListBoxRodzajeZdarzenWbudowane->DodajElementy<Object_Rodzaj_Zdarzenia_Wbudowane>(RodzajeZdarzenWbudowane);
    // Without the data module the tag list stays empty. Underscores become spaces before trimming,
    // so "_Brama_A_" is shown as "Brama A".
    if (DM)
        DodajWiersze(*CheckListBoxTagi, DM->TableTagi, "IdTag", "Nazwa",
                     [](QString nazwa) { return nazwa.replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed(); });
    CheckListBoxZarvoCentrale->DodajElementy<Object_Zarvo_Centrala>(Centrale);
    // Added before the keyboards so that it stays the list's first item.
    CheckListBoxZarvoKlawiatury->Dodaj(QString::fromLatin1(BezKlawiatury), 0);
    CheckListBoxZarvoKlawiatury->DodajElementy<Object_Zarvo_Klawiatura>(Klawiatury);
    CheckListBoxBramy->DodajElementy<Object_Brama>(Bramy);
    CheckListBoxPrzejazdy->DodajElementy<Object_Przejazd>(Przejazdy);

    // Items follow the table's order, and each stores its table index in Qt::UserRole for the
    // column handler.
    for (int i = 0; i < LiczbaElementow; ++i) {
        auto* element = new QListWidgetItem(QString::fromUtf8(ElementyRaportu[i].tytul), ListBoxAvailableElements);
        element->setFlags(element->flags() | Qt::ItemIsUserCheckable);
        element->setCheckState(Qt::Unchecked);
        element->setData(Qt::UserRole, i);
    }
    ComboBoxSortowanie->setCurrentIndex(0);
    PokazDrukarke();
}

// Reflects the shared printer's name and orientation in the label and the radio pair.
void TFormRaport::PokazDrukarke() {
    const QPrinter& drukarka = rpt::CurrentPrinter();
    LabelDrukarka->setText(drukarka.printerName());
    const bool pionowa = drukarka.pageLayout().orientation() == QPageLayout::Portrait;
    ui::UstawZaznaczenie(*RadioButtonPionowa, pionowa);
    ui::UstawZaznaczenie(*RadioButtonPoziomo, !pionowa);
}

// Refreshes the label and radios after the dialog closes, whatever its result.
void TFormRaport::ButtonDrukarkaClick() {
    ui::PrinterDialog({this, &rpt::CurrentPrinter()});
    PokazDrukarke();
}

// Changes the shared printer directly, so ButtonRaportClick's PageOf picks up the new orientation.
void TFormRaport::CheckBoxPionowoClick() {
    rpt::CurrentPrinter().setPageOrientation(RadioButtonPionowa->isChecked() ? QPageLayout::Portrait
                                                                              : QPageLayout::Landscape);
}

// Checking appends a column at the end, with a header item carrying the element index and the
// element's default width. Unchecking removes every column whose header carries that element.
void TFormRaport::ListBoxAvailableElementsClickCheck(QListWidgetItem* pozycja) {
    const int element = pozycja->data(Qt::UserRole).toInt();
    if (pozycja->checkState() == Qt::Checked) {
        const int kolumna = ListViewRaport->columnCount();
        ListViewRaport->insertColumn(kolumna);
        auto* naglowek = new QTableWidgetItem(pozycja->text());
        naglowek->setData(Qt::UserRole, element);
        ListViewRaport->setHorizontalHeaderItem(kolumna, naglowek);
        ListViewRaport->horizontalHeader()->resizeSection(kolumna, ElementyRaportu[element].szerokosc);
        return;
    }
    for (int kolumna = 0; kolumna < ListViewRaport->columnCount(); ++kolumna)
        if (ListViewRaport->horizontalHeaderItem(kolumna)->data(Qt::UserRole).toInt() == element)
            ListViewRaport->removeColumn(kolumna--);
}

// Walks visual positions and maps each to its logical column, so drags count. If B was inserted
// after A and then dragged before it, position 0 maps to logical 1 and B comes first. The width is
// the section's current size, including any resize by the operator.
std::vector<TFormRaport::Kolumna> TFormRaport::Kolumny() const {
    std::vector<Kolumna> kolumny;
    const QHeaderView* naglowek = ListViewRaport->horizontalHeader();
    for (int pozycja = 0; pozycja < naglowek->count(); ++pozycja) {
        const int kolumna = naglowek->logicalIndex(pozycja);
        kolumny.push_back({ListViewRaport->horizontalHeaderItem(kolumna)->data(Qt::UserRole).toInt(),
                           naglowek->sectionSize(kolumna)});
    }
    return kolumny;
}

FiltrRaportuZdarzen TFormRaport::Filtr() {
    FiltrRaportuZdarzen f;
    f.od = DataCzasZQt(DateTimePickerOd->dateTime());
    f.doCzasu = DataCzasZQt(DateTimePickerDo->dateTime());
    f.ruchKolowy = CheckBoxRuchKolowy->isChecked();
    f.ruchPieszy = CheckBoxRuchPieszy->isChecked();
    f.rodzaje = CheckListBoxRodzajeZdarzen->Zaznaczone();
    f.wbudowane = CheckListBoxRodzajeZdarzenWbudowane->Zaznaczone();
    f.centrale = CheckListBoxZarvoCentrale->Zaznaczone();
    f.bezKlawiatury = CheckListBoxZarvoKlawiatury->Zaznaczony(0);
    f.klawiatury = CheckListBoxZarvoKlawiatury->Zaznaczone(1);
    f.bramy = CheckListBoxBramy->Zaznaczone();
    // Read as the operator ticked them, though no condition restricts by
    // passage.
    CheckListBoxPrzejazdy->Zaznaczone();
    // An empty combo gives -1, which is clamped to 0. The index is cast straight to Sortowanie, so
    // the combo's items must follow that enum's order.
    f.sortowanie = static_cast<FiltrRaportuZdarzen::Sortowanie>(std::max(0, ComboBoxSortowanie->currentIndex()));

    // Blank lines are dropped from the identifiers memo itself, so the operator sees the change.
    // The same lines then feed both the alphanumeric identifiers and the digit codes. The lokale
    // memo is not stripped.
    ui::UsunPusteLinie(*MemoIdentyfikatory);
    const std::vector<std::string> linie = Linie(*MemoIdentyfikatory);
    SprawdzListeAlfanumeryczna(linie, f.identyfikatory);
    SprawdzListeCyfr(linie, f.kody);
    SprawdzListeCyfr(Linie(*MemoLokale), f.lokale);
    return f;
}

rpt::Report TFormRaport::ZbudujRaport(const rpt::PageSetup& strona, const std::vector<Kolumna>& kolumny) {
    // The widths in proportion, to fill the width between the margins; each
    // column's left edge and width cut to whole millimetres.
    const double w = strona.usableWidth();
    const double suma =
        std::accumulate(kolumny.begin(), kolumny.end(), 0.0, [](double s, const Kolumna& k) { return s + k.szerokosc; });
    // A worked case: usable width 190 with widths 40 and 110 gives a sum of 150 and a scale of
    // about 1.267. The first column gets left 0 and width 50; the second gets left floor(50.67) =
    // 50 and width floor(139.33) = 139. With no columns the sum is 0, the scale is 0, and the
    // layout is empty, leaving the title only.
    const double skala = suma > 0 ? w / suma : 0;
    std::vector<KolumnaRaportu> uklad;
    double biezaca = 0;
    for (const Kolumna& k : kolumny) {
        const ElementRaportu& e = ElementyRaportu[k.element];
        uklad.push_back({std::floor(biezaca * skala), std::floor(k.szerokosc * skala), e.tytul, e.tresc, e.wyrazenie,
                         e.wyrownanie});
        // Left edges come from the unscaled running sum, so flooring loses at most one millimetre
        // per column instead of piling up.
        biezaca += k.szerokosc;
    }
    return Uklad("Raport zdarzeń", strona, w, uklad, 6);
}

void TFormRaport::ButtonRaportClick() {
    // Checked before Filtr, so the blank lines in the identifiers memo are left untouched when
    // nothing would run.
    if (!CheckBoxRuchKolowy->isChecked() && !CheckBoxRuchPieszy->isChecked()) {
        ui::MessageBox(this, BladRaportu, QStringLiteral("Wybierz rodzaj ruchu do raportowania."), ui::Icon::Warning);
        return;
    }
    const FiltrRaportuZdarzen filtr = Filtr();
    // The tags and the filter are copied into the lambda by value, so the lambda holds no pointers
    // to the controls or references to these locals.
    const std::vector<int> tagi = CheckListBoxTagi->Zaznaczone();
    const std::vector<Kolumna> kolumny = Kolumny();
    // Built before the column check because the title-only report is shown even when no column is
    // chosen.
    const rpt::Report raport = ZbudujRaport(rpt::PageOf(rpt::CurrentPrinter()), kolumny);
    if (kolumny.empty()) {
        ui::MessageBox(this, QStringLiteral("Dane raportu"), QStringLiteral("Wybierz zawartość raportu."),
                       ui::Icon::Warning);
        // The title alone needs no rows.
        Zbuduj(raport);
        return;
    }
    // The lambda works on a copy of the filter, so each run starts from the kinds the operator
    // ticked. The tags' event kinds are added to those ticked kinds. If the tag lookup throws, a
    // message joins bledy and the query runs with the ticked kinds only.
    Zbuduj(raport, ZBazy(
                       [filtr, tagi](db::Connection& polaczenie, QStringList& bledy) {
                           FiltrRaportuZdarzen f = filtr;
                           if (!tagi.empty()) {
                               try {
                                   const ZapytanieRaportu z = ZapytanieRodzajowTagow(tagi);
                                   db::RowStream rodzaje(polaczenie);
                                   rodzaje.open(z.sql, z.parametry);
                                   while (rodzaje.next())
                                       f.rodzaje.push_back(rodzaje.field(0).asInt());
                               } catch (const std::exception&) {
                                   bledy << QStringLiteral("Wystapił bład podczas parsowania tagów do zdarzeń raportu.");
                               }
                           }
                           return ZapytanieRaportuZdarzen(f);
                       },
                       QStringLiteral("Wystapił bład podczas generowania raportu.")));
}
