#pragma once
#include "designer/TFormDwieListy.h"

struct WIZUALIZACJA_ELEMENT;

// Chooses the event kinds signalled on a layer of the 3D view.
class TFormObiektyRodzajeZdarzen : public TFormDwieListy {
    Q_OBJECT
public:
    explicit TFormObiektyRodzajeZdarzen(QWidget* owner);

    // As the buttons' picker, for the layer's event kinds.
    bool Wybierz(WIZUALIZACJA_ELEMENT& warstwa);

    static std::vector<KolumnaListy> Kolumny();
};

// The name of the kind's event group, looked up by id; empty without one.
QString NazwaGrupyZdarzen(const Object& rodzaj);
