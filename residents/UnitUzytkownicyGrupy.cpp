/*
 * Shows six tabs (resident groups, residents, addresses, flats, flat groups and areas), each a
 * grid with add, edit and delete buttons, and passes each add or edit to that element's own dialog
 * through a per-tab description table. After a successful add or edit, the dialog recounts
 * identifiers, reselects the element and sets two flags: ZmienionoLiczniki and
 * ZmienionoPowiazania. Each opening clears both flags. Counters are refreshed on a tab change or
 * at close, and a set ZmienionoPowiazania makes done rebuild the residents' devices and republish
 * the encoders' snapshot. On the flats grid, the PIN and the controller number are edited in place
 * and written straight to the database, and a failed write puts the old value back.
 */
#include "residents/UnitUzytkownicyGrupy.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <set>

#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Lokal.h"
#include "core/Object_Obszar.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "designer/EdycjaElementu.h"
#include "devices/MigawkaEnkoderow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"
#include "residents/KolumnyLokali.h"
#include "residents/ListyMieszkancow.h"
#include "residents/UnitAdresyEdycja.h"
#include "residents/UnitGrupyLokaliEdycja.h"
#include "residents/UnitGrupyUzytkownikowEdycja.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitObszaryEdycja.h"
#include "residents/UnitTworzenieUzytkownikowDoLokali.h"
#include "residents/UnitUzytkownicyEdycja.h"

namespace ui = platform::ui;

namespace {

// The flats' columns edited in place.
constexpr int kKolumnaPin = 5;
// Columns are counted with the grid's header column 0 included, matching the column numbers the
// grid passes to the edit handlers.
constexpr int kKolumnaLokaluCentrali = 6;
// A typed PIN is clamped to this value in ZapiszKomorke, so typing 450 stores 300.
constexpr int kPinMaks = 300;
// A typed controller number is clamped the same way, so 12345 stores 9999.
constexpr int kLokalCentraliMaks = 9999;

// Calls the dialog's add method through the member pointer, or gives null when that global dialog
// does not exist, so Dodaj then does nothing.
template <class Okno, class Element>
Object* DodajW(Okno* okno, Element* (Okno::*dodaj)()) {
    return okno ? (okno->*dodaj)() : nullptr;
}

} // namespace

// How a tab adds and edits: its dialog, whether adding waits for the system
// to stop, and what an add or edit changes beside its own list.
struct TFormUzytkownicyGrupy::Opis {
    // Returns the stored element, or null when nothing was stored; null ends Dodaj with no flag
    // set.
    std::function<Object*()> dodaj;
    // Returns whether the edit was stored; only the residents' and flats' dialogs receive the
    // identifier, and the other lambdas drop it.
    std::function<bool(int id, int idIdentyfikatora)> edytuj;
    // When set, Dodaj refuses to add while MozgIsRunning() is true; a null value lets the tab add
    // at any time.
    const char* odmowaDodania = nullptr;
    const char* tytulDodania = nullptr;
    // The identifier counts change with the element.
    bool liczniki = false;
    // The residents' devices change with the element.
    bool powiazania = false;
};

