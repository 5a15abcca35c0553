#pragma once
#include <string>

#include "designer/TFormEdycji.h"

class IdentyfikatoryUzytkownika;
class Object_Uzytkownik;
class QLabel;
class QRadioButton;

// The resident's dialog: one resident or a numbered series of them, added,
// or one edited, with the resident's identifiers below. A renter is only
// shown: the parking rentals make and remove renters.
class TFormUzytkownicyEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormUzytkownicyEdycja(QWidget* parent = nullptr);

    // The new resident, the last one of a series; null when cancelled or
    // when a row was refused (the residents of the series stored before it
    // stay).
    Object_Uzytkownik* Dodaj();
    // The resident and the identifiers stored; the identifier, when it is
    // one of the resident's, is the row selected.
    bool Edytuj(int idUzytkownika, int idIdentyfikatora = 0);

    // The resident edited, 0 while adding.
    int EdytowanyUzytkownik = 0;
    // The identifier row selected when the dialog shows.
    int WierszStartowy = 1;
    // The group selected when the dialog shows.
    int GrupaUzytkownika = 0;

    QLineEdit* EditNazwisko = nullptr;
    QLineEdit* EditImie = nullptr;
    QLineEdit* EditAdres = nullptr;
    QLineEdit* EditMiejscowosc = nullptr;
    QLineEdit* EditKodPocztowy = nullptr;
    QComboBox* ComboBoxGrupaUzytkownikow = nullptr;
    QLineEdit* EditEmail = nullptr;
    QLineEdit* EditKomentarz = nullptr;
    QRadioButton* RBUzytkownikJeden = nullptr;
    QRadioButton* RBUzytkownikWiele = nullptr;
    QLineEdit* EditUzytkownikNumer = nullptr;
    QLabel* LabelIlosc = nullptr;
    QLineEdit* EditUzytkownikIlosc = nullptr;
    QLabel* LabelBezEdycji = nullptr;
    IdentyfikatoryUzytkownika* GroupBoxCzujniki = nullptr;

    void UstawKontrolki();
    void UstawBlokade(bool wynajmujacy);

private:
    bool Seria() const;
    // The address of the resident being stored: a series numbers it.
    std::string AdresWSerii() const;
    bool AdresMiesciSie() const;
    bool EmailPoprawny();
    Object* ZapiszSerie();
    Object* Utworz(int id);
    void Zaktualizuj(Object_Uzytkownik& uzytkownik);
    int WstawWiersz();

    // The position of the resident being stored in its series.
    int numerSerii_ = 0;
    int idIdentyfikatora_ = 0;
};

extern TFormUzytkownicyEdycja* FormUzytkownicyEdycja;
