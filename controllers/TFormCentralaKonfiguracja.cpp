/*
 * A modal Qt dialog for viewing and editing the memory configuration of a selected control unit,
 * split across six read-only table views. Each view reads one text grid held by the form in
 * siatki_. Choosing a unit with a known type builds a memory image, loads the stored header into
 * it, merges flats, cameras and slots, and draws the grids. Key presses and left clicks caught by
 * the form's event filter rewrite cell text in place. Before switching unit or keypad, the text is
 * pulled back into the map and can then be written to the database, with each in-memory record
 * updated only after its statement succeeds.
 */
#include "controllers/TFormCentralaKonfiguracja.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/PamiecCentrali.h"
#include "devices/SlotyCentrali.h"
#include "devices/ZapisProgramowania.h"
#include "platform/db/Command.h"
#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PozycjaOkna.h"

// The single form instance. PokazKonfiguracjeCentrali creates it on first use, and the destructor
// clears it only when it still points to the object being destroyed.
TFormCentralaKonfiguracja* FormCentralaKonfiguracja = nullptr;

namespace {

const QString Tytul = QStringLiteral("Konfiguracja centrali");
// Two entries of description and pattern, separated by '|': map files first, then any file.
const QString FiltrMapy = QStringLiteral("Plik mapy (*.map)|*.map|Dowolny plik (*)|*");

QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }

// Conversion goes through UTF-16 so that non-ASCII file names keep their characters in the
// filesystem path.
std::filesystem::path Sciezka(const QString& plik) { return std::filesystem::path(plik.toStdU16String()); }

} // namespace

// ---- ModelSiatkiKonfiguracji ----

int ModelSiatkiKonfiguracji::rowCount(const QModelIndex& parent) const {
    // Fixed rows and columns of the grid become headers, so the model holds only the remainder.
    // For example, a grid with 5 columns of which 1 is fixed gives 4 model columns, and grid
    // column 1 is model column 0.
    return parent.isValid() ? 0 : siatka_.Wiersze() - siatka_.StaleWiersze();
}

int ModelSiatkiKonfiguracji::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : siatka_.Kolumny() - siatka_.StaleKolumny();
}

// Only display text is served. The model index is shifted back by the fixed counts to read the
// underlying grid cell.
QVariant ModelSiatkiKonfiguracji::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return Q(siatka_.Tekst(index.column() + siatka_.StaleKolumny(), index.row() + siatka_.StaleWiersze()));
}

QVariant ModelSiatkiKonfiguracji::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return siatka_.StaleWiersze() > 0 ? Q(siatka_.Tekst(section + siatka_.StaleKolumny(), 0)) : QVariant();
    // Row titles are always read from grid column 0 of the matching grid row.
    return Q(siatka_.Tekst(0, section + siatka_.StaleWiersze()));
}

Qt::ItemFlags ModelSiatkiKonfiguracji::flags(const QModelIndex& index) const {
    // Cells are never editable through the model; text changes only through the form's key, mouse
    // and clipboard handlers.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Announces the whole model as changed. The data range is skipped on an empty model, where
// index(-1,-1) would be invalid, but the vertical header is refreshed in either case.
void ModelSiatkiKonfiguracji::Odswiez() {
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// ---- SiatkaKonfiguracji ----

SiatkaKonfiguracji::SiatkaKonfiguracji(RodzajSiatki rodzaj, SiatkaTekstow& siatka, QWidget* parent)
    : QTableView(parent), rodzaj_(rodzaj), siatka_(siatka), model_(siatka) {
    // model_ wraps the same grid reference as siatka_, so the view and the form always see one set
    // of texts.
    setModel(&model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Contiguous selection keeps the choice to one rectangle; Blok still takes the bounding box of
    // all ranges.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Tab moves focus between controls rather than stepping through cells.
    setTabKeyNavigation(false);
    // A fixed-width font keeps numeric columns aligned; the Monospace hint applies when Consolas
    // is not installed.
    QFont czcionka(QStringLiteral("Consolas"));
    czcionka.setStyleHint(QFont::Monospace);
    setFont(czcionka);
    for (QHeaderView* naglowek : {horizontalHeader(), verticalHeader()}) {
        naglowek->setFont(czcionka);
        naglowek->setHighlightSections(false);
        naglowek->setSectionsClickable(false);
    }
    // Rows are locked to 16 pixels and cannot be resized by the user.
    verticalHeader()->setMinimumSectionSize(16);
    verticalHeader()->setDefaultSectionSize(16);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Grids without a fixed row show no column header at all.
    horizontalHeader()->setVisible(siatka.StaleWiersze() > 0);
    horizontalHeader()->setMinimumSectionSize(16);
}

// Takes grid coordinates (column first) and converts them to a model index (row first).
// Coordinates inside the fixed area give an invalid index and are ignored. With one fixed column
// and no fixed row, (1,0) becomes model row 0, column 0.
void SiatkaKonfiguracji::UstawKomorke(int kolumna, int wiersz) {
    const QModelIndex i = model_.index(wiersz - siatka_.StaleWiersze(), kolumna - siatka_.StaleKolumny());
    if (i.isValid())
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
}

// Both corners are in grid coordinates. If either falls outside the model nothing changes.
// Otherwise the current cell moves to the top-left corner without touching the selection, and the
// selection is then replaced by the rectangle.
void SiatkaKonfiguracji::ZaznaczBlok(const Zaznaczenie& blok) {
    const QModelIndex od = model_.index(blok.Top - siatka_.StaleWiersze(), blok.Left - siatka_.StaleKolumny());
    const QModelIndex po = model_.index(blok.Bottom - siatka_.StaleWiersze(), blok.Right - siatka_.StaleKolumny());
    if (!od.isValid() || !po.isValid())
        return;
    selectionModel()->setCurrentIndex(od, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(od, po), QItemSelectionModel::ClearAndSelect);
}

// Returns (column,row) in grid coordinates, or (-1,-1) when there is no current cell;
// StringGridKeyDown relies on that negative column.
std::pair<int, int> SiatkaKonfiguracji::Komorka() const {
    const QModelIndex i = currentIndex();
    if (!i.isValid())
        return {-1, -1};
    return {i.column() + siatka_.StaleKolumny(), i.row() + siatka_.StaleWiersze()};
}

// Gives the selected rectangle in grid coordinates. With nothing selected it collapses to the
// current cell, which may be all -1.
Zaznaczenie SiatkaKonfiguracji::Blok() const {
    const QItemSelection zaznaczenie = selectionModel()->selection();
    if (zaznaczenie.isEmpty()) {
        const auto [k, w] = Komorka();
        return {k, w, k, w};
    }
    // The start values let any range widen the box. For example, ranges covering rows 2–3 in
    // column 1 and row 5 in column 4 give Left 1, Top 2, Right 4, Bottom 5, before the shift by
    // the fixed counts.
    Zaznaczenie blok{INT_MAX, INT_MAX, -1, -1};
    for (const QItemSelectionRange& zakres : zaznaczenie) {
        blok.Left = std::min(blok.Left, zakres.left());
        blok.Top = std::min(blok.Top, zakres.top());
        blok.Right = std::max(blok.Right, zakres.right());
        blok.Bottom = std::max(blok.Bottom, zakres.bottom());
    }
    return {blok.Left + siatka_.StaleKolumny(), blok.Top + siatka_.StaleWiersze(),
            blok.Right + siatka_.StaleKolumny(), blok.Bottom + siatka_.StaleWiersze()};
}

// Accepts grid coordinates; a cell in the fixed area yields the empty rectangle of an invalid
// index.
QRect SiatkaKonfiguracji::ProstokatKomorki(int kolumna, int wiersz) const {
    return visualRect(model_.index(wiersz - siatka_.StaleWiersze(), kolumna - siatka_.StaleKolumny()));
}

// The base handler runs first, so the click has already moved the current cell before the callback
// gets the grid coordinates. Clicks outside cells are not reported.
void SiatkaKonfiguracji::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid() && PoNacisnieciu)
        PoNacisnieciu(event->button(), i.column() + siatka_.StaleKolumny(), i.row() + siatka_.StaleWiersze());
}

// Fires on every current-cell change, including those made by UstawKomorke and ZaznaczBlok, not
// only on user moves.
void SiatkaKonfiguracji::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (PoWyborzeKomorki)
        PoWyborzeKomorki();
}

