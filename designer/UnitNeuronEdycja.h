#pragma once
#include "designer/TFormEdycji.h"

class Object_Neuron;

// The dialog of a logic node: what it reacts to, its daily window and its
// hold time.
class TFormNeuronEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormNeuronEdycja(QWidget* parent = nullptr);

    // Nothing is cleared: a second node starts from the first one's values.
    Object_Neuron* Dodaj();
    bool Edytuj(int idNeuronu);
    // The OK checks: true when they pass, else the first failure is shown.
    bool Sprawdz() { return Edycja.Sprawdz(); }

    // A time of day as the node keeps it, and its hour and minute bytes.
    static int Czas(int godzina, int minuta) { return godzina * 256 + minuta; }
    static int GodzinaCzasu(int czas) { return (czas >> 8) & 0xFF; }
    static int MinutaCzasu(int czas) { return czas & 0xFF; }

    QLineEdit* EditNazwa = nullptr;
    QComboBox* ComboBoxRodzaj = nullptr;
    QLineEdit* EditOdGodzina = nullptr;
    QLineEdit* EditOdMinuta = nullptr;
    QLineEdit* EditDoGodzina = nullptr;
    QLineEdit* EditDoMinuta = nullptr;
    QLineEdit* EditPodtrzymanie = nullptr;

private:
    int Od() const;
    int Do() const;
    int Podtrzymanie() const;
    void Zapisz(Object_Neuron& neuron);
};

extern TFormNeuronEdycja* FormNeuronEdycja;
