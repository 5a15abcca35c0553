#pragma once
#include <QString>

#include <set>

class Objects;
class QWidget;

namespace platform::ui {
class DrawGrid;
}

// What the dialogs with a working list of members (a group's flats, an
// area's keypads, groups and flats) do with it in its grid.

// The grid shows the list as it is now: its rows set, repainted.
void PokazListe(platform::ui::DrawGrid& siatka, const Objects& lista);

// Asks the question (Yes/No) about the member on the grid's current row and,
// on Yes, takes it from the list (destroyed only when the list owns it),
// sorts the list again and shows it. Nothing is asked on an empty list.
bool UsunZListy(QWidget* okno, platform::ui::DrawGrid& siatka, Objects& lista, const QString& tytul,
                const QString& pytanie);

// Adds to the list, in the container's order, the elements whose ids are
// chosen and which the list does not hold yet, sorts it again and shows it.
void DodajWybrane(platform::ui::DrawGrid& siatka, Objects& lista, const Objects* kontener,
                  const std::set<int>& wybrane);
