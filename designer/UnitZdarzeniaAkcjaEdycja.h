#pragma once
#include "designer/TFormEdycji.h"

class Object_Zdarzenia_Akcja;
class QCheckBox;

// The dialog of an event action: a built-in event of a controller or a
// keypad that switches an output or a logic node.
class TFormZdarzeniaAkcjaEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormZdarzeniaAkcjaEdycja(QWidget* parent = nullptr);

    // Nothing is reset: every choice shows what the dialog last held.
    Object_Zdarzenia_Akcja* Dodaj();
    bool Edytuj(int idZdarzeniaAkcja);

    // Start values.
    int IdRodzajZdarzeniaWbudowane = 0;
    int IdCentralaZarvoGsm = 0;
    int IdZarvoKlawiatury = 0;
    int IdGrupyLokali = 0;
    int IdWyjscia = 0;
    int IdNeuronu = 0;

    QComboBox* ComboBoxRodzajZdarzeniaWbudowane = nullptr;
    QComboBox* ComboBoxCentralaZarvo = nullptr;
    QComboBox* ComboBoxCentralaZarvoKlawiatura = nullptr;
    QComboBox* ComboBoxGrupaLokali = nullptr;
    QComboBox* ComboBoxWyjscie = nullptr;
    QComboBox* ComboBoxNeuron = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* EditCzas = nullptr;

private:
    int Czas() const;
    void Zapisz(Object_Zdarzenia_Akcja& akcja);
};

extern TFormZdarzeniaAkcjaEdycja* FormZdarzeniaAkcjaEdycja;