// ---- TFormCentralaKonfiguracja ----

TFormCentralaKonfiguracja::TFormCentralaKonfiguracja(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCentralaKonfiguracja"));
    setWindowTitle(Tytul);
    resize(1250, 640);

    ComboBoxCentrala = new QComboBox(this);
    ComboBoxCentrala->setObjectName(QStringLiteral("ComboBoxCentrala"));
    ComboBoxCentrala->setMinimumWidth(260);
    // Auto-default is off so that a focused button does not become the dialog's default and
    // swallow Enter.
    const auto przycisk = [this](const char* nazwa, const QString& tekst) {
        auto* p = new QPushButton(tekst, this);
        p->setObjectName(QString::fromLatin1(nazwa));
        p->setAutoDefault(false);
        return p;
    };
    ButtonHelp = przycisk("ButtonHelp", QStringLiteral("?"));
    ButtonDefault = przycisk("ButtonDefault", QStringLiteral("Ustawienia domyślne"));
    ButtonDefaultLokale = przycisk("ButtonDefaultLokale", QStringLiteral("Domyślne z lokali"));
    ButtonCancel = przycisk("ButtonCancel", QStringLiteral("Wycofaj zmiany"));
    ButtonZapisz = przycisk("ButtonZapisz", QStringLiteral("Zapisz zmiany"));
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    TabControlKlawiatura = new QTabBar(this);
    TabControlKlawiatura->setObjectName(QStringLiteral("TabControlKlawiatura"));
    TabControlKlawiatura->setExpanding(false);

    // The first width in each list is for the row header and the rest are column widths, applied
    // by Utworz.
    StringGridCentrala = Utworz(RodzajSiatki::Centrala, "StringGridCentrala", {220, 60});
    StringGridPinyLokale = Utworz(RodzajSiatki::PinyLokale, "StringGridPinyLokale", {33, 60, 60, 40, 40, 40});
    StringGridDozwolone = Utworz(RodzajSiatki::Dozwolone, "StringGridDozwolone", {25, 60});
    StringGridKamery = Utworz(RodzajSiatki::Kamery, "StringGridKamery", {25, 60});
    StringGridKlawiatura = Utworz(RodzajSiatki::Klawiatura, "StringGridKlawiatura", {255, 60});
    StringGridGuziki = Utworz(RodzajSiatki::Guziki, "StringGridGuziki", {25, 60, 60});

    const auto ramka = [this](const QString& tytul, std::initializer_list<QWidget*> kontrolki) {
        auto* grupa = new QGroupBox(tytul, this);
        auto* uklad = new QVBoxLayout(grupa);
        for (QWidget* k : kontrolki)
            uklad->addWidget(k);
        return grupa;
    };
    auto* gora = new QHBoxLayout;
    gora->addWidget(new QLabel(QStringLiteral("Centrala:"), this));
    gora->addWidget(ComboBoxCentrala);
    gora->addWidget(ButtonHelp);
    gora->addStretch();
    for (QPushButton* p : {ButtonDefault, ButtonDefaultLokale, ButtonCancel, ButtonZapisz})
        gora->addWidget(p);
    auto* siatki = new QHBoxLayout;
    siatki->addWidget(ramka(QStringLiteral(" Ustawienia centrali "), {StringGridCentrala}));
    siatki->addWidget(ramka(QStringLiteral(" Piny / Lokale "), {StringGridPinyLokale}));
    siatki->addWidget(ramka(QStringLiteral(" Dozwolone "), {StringGridDozwolone}));
    siatki->addWidget(ramka(QStringLiteral(" Kamery "), {StringGridKamery}));
    auto* klawiatura = new QVBoxLayout;
    klawiatura->addWidget(TabControlKlawiatura);
    auto* grupyKlawiatury = new QHBoxLayout;
    grupyKlawiatury->addWidget(ramka(QStringLiteral(" Ustawienia klawiatury "), {StringGridKlawiatura}));
    grupyKlawiatury->addWidget(ramka(QStringLiteral(" Guziki klawiatury "), {StringGridGuziki}));
    klawiatura->addLayout(grupyKlawiatury);
    siatki->addLayout(klawiatura);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(gora);
    uklad->addLayout(siatki, 1);
    uklad->addWidget(StatusBar);

    // activated fires only on the user's choice, not on clear() or setCurrentIndex(-1), so
    // resetting the list never triggers a reload.
    connect(ComboBoxCentrala, &QComboBox::activated, this, [this] { ComboBoxCentralaChange(); });
    // The tabs are filled and emptied with their signals blocked: only the
    // operator's change of tab reaches the handler.
    connect(TabControlKlawiatura, &QTabBar::currentChanged, this, [this] { TabControlKlawiaturaChange(); });
    connect(ButtonDefault, &QPushButton::clicked, this, [this] { ButtonDefaultClick(); });
    connect(ButtonDefaultLokale, &QPushButton::clicked, this, [this] { ButtonDefaultLokaleClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonZapisz, &QPushButton::clicked, this, [this] { ButtonZapiszClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });

    // The form sees every key before the control that has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Restores the saved window geometry; the destructor saves it again.
    platform::ui::PrzywrocPozycjeOkna(*this, true);
    // The buttons stay disabled until a unit of a known type has been loaded.
    UstawPrzyciski(false);
}

TFormCentralaKonfiguracja::~TFormCentralaKonfiguracja() {
    platform::ui::ZapiszPozycjeOkna(*this);
    if (FormCentralaKonfiguracja == this)
        FormCentralaKonfiguracja = nullptr;
}

// The view takes a reference to siatki_[rodzaj], so the form's grid storage and the view share the
// same texts.
SiatkaKonfiguracji* TFormCentralaKonfiguracja::Utworz(RodzajSiatki rodzaj, const char* nazwa,
                                                      std::initializer_list<int> szerokosci) {
    auto* siatka = new SiatkaKonfiguracji(rodzaj, siatki_[rodzaj], this);
    siatka->setObjectName(QString::fromLatin1(nazwa));
    // szerokosci must not be empty. For example, {33,60,60,40,40,40} gives a 33-pixel row header
    // and five columns, for a minimum width of 273 plus the scroll bar plus 4.
    const int* szerokosc = szerokosci.begin();
    siatka->verticalHeader()->setFixedWidth(*szerokosc);
    int calosc = *szerokosc;
    for (int k = 1; k < static_cast<int>(szerokosci.size()); ++k) {
        siatka->setColumnWidth(k - 1, szerokosc[k]);
        calosc += szerokosc[k];
    }
    siatka->setMinimumWidth(calosc + siatka->verticalScrollBar()->sizeHint().width() + 4);
    // Every grid reports cell changes to the form, but only the Centrala and PinyLokale grids
    // handle clicks, toggling flag cells.
    siatka->PoWyborzeKomorki = [this] { StringGridSelectCell(); };
    if (rodzaj == RodzajSiatki::Centrala || rodzaj == RodzajSiatki::PinyLokale)
        siatka->PoNacisnieciu = [this, siatka](Qt::MouseButton p, int k, int w) { StringGridMouseDown(*siatka, p, k, w); };
    return siatka;
}

// A fixed order of the six grids, used by the event filter and Odswiez.
std::array<SiatkaKonfiguracji*, LiczbaSiatek> TFormCentralaKonfiguracja::Siatki() const {
    return {StringGridCentrala, StringGridPinyLokale, StringGridDozwolone,
            StringGridKamery,   StringGridKlawiatura, StringGridGuziki};
}

void TFormCentralaKonfiguracja::Odswiez() {
    for (SiatkaKonfiguracji* s : Siatki())
        s->Odswiez();
}

// The unit is looked up in the global container on each call rather than cached. An id of 0 or a
// missing container gives nullptr.
Object_Zarvo_Centrala* TFormCentralaKonfiguracja::Centrala() const {
    return idCentrali_ != 0 && Centrale ? static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(idCentrali_)) : nullptr;
}

