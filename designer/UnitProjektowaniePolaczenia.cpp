// The designer's logic network: the link menus of the logic tabs and the
// connections tab.
#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>

#include <memory>

#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "designer/ListyProjektowania.h"
#include "designer/UnitNeuronEdycja.h"
#include "designer/UnitNeuronyLista.h"
#include "designer/UnitProjektowanie.h"
#include "designer/UnitPrzyciskiEdycja.h"
#include "designer/UnitPrzyciskiLista.h"
#include "designer/UnitRodzajZdarzeniaEdycja.h"
#include "designer/UnitRodzajZdarzeniaLista.h"
#include "designer/UnitSynapsaEdycja.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWejsciaLista.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "designer/UnitWyjsciaLista.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;
using E = ElementLogiki;

// One submenu of a link menu: its two items, the kind of the other element
// and whether the link starts at the menu's element.
struct TFormProjektowanie::PolecenieLaczenia {
    const char* podmenu;
    const char* istniejacy;
    const char* nowy;
    ElementLogiki inny;
    // True: the menu's element is the link's start and the other its end; false, the reverse, as
    // in the Wyjścia menu where the picked input starts the link to the output.
    bool odElementu;
};

namespace {

// What the designer has for each kind of the logic network: its tab's list
// and menu, its pick list, and its dialog's add and edit.
struct RodzajLogiki {
    ElementLogiki rodzaj;
    // Member pointers let one table serve any window; MenuRodzaju and ListaRodzaju apply them to
    // this.
    ListaElementow* TFormProjektowanie::*lista;
    QMenu* TFormProjektowanie::*menu;
    // Returns a new pick dialog that the caller owns; Polacz keeps it in a unique_ptr.
    TFormWyborElementu* (*wybor)(QWidget* owner);
    // Null means the add was cancelled; Polacz then links nothing.
    Object* (*dodaj)();
    bool (*edytuj)(int id);
};

// One entry per logic kind; Rodzaj searches it, so the order does not matter.
const RodzajLogiki RodzajeLogiki[] = {
    {E::Wejscie, &TFormProjektowanie::ListaWejsc, &TFormProjektowanie::PopupMenuWejscia,
     [](QWidget* owner) -> TFormWyborElementu* { return new TFormWejsciaLista(owner); },
     []() -> Object* { return FormWejsciaEdycja->Dodaj(); }, [](int id) { return FormWejsciaEdycja->Edytuj(id); }},
    {E::Przycisk, &TFormProjektowanie::ListaPrzyciskow, &TFormProjektowanie::PopupMenuPrzyciski,
     [](QWidget* owner) -> TFormWyborElementu* { return new TFormPrzyciskiLista(owner); },
     []() -> Object* { return FormPrzyciskiEdycja->Dodaj(); },
     [](int id) { return FormPrzyciskiEdycja->Edytuj(id); }},
    {E::Wyjscie, &TFormProjektowanie::ListaWyjsc, &TFormProjektowanie::PopupMenuWyjscia,
     [](QWidget* owner) -> TFormWyborElementu* { return new TFormWyjsciaLista(owner); },
     []() -> Object* { return FormWyjsciaEdycja->Dodaj(); }, [](int id) { return FormWyjsciaEdycja->Edytuj(id); }},
    {E::Zdarzenie, &TFormProjektowanie::ListaRodzajowZdarzen, &TFormProjektowanie::PopupMenuZdarzenia,
     [](QWidget* owner) -> TFormWyborElementu* { return new TFormRodzajZdarzeniaLista(owner); },
     []() -> Object* { return FormRodzajZdarzeniaEdycja->Dodaj(); },
     [](int id) { return FormRodzajZdarzeniaEdycja->Edytuj(id); }},
    {E::Neuron, &TFormProjektowanie::ListaNeuronow, &TFormProjektowanie::PopupMenuNeurony,
     [](QWidget* owner) -> TFormWyborElementu* { return new TFormNeuronyLista(owner); },
     []() -> Object* { return FormNeuronEdycja->Dodaj(); }, [](int id) { return FormNeuronEdycja->Edytuj(id); }},
};

const RodzajLogiki& Rodzaj(ElementLogiki rodzaj) {
    for (const RodzajLogiki& r : RodzajeLogiki)
        if (r.rodzaj == rodzaj)
            return r;
    // An unknown kind falls back to the first entry, Wejście.
    return RodzajeLogiki[0]; // every caller names one of the five
}

} // namespace

