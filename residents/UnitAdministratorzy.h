#pragma once
#include <QDialog>

#include <functional>

class ListaElementow;
class QPushButton;

namespace platform::ui {
class DrawGrid;
}

// "Użytkownicy": the operator accounts with add, edit and delete. The
// account logged in can be neither edited nor deleted here.
class TFormAdministratorzy : public QDialog {
    Q_OBJECT
public:
    explicit TFormAdministratorzy(QWidget* parent = nullptr);
    ~TFormAdministratorzy() override;

    // The main window's "Administratorzy": the accounts read afresh from the
    // table, which stays open while the window is shown modally (through
    // wykonaj, the opener's modal runner) and is closed after it, whatever
    // happens.
    void Pokaz(int idZalogowanego, const std::function<int(QDialog&)>& wykonaj = &TFormAdministratorzy::Wykonaj);

    // The main window's logged-in account.
    int IdZalogowanego = 0;

    platform::ui::DrawGrid* DrawGridAdministratorzy = nullptr;
    QPushButton* ButtonAdministratorDodaj = nullptr;
    QPushButton* ButtonAdministratorEdytuj = nullptr;
    QPushButton* ButtonAdministratorUsun = nullptr;
    QPushButton* ButtonZamknij = nullptr;
    ListaElementow* Lista = nullptr;

    void ButtonAdministratorUsunClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static int Wykonaj(QDialog& okno) { return okno.exec(); }
    int IdBiezacego() const;
    bool Edytuj(int id);
};

extern TFormAdministratorzy* FormAdministratorzy;
