/*
 * Helpers that the windows' cell painters call on a DrawGrid: setting the row count and the
 * current row, painting texts, numbers, dates and yes/no values, the selection background and row
 * repaints. Every text painter ends in the QString RysujTekstKomorki, which widens its column as
 * it paints, so a column settles at its widest painted text plus 6.
 */
#include "platform/ui/RysowanieSiatki.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringList>

#include "platform/ui/DrawGrid.h"

namespace platform::ui {

void UstawLiczbeWierszy(DrawGrid& siatka, int liczba) {
    siatka.setRowCount(liczba >= 1 ? liczba + 1 : 2);
    // Repainted even when the count is unchanged, since the elements behind the rows may differ.
    siatka.viewport()->update();
}

void UstawWierszBiezacy(DrawGrid& siatka, int liczba, int indeks) {
    UstawLiczbeWierszy(siatka, liczba);
    // Element index 4 becomes row 5; with a count of 3 there are 4 rows, so row 5 is cut to 3.
    int wiersz = indeks < 0 ? 1 : indeks + 1;
    if (wiersz > siatka.rowCount() - 1)
        wiersz = siatka.rowCount() - 1;
    siatka.setRow(wiersz);
    siatka.viewport()->update();
}

// For a 100-pixel cell and a 40-pixel text, right gives 58, centre 30, and left or any other value
// 2. A text wider than the cell gives a negative offset, which falls back to 2.
int PrzesuniecieTekstu(int szerokoscKomorki, int szerokoscTekstu, int wyrownanie) {
    int x = 2;
    if (wyrownanie == DoPrawej)
        x = szerokoscKomorki - szerokoscTekstu - 2;
    else if (wyrownanie == DoSrodka)
        x = szerokoscKomorki / 2 - szerokoscTekstu / 2;
    return x < 0 ? 2 : x;
}

void RysujTekstKomorki(DrawGrid& siatka, QPainter& painter, const QRect& komorka, const QString& tekst,
                       int kolumna, int wyrownanie) {
    // Measured with the painter's current font, so a font the caller set also decides the
    // widening.
    const int w = painter.fontMetrics().horizontalAdvance(tekst);
    const int x = PrzesuniecieTekstu(komorka.width(), w, wyrownanie);
    painter.save();
    // The clip keeps an overlong text inside its own cell.
    painter.setClipRect(komorka);
    const QRect miejsce(komorka.left() + x, komorka.top() + 2, w + 1, komorka.height() - 2);
    painter.drawText(miejsce, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, tekst);
    painter.restore();
    // Widths only grow: a 40-pixel text in a 30-pixel column makes it 46, never the reverse.
    if (kolumna >= 0 && kolumna < siatka.columnCount() && siatka.columnWidth(kolumna) < w + 6)
        siatka.setColumnWidth(kolumna, w + 6);
}

void RysujTekstKomorki(DrawGrid& siatka, QPainter& painter, const QRect& komorka, std::string_view tekst,
                       int kolumna, int wyrownanie) {
    // Converted as UTF-8 with the explicit length, so the view needs no terminating zero.
    RysujTekstKomorki(siatka, painter, komorka,
                      QString::fromUtf8(tekst.data(), static_cast<qsizetype>(tekst.size())), kolumna, wyrownanie);
}

QString TekstDatyCzasu(const QDateTime& data) {
    return data.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString TekstDatySystemu(const QDateTime& data) { return data.toString(QStringLiteral("yyyy-MM-dd")); }

QString TekstCzasuSystemu(const QDateTime& data) { return data.toString(QStringLiteral("hh:mm:ss")); }

QString TekstDatyCzasuSystemu(const QDateTime& data) { return data.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

void RysujDateKomorki(DrawGrid& siatka, QPainter& painter, const QRect& komorka, const QDateTime& data,
                      int kolumna, int wyrownanie) {
    RysujTekstKomorki(siatka, painter, komorka, TekstDatyCzasu(data), kolumna, wyrownanie);
}

void RysujLiczbeKomorki(DrawGrid& siatka, QPainter& painter, const QRect& komorka, int liczba, int kolumna,
                        int wyrownanie) {
    RysujTekstKomorki(siatka, painter, komorka, QString::number(liczba), kolumna, wyrownanie);
}

void RysujTakNieKomorki(DrawGrid& siatka, QPainter& painter, const QRect& komorka, bool wartosc, int kolumna,
                        int wyrownanie) {
    // The yes/no texts are fixed Polish words, not translated.
    RysujTekstKomorki(siatka, painter, komorka, wartosc ? QStringLiteral("Tak") : QStringLiteral("Nie"), kolumna,
                      wyrownanie);
}

void OdswiezWierszSiatki(DrawGrid& siatka, int wiersz) {
    // The header row is painted by the header's own viewport, not the grid's.
    if (wiersz == 0)
        siatka.horizontalHeader()->viewport()->update();
    else if (const QRect obszar = siatka.rowRect(wiersz); obszar.isValid())
        siatka.viewport()->update(obszar);
}

void RysujTloZaznaczenia(DrawGrid& siatka, QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
    // Header cells, fixed columns and unselected cells get no background; the caller paints the
    // cell over whatever is left.
    if (wiersz == 0 || kolumna < siatka.fixedColumnCount() || !siatka.isCellSelected(kolumna, wiersz))
        return;
    const QPalette::ColorGroup grupa = siatka.hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter.fillRect(komorka, siatka.palette().color(grupa, QPalette::Highlight));
}

void ObsluzKlawiszSiatki(DrawGrid& siatka, int& klawisz, Qt::KeyboardModifiers modyfikatory) {
    const auto blokujace = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (klawisz == Qt::Key_Escape && !(modyfikatory & blokujace) && siatka.editing()) {
        ZamknijEdytorSiatki(siatka);
        // The key is taken by reference, so the caller sees 0 and does nothing more with Escape.
        klawisz = 0;
    }
}

void ZamknijEdytorSiatki(DrawGrid& siatka) {
    siatka.cancelEdit();
}

void UsunPusteLinie(QPlainTextEdit& memo) {
    QStringList linie = memo.toPlainText().split('\n');
    // Runs backwards so that a removal never shifts lines not yet visited.
    for (qsizetype i = linie.size() - 1; i >= 0; --i)
        if (linie[i].trimmed().isEmpty())
            linie.removeAt(i);
    memo.setPlainText(linie.join('\n'));
}

} // namespace platform::ui