// The table is indexed by Zakladka, so its order must match the enum, as the arrays in Strona,
// Kontener and Siatka must too. The lambdas read the global dialog pointers when they are called,
// not when the table is built.
const TFormUzytkownicyGrupy::Opis& TFormUzytkownicyGrupy::OpisZakladki(Zakladka zakladka) const {
    // Entries without trailing values keep the defaults: null texts and both flags false. Areas,
    // for example, are refused while running and change links but not counts.
    static const Opis opisy[LiczbaZakladek] = {
        {[] { return DodajW(FormGrupyUzytkownikowEdycja, &TFormGrupyUzytkownikowEdycja::Dodaj); },
         [](int id, int) { return FormGrupyUzytkownikowEdycja && FormGrupyUzytkownikowEdycja->Edytuj(id); }},
        {[] { return DodajW(FormUzytkownicyEdycja, &TFormUzytkownicyEdycja::Dodaj); },
         [](int id, int identyfikator) {
             return FormUzytkownicyEdycja && FormUzytkownicyEdycja->Edytuj(id, identyfikator);
         },
         "Nie można dodać użytkownika podczas gdy system jest uruchomiony.", "Dodawanie użykownika", true, true},
        {[] { return DodajW(FormAdresyEdycja, &TFormAdresyEdycja::Dodaj); },
         [](int id, int) { return FormAdresyEdycja && FormAdresyEdycja->Edytuj(id); }},
        {[] { return DodajW(FormLokaleEdycja, &TFormLokaleEdycja::Dodaj); },
         [](int id, int identyfikator) { return FormLokaleEdycja && FormLokaleEdycja->Edytuj(id, identyfikator); },
         "Nie można dodać lokalu podczas gdy system jest uruchomiony.", "Dodawanie lokalu", true, true},
        {[] { return DodajW(FormGrupyLokaliEdycja, &TFormGrupyLokaliEdycja::Dodaj); },
         [](int id, int) { return FormGrupyLokaliEdycja && FormGrupyLokaliEdycja->Edytuj(id); }},
        {[] { return DodajW(FormObszaryEdycja, &TFormObszaryEdycja::Dodaj); },
         [](int id, int) { return FormObszaryEdycja && FormObszaryEdycja->Edytuj(id); },
         "Nie można dodać obszaru podczas gdy system jest uruchomiony.", "Dodawanie obszaru", false, true},
    };
    return opisy[zakladka];
}

TFormUzytkownicyGrupy::TFormUzytkownicyGrupy(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormUzytkownicyGrupy"));
    setWindowTitle(QStringLiteral("Użytkownicy, grupy, adresy i obszary"));
    // Strona is called in Zakladka order, so a tab's index equals its Zakladka until UsunZakladke
    // removes a page; Ctrl+F1 to F6 relies on that index.
    PageControlUzytkownicy = new QTabWidget(this);
    PageControlUzytkownicy->setObjectName(QStringLiteral("PageControlUzytkownicy"));

    Strona(ZakladkaGrup, QStringLiteral("Grupy użytkowników"), "TabSheetGrupyUzytkownikow", TabSheetGrupyUzytkownikow,
           "DrawGridGrupy", DrawGridGrupy);
    QHBoxLayout* uzytkownicy = Strona(ZakladkaUzytkownikow, QStringLiteral("Użytkownicy"), "TabSheetUzytkownicy",
                                      TabSheetUzytkownicy, "DrawGridUzytkownicy", DrawGridUzytkownicy);
    // These extra buttons land in the residents' row after Usuń and before the stretch that Strona
    // added.
    ButtonDodajIdentyfikator = Przycisk(*uzytkownicy, "ButtonDodajIdentyfikator", QStringLiteral("Dodaj identyfikator"));
    ButtonDodajTransponder = Przycisk(*uzytkownicy, "ButtonDodajTransponder", QStringLiteral("Dodaj transponder"));
    ButtonSzukaj = Przycisk(*uzytkownicy, "ButtonSzukaj", QStringLiteral("Szukaj"));
    Strona(ZakladkaAdresow, QStringLiteral("Adresy"), "TabSheetAdresy", TabSheetAdresy, "DrawGridAdresy",
           DrawGridAdresy);
    QHBoxLayout* lokale =
        Strona(ZakladkaLokali, QStringLiteral("Lokale"), "TabSheetLokale", TabSheetLokale, "DrawGridLokale", DrawGridLokale);
    ButtonLokaleDodajTransponder =
        Przycisk(*lokale, "ButtonLokaleDodajTransponder", QStringLiteral("Dodaj transponder"));
    ButtonLokaleSzukaj = Przycisk(*lokale, "ButtonLokaleSzukaj", QStringLiteral("Szukaj"));
    ButtonLokaleNarzedzia = Przycisk(*lokale, "ButtonLokaleNarzedzia", QStringLiteral("Narzędzia"));
    Strona(ZakladkaGrupLokali, QStringLiteral("Grupy lokali"), "TabSheetGrupyLokali", TabSheetGrupyLokali,
           "DrawGridGrupyLokali", DrawGridGrupyLokali);
    Strona(ZakladkaObszarow, QStringLiteral("Obszary"), "TabSheetObszary", TabSheetObszary, "DrawGridObszary",
           DrawGridObszary);
    (new QVBoxLayout(this))->addWidget(PageControlUzytkownicy);

    PopupMenuSzukajIdentyfikator = new QMenu(this);
    PopupMenuSzukajIdentyfikator->setObjectName(QStringLiteral("PopupMenuSzukajIdentyfikator"));
    MenuSzukajIdentyfikator = PopupMenuSzukajIdentyfikator->addAction(QStringLiteral("Szukaj identyfikator"),
                                                                      this, [this] { SzukajIdentyfikatora(); });
    MenuSzukajTransponder = PopupMenuSzukajIdentyfikator->addAction(QStringLiteral("Szukaj transponder"), this,
                                                                    [this] { SzukajTranspondera(); });
    PopupMenuLokaleNarzedzia = new QMenu(this);
    PopupMenuLokaleNarzedzia->setObjectName(QStringLiteral("PopupMenuLokaleNarzedzia"));
    MenuUtworzUzytkownikow = PopupMenuLokaleNarzedzia->addAction(QStringLiteral("Utwórz użytkowników do lokali"), this,
                                                                 [this] { UtworzUzytkownikowDoLokali(); });
    MenuPrzepiszBreloki = PopupMenuLokaleNarzedzia->addAction(
        QStringLiteral("Przepisz breloki z lokali do użytkowników"), this, [this] { PrzepiszBreloki(); });
    connect(ButtonDodajIdentyfikator, &QPushButton::clicked, this, [this] { DodawanieIdentyfikatorow(); });
    connect(ButtonDodajTransponder, &QPushButton::clicked, this, [this] { DodawanieTransponderowUzytkownikow(); });
    connect(ButtonSzukaj, &QPushButton::clicked, this, &TFormUzytkownicyGrupy::PokazMenuSzukaj);
    connect(ButtonLokaleDodajTransponder, &QPushButton::clicked, this, [this] { DodawanieTransponderowLokali(); });
    connect(ButtonLokaleSzukaj, &QPushButton::clicked, this, [this] { SzukajTransponderaLokalu(); });
    connect(ButtonLokaleNarzedzia, &QPushButton::clicked, this, &TFormUzytkownicyGrupy::PokazMenuNarzedzia);

    // The lists need the grids that the Strona calls above created, and the flats' cell editing
    // needs the flats grid.
    UstawListy();
    UstawEdycjeLokali();
    connect(PageControlUzytkownicy, &QTabWidget::currentChanged, this, &TFormUzytkownicyGrupy::KliknietoZakladke);
    // The first tab opens with Edytuj as its default button; KliknietoZakladke moves the default
    // to the tab that is shown.
    ButtonEdytuj[ZakladkaGrup]->setDefault(true);

    resize(900, 520);
    ui::PrzywrocPozycjeOkna(*this, true);
    // Objects and counts are refreshed once at construction, so the grids show current counts
    // before the first opening.
    ObiektyOdswiez();
    Przelicz();
}

