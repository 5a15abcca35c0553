/*
 * Builds a multi-select picker from an OpisWybierania: the filter edit, the optional list with
 * "Wszystkie", the grid and OK/Anuluj. Each use goes through Pokaz, which sets the two borrowed
 * pointers, filters, runs the dialog modally and clears them again. Every handler checks those
 * pointers, so it does nothing outside a use. Filtruj is the one path that rebuilds the rows: it
 * takes tokens from the edit, empties the container and lets the subclass's Listuj fill it again.
 * With a choice, the toggle and the menu actions change the caller's id set and only repaint.
 */
#include "residents/TFormWybierania.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Object.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"
#include "residents/FiltrWybierania.h"
#include "residents/ZaznaczanieWierszy.h"

namespace ui = platform::ui;

namespace {

// With autoDefault off, this button does not become the dialog's default when it gets focus, so
// Enter stays with OK.
QPushButton* Przycisk(QWidget* okno, const char* nazwa, const QString& tekst) {
    auto* przycisk = new QPushButton(tekst, okno);
    przycisk->setObjectName(QString::fromLatin1(nazwa));
    przycisk->setAutoDefault(false);
    return przycisk;
}

} // namespace

TFormWybierania::TFormWybierania(QWidget* owner, OpisWybierania opis) : QDialog(owner), opis_(std::move(opis)) {
    setObjectName(QString::fromLatin1(opis_.nazwaFormy));
    auto* pola = new QFormLayout;
    EditFiltr = new QLineEdit(this);
    EditFiltr->setObjectName(QString::fromLatin1(opis_.nazwaFiltru));
    EditFiltr->setMaxLength(40);
    EditFiltr->setToolTip(QStringLiteral("Można używać zakresów i separatorów np. -10,50-,20-30,15,16 co oznacza "
                                         "lokale do 10 i od 50 oraz od 20 do 30 a także 15 i 16."));
    pola->addRow(opis_.etykietaFiltru, EditFiltr);
    // Every change of the text filters again; outside a use, Filtruj only updates the tokens.
    connect(EditFiltr, &QLineEdit::textChanged, this, &TFormWybierania::Filtruj);
    if (opis_.lista) {
        ComboBoxFiltr = new QComboBox(this);
        ComboBoxFiltr->setObjectName(QString::fromLatin1(opis_.lista->nazwa));
        ButtonWszystkie = Przycisk(this, "ButtonWszystkie", QStringLiteral("Wszystkie"));
        auto* wiersz = new QHBoxLayout;
        wiersz->addWidget(ComboBoxFiltr, 1);
        wiersz->addWidget(ButtonWszystkie);
        pola->addRow(opis_.lista->etykieta, wiersz);
        // Picking an item filters again; WypelnijListe blocks this signal while it refills the
        // list.
        connect(ComboBoxFiltr, &QComboBox::currentIndexChanged, this, &TFormWybierania::WybranoZListy);
        connect(ButtonWszystkie, &QPushButton::clicked, this, &TFormWybierania::ButtonWszystkieClick);
    }

    DrawGrid = new ui::DrawGrid(this);
    DrawGrid->setObjectName(QStringLiteral("DrawGrid"));
    std::vector<KolumnaListy> kolumny = opis_.kolumny;
    if (opis_.zWyborem) {
        // The "Wybrany" column comes first and reads the caller's set through Zaznaczony, which is
        // false outside a use.
        kolumny.insert(kolumny.begin(), KolumnaWybrany([this](const Object& e) { return Zaznaczony(e.Id()); }));
        // Each toggle request goes to Przelacz, which flips the row's id in the caller's set.
        new PrzelaczanieWierszy(*DrawGrid, {1, true, true}, [this](int wiersz) { Przelacz(wiersz); });
        PopupMenu = new QMenu(this);
        MenuZaznaczWszystkieWidoczne = PopupMenu->addAction(QStringLiteral("Zaznacz wszystkie widoczne"), this,
                                                            [this] { ZaznaczWidoczne(true); });
        MenuOdznaczWszystkieWidoczne = PopupMenu->addAction(QStringLiteral("Odznacz wszystkie widoczne"), this,
                                                            [this] { ZaznaczWidoczne(false); });
        PopupMenu->addSeparator();
        MenuOdznaczWszystkie =
            PopupMenu->addAction(QStringLiteral("Odznacz wszystkie"), this, &TFormWybierania::OdznaczWszystkie);
        DrawGrid->setContextMenuPolicy(Qt::CustomContextMenu);
        // The point is taken relative to the viewport and mapped to screen coordinates for the
        // pop-up.
        connect(DrawGrid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& punkt) { PopupMenu->popup(DrawGrid->viewport()->mapToGlobal(punkt)); });
    }
    // The grid reads widoczne_ through this lambda each time, so it follows the container Pokaz
    // sets and sees null between uses.
    UstawSiatkeListy(*DrawGrid, [this] { return widoczne_; }, kolumny);

    ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonAnuluj = Przycisk(this, "ButtonAnuluj", QStringLiteral("&Anuluj"));
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonOk);
    przyciski->addWidget(ButtonAnuluj);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormWybierania::ButtonOkClick);
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);

    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(pola);
    uklad->addWidget(DrawGrid, 1);
    uklad->addLayout(przyciski);
    resize(520, 420);
}

