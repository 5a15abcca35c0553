/*
 * Lists the active event kinds as coloured rows of a single-column grid. Odswiez collects the ids
 * of the kinds whose Aktywny is true from RodzajeZdarzen, and the cell painter looks each id up
 * again when it paints its row. A row shows the kind's colour as background, its symbol icon, then
 * its group name and its own name. The only column is kept as wide as the viewport after each
 * refresh and resize. The position is restored on creation and saved on destruction, and a change
 * in which kinds are active shows only after Odswiez is called again.
 */
#include "app/UnitZdarzeniaAktywne.h"

#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/MonitorZdarzen.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "designer/IkonySymboli.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Kolory.h"
#include "platform/ui/PozycjaOkna.h"

namespace ui = platform::ui;

namespace {

// Text starts 38 px from the cell's left edge, past the 32 px icon drawn 1 px in.
constexpr int OdstepTekstu = 38;
// The gap left after the group name before the kind's name starts.
constexpr int PrzerwaTekstow = 10;
constexpr int WielkoscCzcionki = 16;

// One line, vertically centred in the row; the x where the next text may
// start.
int RysujTekst(QPainter& painter, int x, const QRect& komorka, const QString& tekst) {
    // The box is the text's own width plus 1 px, so the returned x is exact: a 60 px group name at
    // x 38 puts the name at 108.
    const int szerokosc = painter.fontMetrics().horizontalAdvance(tekst);
    painter.drawText(QRect(x, komorka.top(), szerokosc + 1, komorka.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tekst);
    return x + szerokosc + PrzerwaTekstow;
}

} // namespace

TFormZdarzeniaAktywne::TFormZdarzeniaAktywne(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormZdarzeniaAktywne"));
    setWindowTitle(QStringLiteral("Zdarzenia aktywne"));
    setAttribute(Qt::WA_DeleteOnClose);

    DrawGridZdazreniaAktywne = new ui::DrawGrid(this);
    DrawGridZdazreniaAktywne->setObjectName(QStringLiteral("DrawGridZdazreniaAktywne"));
    DrawGridZdazreniaAktywne->setColumnCount(1);
    // No title row: every row is a kind.
    DrawGridZdazreniaAktywne->horizontalHeader()->hide();
    // Stretching the last, and only, section fills the width; DopasujKolumne also sets it
    // explicitly.
    DrawGridZdazreniaAktywne->horizontalHeader()->setStretchLastSection(true);
    DrawGridZdazreniaAktywne->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum of 1 px lets WysokoscWiersza be used as the row height even below the header's
    // usual minimum.
    DrawGridZdazreniaAktywne->verticalHeader()->setMinimumSectionSize(1);
    DrawGridZdazreniaAktywne->verticalHeader()->setDefaultSectionSize(WysokoscWiersza);
    // The font is asked for by family name; Qt substitutes a close match when that family is not
    // installed.
    QFont czcionka(QStringLiteral("MS Sans Serif"));
    czcionka.setPointSize(WielkoscCzcionki);
    DrawGridZdazreniaAktywne->setFont(czcionka);
    DrawGridZdazreniaAktywne->setCellPainter([this](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        DrawGridZdazreniaAktywneDrawCell(painter, kolumna, wiersz, komorka);
    });

    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(DrawGridZdazreniaAktywne);
    resize(420, 260);
    ui::PrzywrocPozycjeOkna(*this, true);
    Odswiez();
}

TFormZdarzeniaAktywne::~TFormZdarzeniaAktywne() { ui::ZapiszPozycjeOkna(*this); }

void TFormZdarzeniaAktywne::Odswiez() {
    // Only ids are kept, never pointers; the painter finds each kind again by id every time it
    // paints.
    rodzaje_.clear();
    // Without a kinds container the list stays empty and the grid shows only blank rows.
    if (RodzajeZdarzen)
        for (int i = 0; i < RodzajeZdarzen->Rozmiar(); ++i)
            if (const auto* rodzaj = static_cast<const Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Element(i));
                rodzaj->Aktywny())
                rodzaje_.push_back(rodzaj->Id());
    // The kinds and one blank row below them, two blank rows when none;
    // the grid counts its hidden title row too.
    const int wiersze = std::max(static_cast<int>(rodzaje_.size()) + 1, 2);
    DrawGridZdazreniaAktywne->setRowCount(wiersze + 1);
    DopasujKolumne();
    DrawGridZdazreniaAktywne->viewport()->update();
}

void TFormZdarzeniaAktywne::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    DopasujKolumne();
}

void TFormZdarzeniaAktywne::DopasujKolumne() {
    // The viewport's width is used rather than the widget's, so the column fits inside the frame
    // and scrollbar and the switched-off horizontal scrollbar is never needed.
    DrawGridZdazreniaAktywne->setColumnWidth(0, DrawGridZdazreniaAktywne->viewport()->width());
}

void TFormZdarzeniaAktywne::DrawGridZdazreniaAktywneDrawCell(QPainter& painter, int, int wiersz,
                                                             const QRect& komorka) {
    const QPalette& paleta = DrawGridZdazreniaAktywne->palette();
    // Row 1 shows the first kind; for row 0 the subtraction wraps to a huge value, which the
    // wiersz >= 1 test rejects before the index is used.
    const std::size_t indeks = static_cast<std::size_t>(wiersz - 1);
    // A kind the last reload took away paints as an empty row until the
    // next refresh lists the kinds again.
    const auto* rodzaj = wiersz >= 1 && indeks < rodzaje_.size()
                             ? Polaczony<Object_Rodzaj_Zdarzenia>(RodzajeZdarzen, rodzaje_[indeks])
                             : nullptr;
    if (!rodzaj) {
        painter.fillRect(komorka, paleta.color(QPalette::Base));
        return;
    }
    // The kind's stored colour number is converted through the platform's colour type before it
    // fills the cell.
    painter.fillRect(komorka, ui::KolorQt(static_cast<ui::Kolor>(rodzaj->Kolor)));
    // A 32 px icon drawn 1 px in from the top left corner; a symbol without an icon leaves just
    // the coloured background.
    const QPixmap ikona = IkonaSymbolu(rodzaj->Symbol, 32);
    if (!ikona.isNull())
        painter.drawPixmap(komorka.left() + 1, komorka.top() + 1, ikona);
    painter.setPen(paleta.color(QPalette::Text));
    // Clipping keeps long names from spilling into the next row.
    painter.setClipRect(komorka);
    int x = komorka.left() + OdstepTekstu;
    // The group name comes first only when the kind has a group; otherwise the kind's name starts
    // at the text offset.
    if (rodzaj->GrupaZdarzen)
        x = RysujTekst(painter, x, komorka, TekstZModelu(rodzaj->GrupaZdarzen->Nazwa));
    RysujTekst(painter, x, komorka, TekstZModelu(rodzaj->Nazwa));
}
