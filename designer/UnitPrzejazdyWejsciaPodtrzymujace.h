#pragma once
#include "designer/TFormDwieListy.h"

// The chooser of a passage's holding inputs: the inputs chosen beside the
// inputs of the installation still available. Made for one call of
// Wybierz by the passage dialog; the holding list it is given borrows its
// inputs from Wejscia.
class TFormPrzejazdyWejsciaPodtrzymujace : public TFormDwieListy {
    Q_OBJECT
public:
    explicit TFormPrzejazdyWejsciaPodtrzymujace(QWidget* owner);
};
