#pragma once
#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

#include "designer/PolaczeniaLogiki.h"

class ListaElementow;
struct OpisListy;
class QAction;
class QMenu;
class QPainter;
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
//
// The tab "Połączenia" shows the logic network around one element, the
// focus: the links that end at it on the left, those that start at it on
// the right, and the element itself in the centre. The link menus of the
// logic tabs, which also open on that centre, join the element to another
// one, picked or made new, through the link dialog.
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
    platform::ui::DrawGrid* DrawGridPolaczeniaWejscia = nullptr;
    QWidget* PaintBoxPolaczenie = nullptr;
    platform::ui::DrawGrid* DrawGridPolaczeniaWyjscia = nullptr;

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
    // The link menus; below their link submenus "Pokaż połączenia" on the
    // element tabs, the edit item on the connections view.
    QMenu* PopupMenuWejscia = nullptr;
    QMenu* PopupMenuWyjscia = nullptr;
    QMenu* PopupMenuZdarzenia = nullptr;
    QMenu* PopupMenuPrzyciski = nullptr;
    QMenu* PopupMenuNeurony = nullptr;
    // The connections grids' menu; its "Tag" is the link's id.
    QMenu* PopupMenuPolaczenia = nullptr;
    QAction* MenuEdytujSynapse = nullptr;
    QAction* MenuUsunSynapse = nullptr;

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
    void MenuEdytujSynapseClick();
    void MenuUsunSynapseClick();

    // The connections view. The focus is an element of the logic network,
    // by id; none when the window opens and once its element is deleted.
    void PokazPolaczenia(ElementSieci element);
    // Both lists and grids rebuilt from the focus, the centre repainted.
    void ZbierzPolaczenia();
    void UlozPolaczenia();
    void RysujPolaczenia(QPainter& painter);
    // The double click: the focus moves along the link of the grid's
    // current row.
    void PrzejdzPoSynapsie(platform::ui::DrawGrid* siatka);
    // The "Synapsy" tab's deletion of that link; true when it went.
    bool UsunSynapse(int idSynapsy);
    ElementSieci Fokus() const { return fokus_; }
    const std::vector<int>& SynapsyWchodzace() const { return synapsy_.wchodzace; }
    const std::vector<int>& SynapsyWychodzace() const { return synapsy_.wychodzace; }

protected:
    void showEvent(QShowEvent* event) override;
    // The window sees its keys before its controls: Ctrl+F1 .. Ctrl+F11
    // show the first .. eleventh tab, where there is one.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;

private:
    struct PolecenieLaczenia;

    ListaElementow* Strona(QWidget*& strona, const QString& tytul, platform::ui::DrawGrid*& siatka,
                           const char* nazwaSiatki, QPushButton*& dodaj, QPushButton*& edytuj, QPushButton*& usun,
                           const char* nazwaPrzyciskow, OpisListy opis);
    // A right press on a data row makes it current and opens the grid's
    // menu there, when it has one.
    void UstawPrawyKlik(platform::ui::DrawGrid* siatka, ListaElementow* lista, QMenu* menu);
    // The same where the row's id (0: none) comes from elsewhere.
    void UstawPrawyKlik(platform::ui::DrawGrid* siatka, std::function<int()> idBiezacego, QMenu* menu);
    void UtworzMenu();
    void UtworzMenuLogiki();
    void UtworzPolaczenia();
    platform::ui::DrawGrid* SiatkaPolaczen(const char* nazwa);
    const std::vector<int>& SynapsySiatki(const platform::ui::DrawGrid* siatka) const;
    int SynapsaBiezaca(const platform::ui::DrawGrid* siatka) const;
    void PrawyKlikSrodka(const QPoint& punkt);
    void UtworzMenuLaczenia(QMenu*& menu, const char* nazwa, ElementLogiki rodzaj,
                            std::initializer_list<PolecenieLaczenia> polecenia, const QString& pokaz,
                            const QString& edycja);
    // One link command of the menu of that kind: the other element picked
    // from its list or made new, then the link from the one that starts to
    // the one that ends.
    void Polacz(ElementLogiki rodzaj, const PolecenieLaczenia& polecenie, bool nowy);
    void PokazPolaczeniaBiezacego(ElementLogiki rodzaj);
    void EdytujFokus(ElementLogiki rodzaj);
    // After any list changed: a focus that is gone is let go, and the
    // view's lists are rebuilt.
    void ListaZmieniona();
    QMenu* MenuRodzaju(ElementLogiki rodzaj) const;
    ListaElementow* ListaRodzaju(ElementLogiki rodzaj) const;
    void UstawDomyslny(int zakladka);
    void UstawCentrale();
    bool Skrot(const QKeyEvent& klawisz);
    void Odswiez(ListaElementow* lista);

    std::vector<std::pair<QWidget*, QPushButton*>> domyslne_;
    ElementSieci fokus_;
    SynapsyElementu synapsy_;
};
