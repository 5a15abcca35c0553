/*
 * Builds list columns and paints the cells of a list grid. Row 0 holds the headers, column 0 the
 * row numbers, and cell (c, r) the text or painter of kolumny[c - 1] for element r - 1.
 * UstawSiatkeListy installs a painter that calls the container getter for every cell, so the grid
 * follows the container as it changes. Only the row count is taken once, and it must be set again
 * when the size changes.
 */
#include "designer/KolumnyListy.h"

#include <QPainter>

#include "core/Object.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Kolory.h"

namespace ui = platform::ui;

KolumnaListy KolumnaLiczby(QString naglowek, std::function<long long(const Object&)> liczba, int sortowanie) {
    return {std::move(naglowek), [liczba](const Object& e) { return QString::number(liczba(e)); }, ui::DoPrawej,
            sortowanie};
}

KolumnaListy KolumnaKoloru(QString naglowek, std::function<std::int32_t(const Object&)> kolor, int sortowanie) {
    // The text stays empty: a column with a painter is always painted through it, and the 0 it
    // returns never widens the column.
    return {std::move(naglowek), {}, ui::DoLewej, sortowanie,
            [kolor](QPainter& painter, const QRect& komorka, const Object& e) {
                painter.fillRect(komorka, ui::KolorQt(ui::KolorKafelka(kolor(e), QPalette())));
                return 0;
            }};
}

void RysujKomorkeListy(ui::DrawGrid& siatka, QPainter& painter, const QRect& komorka, int kolumna, int wiersz,
                       const Objects* kontener, const std::vector<KolumnaListy>& kolumny) {
    const bool wLiscie = kontener && wiersz >= 1 && wiersz <= kontener->Rozmiar();
    RysujKomorkeElementu(siatka, painter, komorka, kolumna, wiersz, wLiscie ? kontener->Element(wiersz - 1) : nullptr,
                         kolumny);
}

void RysujKomorkeElementu(ui::DrawGrid& siatka, QPainter& painter, const QRect& komorka, int kolumna, int wiersz,
                          const Object* element, const std::vector<KolumnaListy>& kolumny) {
    // Column kolumny.size() is still valid, since grid column c shows kolumny[c - 1]: three
    // columns make grid columns 0 to 3.
    if (kolumna < 0 || kolumna > static_cast<int>(kolumny.size()))
        return;
    if (wiersz == 0) {
        const QString naglowek = kolumna == 0 ? QStringLiteral("L.p.") : kolumny[kolumna - 1].naglowek;
        ui::RysujTekstKomorki(siatka, painter, komorka, naglowek, kolumna, ui::DoSrodka);
        return;
    }
    // The selection background is painted before the element is checked, so the empty row past the
    // end shows it too.
    ui::RysujTloZaznaczenia(siatka, painter, kolumna, wiersz, komorka);
    if (!element)
        return;
    if (kolumna == 0) {
        ui::RysujLiczbeKomorki(siatka, painter, komorka, wiersz, kolumna, ui::DoPrawej);
        return;
    }
    const KolumnaListy& k = kolumny[kolumna - 1];
    if (!k.rysuj) {
        if (k.czerwony && k.czerwony(*element))
            painter.setPen(QColor(Qt::red));
        ui::RysujTekstKomorki(siatka, painter, komorka, k.tekst(*element), kolumna, k.wyrownanie);
        return;
    }
    const int szerokosc = k.rysuj(painter, komorka, *element);
    // The column only widens: a painter asking for 65 pixels leaves an 80-pixel column alone and
    // makes a 50-pixel one 65.
    if (siatka.columnWidth(kolumna) < szerokosc)
        siatka.setColumnWidth(kolumna, szerokosc);
}

void UstawSiatkeListy(ui::DrawGrid& siatka, std::function<Objects*()> kontener,
                      const std::vector<KolumnaListy>& kolumny, KolorWiersza kolor) {
    siatka.setColumnCount(static_cast<int>(kolumny.size()) + 1);
    siatka.setFixedColumnCount(1);
    siatka.setColumnWidth(0, 10);
    siatka.setCellPainter([&siatka, kontener, kolumny, kolor](QPainter& painter, int kolumna, int wiersz,
                                                              const QRect& komorka) {
        const Objects* k = kontener();
        // The row colour becomes the pen before any column of the row is painted, the row number
        // included; an invalid colour keeps the grid's pen.
        if (kolor && k && wiersz >= 1 && wiersz <= k->Rozmiar())
            if (const QColor c = kolor(*k->Element(wiersz - 1)); c.isValid())
                painter.setPen(c);
        RysujKomorkeListy(siatka, painter, komorka, kolumna, wiersz, k, kolumny);
    });
    const Objects* k = kontener();
    ui::UstawLiczbeWierszy(siatka, k ? k->Rozmiar() : 0);
}