// The window position is stored when the dialog is destroyed, for PrzywrocPozycjeOkna to read
// back.
TFormUzytkownicyGrupy::~TFormUzytkownicyGrupy() { ui::ZapiszPozycjeOkna(*this); }

// Builds one tab and names its buttons from the tab's prefix; ZakladkaLokali, for example, gives
// ButtonLokaleDodaj, ButtonLokaleEdytuj and ButtonLokaleUsun. It returns the button row so the
// constructor can append more buttons.
QHBoxLayout* TFormUzytkownicyGrupy::Strona(Zakladka zakladka, const QString& tytul, const char* nazwaStrony,
                                           QWidget*& strona, const char* nazwaSiatki, ui::DrawGrid*& siatka) {
    static const char* const przedrostki[LiczbaZakladek] = {"Grupy", "Uzytkownicy", "Adresy",
                                                            "Lokale", "GrupyLokali", "Obszary"};
    strona = new QWidget(PageControlUzytkownicy);
    strona->setObjectName(QString::fromLatin1(nazwaStrony));
    siatka = new ui::DrawGrid(strona);
    siatka->setObjectName(QString::fromLatin1(nazwaSiatki));
    auto* przyciski = new QHBoxLayout;
    const QString przedrostek = QStringLiteral("Button") + QString::fromLatin1(przedrostki[zakladka]);
    const auto przycisk = [&](const char* nazwa, const QString& tekst) {
        return Przycisk(*przyciski, (przedrostek + QString::fromLatin1(nazwa)).toLatin1().constData(), tekst);
    };
    ButtonDodaj[zakladka] = przycisk("Dodaj", QStringLiteral("Dodaj"));
    ButtonEdytuj[zakladka] = przycisk("Edytuj", QStringLiteral("Edytuj"));
    ButtonUsun[zakladka] = przycisk("Usun", QStringLiteral("Usuń"));
    connect(ButtonDodaj[zakladka], &QPushButton::clicked, this, [this, zakladka] { Dodaj(zakladka); });
    connect(ButtonEdytuj[zakladka], &QPushButton::clicked, this, [this, zakladka] { Edytuj(zakladka); });
    connect(ButtonUsun[zakladka], &QPushButton::clicked, this, [this, zakladka] { Usun(zakladka); });
    // Every grid's double click goes to the same slot, which finds the tab from the sender.
    connect(siatka, &ui::DrawGrid::cellDoubleClicked, this, &TFormUzytkownicyGrupy::KliknijPodKursorem);
    // The stretch keeps the buttons left-aligned, and Przycisk inserts any later button before it.
    przyciski->addStretch();
    auto* uklad = new QVBoxLayout(strona);
    uklad->addWidget(siatka, 1);
    uklad->addLayout(przyciski);
    PageControlUzytkownicy->addTab(strona, tytul);
    return przyciski;
}

