/*
 * Keeps a member grid in step with its working list. A removal or an addition changes the list and
 * sorts it again, and then PokazListe resets the row count and repaints.
 */
#include "residents/ListaCzlonkow.h"

#include "core/Object.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

void PokazListe(ui::DrawGrid& siatka, const Objects& lista) {
    ui::UstawLiczbeWierszy(siatka, lista.Rozmiar());
    siatka.viewport()->update();
}

bool UsunZListy(QWidget* okno, ui::DrawGrid& siatka, Objects& lista, const QString& tytul, const QString& pytanie) {
    const int wiersz = siatka.row();
    // Row r stands for element r - 1, so a row outside 1..Rozmiar() means no member and nothing is
    // asked.
    if (wiersz < 1 || wiersz > lista.Rozmiar())
        return false;
    if (ui::MessageBox(okno, tytul, pytanie, ui::Icon::Question, ui::Yes | ui::No, ui::Yes) != ui::Yes)
        return false;
    lista.UsunNaPozycji(wiersz - 1);
    lista.SortujPonownie();
    PokazListe(siatka, lista);
    return true;
}

void DodajWybrane(ui::DrawGrid& siatka, Objects& lista, const Objects* kontener, const std::set<int>& wybrane) {
    if (!kontener || wybrane.empty())
        return;
    for (int i = 0; i < kontener->Rozmiar(); ++i) {
        Object* element = kontener->Element(i);
        // Chosen ids missing from the container are ignored, and members the list already holds
        // are not added twice.
        if (wybrane.count(element->Id()))
            lista.DodajJesliBrak(element);
    }
    lista.SortujPonownie();
    PokazListe(siatka, lista);
}
