#pragma once
#include <QDialog>

#include "designer/EdycjaElementu.h"

class Objects_Lokale;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// "Tworzenie użytkowników do lokali": one resident for each flat of the
// caller's list, in the user group the operator picks, linked to its flat.
// Made for one use by the residents window over the flats without
// residents.
class TFormTworzenieUzytkownikowDoLokali : public QDialog {
    Q_OBJECT
public:
    explicit TFormTworzenieUzytkownikowDoLokali(QWidget* owner = nullptr);

    // Shows the flats (borrowed, in the caller's order); true when closed
    // with OK after the residents were created.
    bool Pokaz(Objects_Lokale& lokale);
    // Each resident is named after its flat ("Z lokalu: ..." in the
    // comment, with the flat's controller). Every row is written in one
    // transaction and the model takes the residents and links after the
    // commit; false, with the operator told and nothing stored, when a row
    // was refused.
    bool UtworzUzytkownikow(int idGrupy);

    // The group last chosen, selected again when the dialog shows.
    int IdGrupy = 0;

    QComboBox* ComboBoxGrupaUzytkownikow = nullptr;
    QGroupBox* GroupBoxLokale = nullptr;
    platform::ui::DrawGrid* DrawGridLokale = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonAnuluj = nullptr;

    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Objects_Lokale* lokale_ = nullptr;
    WyborElementu grupa_;
};