QPushButton* TFormUzytkownicyGrupy::Przycisk(QHBoxLayout& rzad, const char* nazwa, const QString& tekst) {
    // In Strona the row has no parent widget yet, because its page layout is made after the
    // buttons; the dialog parents the button until Qt reparents it when the layout is installed.
    auto* przycisk = new QPushButton(tekst, rzad.parentWidget() ? rzad.parentWidget() : this);
    przycisk->setObjectName(QString::fromLatin1(nazwa));
    // Without auto-default, a focused button does not take Enter from the one that setDefault
    // chose.
    przycisk->setAutoDefault(false);
    // Before the stretch, once there is one.
    const bool rozciagniety = rzad.count() > 0 && rzad.itemAt(rzad.count() - 1)->spacerItem();
    // For a row of Dodaj, Edytuj, Usuń and a stretch, count() is 4 and the last item is a spacer,
    // so the button goes in at index 3.
    rzad.insertWidget(rozciagniety ? rzad.count() - 1 : rzad.count(), przycisk);
    return przycisk;
}

void TFormUzytkownicyGrupy::UstawListy() {
    OpisListy opisy[LiczbaZakladek] = {OpisGrupUzytkownikow(), OpisUzytkownikow(), OpisAdresow(),
                                       OpisLokali(),           OpisGrupLokali(),   OpisObszarow()};
    for (int z = 0; z < LiczbaZakladek; ++z) {
        const auto zakladka = static_cast<Zakladka>(z);
        OpisListy& opis = opisy[z];
        // Whatever a deletion takes from the model may be in the encoders'
        // snapshot: flats, addresses, residents and their links.
        opis.poUsunieciu = [this, zakladka, dalej = std::move(opis.poUsunieciu)](int id) {
            if (dalej)
                dalej(id);
            // Residents and flats carry identifiers, so deleting one of them changes the counts
            // shown in its grid.
            if (zakladka == ZakladkaUzytkownikow || zakladka == ZakladkaLokali) {
                Przelicz();
                Siatka(zakladka)->viewport()->update();
            }
            // Deleting a flat removes its resident links, so done rebuilds the devices at close.
            if (zakladka == ZakladkaLokali)
                ZmienionoPowiazania = true;
            OpublikujMigawkeEnkoderow();
        };
        Listy[z] = new ListaElementow(*Siatka(zakladka), std::move(opis));
    }
    // Draws nothing while the global flats container is null.
    DrawGridLokale->setCellPainter([this](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        if (::Lokale)
            RysujKomorkeLokalu(*::Lokale, *DrawGridLokale, painter, kolumna, wiersz, komorka);
    });
}

