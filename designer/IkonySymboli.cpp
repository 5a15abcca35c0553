/*
 * Turns a symbol id into what a grid cell shows of it: the icon read from the file the symbol
 * names, and its name. Icons are kept in the process-wide QPixmapCache under their size and file,
 * so only the first paint at a given size reads the file. RysujSymbolKomorki draws both and
 * reports the width the cell needs.
 */
#include "designer/IkonySymboli.h"

#include <QPainter>
#include <QPixmapCache>

#include "core/Object_Gfx_Symbol.h"
#include "core/Objects_globals.h"

namespace {

const Object_Gfx_Symbol* Symbol(int id) { return Polaczony<Object_Gfx_Symbol>(Symbole, id); }

} // namespace

QPixmap IkonaSymbolu(int idSymbolu, int rozmiar) {
    const Object_Gfx_Symbol* symbol = Symbol(idSymbolu);
    if (!symbol || symbol->Ikona.empty())
        return {};
    const QString plik = QString::fromStdString(symbol->Ikona);
    // The size is part of the key, so the same file at 16 and at 0 (its own size) are two separate
    // entries.
    const QString klucz = QStringLiteral("kandor-symbol:%1:%2").arg(rozmiar).arg(plik);
    QPixmap ikona;
    if (QPixmapCache::find(klucz, &ikona))
        return ikona;
    if (!ikona.load(plik))
        return {};
    if (rozmiar > 0)
        ikona = ikona.scaled(rozmiar, rozmiar, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(klucz, ikona);
    return ikona;
}

QString NazwaSymbolu(int idSymbolu) {
    const Object_Gfx_Symbol* symbol = Symbol(idSymbolu);
    return symbol ? QString::fromStdString(symbol->Nazwa.str()) : QString();
}

int RysujSymbolKomorki(QPainter& painter, const QRect& komorka, int idSymbolu) {
    const QPixmap ikona = IkonaSymbolu(idSymbolu, 16);
    if (!ikona.isNull())
        painter.drawPixmap(komorka.left() + 1, komorka.top() + 1, ikona);
    const QString nazwa = NazwaSymbolu(idSymbolu);
    if (nazwa.isEmpty())
        return 0;
    const int x = komorka.left() + 1 + 18;
    const int szerokosc = painter.fontMetrics().horizontalAdvance(nazwa);
    painter.save();
    painter.setClipRect(komorka);
    painter.drawText(QRect(x, komorka.top(), szerokosc + 1, komorka.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, nazwa);
    painter.restore();
    // Measured from the cell's left edge: 19 pixels to the text, plus its width, plus 6. A
    // 40-pixel name needs 65.
    return x - komorka.left() + szerokosc + 6;
}
