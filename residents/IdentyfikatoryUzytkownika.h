#pragma once
#include <QGroupBox>

#include <optional>

#include "core/Object_Identyfikator.h"
#include "residents/ZapisIdentyfikatorow.h"

class Objects_Lokale;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// "Identyfikatory" of the resident's dialog: the resident's identifiers in
// a working list of entries of its own (copies of the stored ones, and
// entries read in, with temporary ids), which the operator reads in, removes,
// cuts to the clipboard and pastes from it. Nothing reaches the database
// before the dialog's OK but a transponder's flat ("Lokal"), written at once.
class IdentyfikatoryUzytkownika : public QGroupBox {
    Q_OBJECT
public:
    explicit IdentyfikatoryUzytkownika(QWidget* okno);

    Objects_Identyfikatory ListaIdentyfikatorow;
    platform::ui::DrawGrid* DrawGridIdentyfikatory = nullptr;
    QPushButton* ButtonDodaj = nullptr;
    QPushButton* ButtonUsun = nullptr;
    QPushButton* ButtonWytnij = nullptr;
    QPushButton* ButtonWklej = nullptr;
    QPushButton* ButtonDodajBrelok = nullptr;
    QPushButton* ButtonLokal = nullptr;

    // The resident whose flats "Dodaj brelok" and "Lokal" offer; 0 while a
    // resident is being added.
    int EdytowanyUzytkownik = 0;

    // Empties the list; then the resident's stored identifiers in the
    // model's order. The row of the identifier with that id, 0 when none.
    int Wczytaj(int idUzytkownika, int idIdentyfikatora);
    // The row count from the list; the row, when it is not -1, selected.
    void Odswiez(int wiersz);

    void ButtonDodajClick();
    void ButtonDodajBrelokClick();
    void ButtonUsunClick();
    void ButtonWytnijClick();
    void ButtonWklejClick();
    void PrzypiszLokal(int wiersz);

    // The rows that make table and model match the list for the resident, in
    // the caller's transaction: the resident's stored identifiers the list no
    // longer holds go, entries the model does not hold are stored as new
    // rows, stored identifiers of another owner become the resident's.
    void Zapisz(int idUzytkownika);
    // After the commit.
    void PoZapisie() { zapis_.Zastosuj(); }

private:
    // The flat chosen over the flats (at most one): its id, 0 for none;
    // nothing when cancelled.
    std::optional<int> WybierzLokal(Objects_Lokale& lokale, int wybrany);
    // Writes the stored identifier's flat at once; false, with the operator
    // told and nothing changed, when the write failed.
    bool ZapiszLokal(int id, int idLokalu);
    QWidget* Okno() const { return window(); }

    ZapisIdentyfikatorow zapis_;
};
