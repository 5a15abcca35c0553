#pragma once
#include "residents/TFormWyboru.h"

class Objects_Uzytkownicy;

// The chooser of users, over the given users or, without them, every user.
class TFormWyborUzytkownikow : public TFormWyboru {
    Q_OBJECT
public:
    TFormWyborUzytkownikow(QWidget* owner, const Objects_Uzytkownicy* zrodlo);
};