// The PIN and the number in the controller are typed into their cells: the
// flats grid selects single cells, and an editor opens on those two only,
// by F2 or by typing (a double click edits the flat, as on every tab).
void TFormUzytkownicyGrupy::UstawEdycjeLokali() {
    DrawGridLokale->setCellSelect(true);
    DrawGridLokale->setEditHandlers([this](int kolumna, int wiersz) { return TekstKomorki(kolumna, wiersz); },
                                    [this](int kolumna, int wiersz, const QString& tekst) {
                                        ZapiszKomorke(kolumna, wiersz, tekst);
                                    });
    // Editing starts from F2 or any typed key and never from a double click, which stays with
    // editing the whole flat.
    DrawGridLokale->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Only the PIN and controller columns open an editor; every other cell stays read-only.
    DrawGridLokale->setEditableCells(
        [](int kolumna, int) { return kolumna == kKolumnaPin || kolumna == kKolumnaLokaluCentrali; });
    DrawGridLokale->setEditorSetup([](QWidget* edytor, int, int) {
        if (auto* pole = qobject_cast<QLineEdit*>(edytor))
            pole->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pole));
    });
}

// The containers are globals read at each call; one may be null, and PokazElement checks for that.
Objects* TFormUzytkownicyGrupy::Kontener(Zakladka zakladka) {
    Objects* const kontenery[LiczbaZakladek] = {GrupyUzytkownikow, Uzytkownicy, Adresy, Lokale, GrupyLokali, Obszary};
    return kontenery[zakladka];
}

ui::DrawGrid* TFormUzytkownicyGrupy::Siatka(Zakladka zakladka) const {
    ui::DrawGrid* const siatki[LiczbaZakladek] = {DrawGridGrupy,  DrawGridUzytkownicy, DrawGridAdresy,
                                                   DrawGridLokale, DrawGridGrupyLokali, DrawGridObszary};
    return siatki[zakladka];
}

// removeTab takes the page off the tab bar without deleting it; JestZakladka then reports the tab
// as gone, and showEvent skips its list.
void TFormUzytkownicyGrupy::UsunZakladke(QWidget* zakladka) {
    if (const int indeks = PageControlUzytkownicy->indexOf(zakladka); indeks >= 0)
        PageControlUzytkownicy->removeTab(indeks);
}

bool TFormUzytkownicyGrupy::JestZakladka(Zakladka zakladka) const {
    // A tab is present while its grid's page is still one of the tab widget's pages.
    return PageControlUzytkownicy->indexOf(Siatka(zakladka)->parentWidget()) >= 0;
}

Object* TFormUzytkownicyGrupy::Biezacy(Zakladka zakladka) const { return Listy[zakladka]->Biezacy(); }

void TFormUzytkownicyGrupy::showEvent(QShowEvent* event) {
    // Only an opening starts afresh: the window system's own show, when the
    // window comes back from being minimised, must not forget the edits
    // whose devices are rebuilt at the close.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // Each opening starts with nothing pending for done or for a tab change to act on.
    ZmienionoPowiazania = false;
    ZmienionoLiczniki = false;
    // Each list opens on its first row, which the buttons act on.
    for (int z = 0; z < LiczbaZakladek; ++z) {
        if (!JestZakladka(static_cast<Zakladka>(z)))
            continue;
        Listy[z]->Odswiez();
        ui::DrawGrid& siatka = *Siatka(static_cast<Zakladka>(z));
        // Row 0 is the grid's header row, so a grid still on it is moved to the first data cell,
        // (1, 1).
        if (siatka.row() == 0)
            siatka.setCell(1, 1);
    }
    QDialog::showEvent(event);
}

// The model's devices follow the rebuilt table, and the snapshot that the
// encoders' and the remote-control threads read follows the model: a
// resident's phone opens the keypads of the flats the resident has now, not
// of those at the last start.
void TFormUzytkownicyGrupy::done(int wynik) {
    // Short-circuit order matters: the devices are read only when the table rebuild succeeds, and
    // the snapshot is published only when both succeed; otherwise the old snapshot stays.
    if (ZmienionoPowiazania && DM->OdswiezUrzadzeniaUzytkownikow() && OdczytajUrzadzeniaUzytkownikow())
        OpublikujMigawkeEnkoderow();
    if (ZmienionoLiczniki)
        ObiektyOdswiez();
    // Both flags are cleared even when the rebuild failed, so the next close does not retry it.
    ZmienionoPowiazania = ZmienionoLiczniki = false;
    QDialog::done(wynik);
}