// The keypad is resolved the same way as Centrala(), from idKlawiatury_.
Object_Zarvo_Klawiatura* TFormCentralaKonfiguracja::Klawiatura() const {
    return idKlawiatury_ != 0 && Klawiatury ? static_cast<Object_Zarvo_Klawiatura*>(Klawiatury->Znajdz(idKlawiatury_))
                                            : nullptr;
}

// The four editing buttons are switched together, and the help button is never disabled.
void TFormCentralaKonfiguracja::UstawPrzyciski(bool wlaczone) {
    for (QPushButton* p : {ButtonDefault, ButtonDefaultLokale, ButtonCancel, ButtonZapisz})
        p->setEnabled(wlaczone);
}

// Database errors are formatted by TekstBledu. Any other exception shows the header, a CRLF and
// what().
void TFormCentralaKonfiguracja::PokazBlad(const std::string& naglowek, const std::exception& blad) {
    const auto* bazy = dynamic_cast<const platform::db::DbError*>(&blad);
    const std::string tekst = bazy ? TekstBledu(naglowek, *bazy) : naglowek + "\r\n" + blad.what();
    platform::ui::MessageBox(this, Tytul, Q(tekst), platform::ui::Icon::Error);
}

// Spontaneous show events come from the window system, such as restoring a minimised window. Only
// the show started by the program resets the form.
void TFormCentralaKonfiguracja::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Escape and the window close both reach here through reject, so the image is dropped on every
// close without saving.
void TFormCentralaKonfiguracja::done(int wynik) {
    FormClose();
    QDialog::done(wynik);
}

