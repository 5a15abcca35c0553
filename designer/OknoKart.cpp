#include "designer/OknoKart.h"

#include <QPainter>

#include <algorithm>

#include "core/Mozg.h"
#include "core/Object_Karta.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Kolory.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

namespace {

constexpr ui::Kolor Czerwony = 0x0000FF;
constexpr ui::Kolor Zielony = 0x008000;

} // namespace

void OknoKart::UstawWiersze() {
    if (!MozgIsRunning()) {
        ui::UstawLiczbeWierszy(*Siatka, 0);
        return;
    }
    const int liczba = LiczbaElementow();
    ui::UstawLiczbeWierszy(*Siatka, liczba);
    Siatka->setColumnWidth(0, 30);
    Siatka->setRow(Siatka->rowCount() - 1);
}

void OknoKart::Odswiez() { ui::UstawLiczbeWierszy(*Siatka, MozgIsRunning() ? LiczbaElementow() : 0); }

// The status is read through the board, under its bus's lock: the bus's
// poll thread writes it while the window paints.
std::optional<QColor> OknoKart::KolorTla(const Object_Karta* karta, bool wlaczony) {
    if (!karta)
        return std::nullopt;
    if (karta->Status() != StatusOk)
        return ui::KolorQt(Czerwony);
    if (wlaczony)
        return ui::KolorQt(Zielony);
    return std::nullopt;
}

void OknoKart::RysujTloWiersza(QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
    if (MozgIsRunning())
        OknoNaZywo::RysujTloWiersza(painter, kolumna, wiersz, komorka);
}

// The rows in view, not only those this paint covers: a scroll moves the
// rows already on the screen and paints only the rows it brings into view,
// and a change of a row that was moved must still reach the window.
void OknoKart::ZapiszWidoczny(int indeks) {
    const int gorny = Siatka->rowAt(0);
    const int dolny = Siatka->rowAt(Siatka->viewport()->height() - 1);
    PierwszyWidoczny = gorny >= 0 ? gorny : indeks;
    // No row at the bottom edge: the rows end above it.
    KoniecWidocznych = dolny >= 0 ? dolny + 1 : std::max(LiczbaElementow(), indeks + 1);
}

void OknoKart::RysujElement(QPainter& painter, int kolumna, int indeks, const QRect& komorka) {
    if (!MozgIsRunning())
        return;
    const bool zaznaczony = indeks + 1 == Siatka->row() && Siatka->hasFocus();
    painter.setPen(Siatka->palette().color(zaznaczony ? QPalette::HighlightedText : QPalette::WindowText));
    ZapiszWidoczny(indeks);
    const std::optional<bool> aktywne = Aktywne(indeks);
    if (const std::optional<QColor> tlo = KolorTla(Karta(indeks), aktywne.value_or(false)))
        painter.fillRect(komorka, *tlo);
    if (kolumna == Siatka->columnCount() - 1) {
        if (aktywne)
            ui::RysujTakNieKomorki(*Siatka, painter, komorka, *aktywne, kolumna, ui::DoSrodka);
        return;
    }
    ui::RysujTekstKomorki(*Siatka, painter, komorka, TekstKolumny(kolumna, indeks), kolumna, ui::DoLewej);
}