// In the controllers-only window these fields are null, so null is returned.
QMenu* TFormProjektowanie::MenuRodzaju(ElementLogiki rodzaj) const { return this->*Rodzaj(rodzaj).menu; }

ListaElementow* TFormProjektowanie::ListaRodzaju(ElementLogiki rodzaj) const { return this->*Rodzaj(rodzaj).lista; }

// The link menu is made before the grids because SiatkaPolaczen hands PopupMenuPolaczenia's
// current pointer to UstawPrawyKlik; made later, the grids would open no menu.
void TFormProjektowanie::UtworzPolaczenia() {
    PopupMenuPolaczenia = new QMenu(this);
    PopupMenuPolaczenia->setObjectName(QStringLiteral("PopupMenuPolaczenia"));
    MenuEdytujSynapse = PopupMenuPolaczenia->addAction(QStringLiteral("Edytuj synapsę"), this,
                                                       &TFormProjektowanie::MenuEdytujSynapseClick);
    MenuUsunSynapse = PopupMenuPolaczenia->addAction(QStringLiteral("Usuń synapsę"), this,
                                                     &TFormProjektowanie::MenuUsunSynapseClick);
    DrawGridPolaczeniaWejscia = SiatkaPolaczen("DrawGridPolaczeniaWejscia");
    PaintBoxPolaczenie = new QWidget(TabSheetPolaczenia);
    PaintBoxPolaczenie->setObjectName(QStringLiteral("PaintBoxPolaczenie"));
    // The centre's right press opens the focus's own link menu through PrawyKlikSrodka.
    PaintBoxPolaczenie->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBoxPolaczenie, &QWidget::customContextMenuRequested, this, &TFormProjektowanie::PrawyKlikSrodka);
    DrawGridPolaczeniaWyjscia = SiatkaPolaczen("DrawGridPolaczeniaWyjscia");
    // Sizes both grids for the focus the window starts with.
    ZbierzPolaczenia();
}

// The links' columns of the "Synapsy" tab, without the delay; the headers
// do not sort.
ui::DrawGrid* TFormProjektowanie::SiatkaPolaczen(const char* nazwa) {
    auto* siatka = new ui::DrawGrid(TabSheetPolaczenia);
    siatka->setObjectName(QString::fromLatin1(nazwa));
    siatka->verticalHeader()->setDefaultSectionSize(18);
    std::vector<KolumnaListy> kolumny = KolumnySynaps();
    // Keeps the first three columns; with the fixed 10-pixel column 0 the grid has four.
    kolumny.resize(3);
    siatka->setColumnCount(static_cast<int>(kolumny.size()) + 1);
    siatka->setFixedColumnCount(1);
    siatka->setColumnWidth(0, 10);
    // kolumny is captured by copy; synapsy_ is read at every paint, so a rebuilt list shows at the
    // next repaint.
    siatka->setCellPainter([this, siatka, kolumny](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        const std::vector<int>& synapsy = SynapsySiatki(siatka);
        // Row 0 and rows past the list get a null link, which RysujKomorkeElementu receives as
        // such.
        const bool wLiscie = wiersz >= 1 && wiersz <= static_cast<int>(synapsy.size());
        const Object* synapsa = wLiscie ? Polaczony<Object>(Synapsy, synapsy[wiersz - 1]) : nullptr;
        RysujKomorkeElementu(*siatka, painter, komorka, kolumna, wiersz, synapsa, kolumny);
    });
    connect(siatka, &ui::DrawGrid::cellDoubleClicked, this, [this, siatka] { PrzejdzPoSynapsie(siatka); });
    // An empty row gives id 0, so no menu opens there.
    UstawPrawyKlik(siatka, [this, siatka] { return SynapsaBiezaca(siatka); }, PopupMenuPolaczenia);
    return siatka;
}

const std::vector<int>& TFormProjektowanie::SynapsySiatki(const ui::DrawGrid* siatka) const {
    // Any grid other than the incoming one gets the outgoing links.
    return siatka == DrawGridPolaczeniaWejscia ? synapsy_.wchodzace : synapsy_.wychodzace;
}

