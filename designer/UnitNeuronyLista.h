#pragma once
#include "designer/TFormWyborElementu.h"

// The pick list of the logic nodes, from which the designer takes a node
// for a new logic link.
class TFormNeuronyLista : public TFormWyborElementu {
    Q_OBJECT
public:
    explicit TFormNeuronyLista(QWidget* owner);

    // "Dowolne wejście" or "Wszystkie wejścia"; empty for a kind the logic
    // does not know.
    static QString NazwaRodzaju(int rodzaj);
    // "zawsze" for the whole day, else "hh:mm - hh:mm".
    static QString TekstAktywnosci(int od, int do_);
};
