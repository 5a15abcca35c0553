#pragma once
#include "designer/TFormEdycji.h"

class Object_Wyjscie;

// The dialog of an output of a board or of a controller.
class TFormWyjsciaEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormWyjsciaEdycja(QWidget* parent = nullptr);

    // Nothing is reset but a controller left from the last use when the
    // designer presets a board.
    Object_Wyjscie* Dodaj();
    bool Edytuj(int idWyjscia);

    // Start values.
    int IdKarty = 0;
    int IdCentralaZarvoGsm = 0;

    QLineEdit* EditNazwa = nullptr;
    QComboBox* ComboBoxIdKarty = nullptr;
    QComboBox* ComboBoxIdCentralaZarvo = nullptr;
    QLineEdit* EditWyjscie = nullptr;

private:
    int Karta() const { return Wybrany(0); }
    int Centrala() const { return Wybrany(1); }
    int Wyjscie() const;
    void Zapisz(Object_Wyjscie& wyjscie);
};

extern TFormWyjsciaEdycja* FormWyjsciaEdycja;