// The id of the link of the grid's current row; 0 on the empty row.
int TFormProjektowanie::SynapsaBiezaca(const ui::DrawGrid* siatka) const {
    const std::vector<int>& synapsy = SynapsySiatki(siatka);
    const int wiersz = siatka->row();
    // With two links, rows 1 and 2 give entries 0 and 1; row 0 or row 3 gives 0.
    return wiersz >= 1 && wiersz <= static_cast<int>(synapsy.size()) ? synapsy[wiersz - 1] : 0;
}

void TFormProjektowanie::PokazPolaczenia(ElementSieci element) {
    // The focus is not checked here; PrawyKlikSrodka and ListaZmieniona check it.
    fokus_ = element;
    ZbierzPolaczenia();
}

void TFormProjektowanie::ZbierzPolaczenia() {
    // No connections page in the controllers-only window.
    if (!TabSheetPolaczenia)
        return;
    synapsy_ = ZbierzSynapsy(fokus_);
    for (ui::DrawGrid* siatka : {DrawGridPolaczeniaWejscia, DrawGridPolaczeniaWyjscia}) {
        const std::vector<int>& synapsy = SynapsySiatki(siatka);
        ui::UstawLiczbeWierszy(*siatka, static_cast<int>(synapsy.size()));
        // An empty grid is disabled, so it takes no clicks or selection.
        siatka->setEnabled(!synapsy.empty());
        // The cell painter reads synapsy_ at paint time, so a repaint is enough to show the new
        // lists.
        siatka->viewport()->update();
    }
    PaintBoxPolaczenie->update();
}

void TFormProjektowanie::UlozPolaczenia() {
    if (!TabSheetPolaczenia)
        return;
    const int w = TabSheetPolaczenia->width();
    const int h = TabSheetPolaczenia->height();
    // Two equal grids around a 200-pixel centre: width 900 gives grids of 350, the centre at 350
    // and the right grid at 550; width 901 leaves a one-pixel gap before the right grid.
    const int siatka = (w - 200) / 2;
    DrawGridPolaczeniaWejscia->setGeometry(0, 0, siatka, h);
    PaintBoxPolaczenie->setGeometry(siatka, 0, 200, h);
    DrawGridPolaczeniaWyjscia->setGeometry(w - siatka, 0, siatka, h);
}

void TFormProjektowanie::RysujPolaczenia(QPainter& painter) { RysujElement(painter, PaintBoxPolaczenie->rect(), fokus_); }

void TFormProjektowanie::PrzejdzPoSynapsie(ui::DrawGrid* siatka) {
    // No link for the row's id, as on the empty row, leaves the focus as it is.
    const auto* synapsa = Polaczony<Object_Synapsa>(Synapsy, SynapsaBiezaca(siatka));
    if (!synapsa)
        return;
    // Incoming grid: the focus moves to the element PoczatekSynapsy gives; outgoing: to the one
    // KoniecSynapsy gives.
    PokazPolaczenia(siatka == DrawGridPolaczeniaWejscia ? PoczatekSynapsy(*synapsa, fokus_)
                                                        : KoniecSynapsy(*synapsa, fokus_));
}

void TFormProjektowanie::ListaZmieniona() {
    // An element that no longer exists empties the focus, so the view stops showing it.
    if (!ZnajdzElement(fokus_))
        fokus_ = {};
    ZbierzPolaczenia();
}

// False without a Synapsy tab or when the list did not delete; nothing here refreshes the view,
// unlike MenuEdytujSynapseClick.
bool TFormProjektowanie::UsunSynapse(int idSynapsy) { return ListaSynaps && ListaSynaps->UsunElement(idSynapsy); }

void TFormProjektowanie::MenuEdytujSynapseClick() {
    const int id = PopupMenuPolaczenia->property("Tag").toInt();
    // The link may have gone since the right press; a cancelled edit refreshes nothing.
    if (!Polaczony<Object>(Synapsy, id) || !FormSynapsaEdycja->Edytuj(id))
        return;
    // The link's ends may have changed, so both the Synapsy tab and the view are rebuilt.
    Odswiez(ListaSynaps);
    ZbierzPolaczenia();
}

void TFormProjektowanie::MenuUsunSynapseClick() { UsunSynapse(PopupMenuPolaczenia->property("Tag").toInt()); }