// With both ids set to 0, Centrala() and Klawiatura() return nullptr until a new unit is picked.
void TFormCentralaKonfiguracja::ZamknijObraz() {
    pamiec_.reset();
    naglowek_.clear();
    idCentrali_ = 0;
    idKlawiatury_ = 0;
}

// Clears the grids, the tabs and the unit list, then refills the list from Centrale in container
// order with each Id stored as item data. No item is selected, so nothing loads until the user
// chooses.
void TFormCentralaKonfiguracja::FormShow() {
    WyczyscCentrale(true);
    WyczyscKlawiature(true);
    ZamknijObraz();
    for (int i = 0; Centrale && i < Centrale->Rozmiar(); ++i) {
        const auto* c = static_cast<const Object_Zarvo_Centrala*>(Centrale->Element(i));
        ComboBoxCentrala->addItem(Q(c->Nazwa.str()), c->Id());
    }
    ComboBoxCentrala->setCurrentIndex(-1);
    NowyWpis = true;
    ComboBoxCentrala->setFocus();
    StatusBar->clearMessage();
    UstawPrzyciski(false);
}

// Edits not saved are lost: closing never asks.
void TFormCentralaKonfiguracja::FormClose() { ZamknijObraz(); }

// lista true empties the unit list; false only removes the selection. Only the four unit-side
// grids are cleared.
void TFormCentralaKonfiguracja::WyczyscCentrale(bool lista) {
    for (SiatkaKonfiguracji* s : {StringGridCentrala, StringGridPinyLokale, StringGridDozwolone, StringGridKamery}) {
        s->Teksty().WyczyscTresc();
        s->Odswiez();
    }
    if (lista)
        ComboBoxCentrala->clear();
    else
        ComboBoxCentrala->setCurrentIndex(-1);
}

// zakladki true also removes every keypad tab; false clears only the keypad grids.
void TFormCentralaKonfiguracja::WyczyscKlawiature(bool zakladki) {
    for (SiatkaKonfiguracji* s : {StringGridKlawiatura, StringGridGuziki}) {
        s->Teksty().WyczyscTresc();
        s->Odswiez();
    }
    if (zakladki) {
        const QSignalBlocker blokada(TabControlKlawiatura);
        while (TabControlKlawiatura->count() > 0)
            TabControlKlawiatura->removeTab(0);
    }
}

// Runs while idCentrali_ still names the previous unit, so its unsaved edits are offered for
// saving before anything is cleared.
void TFormCentralaKonfiguracja::ComboBoxCentralaChange() {
    ZapiszZmiany(false);
    WyczyscKlawiature(true);
    NowyWpis = true;
    StringGridCentrala->UstawKomorke(1, 0);
    StringGridKlawiatura->UstawKomorke(1, 0);
    for (SiatkaKonfiguracji* s : {StringGridPinyLokale, StringGridDozwolone, StringGridKamery, StringGridGuziki})
        s->UstawKomorke(1, 1);
    // Set again after the cursors move, because each UstawKomorke fires StringGridSelectCell,
    // which may change it.
    NowyWpis = true;
    // Drops the old image; from here Centrala() is null until the new id is read.
    ZamknijObraz();

    const int indeks = ComboBoxCentrala->currentIndex();
    if (indeks >= 0) {
        idCentrali_ = ComboBoxCentrala->itemData(indeks).toInt();
        if (Object_Zarvo_Centrala* c = Centrala()) {
            // Only types 1 to 4 get a memory image. Any other type shows a message and falls into
            // the cleanup below with pamiec_ empty.
            if (c->Typ >= 1 && c->Typ <= 4) {
                pamiec_ = std::make_unique<KonfiguracjaPamieciCentrali>(c->Typ, c->Wersja,
                                                                        static_cast<std::uint16_t>(c->NumerSeryjny));
                // snprintf truncates at 160 bytes instead of overflowing.
                char tekst[160];
                std::snprintf(tekst, sizeof tekst, ", numer seryjny: %d, typ: 0x%02X, wersja: 0x%02X, firmware: 0x%04X",
                              c->NumerSeryjny, c->Typ, c->Wersja, c->Firmware);
                StatusBar->showMessage(QStringLiteral("Centrala: ") + Q(c->Nazwa.str()) + QString::fromLatin1(tekst));
            } else {
                StatusBar->showMessage(QStringLiteral("Nieznany typ centrali ") + Q(c->Nazwa.str()));
            }
        }
    }
    // Without an image the grids are cleared, the list is deselected, the id is reset and editing
    // is disabled.
    if (!pamiec_) {
        WyczyscCentrale(false);
        idCentrali_ = 0;
        UstawPrzyciski(false);
        return;
    }
    // Not null here, because pamiec_ is created only after Centrala() returned a unit.
    Object_Zarvo_Centrala* centrala = Centrala();
    const QSignalBlocker blokada(TabControlKlawiatura);
    // Adds a tab for each keypad whose IdCentralaZarvoGsm matches, in container order. The first
    // match becomes the shown keypad and is tab 0.
    for (int i = 0; Klawiatury && i < Klawiatury->Rozmiar(); ++i) {
        const auto* k = static_cast<const Object_Zarvo_Klawiatura*>(Klawiatury->Element(i));
        if (k->IdCentralaZarvoGsm != idCentrali_)
            continue;
        const int zakladka = TabControlKlawiatura->addTab(Q(k->Nazwa.str()));
        TabControlKlawiatura->setTabData(zakladka, k->Id());
        if (idKlawiatury_ == 0)
            idKlawiatury_ = k->Id();
    }
    // Tab -1 means the unit has no keypad.
    TabControlKlawiatura->setCurrentIndex(idKlawiatury_ != 0 ? 0 : -1);
    // naglowek_ is the baseline copy of the stored header that ZapiszZmiany compares against to
    // decide whether to ask about saving.
    naglowek_ = centrala->KonfiguracjaNowa;
    // The header must be loaded first: flats, cameras and slots are laid over it, and the grids
    // are drawn from the result.
    Mapa()->WczytajNaglowek(naglowek_.data(), naglowek_.size());
    UstawZLokali();
    UstawKamery();
    WczytajSloty();
    PokazCentrale();
    PokazKlawiature();
    UstawPrzyciski(true);
}

