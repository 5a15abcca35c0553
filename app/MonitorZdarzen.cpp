/*
 * Shared base and helpers for the event-log monitors: an owner-drawn grid whose row 0 is a header
 * and whose data rows map onto positions in an event container supplied by the subclass. The
 * constructor builds the panel, the grid and the popup action, and the subclass must then call
 * FormCreate to apply the stored settings and place the window. Odswiez resizes the grid to the
 * container and repaints it. Each cell's painting and the user lookup both go through
 * ZdarzenieWiersza and PozycjaZdarzenia, so they share one rule for turning a row into an event.
 */
#include "app/MonitorZdarzen.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

#include "app/UnitZdarzenia.h"
#include "app/UnitZdarzeniaAktywne.h"
#include "app/UnitZdarzeniaCentrali.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "platform/registry/Registry.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Kolory.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

namespace {

// Splits the time point at the day boundary: flooring to days gives the calendar date, and the
// remainder floored to milliseconds gives the time of day; e.g. 2.5 hours past a midnight becomes
// 02:30:00.000 on that date.
QDateTime DoQt(DataCzas czas) {
    using namespace std::chrono;
    const auto dzien = floor<days>(czas);
    const year_month_day data{dzien};
    const hh_mm_ss godzina{floor<milliseconds>(czas - dzien)};
    return QDateTime(QDate(static_cast<int>(data.year()), static_cast<int>(static_cast<unsigned>(data.month())),
                           static_cast<int>(static_cast<unsigned>(data.day()))),
                     QTime(static_cast<int>(godzina.hours().count()), static_cast<int>(godzina.minutes().count()),
                           static_cast<int>(godzina.seconds().count()),
                           static_cast<int>(godzina.subseconds().count())));
}

} // namespace

QString TekstZModelu(std::string_view tekst) {
    // The length is passed explicitly, so the view need not be null-terminated.
    return QString::fromUtf8(tekst.data(), static_cast<qsizetype>(tekst.size()));
}

UstawieniaMonitora CzytajUstawieniaMonitora() {
    UstawieniaMonitora ustawienia;
    platform::registry::Registry rejestr;
    // With no settings key the defaults stay: no font size and ascending order.
    if (!rejestr.openKey(ui::KluczUstawien, false))
        return ustawienia;
    // A stored size of zero or less is ignored, leaving the grid's own font.
    if (const auto wielkosc = rejestr.readInteger("ZdarzeniaWielkoscCzcionki"); wielkosc && *wielkosc > 0)
        ustawienia.WielkoscCzcionki = *wielkosc;
    ustawienia.Malejaco = rejestr.readInteger("ZdarzeniaMalejaco").value_or(0) != 0;
    return ustawienia;
}

int PozycjaZdarzenia(int wiersz, int ilosc, bool malejaco) {
    if (wiersz < 1 || wiersz > ilosc)
        return -1;
    // Worked example with ilosc = 5: row 1 shows position 0 in ascending order or position 4 (the
    // last logged) when malejaco; row 5 shows 4 or 0; row 6 or row 0 gives -1.
    return malejaco ? ilosc - wiersz : wiersz - 1;
}

KoloryWiersza KoloryZdarzenia(const Object_Zdarzenie& zdarzenie, const QPalette& paleta) {
    KoloryWiersza kolory{paleta.color(QPalette::Base), paleta.color(QPalette::Text)};
    if (const Object_Rodzaj_Zdarzenia* rodzaj = zdarzenie.Rodzaj) {
        kolory.Tlo = ui::KolorQt(static_cast<ui::Kolor>(rodzaj->Kolor));
        // Brightness is the plain average of the three channels on a 0..1 scale; e.g. a background
        // of (40, 40, 120) gives 200/765 ≈ 0.26, below 0.5, so the text switches to the palette's
        // highlighted-text colour.
        const double jasnosc = (kolory.Tlo.red() + kolory.Tlo.green() + kolory.Tlo.blue()) / (3.0 * 255.0);
        if (jasnosc < 0.5)
            kolory.Tekst = paleta.color(QPalette::HighlightedText);
    }
    // The controllers' calls and door openings keep their colours whatever
    // the kind's, so the porter tells a refusal from an opening at a glance.
    switch (zdarzenie.IdRodzajZdarzeniaWbudowane) {
    case 14: case 19: case 21: kolory.Tekst = ui::KolorQt(0x0000FF); break;
    case 15: case 23: kolory.Tekst = ui::KolorQt(0x808080); break;
    case 16: case 24: kolory.Tekst = ui::KolorQt(0xFF0000); break;
    case 17: case 18: case 20: case 22: kolory.Tekst = ui::KolorQt(0x008000); break;
    default: break;
    }
    return kolory;
}

