#pragma once
#include <QDialog>

class ListaElementow;
class QGroupBox;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// "Miejsca parkingowe": the parking spaces of the model, added, changed and
// deleted through the parking-space dialog, each change written at once;
// OK and Cancel only close. A space the cloud does not know yet (no cloud
// id) is shown in blue. Adding and deleting wait for the system to stop,
// and a rented space is not deleted.
class TFormMiejscaParkingowe : public QDialog {
    Q_OBJECT
public:
    explicit TFormMiejscaParkingowe(QWidget* owner = nullptr);

    // The row count anew and a repaint, as after the rentals changed the
    // renters; with an index, that space's row selected.
    void Odswiez(int indeks = -1);

    QGroupBox* GroupBoxMiejsca = nullptr;
    platform::ui::DrawGrid* DrawGridMiejscaParkingowe = nullptr;
    QPushButton* ButtonDodaj = nullptr;
    QPushButton* ButtonZmien = nullptr;
    QPushButton* ButtonUsun = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
    ListaElementow* Lista = nullptr;

    void ButtonDodajClick();

protected:
    void showEvent(QShowEvent* event) override;
};
