#pragma once
#include "designer/TFormEdycji.h"

class Object_Rodzaj_Zdarzenia;
class PoleKoloru;
class QCheckBox;

// The event kind dialog, with the kind's tags.
class TFormRodzajZdarzeniaEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormRodzajZdarzeniaEdycja(QWidget* parent = nullptr);

    // Add resets the kind's id only: every field starts from what the
    // dialog showed last.
    Object_Rodzaj_Zdarzenia* Dodaj();
    bool Edytuj(int idRodzajZdarzenia);

    // Start values; the kind's own id is 0 while adding.
    int IdRodzajZdarzenia = 0;
    int IdGrupyZdarzen = 0;
    int IdSymbolu = 0;
    int IdRodzajZdarzeniaKolejne = 0;

    QLineEdit* EditNazwa = nullptr;
    QComboBox* ComboBoxGrupaZdarzen = nullptr;
    QComboBox* ComboBoxSymbole = nullptr;
    PoleKoloru* PaintBoxKolor = nullptr;
    QPushButton* ButtonKolory = nullptr;
    QLineEdit* EditCzasTrwania = nullptr;
    QCheckBox* CheckBoxTrwaZawsze = nullptr;
    QComboBox* ComboBoxRodzajZdarzeniaKolejne = nullptr;
    QLineEdit* EditDzwiek = nullptr;
    QPushButton* ButtonDzwiek = nullptr;
    QPushButton* ButtonDzwiekUsun = nullptr;
    QLineEdit* EditTagi = nullptr;

    void ButtonDzwiekClick();
    void CheckBoxTrwaZawszeClick();

private:
    // The chosen follow-up and its follow-ups do not come back to the kind
    // edited.
    bool KolejneNieWraca() const;
    void Wczytaj(const Object_Rodzaj_Zdarzenia& rodzaj);
    void Zapisz(Object_Rodzaj_Zdarzenia& rodzaj);
};

extern TFormRodzajZdarzeniaEdycja* FormRodzajZdarzeniaEdycja;
