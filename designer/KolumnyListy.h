#pragma once
#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "designer/NazwyElementow.h"
#include "platform/ui/RysowanieSiatki.h"

class Object;
class Objects;
class QPainter;
class QRect;

namespace platform::ui {
class DrawGrid;
}

// One column of a list over a container: its header, the element's text in
// it with its alignment, and the container's sort kind a click on the header
// sorts by (-1: the header does not sort). A column that shows more than a
// text (a symbol, a colour) paints its cells itself instead, returning the
// width the cell needs (0: any), to which the column widens. A text is
// painted red for the elements the condition names.
struct KolumnaListy {
    using Malarz = std::function<int(QPainter& painter, const QRect& komorka, const Object& element)>;

    QString naglowek;
    std::function<QString(const Object&)> tekst;
    int wyrownanie = platform::ui::DoLewej;
    int sortowanie = -1;
    Malarz rysuj = {};
    std::function<bool(const Object&)> czerwony = {};
};

// A column of a number, right-aligned.
KolumnaListy KolumnaLiczby(QString naglowek, std::function<long long(const Object&)> liczba, int sortowanie = -1);
// A column whose cells are filled with a colour as the tables keep it.
KolumnaListy KolumnaKoloru(QString naglowek, std::function<std::int32_t(const Object&)> kolor, int sortowanie = -1);

// Paints a cell of a list grid whose column 0 is the row number ("L.p.",
// right-aligned) and column c ≥ 1 is kolumny[c - 1]; row r ≥ 1 shows
// element r - 1 of the container's vector.
void RysujKomorkeListy(platform::ui::DrawGrid& siatka, QPainter& painter, const QRect& komorka, int kolumna,
                       int wiersz, const Objects* kontener, const std::vector<KolumnaListy>& kolumny);
// The same for a list that finds its rows' elements itself: the element of
// the row, null where the list has none.
void RysujKomorkeElementu(platform::ui::DrawGrid& siatka, QPainter& painter, const QRect& komorka, int kolumna,
                          int wiersz, const Object* element, const std::vector<KolumnaListy>& kolumny);

// The colour of the whole text of an element's row; an invalid colour
// leaves the grid's own.
using KolorWiersza = std::function<QColor(const Object&)>;

// Sets up a grid for such a list: the columns, the row-number column 10
// pixels wide and not painted as selected, the painter, the row count.
void UstawSiatkeListy(platform::ui::DrawGrid& siatka, std::function<Objects*()> kontener,
                      const std::vector<KolumnaListy>& kolumny, KolorWiersza kolor = {});
