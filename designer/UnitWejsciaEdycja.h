#pragma once
#include "designer/TFormEdycji.h"

class Object_Wejscie;

// The dialog of a board's input.
class TFormWejsciaEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormWejsciaEdycja(QWidget* parent = nullptr);

    // Nothing is reset: a second input on a board keeps its board, name and
    // number; the designer presets the board before adding to it.
    Object_Wejscie* Dodaj();
    bool Edytuj(int idWejscia);

    // Start value.
    int IdKarty = 0;

    QLineEdit* EditNazwa = nullptr;
    QComboBox* ComboBoxIdKarty = nullptr;
    QLineEdit* EditWejscie = nullptr;

private:
    int Karta() const { return Wybrany(0); }
    int Wejscie() const;
    void Zapisz(Object_Wejscie& wejscie);
};

extern TFormWejsciaEdycja* FormWejsciaEdycja;
