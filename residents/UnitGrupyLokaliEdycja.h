#pragma once
#include <utility>
#include <vector>

#include "core/Object_Grupa_Lokali_Lokal.h"
#include "designer/TFormEdycji.h"

class Object_Grupa_Lokali;

namespace platform::ui {
class DrawGrid;
}

// The flat-group dialog: the group's name and its flats, picked in the
// flats picker. The members are written with the group's row, in its
// transaction, as the difference against the stored ones: a flat that stays
// keeps its row, a removed one's row goes (its element to the trash after
// the commit), a new one gets a row.
class TFormGrupyLokaliEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormGrupyLokaliEdycja(QWidget* parent = nullptr);

    // Add empties the members; the name keeps the text it last held.
    Object_Grupa_Lokali* Dodaj();
    bool Edytuj(int idGrupy);

    QLineEdit* EditNazwa = nullptr;
    QGroupBox* GroupBoxLokale = nullptr;
    platform::ui::DrawGrid* DrawGridLokale = nullptr;
    QPushButton* ButtonDodaj = nullptr;
    QPushButton* ButtonUsun = nullptr;

    // The working list while Add or Edit runs: copies of the stored members
    // (their ids) and new ones with temporary ids and group 0, linked to
    // their flats.
    Objects_Grupy_Lokali_Lokale LokaleGrupy;

    void ButtonDodajClick();
    void ButtonUsunClick();

private:
    // Copies of the group's stored members.
    void WczytajLokale(int idGrupy);
    void ZapiszLokale(int idGrupy, platform::db::Transaction& transakcja);
    // After the commit.
    void ZastapLokale(int idGrupy);

    std::vector<int> usuniete_;
    // Key of each written row and its flat.
    std::vector<std::pair<int, int>> dodane_;
};

extern TFormGrupyLokaliEdycja* FormGrupyLokaliEdycja;
