#pragma once
#include <QDialog>

#include <utility>
#include <vector>

class ListaElementow;
struct OpisListy;
class QAction;
class QMenu;
class QPushButton;
class QTabWidget;

namespace platform::ui {
class DrawGrid;
}

// "Projektowanie sieci urządzeń": the installation's device network and
// logic network, a tab per kind of element, each a list with its add, edit
// and delete. The main window opens it, with the system stopped, for every
// tab; the controller programming window, while the system runs, for the
// controllers alone. A control of a tab the window was made without is
// null, and everything that would touch it is skipped.
class TFormProjektowanie : public QDialog {
    Q_OBJECT
public:
    enum class Zakres { Wszystko, TylkoCentrale };

    explicit TFormProjektowanie(QWidget* owner = nullptr, Zakres zakres = Zakres::Wszystko);
    ~TFormProjektowanie() override;

    QTabWidget* TabControlProjekt = nullptr;
    QWidget* TabSheetMagistrale = nullptr;
    QWidget* TabSheetKarty = nullptr;
    QWidget* TabSheetCzytniki = nullptr;
    QWidget* TabSheetWejscia = nullptr;
    QWidget* TabSheetWyjscia = nullptr;
    QWidget* TabSheetZdarzenia = nullptr;
    QWidget* TabSheetPrzyciski = nullptr;
    QWidget* TabSheetNeurony = nullptr;
    QWidget* TabSheetSynapsy = nullptr;
    QWidget* TabSheetPolaczenia = nullptr;
    QWidget* TabSheetZarvoCentraleGsm = nullptr;
    QWidget* TabSheetZdarzeniaAkcja = nullptr;
    QWidget* TabSheetEnkodery = nullptr;

    platform::ui::DrawGrid* DrawGridMagistrale = nullptr;
    platform::ui::DrawGrid* DrawGridKarty = nullptr;
    platform::ui::DrawGrid* DrawGridCzytniki = nullptr;
    platform::ui::DrawGrid* DrawGridWejscia = nullptr;
    platform::ui::DrawGrid* DrawGridWyjscia = nullptr;
    platform::ui::DrawGrid* DrawGridRodzajeZdarzen = nullptr;
    platform::ui::DrawGrid* DrawGridPrzyciski = nullptr;
    platform::ui::DrawGrid* DrawGridNeurony = nullptr;
    platform::ui::DrawGrid* DrawGridSynapsy = nullptr;
    platform::ui::DrawGrid* DrawGridZarvoCentraleGsm = nullptr;
    platform::ui::DrawGrid* DrawGridZdarzeniaAkcja = nullptr;
    platform::ui::DrawGrid* DrawGridEnkodery = nullptr;

