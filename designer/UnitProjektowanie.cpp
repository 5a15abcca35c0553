/*
 * Builds the device and logic network designer: the constructor makes one tab per element kind
 * through Strona, which gives each page a grid, an add, edit and delete panel and a ListaElementow
 * that those buttons drive. Zakres decides which pages exist; with TylkoCentrale only the
 * controllers page is made, so the other fields stay null and helpers such as Odswiez and the
 * connections code check for that. Right presses store the pressed element's id in the menu's
 * "Tag" property, which the menu handlers read back after the menu closes. Every list's change
 * callback leads to ListaZmieniona, keeping the connections tab in step, and showEvent refreshes
 * all lists before each showing.
 */
#include "designer/UnitProjektowanie.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/Object_Karta.h"
#include "core/TekstIPv4.h"
#include "designer/EdycjaCentrali.h"
#include "designer/ListyProjektowania.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitPowielKarte.h"
#include "designer/UnitWejsciaEdycja.h"
#include "designer/UnitWyjsciaEdycja.h"
#include "devices/Object_Enkoder.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"

namespace ui = platform::ui;

TFormProjektowanie::TFormProjektowanie(QWidget* owner, Zakres zakres)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormProjektowanie"));
    setWindowTitle(QStringLiteral("Projektowanie sieci urządzeń"));
    setMinimumSize(500, 350);
    resize(915, 441);
    TabControlProjekt = new QTabWidget(this);
    TabControlProjekt->setObjectName(QStringLiteral("TabControlProjekt"));
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(TabControlProjekt);

    // Each Strona call appends a tab, so the call order is the tab order and fixes the Ctrl+F
    // shortcuts: in the full window Magistrale is 0, Synapsy 8, Połączenia 9, Centrale 10, Akcje
    // zdarzeń 11 and Enkodery 12, so the last two have no shortcut.
    const bool wszystko = zakres == Zakres::Wszystko;
    if (wszystko) {
        ListaMagistral = Strona(TabSheetMagistrale, QStringLiteral("Magistrale"), DrawGridMagistrale,
                                "DrawGridMagistrale", ButtonMagistraleDodaj, ButtonMagistraleEdytuj,
                                ButtonMagistraleUsun, "Magistrale", OpisMagistral());
        ListaKart = Strona(TabSheetKarty, QStringLiteral("Karty"), DrawGridKarty, "DrawGridKarty", ButtonKartyDodaj,
                           ButtonKartyEdytuj, ButtonKartyUsun, "Karty", OpisKart());
        ListaCzytnikow = Strona(TabSheetCzytniki, QStringLiteral("Czytniki"), DrawGridCzytniki, "DrawGridCzytniki",
                                ButtonCzytnikiDodaj, ButtonCzytnikiEdytuj, ButtonCzytnikiUsun, "Czytniki",
                                OpisCzytnikow());
        ListaWejsc = Strona(TabSheetWejscia, QStringLiteral("Wejścia"), DrawGridWejscia, "DrawGridWejscia",
                            ButtonWejsciaDodaj, ButtonWejsciaEdytuj, ButtonWejsciaUsun, "Wejscia", OpisWejsc());
        ListaWyjsc = Strona(TabSheetWyjscia, QStringLiteral("Wyjścia"), DrawGridWyjscia, "DrawGridWyjscia",
                            ButtonWyjsciaDodaj, ButtonWyjsciaEdytuj, ButtonWyjsciaUsun, "Wyjscia", OpisWyjsc());
        ListaRodzajowZdarzen = Strona(TabSheetZdarzenia, QStringLiteral("Zdarzenia"), DrawGridRodzajeZdarzen,
                                      "DrawGridRodzajeZdarzen", ButtonZdarzeniaDodaj, ButtonZdarzeniaEdytuj,
                                      ButtonZdarzeniaUsun, "Zdarzenia", OpisRodzajowZdarzen());
        // Kept at the panel's right edge by the panel's layout.
        ButtonZakoncz = new QPushButton(QStringLiteral("Zakończ"), ButtonZdarzeniaUsun->parentWidget());
        ButtonZakoncz->setObjectName(QStringLiteral("ButtonZakoncz"));
        ButtonZakoncz->setFixedSize(75, 25);
        ButtonZdarzeniaUsun->parentWidget()->layout()->addWidget(ButtonZakoncz);
        // Zakończ closes the dialog as accepted, and it is made only in the full window.
        connect(ButtonZakoncz, &QPushButton::clicked, this, &QDialog::accept);
        ListaPrzyciskow = Strona(TabSheetPrzyciski, QStringLiteral("Przyciski"), DrawGridPrzyciski,
                                 "DrawGridPrzyciski", ButtonPrzyciskiDodaj, ButtonPrzyciskiEdytuj, ButtonPrzyciskiUsun,
                                 "Przyciski", OpisPrzyciskow());
        ListaNeuronow = Strona(TabSheetNeurony, QStringLiteral("Neurony"), DrawGridNeurony, "DrawGridNeurony",
                               ButtonNeuronyDodaj, ButtonNeuronyEdytuj, ButtonNeuronyUsun, "Neurony", OpisNeuronow());
        ListaSynaps = Strona(TabSheetSynapsy, QStringLiteral("Synapsy"), DrawGridSynapsy, "DrawGridSynapsy",
                             ButtonSynapsyDodaj, ButtonSynapsyEdytuj, ButtonSynapsyUsun, "Synapsy", OpisSynaps());
        // The connections page is not made by Strona: it has no list, no buttons and no domyslne_
        // entry, and its children are placed by UlozPolaczenia instead of a layout.
        TabSheetPolaczenia = new QWidget(TabControlProjekt);
        TabSheetPolaczenia->setObjectName(QStringLiteral("TabSheetPolaczenia"));
        TabControlProjekt->addTab(TabSheetPolaczenia, QStringLiteral("Połączenia"));
        UtworzPolaczenia();
    }
    // Made in both ranges: tab 10 in the full window, tab 0 in the controllers-only one.
    ListaCentral = Strona(TabSheetZarvoCentraleGsm, QStringLiteral("Centrale i GSM"), DrawGridZarvoCentraleGsm,
                          "DrawGridZarvoCentraleGsm", ButtonZarvoCentraleGsmDodaj, ButtonZarvoCentraleGsmEdytuj,
                          ButtonZarvoCentraleGsmUsun, "ZarvoCentraleGsm", OpisCentral());
    if (wszystko) {
        ListaAkcjiZdarzen = Strona(TabSheetZdarzeniaAkcja, QStringLiteral("Akcje zdarzeń"), DrawGridZdarzeniaAkcja,
                                   "DrawGridZdarzeniaAkcja", ButtonZdarzeniaAkcjaDodaj, ButtonZdarzeniaAkcjaEdytuj,
                                   ButtonZdarzeniaAkcjaUsun, "ZdarzeniaAkcja", OpisAkcjiZdarzen());
        ListaEnkoderow = Strona(TabSheetEnkodery, QStringLiteral("Enkodery"), DrawGridEnkodery, "DrawGridEnkodery",
                                ButtonEnkoderyDodaj, ButtonEnkoderyEdytuj, ButtonEnkoderyUsun, "Enkodery",
                                OpisEnkoderow());
        // UtworzMenu binds menus to the grids and lists of several tabs, so it runs only after all
        // pages exist.
        UtworzMenu();
        // With a null menu the right press only makes the pressed row current.
        UstawPrawyKlik(DrawGridCzytniki, ListaCzytnikow, nullptr);
        UstawPrawyKlik(DrawGridZdarzeniaAkcja, ListaAkcjiZdarzen, nullptr);
    }
    // A dialog has one default button: the shown tab's "Edytuj".
    connect(TabControlProjekt, &QTabWidget::currentChanged, this, &TFormProjektowanie::UstawDomyslny);
    // UlozPolaczenia returns at once when the connections page was not made.
    connect(TabControlProjekt, &QTabWidget::currentChanged, this, &TFormProjektowanie::UlozPolaczenia);
    TabControlProjekt->setCurrentIndex(0);
    // The first addTab already made tab 0 current, so setCurrentIndex(0) emits no currentChanged
    // and the default button has to be set by hand.
    UstawDomyslny(0);
    UstawCentrale();
    // The filter goes on every widget existing now, grid viewports and menus included, so the
    // Ctrl+F keys and the connections painting work whichever control has focus; widgets made
    // after this line are not covered.
    for (QWidget* kontrolka : findChildren<QWidget*>())
        kontrolka->installEventFilter(this);
    ui::PrzywrocPozycjeOkna(*this, true);
}

