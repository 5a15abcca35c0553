#pragma once
#include <QDialog>

#include "database/PowielKarte.h"

class Object_Karta;
class QLabel;
class QLineEdit;
class QPushButton;

// "Powielanie karty": copies of one board at consecutive addresses of its
// bus, each with inputs and outputs of the same numbers, named from
// templates. Made by the designer for one use.
class TFormPowielKarte : public QDialog {
    Q_OBJECT
public:
    explicit TFormPowielKarte(QWidget* owner = nullptr);

    // Takes what the copies need of the board (its kind, bus, name and the
    // numbers of its inputs and outputs) and shows the window modally; true
    // when copies were written and committed.
    bool UstawKarte(const Object_Karta& karta);

    QLineEdit* EditNazwa = nullptr;
    QLabel* LabelWejscia = nullptr;
    QLabel* LabelWyjscia = nullptr;
    QLineEdit* EditAdres = nullptr;
    QLineEdit* EditIloscKart = nullptr;
    QLineEdit* EditNazwaNowa = nullptr;
    QLineEdit* EditNazwaWejsciaNowa = nullptr;
    QLineEdit* EditNazwaWyjsciaNowa = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonAnuluj = nullptr;

    void ButtonOkClick();

private:
    // The first failed check's message; empty when all pass.
    QString Sprawdz() const;
    void ZglosBlad(const BladPowielania& blad);

    PowielanieKarty opis_;
};