void TFormCentralaKonfiguracja::TabControlKlawiaturaChange() {
    // Runs while idKlawiatury_ still names the previous keypad, so its grid text goes into the map
    // before the switch.
    PobierzKlawiature();
    idKlawiatury_ = 0;
    NowyWpis = true;
    StringGridKlawiatura->UstawKomorke(1, 0);
    NowyWpis = true;
    const int zakladka = TabControlKlawiatura->currentIndex();
    // A new keypad is taken only when a unit is loaded; otherwise the keypad grids are just
    // cleared.
    if (zakladka >= 0 && Centrala())
        idKlawiatury_ = TabControlKlawiatura->tabData(zakladka).toInt();
    if (Klawiatura())
        PokazKlawiature();
    else
        WyczyscKlawiature(false);
}

// The call with the :: prefix is the free function of the same name, which draws the map into
// every grid of siatki_.
void TFormCentralaKonfiguracja::PokazCentrale() {
    if (!Mapa())
        return;
    ::PokazCentrale(*Mapa(), siatki_);
    Odswiez();
}

void TFormCentralaKonfiguracja::PokazKlawiature() {
    const Object_Zarvo_Klawiatura* k = Klawiatura();
    if (!Mapa() || !k)
        return;
    ::PokazKlawiature(*Mapa(), k->Numer, siatki_);
    Odswiez();
}

// Works in the opposite direction to the Pokaz methods, parsing grid text back into the map.
void TFormCentralaKonfiguracja::PobierzCentrale() {
    if (Mapa())
        ::PobierzCentrale(*Mapa(), siatki_);
}

void TFormCentralaKonfiguracja::PobierzKlawiature() {
    // Only the keypad given by Numer is read back; the other keypads keep their map contents.
    if (const Object_Zarvo_Klawiatura* k = Klawiatura(); Mapa() && k)
        ::PobierzKlawiature(*Mapa(), k->Numer, siatki_);
}

void TFormCentralaKonfiguracja::UstawZLokali() {
    Object_Zarvo_Centrala* c = Centrala();
    MapaPamieciCentraliInterface* mapa = Mapa();
    if (!c || !mapa)
        return;
    // In container order: of two flats with one PIN the later fills the entry.
    ::UstawLokale(*c, *mapa);
    // The merged flats count as no change for the question on leaving.
    mapa->PobierzNaglowek(naglowek_.data(), naglowek_.size());
}

// Copies the stored camera values into the image; ZapiszZmiany later compares the map's cameras
// against these same stored values.
void TFormCentralaKonfiguracja::UstawKamery() {
    const Object_Zarvo_Centrala* c = Centrala();
    if (!c || !Mapa())
        return;
    for (int i = 0; i < pamiec::liczbaKamer; ++i)
        Mapa()->UstawKamera(i, c->KameraSieciowaNowa[static_cast<std::size_t>(i)]);
}

// Slots are read from the database by serial number. A database error shows a message and leaves
// the image's slot values as they were.
void TFormCentralaKonfiguracja::WczytajSloty() {
    const Object_Zarvo_Centrala* c = Centrala();
    if (!c || !Mapa() || !DM)
        return;
    try {
        WczytajSlotyDoObrazu(DM->FDConnection, c->NumerSeryjny, *Mapa());
    } catch (const platform::db::DbError& e) {
        PokazBlad("Nie udało się odczytać transponderów centrali " + c->Nazwa.str(), e);
    }
}

// Every slot is first set to all-ones values in each field's width, so slots missing from the
// table keep no old contents after the reload.
void TFormCentralaKonfiguracja::WczytajSlotyOdNowa() {
    MapaPamieciCentraliInterface* mapa = Mapa();
    if (!Centrala() || !mapa)
        return;
    for (int i = 0; i < mapa->Pojemnosc(); ++i) {
        mapa->UstawIdSlotu(i, 0xFFFFFFFF);
        mapa->UstawWartoscSlotu(i, 0xFFFF);
        mapa->UstawMaskaSlotu(i, 255);
    }
    WczytajSloty();
}