QString NazwaZdarzenia(const Object_Zdarzenie& zdarzenie) {
    // The user-defined kind wins over the built-in one when both are set.
    if (zdarzenie.Rodzaj)
        return TekstZModelu(zdarzenie.Rodzaj->Nazwa);
    if (zdarzenie.RodzajWbudowany)
        return TekstZModelu(zdarzenie.RodzajWbudowany->Nazwa);
    return {};
}

QString NazwaUzytkownika(const Object_Zdarzenie& zdarzenie) {
    if (!zdarzenie.Uzytkownik)
        return {};
    // First name and surname joined by one space.
    return TekstZModelu(zdarzenie.Uzytkownik->Imie) + QLatin1Char(' ') + TekstZModelu(zdarzenie.Uzytkownik->Nazwisko);
}

QString TekstDatySystemu(DataCzas czas) { return ui::TekstDatySystemu(DoQt(czas)); }

QString TekstCzasuSystemu(DataCzas czas) { return ui::TekstCzasuSystemu(DoQt(czas)); }

QString TekstDatyCzasuSystemu(DataCzas czas) { return ui::TekstDatyCzasuSystemu(DoQt(czas)); }

void UstawCzcionkeSiatki(ui::DrawGrid& siatka, std::optional<int> wielkosc) {
    QFont czcionka = siatka.font();
    if (wielkosc)
        czcionka.setPointSize(*wielkosc);
    siatka.setFont(czcionka);
    // Rows get four pixels over the font's line height; the header minimum is lowered to 1 first
    // so that a small font is not held up at the header's minimum.
    const int wysokosc = QFontMetrics(czcionka).height() + 4;
    siatka.verticalHeader()->setMinimumSectionSize(1);
    siatka.verticalHeader()->setDefaultSectionSize(wysokosc);
    siatka.horizontalHeader()->setFont(czcionka);
}

void ZarejestrujMonitoryZdarzen(std::function<int()> rola) {
    // Only the controller-event monitor takes rola, copied into its factory and handed to each
    // window it makes.
    UstawFabrykeOkna(RodzajOkna::Zdarzenia, [] { return new TFormZdarzenia; });
    UstawFabrykeOkna(RodzajOkna::ZdarzeniaAktywne, [] { return new TFormZdarzeniaAktywne; });
    UstawFabrykeOkna(RodzajOkna::ZdarzeniaCentrali, [rola] { return new TFormZdarzeniaCentrali(rola); });
}

MonitorZdarzen::MonitorZdarzen(QWidget* parent, Qt::WindowFlags flagi, const QString& nazwa, const QString& tytul,
                               int kolumny)
    : QWidget(parent, flagi) {
    setObjectName(nazwa);
    setWindowTitle(tytul);
    setAttribute(Qt::WA_DeleteOnClose);

    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    CheckBoxAutoprzewijanie = new QCheckBox(QStringLiteral("&Autoprzewijanie"), Panel);
    CheckBoxAutoprzewijanie->setObjectName(QStringLiteral("CheckBoxAutoprzewijanie"));
    CheckBoxAutoprzewijanie->setChecked(true);
    auto* panel = new QHBoxLayout(Panel);
    panel->setContentsMargins(6, 4, 6, 4);
    panel->addWidget(CheckBoxAutoprzewijanie);
    panel->addStretch();

    DrawGridZdazrenia = new ui::DrawGrid(this);
    DrawGridZdazrenia->setObjectName(QStringLiteral("DrawGridZdazrenia"));
    DrawGridZdazrenia->setColumnCount(kolumny);
    DrawGridZdazrenia->setCellPainter([this](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        DrawGridZdazreniaDrawCell(painter, kolumna, wiersz, komorka);
    });

    ZnajdzUzytkownika = new QAction(QStringLiteral("Znajdź użytkownika"), this);
    ZnajdzUzytkownika->setObjectName(QStringLiteral("ZnajdzUzytkownika"));
    connect(ZnajdzUzytkownika, &QAction::triggered, this, [this] { ZnajdzUzytkownikaClick(); });
    // Qt::ActionsContextMenu turns the grid's actions into its right-click menu.
    DrawGridZdazrenia->setContextMenuPolicy(Qt::ActionsContextMenu);
    DrawGridZdazrenia->addAction(ZnajdzUzytkownika);

    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    uklad->addWidget(Panel);
    uklad->addWidget(DrawGridZdazrenia);
    resize(640, 320);
}

