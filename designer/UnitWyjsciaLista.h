#pragma once
#include "designer/TFormWyborElementu.h"

// The pick list of the outputs, from which the designer takes an output for
// a new logic link.
class TFormWyjsciaLista : public TFormWyborElementu {
    Q_OBJECT
public:
    explicit TFormWyjsciaLista(QWidget* owner);
};
