#pragma once
#include "designer/TFormWyborElementu.h"

// The pick list of the event kinds, from which the designer takes a kind
// for a new logic link.
class TFormRodzajZdarzeniaLista : public TFormWyborElementu {
    Q_OBJECT
public:
    explicit TFormRodzajZdarzeniaLista(QWidget* owner);

    // Name, group, symbol, colour and duration; the designer lists the
    // kinds with them too.
    static std::vector<KolumnaListy> Kolumny();
};
