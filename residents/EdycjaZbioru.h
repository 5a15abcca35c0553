#pragma once
#include <QLineEdit>
#include <QString>

#include <functional>

#include "designer/EdycjaElementu.h"

// What the dialogs of a named set (a user group, a flat group, an area)
// describe alike: the element's own row is its name alone, typed in the
// field and never empty; the container's add makes the element from its id
// and name; an edit shows the name and loads the members.
template <class Element, class Kontener>
void OpiszZbior(OpisEdycji& opis, QLineEdit* pole, Kontener* const& kontener, const QString& brakNazwy,
                std::function<void(int id)> wczytajCzlonkow) {
    opis.kontener = [&kontener] { return static_cast<Objects*>(kontener); };
    opis.sprawdzenia = {{[pole] { return !pole->text().isEmpty(); }, brakNazwy, pole}};
    opis.kolumny = {{"Nazwa", [pole] { return platform::db::Value(pole->text().toStdString()); }}};
    opis.wczytaj = [pole, wczytajCzlonkow](Object& e) {
        pole->setText(QString::fromStdString(static_cast<const Element&>(e).Nazwa.str()));
        wczytajCzlonkow(e.Id());
    };
    opis.utworz = [pole, &kontener](int id) -> Object* {
        Element* element = kontener->DodajRekord(id, pole->text().toStdString());
        element->Polacz();
        return element;
    };
    opis.zaktualizuj = [pole](Object& e) {
        static_cast<Element&>(e).Nazwa = pole->text().toStdString();
        e.Polacz();
    };
}
