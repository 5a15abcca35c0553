/*
 * A table view whose model holds only a row and a column count, with nothing stored per cell. The
 * delegate hands each cell's rectangle, row and column to the owner's painter and then adds a
 * focus frame. It holds the view's painter member by reference, so a painter set later with
 * UstawMalarza is used from the next repaint on. UstawRozmiar resizes the model, brings back a
 * current cell within the new bounds and repaints. Cells are numbered row by row.
 */
#include "visualisation/SiatkaKafelkow.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The cell Space would press: a dotted line, black over white, so it shows
// on a tile of any colour and in any style.
void RysujRamkeFokusu(QPainter& painter, const QRect& komorka) {
    // For example, a 32×32 cell at (0, 0) gives a 25×25 frame starting at (3, 3).
    const QRect ramka = komorka.adjusted(3, 3, -4, -4);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Solid white first, then black dots over it, so the gaps between the dots show white.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(ramka);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(ramka);
    painter.restore();
}

class Delegat : public QStyledItemDelegate {
public:
    Delegat(QObject* parent, const SiatkaKafelkow::Malarz& malarz) : QStyledItemDelegate(parent), malarz_(malarz) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& opcje, const QModelIndex& indeks) const override {
        // With no painter, the cells stay blank and no focus frame is drawn either.
        if (!malarz_)
            return;
        // Saved and restored so the painter's pen, brush or clip changes never reach the focus
        // frame.
        painter->save();
        malarz_(*painter, opcje.rect, indeks.row(), indeks.column());
        painter->restore();
        if (opcje.state & QStyle::State_HasFocus)
            RysujRamkeFokusu(*painter, opcje.rect);
    }

private:
    // A reference to the view's malarz_ member; the delegate is a child of the view, so the member
    // outlives it.
    const SiatkaKafelkow::Malarz& malarz_;
};

} // namespace

void SiatkaKafelkow::Model::UstawRozmiar(int wiersze, int kolumny) {
    // With the same size there is no reset, so the current cell and the scrolling survive.
    if (wiersze == wiersze_ && kolumny == kolumny_)
        return;
    beginResetModel();
    wiersze_ = wiersze;
    kolumny_ = kolumny;
    endResetModel();
}

SiatkaKafelkow::SiatkaKafelkow(QWidget* parent) : QTableView(parent) {
    setModel(&model_);
    setItemDelegate(new Delegat(this, malarz_));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A minimum of 1 lets rows and columns be made as small as one pixel.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    // Fixed rows all take the default section size that UstawWysokoscWiersza sets.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on to the window's next control, as on every
    // grid of the desk; the arrows walk the cells.
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
}

void SiatkaKafelkow::UstawRozmiar(int wiersze, int kolumny) {
    // Kept here because the model reset drops the view's current index.
    const QModelIndex biezacy = currentIndex();
    // Negative sizes become 0.
    model_.UstawRozmiar(std::max(wiersze, 0), std::max(kolumny, 0));
    // Clamped into the new size: a current cell (5, 7) in a 3×4 grid becomes (2, 3). A current
    // cell that was invalid reads as −1 and so becomes (0, 0).
    if (!currentIndex().isValid() && wiersze > 0 && kolumny > 0)
        setCurrentIndex(model_.index(std::clamp(biezacy.row(), 0, wiersze - 1),
                                     std::clamp(biezacy.column(), 0, kolumny - 1)));
    viewport()->update();
}

int SiatkaKafelkow::WysokoscWiersza() const { return verticalHeader()->defaultSectionSize(); }

void SiatkaKafelkow::UstawWysokoscWiersza(int wysokosc) { verticalHeader()->setDefaultSectionSize(std::max(wysokosc, 1)); }

int SiatkaKafelkow::IndeksKomorki(int wiersz, int kolumna) const {
    if (wiersz < 0 || kolumna < 0 || kolumna >= LiczbaKolumn() || wiersz >= LiczbaWierszy())
        return -1;
    // For example, with 4 columns, row 2 and column 1 give 9.
    return wiersz * LiczbaKolumn() + kolumna;
}

QPoint SiatkaKafelkow::KomorkaW(const QPoint& punkt) const {
    // rowAt and columnAt give −1 past the contents; the result is x = column, y = row.
    const int wiersz = rowAt(punkt.y()), kolumna = columnAt(punkt.x());
    if (wiersz < 0 || kolumna < 0)
        return {-1, -1};
    return {kolumna, wiersz};
}
