#pragma once
#include <QObject>

#include <functional>

#include "designer/KolumnyListy.h"

namespace platform::ui {
class DrawGrid;
}

// The "Wybrany" column of the pickers and choosers: the check mark, a
// square of the row's height centred in the cell, in the rows whose
// element is chosen.
KolumnaListy KolumnaWybrany(std::function<bool(const Object&)> wybrany);

// Turns a grid's clicks on its choice column into toggles of the row: when
// a mouse button is released over a cell of that column (with
// tylkoTaSamaKomorka, only over the cell it was pressed on), and, with
// spacja, when Space is pressed, for the current row. The handler gets the
// grid row and decides whether the row holds an element.
class PrzelaczanieWierszy : public QObject {
    Q_OBJECT
public:
    struct Opcje {
        int kolumna = 1;
        bool tylkoTaSamaKomorka = false;
        bool spacja = false;
    };

    PrzelaczanieWierszy(platform::ui::DrawGrid& siatka, Opcje opcje, std::function<void(int wiersz)> przelacz);

protected:
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;

private:
    // The body cell under a viewport point as (column, grid row); row 0
    // when there is none.
    std::pair<int, int> Komorka(const QPoint& punkt) const;

    platform::ui::DrawGrid& siatka_;
    // Taken once: events still come while the grid is being destroyed,
    // when it may no longer be asked for them.
    QObject* obiektSiatki_;
    QObject* widok_;
    Opcje opcje_;
    std::function<void(int)> przelacz_;
    std::pair<int, int> nacisnieta_{-1, 0};
};
