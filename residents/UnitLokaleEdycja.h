#pragma once
#include <string>

#include "core/Object_Identyfikator.h"
#include "core/Object_Uzytkownik.h"
#include "designer/TFormEdycji.h"
#include "residents/ZapisIdentyfikatorow.h"

class Object_Lokal;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace platform::ui {
class DrawGrid;
}

// The flat dialog: one flat or a numbered series of flats added, or one
// flat edited, with the identifiers on the flat (those without a resident
// can be removed) and the residents linked to it ("Zmień", written at once).
class TFormLokaleEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormLokaleEdycja(QWidget* parent = nullptr);

    // The flat added, the last one of a series (a series stops at the first
    // refused row); null when cancelled or the first row was refused.
    Object_Lokal* Dodaj();
    // The identifier, when it is on the flat, is the row selected.
    bool Edytuj(int idLokalu, int idIdentyfikatora = 0);
    // The residents linked to the flat; how many links name them.
    int WczytajUzytkownikow(int idLokalu);

    // The flat edited, 0 while adding.
    int EdytowanyLokal = 0;
    // What the two lists select when the dialog shows: the last flat
    // edited's address and controller, which a new flat takes by default.
    int WybranyAdres = 0;
    int WybranaCentrala = 0;
    // The flat's identifiers: copies, of which the save removes from the
    // model those without a resident that the list no longer holds.
    Objects_Identyfikatory IdentyfikatoryLokalu;
    // Borrowed while the dialog is open.
    Objects_Uzytkownicy UzytkownicyLokalu;
    int WierszIdentyfikatora = 1;
    int WierszUzytkownika = 1;

    QComboBox* ComboBoxIdAdresu = nullptr;
    QComboBox* ComboBoxIdCentraliZarvoGsm = nullptr;
    QRadioButton* RBLokalJeden = nullptr;
    QRadioButton* RBLokalWiele = nullptr;
    QCheckBox* CheckBoxWylaczony = nullptr;
    QLineEdit* EditLokal = nullptr;
    QLabel* LabelLokalWieleDo = nullptr;
    QLineEdit* EditLokalIlosc = nullptr;
    QLineEdit* EditLokalCentrala = nullptr;
    QLineEdit* EditPin = nullptr;
    QCheckBox* CBPinWlaczony = nullptr;
    QLineEdit* EditKodDomofonu = nullptr;
    QCheckBox* CBKodDomofonuWlaczony = nullptr;
    QCheckBox* CBPowiadamianieWlaczone = nullptr;
    QGroupBox* GroupBoxUzytkownicy = nullptr;
    platform::ui::DrawGrid* DrawGridUzytkownicy = nullptr;
    QPushButton* ButtonUzytkownicyZmien = nullptr;
    QGroupBox* GroupBoxIdentyfikatory = nullptr;
    platform::ui::DrawGrid* DrawGridIdentyfikatory = nullptr;
    QPushButton* ButtonUsun = nullptr;
    QLineEdit* EditTelefon = nullptr;

    void UstawKontrolki();
    void ButtonUsunClick();
    void ButtonUzytkownicyZmienClick();

private:
    // Neither choice made (a first use) counts as a series.
    bool Seria() const;
    int Ilosc() const;
    // The PIN and the number in the controller of the flat being stored:
    // a series counts them up.
    int Pin() const;
    int LokalCentrali() const;
    std::string Lokal() const;
    bool PinWZakresie() const;
    bool LokalCentraliWZakresie() const;
    bool SeriaWZakresie() const;
    bool DodacWiele();
    Object* ZapiszSerie();
    Object* Utworz(int id);
    void Zaktualizuj(Object_Lokal& lokal);
    // Removes the identifiers without a resident that the list dropped, with
    // a change-register row for each, in the flat's transaction.
    void ZapiszIdentyfikatory(int idLokalu);
    void PokazUzytkownikow();

    int numerSerii_ = 0;
    int idIdentyfikatora_ = 0;
    ZapisIdentyfikatorow zapis_;
};

extern TFormLokaleEdycja* FormLokaleEdycja;
