#pragma once
#include "designer/TFormWyborElementu.h"

// The pick list of the operator buttons, from which the designer takes a
// button for a new logic link.
class TFormPrzyciskiLista : public TFormWyborElementu {
    Q_OBJECT
public:
    explicit TFormPrzyciskiLista(QWidget* owner);

    // Label, description and kind; the designer's list begins with them.
    static std::vector<KolumnaListy> Kolumny();
    // "Klik" or "Bistabilny"; empty for a kind the desk does not know.
    static QString NazwaRodzaju(int rodzaj);
};