TFormProjektowanie::~TFormProjektowanie() { ui::ZapiszPozycjeOkna(*this); }

// The out parameters receive the made widgets, so the caller's named fields are filled; object
// names come from nazwaPrzyciskow, e.g. "Karty" gives "TabSheetKarty" and "ButtonKartyDodaj".
ListaElementow* TFormProjektowanie::Strona(QWidget*& strona, const QString& tytul, ui::DrawGrid*& siatka,
                                           const char* nazwaSiatki, QPushButton*& dodaj, QPushButton*& edytuj,
                                           QPushButton*& usun, const char* nazwaPrzyciskow, OpisListy opis) {
    strona = new QWidget(TabControlProjekt);
    const QString nazwa = QString::fromLatin1(nazwaPrzyciskow);
    strona->setObjectName(QStringLiteral("TabSheet") + nazwa);
    siatka = new ui::DrawGrid(strona);
    siatka->setObjectName(QString::fromLatin1(nazwaSiatki));
    siatka->verticalHeader()->setDefaultSectionSize(18);
    auto* panel = new QWidget(strona);
    panel->setFixedHeight(32);
    auto* przyciski = new QHBoxLayout(panel);
    przyciski->setContentsMargins(4, 3, 4, 4);
    const auto przycisk = [&](QPushButton*& p, const QString& tekst, const char* polecenie) {
        p = new QPushButton(tekst, panel);
        p->setObjectName(QStringLiteral("Button") + nazwa + QString::fromLatin1(polecenie));
        p->setFixedSize(75, 25);
        przyciski->addWidget(p);
    };
    przycisk(dodaj, QStringLiteral("Dodaj"), "Dodaj");
    przycisk(edytuj, QStringLiteral("Edytuj"), "Edytuj");
    przycisk(usun, QStringLiteral("Usuń"), "Usun");
    // The stretch keeps the three buttons at the left; a widget added to this layout later, such
    // as Zakończ, lands right of it.
    przyciski->addStretch();
    // Remembers which Edytuj belongs to this page for UstawDomyslny.
    domyslne_.emplace_back(strona, edytuj);
    auto* uklad = new QVBoxLayout(strona);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    uklad->addWidget(siatka);
    uklad->addWidget(panel);
    TabControlProjekt->addTab(strona, tytul);

    // A deletion on any tab may take the connections view's focus, and
    // every change of the links changes its lists.
    opis.zmieniono = [this](int) { ListaZmieniona(); };
    auto* lista = new ListaElementow(*siatka, std::move(opis));
    // The buttons call the list directly; with the list as context the connections end with it.
    connect(dodaj, &QPushButton::clicked, lista, &ListaElementow::Dodaj);
    connect(edytuj, &QPushButton::clicked, lista, &ListaElementow::Edytuj);
    connect(usun, &QPushButton::clicked, lista, &ListaElementow::Usun);
    return lista;
}

