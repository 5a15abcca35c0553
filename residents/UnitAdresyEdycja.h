#pragma once
#include "designer/TFormEdycji.h"

class Object_Adres;

// The address dialog: postcode, town, street and house number, stored as
// typed. Nothing is reset for an Add: the texts of the address last added
// or edited stay.
class TFormAdresyEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormAdresyEdycja(QWidget* parent = nullptr);

    Object_Adres* Dodaj();
    bool Edytuj(int idAdresu);

    QLineEdit* EditKodPocztowy = nullptr;
    QLineEdit* EditMiejscowosc = nullptr;
    QLineEdit* EditUlica = nullptr;
    QLineEdit* EditNumer = nullptr;

private:
    void Zapisz(Object_Adres& adres) const;
};

extern TFormAdresyEdycja* FormAdresyEdycja;
