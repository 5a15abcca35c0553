#pragma once
#include <QDialog>

class ListaElementow;
class QPushButton;
class QTabWidget;
class QWidget;

namespace platform::ui {
class DrawGrid;
}

// "Bramy i przejazdy": the gates and the passages, each page a list with
// its add, edit and delete. Made by the main window for one modal use, with
// the tables it writes open meanwhile.
class TFormBramyPrzejazdy : public QDialog {
    Q_OBJECT
public:
    explicit TFormBramyPrzejazdy(QWidget* parent = nullptr);
    ~TFormBramyPrzejazdy() override;

    QTabWidget* PageControlPrzejazdy = nullptr;
    QWidget* TabSheetBramy = nullptr;
    QWidget* TabSheetPrzejazdy = nullptr;
    platform::ui::DrawGrid* DrawGridBramy = nullptr;
    platform::ui::DrawGrid* DrawGridPrzejazdy = nullptr;
    QPushButton* ButtonBramyDodaj = nullptr;
    QPushButton* ButtonBramyEdytuj = nullptr;
    QPushButton* ButtonBramyUsun = nullptr;
    QPushButton* ButtonPrzejazdyDodaj = nullptr;
    QPushButton* ButtonPrzejazdyEdytuj = nullptr;
    QPushButton* ButtonPrzejazdyUsun = nullptr;

    ListaElementow* ListaBram = nullptr;
    ListaElementow* ListaPrzejazdow = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Ctrl+F1 and Ctrl+F2 show the first and the second page.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* Strona(const QString& tytul, platform::ui::DrawGrid*& siatka, const char* nazwaSiatki,
                    QPushButton*& dodaj, QPushButton*& edytuj, QPushButton*& usun);
};
