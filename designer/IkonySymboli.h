#pragma once
#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

// The icon of symbol id at rozmiar × rozmiar pixels, or as large as its file
// has it for rozmiar 0; null when the symbol or its file is missing. Loaded
// once per file and size.
QPixmap IkonaSymbolu(int idSymbolu, int rozmiar);
// The symbol's name; empty when it is missing.
QString NazwaSymbolu(int idSymbolu);

// A grid cell showing a symbol: its icon 16 × 16 one pixel in from the
// corner, its name 18 pixels further on, on one line and vertically
// centred, in the painter's pen. Nothing for a missing symbol. The width
// the cell needs to show it whole (with a margin), 0 for no name.
int RysujSymbolKomorki(QPainter& painter, const QRect& komorka, int idSymbolu);