void TFormUzytkownicyGrupy::keyPressEvent(QKeyEvent* event) {
    // Only Shift, Ctrl and Alt count as modifiers, so keypad or Meta state does not stop the
    // shortcuts.
    const auto modyfikatory = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int klawisz = event->key();
    const QWidget* strona = PageControlUzytkownicy->currentWidget();
    // F5 adds and F3 searches on the residents' and flats' tabs; on the other tabs both keys are
    // swallowed.
    if ((klawisz == Qt::Key_F3 || klawisz == Qt::Key_F5) && modyfikatory == Qt::NoModifier) {
        if (strona == TabSheetUzytkownicy)
            klawisz == Qt::Key_F5 ? DodawanieIdentyfikatorow() : (void)SzukajIdentyfikatora();
        else if (strona == TabSheetLokale)
            klawisz == Qt::Key_F5 ? DodawanieTransponderowLokali() : (void)SzukajTransponderaLokalu();
        return;
    }
    // Ctrl+F1 to F6 select tab indexes 0 to 5 (Ctrl+F4 gives index 3). An index past the remaining
    // tabs is ignored, and Shift or Alt held with Ctrl does not prevent it.
    if ((modyfikatory & Qt::ControlModifier) && klawisz >= Qt::Key_F1 && klawisz <= Qt::Key_F6) {
        if (const int indeks = klawisz - Qt::Key_F1; indeks < PageControlUzytkownicy->count())
            PageControlUzytkownicy->setCurrentIndex(indeks);
        return;
    }
    int reszta = klawisz;
    // ObsluzKlawiszSiatki gets every other key for the flats grid; a zero left in reszta means the
    // grid took the key, so the dialog's own handling, such as Esc, is skipped.
    ui::ObsluzKlawiszSiatki(*DrawGridLokale, reszta, event->modifiers());
    if (reszta == 0)
        return;
    QDialog::keyPressEvent(event);
}

// The tab is found by comparing pages, not by index, so a removed tab does not shift which Edytuj
// becomes default.
void TFormUzytkownicyGrupy::KliknietoZakladke(int indeks) {
    for (int z = 0; z < LiczbaZakladek; ++z)
        if (PageControlUzytkownicy->widget(indeks) == Siatka(static_cast<Zakladka>(z))->parentWidget())
            ButtonEdytuj[z]->setDefault(true);
    // A pending count change is applied at most once here; done applies it if no tab change came
    // first.
    if (!ZmienionoLiczniki)
        return;
    ObiektyOdswiez();
    Przelicz();
    ZmienionoLiczniki = false;
}

void TFormUzytkownicyGrupy::KliknijPodKursorem(int kolumna, int wiersz) {
    // Header clicks in row 0 or column 0 do nothing.
    if (kolumna <= 0 || wiersz <= 0)
        return;
    for (int z = 0; z < LiczbaZakladek; ++z)
        if (sender() == Siatka(static_cast<Zakladka>(z)))
            Edytuj(static_cast<Zakladka>(z));
}

void TFormUzytkownicyGrupy::Przelicz() { PoliczIdentyfikatory(); }

// The container is sorted again because new values may move the element, and the selected row is
// its index plus 1 for the header row. An id that is not found leaves the selection where it was.
void TFormUzytkownicyGrupy::PokazElement(Zakladka zakladka, int id) {
    Objects* kontener = Kontener(zakladka);
    if (!kontener)
        return;
    kontener->SortujPonownie();
    Listy[zakladka]->Odswiez();
    if (const int indeks = kontener->IndeksId(id); indeks >= 0)
        Siatka(zakladka)->setRow(indeks + 1);
}

void TFormUzytkownicyGrupy::Dodaj(Zakladka zakladka) {
    const Opis& opis = OpisZakladki(zakladka);
    // This uses the tab's own refusal text and title, and only tabs with a refusal text are
    // checked.
    if (opis.odmowaDodania && MozgIsRunning()) {
        ui::MessageBox(this, QString::fromUtf8(opis.tytulDodania), QString::fromUtf8(opis.odmowaDodania),
                       ui::Icon::Warning);
        return;
    }
    // The dialog has closed: the element is still the one it added.
    const Object* element = opis.dodaj();
    if (!element)
        return;
    // The id is read before PokazElement re-sorts, because the element is found again by id, not
    // by position.
    const int id = element->Id();
    if (opis.liczniki) {
        Przelicz();
        ZmienionoLiczniki = true;
    }
    // The link flag is only ever set here; it is cleared at opening and in done.
    ZmienionoPowiazania |= opis.powiazania;
    PokazElement(zakladka, id);
}

