#pragma once
#include "designer/TFormDwieListy.h"

struct WIZUALIZACJA_ELEMENT;

// Chooses the operator buttons shown on a layer of the 3D view.
class TFormObiektyPrzyciski : public TFormDwieListy {
    Q_OBJECT
public:
    explicit TFormObiektyPrzyciski(QWidget* owner);

    // True on OK, the layer's list then replaced by the choice in its
    // order; otherwise the list stays as it was.
    bool Wybierz(WIZUALIZACJA_ELEMENT& warstwa);

    static std::vector<KolumnaListy> Kolumny();
};