// Kept out of the constructor because LiczbaZdarzen calls the pure virtual Kontener, which cannot
// reach the subclass while the base is still being constructed.
void MonitorZdarzen::FormCreate() {
    const UstawieniaMonitora ustawienia = CzytajUstawieniaMonitora();
    // The order is read once here; changing the stored setting later does not reach an open
    // monitor.
    malejaco_ = ustawienia.Malejaco;
    UstawCzcionkeSiatki(*DrawGridZdazrenia, ustawienia.WielkoscCzcionki);
    const int n = LiczbaZdarzen();
    ui::UstawWierszBiezacy(*DrawGridZdazrenia, n, n - 1);
    ui::PrzywrocPozycjeOkna(*this, true);
}

int MonitorZdarzen::LiczbaZdarzen() const {
    const Objects_Zdarzenia* kontener = Kontener();
    // A missing container counts as no events.
    return kontener ? kontener->Rozmiar() : 0;
}

Object_Zdarzenie* MonitorZdarzen::ZdarzenieWiersza(int wiersz) const {
    const int pozycja = PozycjaZdarzenia(wiersz, LiczbaZdarzen(), malejaco_);
    // Kontener() is dereferenced only for a non-negative position, which needs at least one event
    // and so a non-null container.
    return pozycja < 0 ? nullptr : static_cast<Object_Zdarzenie*>(Kontener()->Element(pozycja));
}

void MonitorZdarzen::Odswiez() {
    ui::DrawGrid& siatka = *DrawGridZdazrenia;
    ui::UstawLiczbeWierszy(siatka, LiczbaZdarzen());
    if (CheckBoxAutoprzewijanie->isChecked())
        siatka.setRow(malejaco_ ? 1 : siatka.rowCount() - 1);
    siatka.viewport()->update();
}

// The row's event is looked up through the same bounds as the painting, so
// an empty log (one blank row) offers nothing to read.
int MonitorZdarzen::ZnajdzUzytkownikaClick() {
    const Object_Zdarzenie* zdarzenie = ZdarzenieWiersza(DrawGridZdazrenia->row());
    return zdarzenie ? zdarzenie->IdUzytkownika : 0;
}

void MonitorZdarzen::DrawGridZdazreniaDrawCell(QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
    ui::DrawGrid& siatka = *DrawGridZdazrenia;
    const QPalette& paleta = siatka.palette();
    // Row 0 is the header, drawn by the subclass in the window-text colour.
    if (wiersz == 0) {
        painter.setPen(paleta.color(QPalette::WindowText));
        RysujNaglowek(painter, kolumna, komorka);
        return;
    }
    // Without focus the cell is first cleared to the base colour, so rows with no event stay
    // blank.
    if (!siatka.hasFocus())
        painter.fillRect(komorka, paleta.color(QPalette::Base));
    const Object_Zdarzenie* zdarzenie = ZdarzenieWiersza(wiersz);
    if (!zdarzenie)
        return;
    // The current row gets the selection look only while the grid has focus; otherwise it is
    // painted in its event's own colours like any other row.
    if (siatka.hasFocus() && wiersz == siatka.row()) {
        ui::RysujTloZaznaczenia(siatka, painter, kolumna, wiersz, komorka);
        painter.setPen(paleta.color(QPalette::HighlightedText));
    } else {
        const KoloryWiersza kolory = KoloryZdarzenia(*zdarzenie, paleta);
        painter.fillRect(komorka, kolory.Tlo);
        painter.setPen(kolory.Tekst);
    }
    RysujPole(painter, kolumna, *zdarzenie, komorka);
}
