#pragma once
#include "designer/TFormEdycji.h"

class Object_Przycisk;
class PoleKoloru;
class QCheckBox;

// The operator button dialog.
class TFormPrzyciskiEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormPrzyciskiEdycja(QWidget* parent = nullptr);

    // Add resets nothing but the caption: every field starts from what the
    // dialog showed last.
    Object_Przycisk* Dodaj();
    bool Edytuj(int idPrzycisku);

    // Start values; the button's own id is 0 while adding.
    int IdPrzycisku = 0;
    int IdZdarzenia = 0;
    int IdPrzyciskuRodzic = 0;

    QLineEdit* EditEtykieta = nullptr;
    QLineEdit* EditOpis = nullptr;
    QComboBox* ComboBoxRodzaj = nullptr;
    PoleKoloru* PaintBoxKolor = nullptr;
    QPushButton* ButtonKolory = nullptr;
    PoleKoloru* PaintBoxKolorGrupy = nullptr;
    QPushButton* ButtonKoloryGrupy = nullptr;
    QCheckBox* CheckBoxSygnalizacjaZadrzenia = nullptr;
    QComboBox* ComboBoxRodzajZdarzenia = nullptr;
    QCheckBox* CheckBoxUkrytyPodPrzyciskiem = nullptr;
    QComboBox* ComboBoxPrzyciskRodzic = nullptr;
    QCheckBox* CheckBoxWszystkieWarstwy = nullptr;

private:
    int Zdarzenie() const;
    int Rodzic() const;
    // The chosen parent does not lead back to the button through the
    // parents' parents.
    bool RodzicPozaGrupa() const;
    void Wczytaj(const Object_Przycisk& przycisk);
    void Zapisz(Object_Przycisk& przycisk);
};

extern TFormPrzyciskiEdycja* FormPrzyciskiEdycja;
