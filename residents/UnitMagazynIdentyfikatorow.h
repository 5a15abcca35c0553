#pragma once
#include <QDialog>

#include <functional>

#include "core/Object_Identyfikator.h"
#include "designer/EdycjaElementu.h"

class OdczytKodu;
class QComboBox;
class QGroupBox;
class QPushButton;
class ZapisIdentyfikatorow;
struct KodOdczytany;

namespace platform::ui {
class DrawGrid;
}

// "Magazyn identyfikatorów": the identifiers of no resident and no flat,
// read in but not handed out yet. The window works on a list of copies of
// its own, to which the operator reads codes in, from which he removes
// them and through the clipboard moves them to and from residents; OK
// stores the difference.
class TFormMagazynIdentyfikatorow : public QDialog {
    Q_OBJECT
public:
    explicit TFormMagazynIdentyfikatorow(QWidget* owner = nullptr);

    // The list filled afresh from the model, the window shown modally
    // (through wykonaj, the opener's modal runner) and, on OK, the list
    // saved.
    void Pokaz(const std::function<int(QDialog&)>& wykonaj = &TFormMagazynIdentyfikatorow::Wykonaj);
    // The list's difference against the model in one transaction, the model
    // following after the commit: stored identifiers the list lost are
    // deleted, entries it read in are inserted, and those it took from a
    // resident or a flat lose their owners (a flat's with its change-register
    // row). False, with the operator told, when the database refused it;
    // nothing is stored then.
    bool Zapisz();
    // The row count from the list; the row, unless it is -1, selected.
    void Odswiez(int wiersz);

    // The working list: copies of the stored store identifiers under their
    // ids, and entries read in under temporary ids. Never linked, so a
    // reload of the model leaves it whole.
    Objects_Identyfikatory IdentyfikatoryMagazynu;
    // The row selected when the window shows.
    int WierszMagazynu = 1;

    QGroupBox* GroupBoxCzujniki = nullptr;
    platform::ui::DrawGrid* DrawGridIdentyfikatory = nullptr;
    QComboBox* ComboRodzajIdent = nullptr;
    QPushButton* ButtonDodaj = nullptr;
    QPushButton* ButtonUsun = nullptr;
    QPushButton* ButtonWytnij = nullptr;
    QPushButton* ButtonWklej = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    void ButtonDodajClick();
    void ButtonUsunClick();
    void ButtonWytnijClick();
    void ButtonWklejClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static int Wykonaj(QDialog& okno) { return okno.exec(); }
    void Wypelnij();
    // Reads with the capture until the operator stops: each pass adds its
    // code unless the list holds it.
    void Czytaj(OdczytKodu& odczyt, int rodzaj, const std::function<bool(KodOdczytany&)>& czytaj);
    void ZapiszRoznice(ZapisIdentyfikatorow& zapis);

    WyborElementu rodzaje_;
};