// A page without an entry, such as Połączenia, leaves the previous Edytuj as the default.
void TFormProjektowanie::UstawDomyslny(int zakladka) {
    for (auto [strona, edytuj] : domyslne_)
        if (strona == TabControlProjekt->widget(zakladka))
            edytuj->setDefault(true);
}

void TFormProjektowanie::UtworzMenu() {
    const auto menu = [this](QMenu*& m, const char* nazwa) {
        m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(nazwa));
    };
    menu(PopupMenuMagistrale, "PopupMenuMagistrale");
    // The action reads the bus id the right press stored in the menu's Tag.
    MenuDodajKarte = PopupMenuMagistrale->addAction(QStringLiteral("Dodaj kartę"), this,
                                                    &TFormProjektowanie::MenuDodajKarteClick);
    menu(PopupMenuKarty, "PopupMenuKarty");
    MenuDodajWejscieKarty = PopupMenuKarty->addAction(QStringLiteral("Dodaj wejście karty"), this,
                                                      &TFormProjektowanie::MenuDodajWejscieKartyClick);
    MenuDodajWyjscieKarty = PopupMenuKarty->addAction(QStringLiteral("Dodaj wyjście karty"), this,
                                                      &TFormProjektowanie::MenuDodajWyjscieKartyClick);
    PopupMenuKarty->addSeparator();
    MenuPowielKarte = PopupMenuKarty->addAction(QStringLiteral("Powiel kartę i jej ustawienia"), this,
                                                &TFormProjektowanie::MenuPowielKarteClick);
    menu(PopupMenuEnkodery, "PopupMenuEnkodery");
    MenuKonfiguruj =
        PopupMenuEnkodery->addAction(QStringLiteral("Konfiguruj"), this, &TFormProjektowanie::MenuKonfigurujClick);
    UtworzMenuLogiki();
    UstawPrawyKlik(DrawGridMagistrale, ListaMagistral, PopupMenuMagistrale);
    UstawPrawyKlik(DrawGridKarty, ListaKart, PopupMenuKarty);
    UstawPrawyKlik(DrawGridEnkodery, ListaEnkoderow, PopupMenuEnkodery);
}

