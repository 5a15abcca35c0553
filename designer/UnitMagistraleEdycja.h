#pragma once
#include "designer/TFormEdycji.h"

class Object_Magistrala;

// The serial I/O bus dialog.
class TFormMagistraleEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormMagistraleEdycja(QWidget* parent = nullptr);

    // Nothing is reset: an add starts from what the dialog showed last.
    Object_Magistrala* Dodaj();
    bool Edytuj(int idMagistrali);

    QLineEdit* EditCom = nullptr;
    QComboBox* ComboBoxWersjaMagistrali = nullptr;
    QComboBox* ComboBoxPredkoscMagistrali = nullptr;
    QLineEdit* EditNazwa = nullptr;

private:
    int Com() const;
    int Predkosc() const;
    // The failed check's message when a board of the edited bus has an
    // address the chosen version does not poll; empty when none has.
    QString KartaPozaZakresem() const;
    void Wczytaj(const Object_Magistrala& magistrala);

    // The bus edited; 0 while one is added.
    int idMagistrali_ = 0;
};

extern TFormMagistraleEdycja* FormMagistraleEdycja;
