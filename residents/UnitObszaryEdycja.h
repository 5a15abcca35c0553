#pragma once
#include <vector>

#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Lokal.h"
#include "designer/TFormEdycji.h"
#include "devices/Object_Zarvo_Klawiatura.h"

class Object_Obszar;

namespace platform::ui {
class DrawGrid;
}

// The area dialog: the area's name and its members, keypads, flat groups
// and flats, each picked in its multi-select picker. The members are
// written with the area's row, in its transaction, as the three lists
// afresh (an unchanged member gets a new key too); the global container
// follows after the commit, and then the flats that joined or left the area
// go to the change register under the area's name.
class TFormObszaryEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormObszaryEdycja(QWidget* parent = nullptr);

    // Add empties the name and the three lists.
    Object_Obszar* Dodaj();
    bool Edytuj(int idObszaru);

    QLineEdit* EditNazwa = nullptr;
    QGroupBox* GroupBoxKlawiatury = nullptr;
    platform::ui::DrawGrid* DrawGridKlawiatury = nullptr;
    QPushButton* ButtonKlawiatureDodaj = nullptr;
    QPushButton* ButtonKlawiatureUsun = nullptr;
    QGroupBox* GroupBoxGrupyLokali = nullptr;
    platform::ui::DrawGrid* DrawGridGrupyLokali = nullptr;
    QPushButton* ButtonGrupeLokaliDodaj = nullptr;
    QPushButton* ButtonGrupeLokaliUsun = nullptr;
    QGroupBox* GroupBoxLokale = nullptr;
    platform::ui::DrawGrid* DrawGridLokale = nullptr;
    QPushButton* ButtonLokalDodaj = nullptr;
    QPushButton* ButtonLokalUsun = nullptr;

    // The members while Add or Edit runs, borrowed from the global
    // containers.
    Objects_Zarvo_Klawiatury KlawiaturyObszaru;
    Objects_Grupy_Lokali GrupyLokaliObszaru;
    Objects_Lokale LokaleObszaru;

    void ButtonKlawiatureDodajClick();
    void ButtonGrupeLokaliDodajClick();
    void ButtonLokalDodajClick();
    void ButtonKlawiatureUsunClick();
    void ButtonGrupeLokaliUsunClick();
    void ButtonLokalUsunClick();

private:
    void WczytajObiekty(int idObszaru);
    void OproznijListy();
    // Column 0 orders the list by id, column 1 by its kind 0.
    static void Naglowek(platform::ui::DrawGrid& siatka, Objects& lista, int kolumna);
    void ZapiszObiekty(int idObszaru, platform::db::Transaction& transakcja);
    // After the commit: the area's old members go, the written ones come,
    // and the flats that joined or left are registered.
    void ZastapObiekty(int idObszaru);

    struct Zapisany {
        int klucz;
        int idZarvoKlawiatury;
        int idGrupyLokali;
        int idLokalu;
    };
    std::vector<int> usuniete_;
    std::vector<Zapisany> zapisane_;
    // The flats whose rows this save deleted and inserted; a flat in both
    // stayed in the area.
    std::vector<int> UsunieteLokale;
    std::vector<int> DodaneLokale;
};

extern TFormObszaryEdycja* FormObszaryEdycja;