void TFormCentralaKonfiguracja::ZapiszZmiany(bool wymus) {
    Object_Zarvo_Centrala* c = Centrala();
    MapaPamieciCentraliInterface* mapa = Mapa();
    if (!c || !mapa)
        return;
    // Grid text is pulled into the map first, so the comparison and the save see the latest edits.
    PobierzCentrale();
    PobierzKlawiature();
    if (!wymus) {
        // The question is asked only when the header differs from naglowek_ or the cameras differ
        // from the stored values.
        if (!mapa->NaglowekInny(naglowek_.data(), naglowek_.size()) &&
            !mapa->KameryInne(c->KameraSieciowaNowa))
            return;
        if (platform::ui::MessageBox(this, Tytul, QStringLiteral("Zapisać zmiany?"), platform::ui::Icon::Warning,
                                     platform::ui::Yes | platform::ui::No, platform::ui::Yes) != platform::ui::Yes)
            return;
    }
    // The four writers catch their own database errors, so one failure does not stop the others.
    ZapiszKonfiguracje();
    ZapiszLokale();
    ZapiszKamery();
    ZapiszSloty();
}

// Each writer changes the records only once its statement has gone through,
// so a failure leaves them as the table is.
void TFormCentralaKonfiguracja::ZapiszKonfiguracje() {
    Object_Zarvo_Centrala* c = Centrala();
    MapaPamieciCentraliInterface* mapa = Mapa();
    if (!c || !mapa || !DM)
        return;
    // Starting from the stored bytes and growing to at least the header size means the header is
    // copied into a buffer that can hold it. The database receives exactly RozmiarNaglowka bytes,
    // while the record keeps the whole vector.
    std::vector<std::uint8_t> naglowek = c->KonfiguracjaNowa;
    naglowek.resize(std::max(naglowek.size(), mapa->RozmiarNaglowka()));
    mapa->PobierzNaglowek(naglowek.data(), naglowek.size());
    const int adres = mapa->NumerCentralki();
    const std::uint16_t adresPC = mapa->AdresPC();
    try {
        db::Command polecenie(DM->FDConnection);
        polecenie.setText("UPDATE centrala_zarvo_gsm SET Adres=:Adres, AdresCentraliPC=:AdresCentraliPC, "
                          "KonfiguracjaNowa=:KonfiguracjaNowa WHERE IdCentralaZarvoGsm=:IdCentralaZarvoGsm");
        polecenie.param("Adres") = adres;
        polecenie.param("AdresCentraliPC") = adresPC;
        polecenie.param("KonfiguracjaNowa") =
            db::Bytes(naglowek.begin(), naglowek.begin() + static_cast<std::ptrdiff_t>(mapa->RozmiarNaglowka()));
        polecenie.param("IdCentralaZarvoGsm") = c->Id();
        polecenie.execute();
    } catch (const platform::db::DbError& e) {
        PokazBlad("Nie udało się zapisać konfiguracji centrali " + c->Nazwa.str(), e);
        return;
    }
    // The baseline and the record are updated only after the UPDATE succeeded, so the next
    // comparison measures against what was stored.
    naglowek_ = naglowek;
    c->KonfiguracjaNowa = std::move(naglowek);
    c->Adres = adres;
    c->AdresCentraliPC = adresPC;
}

void TFormCentralaKonfiguracja::ZapiszLokale() {
    const Object_Zarvo_Centrala* c = Centrala();
    const MapaPamieciCentraliInterface* mapa = Mapa();
    if (!c || !mapa || !DM)
        return;
    // With the server gone the write-back ends at the first flat: one box.
    ::ZapiszLokale(DM->FDConnection, *c, *mapa, [this](const Object_Lokal& l, const platform::db::DbError& e) {
        PokazBlad("Nie udało się zapisać konfiguracji lokalu " + l.Lokal.str(), e);
    });
}

void TFormCentralaKonfiguracja::ZapiszKamery() {
    Object_Zarvo_Centrala* c = Centrala();
    const MapaPamieciCentraliInterface* mapa = Mapa();
    if (!c || !mapa || !DM)
        return;
    // Filled while the parameters are bound, and committed to the record only after execute
    // succeeds.
    std::array<std::uint16_t, pamiec::liczbaKamer> kamery{};
    try {
        db::Command polecenie(DM->FDConnection);
        std::string sql = "UPDATE centrala_zarvo_gsm SET ";
        // Builds one SET clause per camera, numbered from 1, while the map indexes cameras from 0:
        // camera 0 is bound to KameraSieciowaNowa1.
        for (int i = 0; i < pamiec::liczbaKamer; ++i)
            sql += (i ? ", " : "") + std::string("KameraSieciowaNowa") + std::to_string(i + 1) +
                   "=:KameraSieciowaNowa" + std::to_string(i + 1);
        polecenie.setText(sql + " WHERE IdCentralaZarvoGsm=:IdCentralaZarvoGsm");
        for (int i = 0; i < pamiec::liczbaKamer; ++i) {
            kamery[static_cast<std::size_t>(i)] = mapa->Kamera(i);
            polecenie.param("KameraSieciowaNowa" + std::to_string(i + 1)) = mapa->Kamera(i);
        }
        polecenie.param("IdCentralaZarvoGsm") = c->Id();
        polecenie.execute();
    } catch (const platform::db::DbError& e) {
        PokazBlad("Nie udało się zapisać kamer sieciowych centrali " + c->Nazwa.str(), e);
        return;
    }
    c->KameraSieciowaNowa = kamery;
}

void TFormCentralaKonfiguracja::ZapiszSloty() {
    const Object_Zarvo_Centrala* c = Centrala();
    if (!c || !Mapa() || !DM)
        return;
    try {
        ::ZapiszSloty(DM->FDConnection, c->NumerSeryjny, *Mapa());
    } catch (const platform::db::DbError& e) {
        PokazBlad("Nie udało się zapisać transponderów centrali " + c->Nazwa.str(), e);
    }
}