// The focus's own link menu, for the focus.
void TFormProjektowanie::PrawyKlikSrodka(const QPoint& punkt) {
    if (!ZnajdzElement(fokus_))
        return;
    QMenu* menu = MenuRodzaju(fokus_.rodzaj);
    // Tag takes the focus's id, so the menu's commands act on the focus as they would on a row of
    // its tab.
    menu->setProperty("Tag", fokus_.id);
    menu->popup(PaintBoxPolaczenie->mapToGlobal(punkt));
}

// The link submenus; each item's words agree with the other element.
void TFormProjektowanie::UtworzMenuLogiki() {
    UtworzMenuLaczenia(PopupMenuWejscia, "PopupMenuWejscia", E::Wejscie,
                       {{"Połącz z wyjściem", "Istniejącym", "Nowym", E::Wyjscie, true},
                        {"Połącz z neuronem", "Istniejącym", "Nowym", E::Neuron, true},
                        {"Połącz ze zdarzeniem", "Istniejącym", "Nowym", E::Zdarzenie, true}},
                       QStringLiteral("Pokaż połączenia"), QStringLiteral("Edytuj"));
    UtworzMenuLaczenia(PopupMenuWyjscia, "PopupMenuWyjscia", E::Wyjscie,
                       {{"Do wyjścia przekieruj wejście", "Istniejące", "Nowe", E::Wejscie, false},
                        {"Do wyjścia przekieruj neuron", "Istniejący", "Nowy", E::Neuron, false}},
                       QStringLiteral("Pokaż połaczenia"), QStringLiteral("Edycja"));
    UtworzMenuLaczenia(PopupMenuZdarzenia, "PopupMenuZdarzenia", E::Zdarzenie,
                       {{"Do zdarzenia przekieruj wejście", "Istniejące", "Nowe", E::Wejscie, false},
                        {"Do zdarzenia przekieruj neuron", "Istniejący", "Nowy", E::Neuron, false}},
                       QStringLiteral("Pokaż połączenia"), QStringLiteral("Edycja"));
    UtworzMenuLaczenia(PopupMenuPrzyciski, "PopupMenuPrzyciski", E::Przycisk,
                       {{"Połącz z wyjściem", "Istniejącym", "Nowym", E::Wyjscie, true},
                        {"Połącz z neuronem", "Istniejącym", "Nowym", E::Neuron, true},
                        {"Połącz ze zdarzeniem", "Istniejącym", "Nowym", E::Zdarzenie, true}},
                       QStringLiteral("Pokaż połączenia"), QStringLiteral("Edytuj"));
    UtworzMenuLaczenia(PopupMenuNeurony, "PopupMenuNeurony", E::Neuron,
                       {{"Do neuronu przekieruj wejście", "Istniejące", "Nowe", E::Wejscie, false},
                        {"Do neuronu przekieruj przycisk", "Istniejący", "Nowy", E::Przycisk, false},
                        {"Do neuronu przekieruj neuron", "Istniejący", "Nowy", E::Neuron, false},
                        {"Połącz z wyjściem", "Istniejącym", "Nowym", E::Wyjscie, true},
                        {"Połącz ze zdarzeniem", "Istniejącym", "Nowym", E::Zdarzenie, true},
                        {"Połącz z neuronem", "Istniejącym", "Nowym", E::Neuron, true}},
                       QStringLiteral("Pokaż połączenia"), QStringLiteral("Edycja"));
    // Each logic tab's right press opens the link menu of its kind.
    UstawPrawyKlik(DrawGridWejscia, ListaWejsc, PopupMenuWejscia);
    UstawPrawyKlik(DrawGridWyjscia, ListaWyjsc, PopupMenuWyjscia);
    UstawPrawyKlik(DrawGridRodzajeZdarzen, ListaRodzajowZdarzen, PopupMenuZdarzenia);
    UstawPrawyKlik(DrawGridPrzyciski, ListaPrzyciskow, PopupMenuPrzyciski);
    UstawPrawyKlik(DrawGridNeurony, ListaNeuronow, PopupMenuNeurony);
}

