#pragma once
#include <memory>

#include "designer/TFormEdycji.h"

class Object_Przejazd_Posredni;
class Objects_Przejazdy;
class Objects_Przejazdy_Posrednie;
class QCheckBox;

// One intermediate passage of the passage being edited: which passage its
// parent starts and on which events. It edits an entry of the passage
// dialog's working list, never a table; made for one call by that dialog.
class TFormPrzejazdyPosrednie : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormPrzejazdyPosrednie(QWidget* owner);
    ~TFormPrzejazdyPosrednie() override;

    // The new entry of the list, under a temporary id, or null.
    Object_Przejazd_Posredni* Dodaj(Objects_Przejazdy_Posrednie& lista, int idPrzejazduMacierzystego);
    // The entry changed in place on OK.
    bool Edytuj(Object_Przejazd_Posredni& posredni);

    // Start values.
    int IdPrzejazduMacierzystego = 0;
    int IdPrzejazdu = 0;
    bool AktywacjaOtwarcieBramyMacierzystej = false;
    int AktywacjaIdWejscia = 0;
    int AktywacjaIdNeuronu = 0;

    QLineEdit* EditPrzejazdGlowny = nullptr;
    QComboBox* ComboBoxPrzejazdPosredni = nullptr;
    QCheckBox* CBOtwarcieBramy = nullptr;
    QCheckBox* CBAktywacjaWejscia = nullptr;
    QComboBox* ComboBoxWejscie = nullptr;
    QCheckBox* CBNeuron = nullptr;
    QComboBox* ComboBoxNeuron = nullptr;

protected:
    // The candidates are read before the combo boxes are filled.
    void showEvent(QShowEvent* event) override;

private:
    enum Wybor { WyborPrzejazdu, WyborWejscia, WyborNeuronu };
    QCheckBox* Zdarzenie(const QString& tekst, const char* nazwa, QComboBox* lista);
    void WczytajKandydatow();
    int Wybrany(Wybor wybor) const;
    void Zapisz(Object_Przejazd_Posredni& posredni) const;

    // Copies of the intermediate passages other than the parent.
    std::unique_ptr<Objects_Przejazdy> kandydaci_;
};