void TFormUzytkownicyGrupy::Edytuj(Zakladka zakladka) { EdytujElement(zakladka, 0); }

// Lets other code open the current resident's dialog with the given identifier's row preselected.
bool TFormUzytkownicyGrupy::EdytujUzytkownika(int idIdentyfikatora) {
    return EdytujElement(ZakladkaUzytkownikow, idIdentyfikatora);
}

// Does the same for the current flat.
bool TFormUzytkownicyGrupy::EdytujLokal(int idIdentyfikatora) { return EdytujElement(ZakladkaLokali, idIdentyfikatora); }

// The edited element's row is selected again wherever its new values sort it.
bool TFormUzytkownicyGrupy::EdytujElement(Zakladka zakladka, int idIdentyfikatora) {
    const Object* element = Biezacy(zakladka);
    if (!element)
        return false;
    const int id = element->Id();
    const Opis& opis = OpisZakladki(zakladka);
    // The flat's dialog writes its residents at once: a dialog cancelled
    // after that has changed whose phones open the flat all the same.
    const std::uint64_t linki = UzytkownicyLokale ? UzytkownicyLokale->Zmiany() : 0;
    const bool zapisany = opis.edytuj(id, idIdentyfikatora);
    // Only tabs with powiazania compare the counter, and a cancelled edit that moved it still sets
    // the flag before the early return.
    if (opis.powiazania && (UzytkownicyLokale ? UzytkownicyLokale->Zmiany() : 0) != linki)
        ZmienionoPowiazania = true;
    if (!zapisany)
        return false;
    if (opis.liczniki) {
        Przelicz();
        ZmienionoLiczniki = true;
    }
    ZmienionoPowiazania |= opis.powiazania;
    PokazElement(zakladka, id);
    return true;
}

void TFormUzytkownicyGrupy::Usun(Zakladka zakladka) { Listy[zakladka]->Usun(); }

// Called when an editor opens on a cell. It remembers the flat's id so the save can find the flat
// by id and ignore the row it is given; rows outside the container give an empty text.
QString TFormUzytkownicyGrupy::TekstKomorki(int kolumna, int wiersz) {
    if (!::Lokale || wiersz < 1 || wiersz > ::Lokale->Rozmiar())
        return {};
    const auto& lokal = static_cast<const Object_Lokal&>(*::Lokale->Element(wiersz - 1));
    LokalEdycji = lokal.Id();
    KolumnaEdycji = kolumna;
    // Column 5 shows the PIN, and every other column shows the controller number.
    return QString::number(kolumna == kKolumnaPin ? int{lokal.Pin} : lokal.LokalCentralaZarvo);
}

// The editor has closed with the text. A write that fails for any reason
// puts the old value back; the message waits for the editor to be gone, as
// the box would take its focus and have it commit again.
void TFormUzytkownicyGrupy::ZapiszKomorke(int kolumna, int, const QString& tekst) {
    // The flat is looked up again by the id that TekstKomorki remembered, so a flat that is gone
    // or a foreign column writes nothing.
    auto* lokal = Polaczony<Object_Lokal>(::Lokale, LokalEdycji);
    if (!lokal || (kolumna != kKolumnaPin && kolumna != kKolumnaLokaluCentrali))
        return;
    // Negative results become 0, and the clamps that follow keep the PIN within 300 and the
    // controller number within 9999.
    const int liczba = std::max(LiczbaZTekstu(tekst, 0), 0);
    // The old values are kept so a failed write can restore the object to match the database.
    const std::uint16_t pin = lokal->Pin;
    const std::int32_t lokalCentrali = lokal->LokalCentralaZarvo;
    if (kolumna == kKolumnaPin)
        lokal->Pin = static_cast<std::uint16_t>(std::min(liczba, kPinMaks));
    else
        lokal->LokalCentralaZarvo = std::min(liczba, kLokalCentraliMaks);
    // The result starts as an error, so an exception from Zapisz leads to the restore path.
    int wynik = Objects_Lokale::ZapisBladNieznany;
    try {
        wynik = ::Lokale->Zapisz(*lokal, DM->FDConnection);
    } catch (const std::exception& wyjatek) {
        ZapiszWyjatek(wyjatek, __FILE__, __LINE__);
    }
    if (wynik == 0) {
        // The encoders' calls find the flat by its PIN.
        OpublikujMigawkeEnkoderow();
    } else {
        lokal->Pin = pin;
        lokal->LokalCentralaZarvo = lokalCentrali;
        QMetaObject::invokeMethod(this, [this, wynik] { PokazBladZapisu(wynik); }, Qt::QueuedConnection);
    }
    // The grid is repainted in both cases, to show either the stored value or the restored one.
    DrawGridLokale->viewport()->update();
}

