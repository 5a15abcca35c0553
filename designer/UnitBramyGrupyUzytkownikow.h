#pragma once
#include <QDialog>

#include <memory>

class Objects;
class Objects_Grupy_Uzytkownikow_Bramy;
class QCheckBox;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// The gate-rights picker of a user group: the gates chosen, each with the
// reader buttons the right covers, beside the gates still available.
// Made for one call of Wybierz by the dialog that opens it.
class TFormBramyGrupyUzytkownikow : public QDialog {
    Q_OBJECT
public:
    explicit TFormBramyGrupyUzytkownikow(QWidget* owner);
    ~TFormBramyGrupyUzytkownikow() override;

    // Shows the caller's rights as the chosen ones; true on OK, the
    // caller's list then holding copies of the choice. Cancel leaves it as
    // it was.
    bool Wybierz(Objects_Grupy_Uzytkownikow_Bramy& lista);

    platform::ui::DrawGrid* DrawGridGrupyBramyWybrane = nullptr;
    platform::ui::DrawGrid* DrawGridBramyDostepne = nullptr;
    QCheckBox* CheckBoxPrzycisk[4] = {};
    QPushButton* ButtonAdd = nullptr; // "<"
    QPushButton* ButtonDel = nullptr; // ">"
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonAnuluj = nullptr;

    void ButtonAddClick();
    void ButtonDelClick();
    // The four boxes show the mask of the selected list's row.
    void PokazPrzyciski(int wiersz);
    void CheckBoxPrzyciskClick();

    // The mask as four characters: the button's digit when its bit is set.
    static QString TekstPrzyciskow(int maska);

protected:
    // Escape does not close it: only the buttons and the frame do.
    void keyPressEvent(QKeyEvent* zdarzenie) override;

private:
    void Odswiez();

    std::unique_ptr<Objects> dostepne_;
    std::unique_ptr<Objects_Grupy_Uzytkownikow_Bramy> wybrane_;
};
