#pragma once
#include "designer/TFormEdycji.h"

class Object_Brama;
class QCheckBox;

// The gate dialog.
class TFormBramyEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormBramyEdycja(QWidget* parent = nullptr);

    // Add resets the name and the two outputs; the times, the limit
    // switches and the position keep what the dialog showed last.
    Object_Brama* Dodaj();
    bool Edytuj(int idBramy);

    // Start values.
    int IdWyjsciaOtworz = 0;
    int IdWyjsciaZamknij = 0;
    int IdWejsciaKrancowkaOtwarcia = 0;
    int IdWejsciaKrancowkaZamkniecia = 0;

    QLineEdit* EditNazwa = nullptr;
    QComboBox* ComboBoxWyjscieOtworz = nullptr;
    QLineEdit* EditCzasImpulsOtworz = nullptr;
    QLineEdit* EditCzasOtwierania = nullptr;
    QComboBox* ComboBoxWyjscieZamknij = nullptr;
    QLineEdit* EditCzasImpulsZamknij = nullptr;
    QLineEdit* EditCzasZamykania = nullptr;
    QCheckBox* CheckBoxKrancowkaOtwarcia = nullptr;
    QComboBox* ComboBoxKrancowkaOtwarcia = nullptr;
    QCheckBox* CheckBoxKrancowkaZamkniecia = nullptr;
    QComboBox* ComboBoxKrancowkaZamkniecia = nullptr;
    QLineEdit* EditGeoSzerokosc = nullptr;
    QLineEdit* EditGeoDlugosc = nullptr;

    // A coordinate typed in the desk's locale; 360 (no position) for a
    // text that is no number.
    static double Wspolrzedna(const QString& tekst);
    // As the dialog shows it: general format, up to 15 digits, the desk's
    // decimal separator.
    static QString TekstWspolrzednej(double wartosc);
    // The text reads back exactly as typed: no trailing zero, no foreign
    // separator, no empty field.
    static bool PoprawnaWspolrzedna(const QString& tekst);

private:
    int Wyjscie(int wybor) const;
    int KrancowkaWybrana(int wybor, const QCheckBox& pole) const;
    void Wczytaj(const Object_Brama& brama);
    void Zapisz(Object_Brama& brama);
};

extern TFormBramyEdycja* FormBramyEdycja;
