#pragma once
#include <cstdint>
#include <vector>

#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "designer/TFormEdycji.h"

class Object_Grupa_Uzytkownikow;

namespace platform::ui {
class DrawGrid;
}

// The user-group dialog: the group's name and its rights at the gates, each
// a gate and the reader buttons it covers, chosen in the gate-rights picker.
// The rights are written with the group's row, in its transaction, as the
// whole list afresh (an unchanged right gets a new key too); the passage
// logic sees them in the global container only after the commit, and a
// failure leaves it the old ones.
class TFormGrupyUzytkownikowEdycja : public TFormEdycji {
    Q_OBJECT
public:
    explicit TFormGrupyUzytkownikowEdycja(QWidget* parent = nullptr);

    // Add empties the name and the rights.
    Object_Grupa_Uzytkownikow* Dodaj();
    bool Edytuj(int idGrupy);

    QLineEdit* EditNazwa = nullptr;
    QGroupBox* GroupBoxCzujniki = nullptr;
    platform::ui::DrawGrid* DrawGridBramy = nullptr;
    QPushButton* ButtonBramyEdycja = nullptr;

    // The working list while Add or Edit runs: copies of the group's rights
    // and the picker's new ones (with temporary ids), linked to their gates.
    Objects_Grupy_Uzytkownikow_Bramy UprawnieniaBram;

    void ButtonBramyEdycjaClick();
    void DrawGridBramyFixedCellClick(int kolumna);

private:
    // Copies of the group's rights.
    void WczytajBramy(int idGrupy);
    void ZapiszBramy(int idGrupy, platform::db::Transaction& transakcja);
    // After the commit: the group's old rights go, the written ones come.
    void ZastapBramy(int idGrupy);

    struct Zapisane {
        int klucz;
        int idBramy;
        std::int32_t przycisk;
    };
    std::vector<Zapisane> zapisane_;
};

extern TFormGrupyUzytkownikowEdycja* FormGrupyUzytkownikowEdycja;
