#pragma once
#include <QString>

#include "designer/TFormEdycji.h"

class Object_Miejsce_Parkingowe;
class QLabel;

// The parking-space dialog: one space or a numbered series of them, added,
// or one edited. A series puts its number in place of the first "{N}" of
// the name, zero-padded to the width of its last number. The address,
// group and gate of the last space shown are where the next one starts.
// Renters and the cloud's ids are the cloud link's; an edit clears the
// cloud's id, so the space is announced to the cloud again.
class TFormMiejsceParkingoweEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormMiejsceParkingoweEdycja(QWidget* parent = nullptr);

    // The last space of the series; null when cancelled or when a row was
    // refused (the spaces stored before it stay).
    Object_Miejsce_Parkingowe* Dodaj();
    bool Edytuj(int idMiejsca);

    // The name with its first "{N}" replaced by the number, zero-padded to
    // the width.
    static QString NazwaZNumerem(const QString& nazwa, long long numer, int szerokosc = 0);

    int WybranyAdres = 0;
    int WybranaGrupa = 0;
    int WybranaBrama = 0;

    QComboBox* ComboBoxIdAdresu = nullptr;
    QLineEdit* EditNazwa = nullptr;
    QLabel* LabelNumeracja = nullptr;
    QLineEdit* EditNumer = nullptr;
    QLabel* LabelIlosc = nullptr;
    QLineEdit* EditIlosc = nullptr;
    QLabel* LabelZastepowanie = nullptr;
    QComboBox* ComboBoxIdBramy = nullptr;
    QComboBox* ComboBoxIdGrupyUzytkownikow = nullptr;

private:
    // An empty count, or 0, is one space.
    int Ilosc() const;
    long long OstatniNumer() const;
    QString NazwaWSerii() const;
    QString NajdluzszaNazwa() const;
    bool Potwierdz();
    void UstawNumeracje(bool seria);

    // The position of the space being stored in its series.
    int numerSerii_ = 0;
};

extern TFormMiejsceParkingoweEdycja* FormMiejsceParkingoweEdycja;