void TFormProjektowanie::UtworzMenuLaczenia(QMenu*& menu, const char* nazwa, ElementLogiki rodzaj,
                                            std::initializer_list<PolecenieLaczenia> polecenia,
                                            const QString& pokaz, const QString& edycja) {
    menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(nazwa));
    for (const PolecenieLaczenia& polecenie : polecenia) {
        QMenu* podmenu = menu->addMenu(QString::fromUtf8(polecenie.podmenu));
        // polecenie is copied into the lambda: the initializer_list holding it ends when this call
        // returns.
        podmenu->addAction(QString::fromUtf8(polecenie.istniejacy), this,
                           [this, rodzaj, polecenie] { Polacz(rodzaj, polecenie, false); });
        podmenu->addAction(QString::fromUtf8(polecenie.nowy), this,
                           [this, rodzaj, polecenie] { Polacz(rodzaj, polecenie, true); });
    }
    QAction* separator = menu->addSeparator();
    QAction* pokazPolaczenia = menu->addAction(pokaz, this, [this, rodzaj] { PokazPolaczeniaBiezacego(rodzaj); });
    QAction* edytuj = menu->addAction(edycja, this, [this, rodzaj] { EdytujFokus(rodzaj); });
    // The connections view edits its focus; the element tabs show theirs.
    connect(menu, &QMenu::aboutToShow, this, [this, separator, pokazPolaczenia, edytuj] {
        // One menu object serves both the element tab and the connections centre, so which items
        // show is decided each time it opens.
        const bool widok = TabControlProjekt->currentWidget() == TabSheetPolaczenia;
        separator->setVisible(!widok);
        pokazPolaczenia->setVisible(!widok);
        edytuj->setVisible(widok);
    });
}

void TFormProjektowanie::Polacz(ElementLogiki rodzaj, const PolecenieLaczenia& polecenie, bool nowy) {
    // Tag holds either a row of the element's tab or the focus, whichever opened the menu.
    const ElementSieci element{rodzaj, MenuRodzaju(rodzaj)->property("Tag").toInt()};
    const RodzajLogiki& inny = Rodzaj(polecenie.inny);
    // The id is filled in below once the other element is picked or made.
    ElementSieci drugi{polecenie.inny, 0};
    // Lives until the command ends, as the list it picked from.
    std::unique_ptr<TFormWyborElementu> wybor;
    if (nowy) {
        const Object* dodany = inny.dodaj();
        if (!dodany)
            return;
        drugi.id = dodany->Id();
        // Shown where it was added, not sorted into place.
        Odswiez(this->*inny.lista);
    } else {
        wybor.reset(inny.wybor(this));
        // The pick dialog is modal; anything but OK ends the command.
        if (wybor->exec() != QDialog::Accepted)
            return;
        // OK over an empty list picks nothing.
        const Object* wybrany = wybor->Wybrany();
        if (!wybrany)
            return;
        drugi.id = wybrany->Id();
    }
    // odElementu picks the direction: in the Wejścia menu "Połącz z wyjściem" makes the input the
    // start and the picked output the end.
    UstawWstepne(*FormSynapsaEdycja, polecenie.odElementu ? element : drugi, polecenie.odElementu ? drugi : element);
    // A cancelled link dialog leaves a newly made element in place, unlinked.
    if (!FormSynapsaEdycja->Dodaj())
        return;
    // The view is rebuilt because the focus may be one of the new link's ends.
    Odswiez(ListaSynaps);
    ZbierzPolaczenia();
}

void TFormProjektowanie::PokazPolaczeniaBiezacego(ElementLogiki rodzaj) {
    // Uses the list's current row, which the right press made current.
    const Object* element = ListaRodzaju(rodzaj)->Biezacy();
    if (!element)
        return;
    PokazPolaczenia({rodzaj, element->Id()});
    TabControlProjekt->setCurrentWidget(TabSheetPolaczenia);
    // The tab switch comes after setting the focus; the layout is also done here directly.
    UlozPolaczenia();
}

// What the dialog answers changes nothing here: the element tabs show the
// change when they are next painted.
void TFormProjektowanie::EdytujFokus(ElementLogiki rodzaj) {
    // Only the focus of the menu's kind is edited, the only case the centre's menu offers.
    if (fokus_.rodzaj == rodzaj)
        Rodzaj(rodzaj).edytuj(fokus_.id);
    // The centre repaints to show any change to the focus.
    if (TabControlProjekt->currentWidget() == TabSheetPolaczenia)
        PaintBoxPolaczenie->update();
}