    QPushButton* ButtonMagistraleDodaj = nullptr;
    QPushButton* ButtonMagistraleEdytuj = nullptr;
    QPushButton* ButtonMagistraleUsun = nullptr;
    QPushButton* ButtonKartyDodaj = nullptr;
    QPushButton* ButtonKartyEdytuj = nullptr;
    QPushButton* ButtonKartyUsun = nullptr;
    QPushButton* ButtonCzytnikiDodaj = nullptr;
    QPushButton* ButtonCzytnikiEdytuj = nullptr;
    QPushButton* ButtonCzytnikiUsun = nullptr;
    QPushButton* ButtonWejsciaDodaj = nullptr;
    QPushButton* ButtonWejsciaEdytuj = nullptr;
    QPushButton* ButtonWejsciaUsun = nullptr;
    QPushButton* ButtonWyjsciaDodaj = nullptr;
    QPushButton* ButtonWyjsciaEdytuj = nullptr;
    QPushButton* ButtonWyjsciaUsun = nullptr;
    QPushButton* ButtonZdarzeniaDodaj = nullptr;
    QPushButton* ButtonZdarzeniaEdytuj = nullptr;
    QPushButton* ButtonZdarzeniaUsun = nullptr;
    QPushButton* ButtonZakoncz = nullptr;
    QPushButton* ButtonPrzyciskiDodaj = nullptr;
    QPushButton* ButtonPrzyciskiEdytuj = nullptr;
    QPushButton* ButtonPrzyciskiUsun = nullptr;
    QPushButton* ButtonNeuronyDodaj = nullptr;
    QPushButton* ButtonNeuronyEdytuj = nullptr;
    QPushButton* ButtonNeuronyUsun = nullptr;
    QPushButton* ButtonSynapsyDodaj = nullptr;
    QPushButton* ButtonSynapsyEdytuj = nullptr;
    QPushButton* ButtonSynapsyUsun = nullptr;
    QPushButton* ButtonZarvoCentraleGsmDodaj = nullptr;
    QPushButton* ButtonZarvoCentraleGsmEdytuj = nullptr;
    QPushButton* ButtonZarvoCentraleGsmUsun = nullptr;
    QPushButton* ButtonZdarzeniaAkcjaDodaj = nullptr;
    QPushButton* ButtonZdarzeniaAkcjaEdytuj = nullptr;
    QPushButton* ButtonZdarzeniaAkcjaUsun = nullptr;
    QPushButton* ButtonEnkoderyDodaj = nullptr;
    QPushButton* ButtonEnkoderyEdytuj = nullptr;
    QPushButton* ButtonEnkoderyUsun = nullptr;

    // The right-click menus; each keeps the id of the element it was opened
    // on in its "Tag" property.
    QMenu* PopupMenuMagistrale = nullptr;
    QAction* MenuDodajKarte = nullptr;
    QMenu* PopupMenuKarty = nullptr;
    QAction* MenuDodajWejscieKarty = nullptr;
    QAction* MenuDodajWyjscieKarty = nullptr;
    QAction* MenuPowielKarte = nullptr;
    QMenu* PopupMenuEnkodery = nullptr;
    QAction* MenuKonfiguruj = nullptr;

    ListaElementow* ListaMagistral = nullptr;
    ListaElementow* ListaKart = nullptr;
    ListaElementow* ListaCzytnikow = nullptr;
    ListaElementow* ListaWejsc = nullptr;
    ListaElementow* ListaWyjsc = nullptr;
    ListaElementow* ListaRodzajowZdarzen = nullptr;
    ListaElementow* ListaPrzyciskow = nullptr;
    ListaElementow* ListaNeuronow = nullptr;
    ListaElementow* ListaSynaps = nullptr;
    ListaElementow* ListaCentral = nullptr;
    ListaElementow* ListaAkcjiZdarzen = nullptr;
    ListaElementow* ListaEnkoderow = nullptr;

    void MenuDodajKarteClick();
    void MenuDodajWejscieKartyClick();
    void MenuDodajWyjscieKartyClick();
    void MenuPowielKarteClick();
    void MenuKonfigurujClick();

protected:
    void showEvent(QShowEvent* event) override;
    // The window sees its keys before its controls: Ctrl+F1 .. Ctrl+F11
    // show the first .. eleventh tab, where there is one.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;

private:
    ListaElementow* Strona(QWidget*& strona, const QString& tytul, platform::ui::DrawGrid*& siatka,
                           const char* nazwaSiatki, QPushButton*& dodaj, QPushButton*& edytuj, QPushButton*& usun,
                           const char* nazwaPrzyciskow, OpisListy opis);
    // A right press on a data row makes it current and opens the grid's
    // menu there, when it has one.
    void UstawPrawyKlik(platform::ui::DrawGrid* siatka, ListaElementow* lista, QMenu* menu);
    void UtworzMenu();
    void UstawDomyslny(int zakladka);
    void UstawCentrale();
    bool Skrot(const QKeyEvent& klawisz);
    void Odswiez(ListaElementow* lista);

    std::vector<std::pair<QWidget*, QPushButton*>> domyslne_;
};
