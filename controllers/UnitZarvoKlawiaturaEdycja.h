#pragma once
#include <string>

#include "designer/TFormEdycji.h"

class Objects_Zarvo_Klawiatury;

// The name and number of one keypad of the controller dialog's list. It
// stores nothing: the controller dialog takes the typed values when it
// answers true. A number that another keypad of the list holds is refused,
// since the controller tells its keypads apart by number.
class TFormZarvoKlawiaturaEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormZarvoKlawiaturaEdycja(QWidget* parent = nullptr);

    // The fields keep what the dialog showed last.
    bool Dodaj(const Objects_Zarvo_Klawiatury& lista);
    // The fields from the list's keypad with that number.
    bool Edytuj(const Objects_Zarvo_Klawiatury& lista, int numer);

    // What was typed: the number 0 when it is none.
    int Numer() const;
    std::string Nazwa() const;

    QLineEdit* EditNazwa = nullptr;
    QLineEdit* EditNumer = nullptr;

private:
    // Shown, and on OK whether the typed number is free: the list holds no
    // keypad with it, or only the one being edited.
    bool Pokaz(const Objects_Zarvo_Klawiatury& lista, int wlasnyNumer);
};

extern TFormZarvoKlawiaturaEdycja* FormZarvoKlawiaturaEdycja;