// A duplicate key in the database gets its own message; any other non-zero result gets the general
// write-error message.
void TFormUzytkownicyGrupy::PokazBladZapisu(int wynik) {
    ui::MessageBox(this, QStringLiteral("Edycja lokalu"),
                   wynik == db::DbError::UniqueKeyViolation
                       ? QStringLiteral("Taka konfiguracja pinu już istnieje w centrlai lokalu.")
                       : QStringLiteral("Wystąpił błąd zapisu do bazy."),
                   ui::Icon::Error);
}

// Only borrowed: the flats stay in their container.
void TFormUzytkownicyGrupy::UtworzUzytkownikowDoLokali() {
    // The residents tab's refusal title and text are reused, because this tool creates residents.
    if (MozgIsRunning()) {
        ui::MessageBox(this, QString::fromUtf8(OpisZakladki(ZakladkaUzytkownikow).tytulDodania),
                       QString::fromUtf8(OpisZakladki(ZakladkaUzytkownikow).odmowaDodania), ui::Icon::Warning);
        return;
    }
    if (!::Lokale || !UzytkownicyLokale)
        return;
    // Holds every flat linked to at least one resident; a flat with several links appears once.
    std::set<const Object*> zUzytkownikiem;
    for (int i = 0; i < UzytkownicyLokale->Rozmiar(); ++i)
        zUzytkownikiem.insert(static_cast<const Object_Uzytkownik_Lokal*>(UzytkownicyLokale->Element(i))->Lokal);
    // Collects pointers to the flats of the global container that no resident is linked to.
    Objects_Lokale bezUzytkownika;
    for (int i = 0; i < ::Lokale->Rozmiar(); ++i)
        if (!zUzytkownikiem.count(::Lokale->Element(i)))
            bezUzytkownika.Dodaj(::Lokale->Element(i));
    if (bezUzytkownika.Rozmiar() == 0) {
        ui::MessageBox(this, QStringLiteral("Tworzenie użytkowników"),
                       QStringLiteral("Nie ma lokali bez przypisanych użytkowników."), ui::Icon::Warning);
        return;
    }
    {
        // The inner scope destroys the creation dialog before the borrowed list is let go.
        TFormTworzenieUzytkownikowDoLokali tworzenie(this);
        tworzenie.Pokaz(bezUzytkownika);
    }
    // Called before bezUzytkownika goes out of scope, so the flats it only borrowed stay in
    // ::Lokale.
    bezUzytkownika.Zapomnij();
    // The residents list is refreshed to show whatever the creation dialog stored.
    Listy[ZakladkaUzytkownikow]->Odswiez();
}

void TFormUzytkownicyGrupy::PokazMenu(QMenu& menu, QPushButton& przycisk) {
    // The menu opens just below the button's bottom-left corner, in global coordinates.
    menu.popup(przycisk.mapToGlobal(przycisk.rect().bottomLeft()));
}

void TFormUzytkownicyGrupy::PokazMenuSzukaj() { PokazMenu(*PopupMenuSzukajIdentyfikator, *ButtonSzukaj); }

void TFormUzytkownicyGrupy::PokazMenuNarzedzia() { PokazMenu(*PopupMenuLokaleNarzedzia, *ButtonLokaleNarzedzia); }