// Replaces the image with the defaults for this type and serial number. Nothing is stored until
// the user saves; the grids are only redrawn.
void TFormCentralaKonfiguracja::ButtonDefaultClick() {
    const Object_Zarvo_Centrala* c = Centrala();
    if (!c || !Mapa())
        return;
    Mapa()->UstawDomyslne(c->Typ, static_cast<std::uint16_t>(c->NumerSeryjny));
    PokazCentrale();
    PokazKlawiature();
}

// After the defaults, every flat entry from 1 to liczbaLokali is emptied and its flags cleared
// before the flats are merged again.
void TFormCentralaKonfiguracja::ButtonDefaultLokaleClick() {
    const Object_Zarvo_Centrala* c = Centrala();
    MapaPamieciCentraliInterface* mapa = Mapa();
    if (!c || !mapa)
        return;
    mapa->UstawDomyslne(c->Typ, static_cast<std::uint16_t>(c->NumerSeryjny));
    for (int e = 1; e <= pamiec::liczbaLokali; ++e) {
        mapa->UstawNumerLokalu(e, 0xFFFF);
        mapa->UstawFlagaPin(e, false);
        mapa->UstawFlagaKod(e, false);
        mapa->UstawFlagaPowiadamiania(e, false);
    }
    UstawZLokali();
    PokazCentrale();
    PokazKlawiature();
}

// Reloads the header from Konfiguracja, a different field from the KonfiguracjaNowa loaded on
// selection and written on save. Cameras and slots in the image are left as they are.
void TFormCentralaKonfiguracja::ButtonCancelClick() {
    const Object_Zarvo_Centrala* c = Centrala();
    if (!c || !Mapa())
        return;
    Mapa()->WczytajNaglowek(c->Konfiguracja.data(), c->Konfiguracja.size());
    PokazCentrale();
    PokazKlawiature();
}

// Lists the shortcuts handled by FormKeyDown (S and L) and StringGridKeyDown (C, X, V and A).
void TFormCentralaKonfiguracja::ButtonHelpClick() {
    platform::ui::MessageBox(this, Tytul,
                             QStringLiteral("Operacje po wybraniu centrali i wskazaniu tabeli:\n"
                                            "shift+control+S (save) - zapisz mapę pamięci do pliku\n"
                                            "shift+control+L (load) - czytaj mapę pamięci z pliku\n"
                                            "shift+control+C (copy) - kopiuj zaznaczenie do schowka\n"
                                            "shift+control+X (cut) - wytnij zaznaczenie do schowka\n"
                                            "shift+control+V (paste) - wklej ze schowka do tabeli\n"
                                            "shift+control+A (all) - kopiuj całą tabelę do schowka"));
}

// Suggests the unit's name plus ".map". Open allows only existing files. Focus returns to the form
// so its keys reach the event filter again.
std::optional<QString> TFormCentralaKonfiguracja::WybierzPlikMapy(const Object_Zarvo_Centrala& centrala,
                                                                 platform::ui::FileDialogKind rodzaj) {
    platform::ui::FileDialogRequest prosba;
    prosba.owner = this;
    prosba.kind = rodzaj;
    prosba.filter = FiltrMapy;
    prosba.start = Q(centrala.Nazwa.str()) + QStringLiteral(".map");
    prosba.existingOnly = rodzaj == platform::ui::FileDialogKind::Open;
    std::optional<QString> plik = platform::ui::FileDialog(prosba);
    setFocus();
    return plik;
}

void TFormCentralaKonfiguracja::ZapiszMape() {
    const Object_Zarvo_Centrala* c = Centrala();
    if (!c || !Mapa())
        return;
    std::optional<QString> plik = WybierzPlikMapy(*c, platform::ui::FileDialogKind::Save);
    if (!plik)
        return;
    // A name without an extension gets ".map", so "centrala1" becomes "centrala1.map", while
    // "a.bin" is kept unchanged.
    if (QFileInfo(*plik).suffix().isEmpty())
        *plik += QStringLiteral(".map");
    // Slots are reread from the database before writing, so the file holds the table's slots
    // rather than the image's current ones.
    WczytajSlotyOdNowa();
    if (!Mapa()->ZapiszPlik(Sciezka(*plik)))
        platform::ui::MessageBox(this, Tytul, QStringLiteral("Nie udało się zapisać pliku mapy."),
                                 platform::ui::Icon::Error);
}

void TFormCentralaKonfiguracja::WczytajMape() {
    const Object_Zarvo_Centrala* c = Centrala();
    if (!c || !Mapa())
        return;
    const std::optional<QString> plik = WybierzPlikMapy(*c, platform::ui::FileDialogKind::Open);
    // Cancelling the dialog or naming a missing file leaves the image untouched.
    if (!plik || !QFileInfo::exists(*plik))
        return;
    // A shorter file replaces only the bytes it has; a failed read changes
    // nothing, and the grids are redrawn either way.
    (void)Mapa()->WczytajPoczatekPliku(Sciezka(*plik));
    PokazCentrale();
    PokazKlawiature();
}

// ---- keys, mouse and clipboard ----

bool TFormCentralaKonfiguracja::eventFilter(QObject* obiekt, QEvent* event) {
    // The filter sits on every child widget, so it sees each key press in the dialog; other events
    // pass through unchanged.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(obiekt, event);
    auto* klawisz = static_cast<QKeyEvent*>(event);
    // Form-wide keys (Escape and Shift+Ctrl+L/S) win over any widget, grids included.
    if (FormKeyDown(klawisz))
        return true;
    // Other keys are handled only when the target is one of the six grids. A false result lets the
    // grid process the key normally, for example arrow movement.
    for (SiatkaKonfiguracji* s : Siatki())
        if (obiekt == s)
            return StringGridKeyDown(*s, klawisz);
    return false;
}