void TFormProjektowanie::UstawPrawyKlik(ui::DrawGrid* siatka, ListaElementow* lista, QMenu* menu) {
    UstawPrawyKlik(
        siatka,
        [lista] {
            // No current element gives 0, which the other overload takes as "no menu".
            const Object* element = lista->Biezacy();
            return element ? element->Id() : 0;
        },
        menu);
}

void TFormProjektowanie::UstawPrawyKlik(ui::DrawGrid* siatka, std::function<int()> idBiezacego, QMenu* menu) {
    // CustomContextMenu makes the grid emit customContextMenuRequested instead of handling the
    // press itself.
    siatka->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(siatka, &QWidget::customContextMenuRequested, this,
            [siatka, idBiezacego = std::move(idBiezacego), menu](const QPoint& punkt) {
                // A press outside any cell does nothing, not even moving the current row.
                const QModelIndex komorka = siatka->indexAt(punkt);
                if (!komorka.isValid())
                    return;
                // Grid data rows count from 1 (SynapsaBiezaca reads row r as entry r - 1), so
                // model row 0 becomes row 1.
                siatka->setRow(komorka.row() + 1);
                // Read after setRow, so the id is that of the pressed row.
                const int id = idBiezacego();
                // The row stays current even when no menu opens.
                if (id == 0 || !menu)
                    return;
                // popup does not wait, so the handlers read the id from Tag later, after the menu
                // closed.
                menu->setProperty("Tag", id);
                menu->popup(siatka->viewport()->mapToGlobal(punkt));
            });
}

// Controllers are added and edited by a dialog the desk installs; without
// one, only deleting is left.
void TFormProjektowanie::UstawCentrale() {
    // Run at construction and at every showing, so a dialog installed later is picked up at the
    // next show; Usuń stays enabled either way.
    const bool dialog = EdycjaCentraliTeraz() != nullptr;
    ButtonZarvoCentraleGsmDodaj->setEnabled(dialog);
    ButtonZarvoCentraleGsmEdytuj->setEnabled(dialog);
}

// Null lists belong to tabs this window was made without.
void TFormProjektowanie::Odswiez(ListaElementow* lista) {
    if (lista)
        lista->Odswiez();
}

void TFormProjektowanie::showEvent(QShowEvent* event) {
    for (ListaElementow* lista : {ListaMagistral, ListaKart, ListaCzytnikow, ListaWejsc, ListaWyjsc,
                                  ListaRodzajowZdarzen, ListaPrzyciskow, ListaNeuronow, ListaSynaps, ListaCentral,
                                  ListaAkcjiZdarzen, ListaEnkoderow})
        Odswiez(lista);
    // After the lists were refreshed; it returns at once without a connections page.
    ZbierzPolaczenia();
    UstawCentrale();
    QDialog::showEvent(event);
}

