#pragma once
#include "designer/TFormWyborElementu.h"

// The pick list of the inputs, from which the designer takes an input for
// a new logic link.
class TFormWejsciaLista : public TFormWyborElementu {
    Q_OBJECT
public:
    explicit TFormWejsciaLista(QWidget* owner);
};
