#pragma once
#include "residents/TFormWyboru.h"

class Objects_Lokale;

// The chooser of flats, over the given flats or, without them, every flat.
class TFormWyborLokali : public TFormWyboru {
    Q_OBJECT
public:
    TFormWyborLokali(QWidget* owner, const Objects_Lokale* zrodlo);
};