bool TFormProjektowanie::Skrot(const QKeyEvent& klawisz) {
    // Exactly Ctrl: Ctrl+Shift+F1 is not a shortcut. Qt's F1 to F11 key codes are consecutive, so
    // Ctrl+F3 gives tab 2 (Czytniki in the full window).
    if (klawisz.modifiers() != Qt::ControlModifier || klawisz.key() < Qt::Key_F1 || klawisz.key() > Qt::Key_F11)
        return false;
    const int zakladka = klawisz.key() - Qt::Key_F1;
    // A key past the last tab is not consumed; in the controllers-only window only Ctrl+F1 works.
    if (zakladka >= TabControlProjekt->count())
        return false;
    TabControlProjekt->setCurrentIndex(zakladka);
    return true;
}

void TFormProjektowanie::keyPressEvent(QKeyEvent* event) {
    // Keys that are no shortcut keep the dialog's own handling, such as Escape and the default
    // button.
    if (!Skrot(*event))
        QDialog::keyPressEvent(event);
}

// The connections tab has no layout of its own, and its centre is painted
// here.
bool TFormProjektowanie::eventFilter(QObject* obiekt, QEvent* zdarzenie) {
    // A consumed shortcut never reaches the focused control.
    if (zdarzenie->type() == QEvent::KeyPress && Skrot(static_cast<const QKeyEvent&>(*zdarzenie)))
        return true;
    // Returning true keeps the box's own paintEvent from running; the painter is valid because
    // this is the box's paint event.
    if (obiekt == PaintBoxPolaczenie && zdarzenie->type() == QEvent::Paint) {
        QPainter painter(PaintBoxPolaczenie);
        RysujPolaczenia(painter);
        return true;
    }
    // The resize is not consumed and still reaches the base filter.
    if (obiekt == TabSheetPolaczenia && zdarzenie->type() == QEvent::Resize)
        UlozPolaczenia();
    return QDialog::eventFilter(obiekt, zdarzenie);
}

void TFormProjektowanie::MenuDodajKarteClick() {
    // The id set here tells the card dialog which bus the new card belongs to.
    FormKartyEdycja->IdMagistrali = PopupMenuMagistrale->property("Tag").toInt();
    // Only a card actually added refreshes the Karty list.
    if (FormKartyEdycja->Dodaj())
        Odswiez(ListaKart);
}

void TFormProjektowanie::MenuDodajWejscieKartyClick() {
    FormWejsciaEdycja->IdKarty = PopupMenuKarty->property("Tag").toInt();
    if (FormWejsciaEdycja->Dodaj())
        Odswiez(ListaWejsc);
}

void TFormProjektowanie::MenuDodajWyjscieKartyClick() {
    FormWyjsciaEdycja->IdKarty = PopupMenuKarty->property("Tag").toInt();
    if (FormWyjsciaEdycja->Dodaj())
        Odswiez(ListaWyjsc);
}

void TFormProjektowanie::MenuPowielKarteClick() {
    // Takes the list's current row, which the right press made current, rather than the menu's
    // Tag; the cast relies on the Karty list holding boards.
    const auto* karta = static_cast<const Object_Karta*>(ListaKart->Biezacy());
    if (!karta)
        return;
    TFormPowielKarte okno(this);
    if (!okno.UstawKarte(*karta))
        return;
    // The copies bring inputs and outputs too, so all three lists are refreshed.
    for (ListaElementow* lista : {ListaKart, ListaWejsc, ListaWyjsc})
        Odswiez(lista);
}

// The encoder's own configuration page, in the desktop's browser.
void TFormProjektowanie::MenuKonfigurujClick() {
    const auto* enkoder = static_cast<const Object_Enkoder*>(ListaEnkoderow->Biezacy());
    if (!enkoder)
        return;
    const QString adres = QString::fromStdString(IPv4NaTekst(enkoder->IPv4));
    ui::OpenWithDesktop(QUrl(QStringLiteral("http://%1/admin").arg(adres)));
}