bool TFormCentralaKonfiguracja::FormKeyDown(QKeyEvent* event) {
    // The mask drops the keypad and meta bits, so they do not block the modifier matches below.
    const Qt::KeyboardModifiers mod = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Escape && mod == Qt::NoModifier) {
        reject();
        return true;
    }
    // File shortcuts require exactly Shift+Ctrl, with Alt not pressed.
    if (mod != (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_L) {
        WczytajMape();
        return true;
    }
    if (event->key() == Qt::Key_S) {
        ZapiszMape();
        return true;
    }
    return false;
}

bool TFormCentralaKonfiguracja::StringGridKeyDown(SiatkaKonfiguracji& siatka, QKeyEvent* event) {
    const bool klawiaturowa = siatka.Rodzaj() == RodzajSiatki::Klawiatura || siatka.Rodzaj() == RodzajSiatki::Guziki;
    // Without a unit and map, or without a keypad for the keypad grids, every key goes to the view
    // unchanged.
    if (!Centrala() || !Mapa() || (klawiaturowa && !Klawiatura()))
        return false;
    const Qt::KeyboardModifiers mod = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mod == (Qt::ShiftModifier | Qt::ControlModifier)) {
        switch (event->key()) {
        case Qt::Key_A: KopiujWszystko(siatka); return true;
        case Qt::Key_C: Kopiuj(siatka); return true;
        case Qt::Key_V: Wklej(siatka); return true;
        case Qt::Key_X: Wytnij(siatka); return true;
        default: return false;
        }
    }
    ::Klawisz klawisz;
    const int k = event->key();
    // Digits are accepted with or without Shift. The keypad flag is read from the unmasked
    // modifiers because the mask removed it. A numeric-keypad digit arrives with KeypadModifier
    // set and is marked as such.
    if (k >= Qt::Key_0 && k <= Qt::Key_9 && (mod & ~Qt::ShiftModifier) == Qt::NoModifier) {
        klawisz = {::Klawisz::Cyfra, k - Qt::Key_0, (event->modifiers() & Qt::KeypadModifier) != 0};
    } else if (mod != Qt::NoModifier) {
        return false;
    } else if (k == Qt::Key_Space) {
        klawisz.kod = ::Klawisz::Spacja;
    } else if (k == Qt::Key_Backspace) {
        klawisz.kod = ::Klawisz::Backspace;
    } else if (k == Qt::Key_Delete) {
        klawisz.kod = ::Klawisz::Delete;
    } else if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        klawisz.kod = ::Klawisz::Enter;
    } else {
        return false;
    }
    const auto [kolumna, wiersz] = siatka.Komorka();
    // The key is still consumed when there is no current cell, so it does nothing.
    if (kolumna < 0)
        return true;
    // The cell text is copied out, changed by NacisnijKlawisz according to the grid kind and
    // position, and written back. The map itself changes only when the grid is pulled back in.
    std::string tekst = siatka.Teksty().Tekst(kolumna, wiersz);
    NacisnijKlawisz(siatka.Rodzaj(), kolumna, wiersz, klawisz, tekst, NowyWpis);
    siatka.Teksty().UstawTekst(kolumna, wiersz, std::move(tekst));
    siatka.Odswiez();
    return true;
}

void TFormCentralaKonfiguracja::StringGridMouseDown(SiatkaKonfiguracji& siatka, Qt::MouseButton przycisk, int kolumna,
                                                    int wiersz) {
    // Only a left click on a cell whose kind is Flaga toggles it; any other click keeps the view's
    // usual behaviour.
    if (przycisk != Qt::LeftButton || !Centrala() || !Mapa() ||
        Rodzaj(siatka.Rodzaj(), kolumna, wiersz) != RodzajKomorki::Flaga)
        return;
    std::string tekst = siatka.Teksty().Tekst(kolumna, wiersz);
    PrzelaczFlage(tekst);
    siatka.Teksty().UstawTekst(kolumna, wiersz, std::move(tekst));
    siatka.Odswiez();
}

void TFormCentralaKonfiguracja::Kopiuj(SiatkaKonfiguracji& siatka) {
    if (!Mapa())
        return;
    // Copies the bounding block of the selection, or the current cell when nothing is selected.
    QApplication::clipboard()->setText(Q(::Kopiuj(siatka.Teksty(), siatka.Blok())));
}

void TFormCentralaKonfiguracja::KopiujWszystko(SiatkaKonfiguracji& siatka) {
    if (!Mapa())
        return;
    // Selects the whole grid first, so the user sees what was copied.
    siatka.ZaznaczBlok(CalaSiatka(siatka.Teksty()));
    Kopiuj(siatka);
}

void TFormCentralaKonfiguracja::Wytnij(SiatkaKonfiguracji& siatka) {
    if (!Mapa())
        return;
    // Cut changes the grid texts and puts the removed text on the clipboard, so the view is
    // refreshed.
    QApplication::clipboard()->setText(Q(::Wytnij(siatka.Teksty(), siatka.Blok())));
    siatka.Odswiez();
}

void TFormCentralaKonfiguracja::Wklej(SiatkaKonfiguracji& siatka) {
    const QString tekst = QApplication::clipboard()->text();
    // Only a null clipboard string is rejected; an empty one is still passed on.
    if (!Mapa() || tekst.isNull())
        return;
    ::Wklej(siatka.Teksty(), siatka.Blok(), tekst.toStdString());
    siatka.Odswiez();
}

// Creates the form on the first call with the given parent; later calls reuse it and ignore
// rodzic. exec shows it modally, and FormShow resets it on each opening.
void PokazKonfiguracjeCentrali(QWidget* rodzic) {
    if (!FormCentralaKonfiguracja)
        FormCentralaKonfiguracja = new TFormCentralaKonfiguracja(rodzic);
    FormCentralaKonfiguracja->exec();
}