bool TFormWybierania::Pokaz(const QString& tytul, Objects& widoczne, std::set<int>* zaznaczone) {
    setWindowTitle(tytul);
    // Both pointers are valid only during this call. They are cleared after exec so that no later
    // handler touches the caller's objects.
    widoczne_ = &widoczne;
    zaznaczone_ = zaznaczone;
    // Filtering before exec fills the rows from the filter text left over from the last use.
    Filtruj();
    const bool ok = exec() == QDialog::Accepted;
    widoczne_ = nullptr;
    zaznaczone_ = nullptr;
    return ok;
}

bool TFormWybierania::PokazWlasne(const QString& tytul, Objects& widoczne, std::set<int>& zaznaczone) {
    const bool ok = Pokaz(tytul, widoczne, &zaznaczone);
    // The own list only borrows global elements, so it is emptied once the dialog closes.
    widoczne.Zapomnij();
    return ok;
}

int TFormWybierania::Filtr() const {
    Objects* kontener = opis_.lista ? opis_.lista->kontener() : nullptr;
    // A remembered id whose element is no longer in the container reads as 0, meaning no list
    // filter.
    return kontener && kontener->Znajdz(IdFiltru) ? IdFiltru : 0;
}

void TFormWybierania::Filtruj() {
    // The tokens are updated even outside a use, so they always match the edit's text.
    Tokeny = TokenyFiltru(EditFiltr->text());
    if (!widoczne_)
        return;
    // Listuj fills the container from empty, and the row count is then taken from the refilled
    // container.
    widoczne_->Wyczysc();
    Listuj(*widoczne_);
    widoczne_->SortujPonownie();
    ui::UstawLiczbeWierszy(*DrawGrid, widoczne_->Rozmiar());
    DrawGrid->viewport()->update();
}

// The rows follow the list's choice from the last use, so the list shows
// that choice too, not merely its first entry.
void TFormWybierania::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!ComboBoxFiltr) {
        EditFiltr->setFocus();
        return;
    }
    WypelnijListe();
    ComboBoxFiltr->setFocus();
}

void TFormWybierania::WypelnijListe() {
    // Blocking the signal keeps clear() and the refill from reaching WybranoZListy. Otherwise
    // clear() would report index -1 and reset IdFiltru to 0 before the choice is restored.
    const QSignalBlocker blokada(ComboBoxFiltr);
    ComboBoxFiltr->clear();
    Objects* kontener = opis_.lista->kontener();
    if (!kontener)
        return;
    for (int i = 0; i < kontener->Rozmiar(); ++i)
        ComboBoxFiltr->addItem(opis_.lista->tekst(*kontener->Element(i)));
    const int filtr = Filtr();
    // Index -1 shows no item; this happens when no element is remembered or the remembered one is
    // gone.
    ComboBoxFiltr->setCurrentIndex(filtr ? kontener->IndeksId(filtr) : -1);
}

void TFormWybierania::WybranoZListy(int indeks) {
    Objects* kontener = opis_.lista->kontener();
    // An index out of range, including -1 from "Wszystkie", clears the filter to 0.
    IdFiltru = kontener && indeks >= 0 && indeks < kontener->Rozmiar() ? kontener->Element(indeks)->Id() : 0;
    Filtruj();
}

// The change goes through currentIndexChanged, so WybranoZListy clears IdFiltru and filters again.
void TFormWybierania::ButtonWszystkieClick() { ComboBoxFiltr->setCurrentIndex(-1); }

Object* TFormWybierania::Element(int wiersz) const {
    // Grid rows count from 1; row 0 or any row past the end gives null.
    if (!widoczne_ || wiersz < 1 || wiersz > widoczne_->Rozmiar())
        return nullptr;
    return widoczne_->Element(wiersz - 1);
}

void TFormWybierania::Przelacz(int wiersz) {
    const Object* element = Element(wiersz);
    if (!element || !zaznaczone_)
        return;
    // erase returns 0 when the id was not in the set, and then the id is inserted, so the call
    // flips the row.
    if (!zaznaczone_->erase(element->Id()))
        zaznaczone_->insert(element->Id());
    DrawGrid->viewport()->update();
}

void TFormWybierania::ZaznaczWidoczne(bool zaznacz) {
    if (!widoczne_ || !zaznaczone_)
        return;
    // Only the rows now shown change; chosen ids that the filter hides keep their state.
    for (int i = 0; i < widoczne_->Rozmiar(); ++i) {
        const int id = widoczne_->Element(i)->Id();
        if (zaznacz)
            zaznaczone_->insert(id);
        else
            zaznaczone_->erase(id);
    }
    DrawGrid->viewport()->update();
}

void TFormWybierania::OdznaczWszystkie() {
    if (zaznaczone_)
        zaznaczone_->clear();
    DrawGrid->viewport()->update();
}

void TFormWybierania::ButtonOkClick() {
    // OK needs at least one listed row; otherwise the dialog stays open and shows the
    // description's message.
    if (widoczne_ && widoczne_->Rozmiar() > 0) {
        accept();
        return;
    }
    ui::MessageBox(this, QStringLiteral("Błąd"), opis_.brakWierszy, ui::Icon::Error);
}
