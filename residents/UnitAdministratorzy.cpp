/*
 * Builds the accounts window: a grid of the global Administratorzy container with name and role
 * columns, and buttons for add, edit, delete and close. The grid's behaviour is handed to a
 * ListaElementow built from an OpisListy, which gets the container, the table, its key column and
 * the add, edit and delete-question hooks. Pokaz stores the logged-in id, reloads the container
 * from the accounts table, sorts it and runs the window through the given runner, and showEvent
 * then refreshes the grid. Editing and deleting are both refused for the stored logged-in id: edit
 * through this window's Edytuj hook, delete through the click handler before it reaches the list.
 */
#include "residents/UnitAdministratorzy.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Object_Administrator.h"
#include "core/Objects_globals.h"
#include "database/OtwarteNaChwile.h"
#include "database/TDM.h"
#include "designer/EdycjaElementu.h"
#include "designer/ListaElementow.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "residents/UnitAdministratorzyEdycja.h"

namespace ui = platform::ui;

TFormAdministratorzy* FormAdministratorzy = nullptr;

namespace {

// Casts an element to the account type; the columns apply it only to elements of Administratorzy,
// the container the list shows.
const Object_Administrator& A(const Object& e) { return static_cast<const Object_Administrator&>(e); }

} // namespace

TFormAdministratorzy::TFormAdministratorzy(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAdministratorzy"));
    setWindowTitle(QStringLiteral("Użytkownicy"));
    setFont(QFont(QStringLiteral("Tahoma")));
    DrawGridAdministratorzy = new ui::DrawGrid(this);
    DrawGridAdministratorzy->setObjectName(QStringLiteral("DrawGridAdministratorzy"));
    DrawGridAdministratorzy->verticalHeader()->setDefaultSectionSize(18);
    // Each button is parented to the dialog, so Qt frees it with the window, and gets an object
    // name for lookup.
    const auto przycisk = [this](const char* nazwa, const QString& tekst) {
        auto* p = new QPushButton(tekst, this);
        p->setObjectName(QString::fromLatin1(nazwa));
        return p;
    };
    ButtonAdministratorDodaj = przycisk("ButtonAdministratorDodaj", QStringLiteral("Dodaj"));
    ButtonAdministratorEdytuj = przycisk("ButtonAdministratorEdytuj", QStringLiteral("Edytuj"));
    // As the default button, Edytuj is the one Enter presses in this dialog.
    ButtonAdministratorEdytuj->setDefault(true);
    ButtonAdministratorUsun = przycisk("ButtonAdministratorUsun", QStringLiteral("Usuń"));
    ButtonZamknij = przycisk("ButtonZamknij", QStringLiteral("Zamknij"));
    auto* panel = new QHBoxLayout;
    panel->addWidget(ButtonAdministratorDodaj);
    panel->addWidget(ButtonAdministratorEdytuj);
    panel->addWidget(ButtonAdministratorUsun);
    panel->addStretch();
    panel->addWidget(ButtonZamknij);
    auto* uklad = new QVBoxLayout(this);
    // Stretch factor 1 gives the grid all the extra height, and the button row keeps its natural
    // size.
    uklad->addWidget(DrawGridAdministratorzy, 1);
    uklad->addLayout(panel);

    OpisListy opis;
    // The container is read through a lambda at each call, so the list uses whatever
    // Administratorzy points to at that moment.
    opis.kontener = [] { return static_cast<Objects*>(Administratorzy); };
    // The accounts compare by name whatever the kind.
    opis.kolumny = {
        {QStringLiteral("Nazwa administratora"), [](const Object& e) { return QString::fromStdString(A(e).Nazwa.str()); },
         ui::DoLewej, 0},
        {QStringLiteral("Rodzaj"), [](const Object& e) { return TFormAdministratorzyEdycja::NazwaRodzaju(A(e).Rodzaj); },
         ui::DoLewej, 1},
    };
    opis.tabela = []() -> db::Table& { return DM->TableAdministratorzy; };
    opis.klucz = "IdAdministratora";
    opis.dodaj = [] { return static_cast<Object*>(FormAdministratorzyEdycja->Dodaj()); };
    // Edit goes through this window's Edytuj rather than straight to the edit dialog, so the
    // logged-in check runs first.
    opis.edytuj = [this](int id) { return Edytuj(id); };
    opis.pytanie = [](const Object&) { return QStringLiteral("Czy na pewno usunąć wybranego administratora?"); };
    opis.tytulUsuwania = QStringLiteral("Usuwanie administratora");
    Lista = new ListaElementow(*DrawGridAdministratorzy, std::move(opis));
    connect(ButtonAdministratorDodaj, &QPushButton::clicked, Lista, &ListaElementow::Dodaj);
    connect(ButtonAdministratorEdytuj, &QPushButton::clicked, Lista, &ListaElementow::Edytuj);
    // Unlike add and edit, delete is routed through this window, so the logged-in account can be
    // stopped before the list asks to delete it.
    connect(ButtonAdministratorUsun, &QPushButton::clicked, this, &TFormAdministratorzy::ButtonAdministratorUsunClick);
    connect(ButtonZamknij, &QPushButton::clicked, this, &QDialog::accept);

    resize(639, 339);
    ui::PrzywrocPozycjeOkna(*this, true);
}

// The window's position is saved when it is destroyed, to match the restore done in the
// constructor.
TFormAdministratorzy::~TFormAdministratorzy() { ui::ZapiszPozycjeOkna(*this); }

void TFormAdministratorzy::Pokaz(int idZalogowanego, const std::function<int(QDialog&)>& wykonaj) {
    // Set before the modal run, because Edytuj and the delete click compare against it while the
    // window is open.
    IdZalogowanego = idZalogowanego;
    db::Table& tabela = DM->TableAdministratorzy;
    try {
        // The table stays open for the rest of the try block, through the modal run as well, and
        // closes when this object leaves scope.
        const OtwarteNaChwile otwarta({&tabela}, OtwarteNaChwile::ZWierszami);
        // Cleared first, so accounts from an earlier opening or rows removed since then do not
        // linger in the container.
        Administratorzy->Wyczysc();
        for (tabela.first(); !tabela.eof(); tabela.next())
            Administratorzy->DodajRekord(tabela.field("IdAdministratora").asInt(), tabela.field("Nazwa").asString(),
                                         tabela.field("Haslo").asString(),
                                         static_cast<std::uint8_t>(tabela.field("Rodzaj").asInt()));
        Administratorzy->Sortuj(0);
        // Reached only if loading succeeded; a database error before this line means the window is
        // never shown.
        wykonaj(*this);
    } catch (const db::DbError& blad) {
        // Errors raised while opening, reading or during the modal run all end up here and are
        // reported over this window.
        EdycjaElementu::ZglosBladBazy(this, blad, QString());
    }
}

// As the grid has always opened: on its first row, which the buttons act on.
void TFormAdministratorzy::showEvent(QShowEvent* event) {
    Lista->Odswiez();
    // Row 0 is the header row, so a grid left on it is moved to the first account.
    if (DrawGridAdministratorzy->row() == 0)
        DrawGridAdministratorzy->setRow(1);
    QDialog::showEvent(event);
}

// Grid rows 1 to Rozmiar map to elements 0 to Rozmiar−1. For example, with 3 accounts, row 3 gives
// element 2, while row 0 or row 4 gives 0, which means no account.
int TFormAdministratorzy::IdBiezacego() const {
    const int wiersz = DrawGridAdministratorzy->row();
    if (!Administratorzy || wiersz < 1 || wiersz > Administratorzy->Rozmiar())
        return 0;
    return Administratorzy->Element(wiersz - 1)->Id();
}

bool TFormAdministratorzy::Edytuj(int id) {
    // Returns false without opening the edit dialog. Otherwise it returns whatever the edit
    // dialog's Edytuj returns.
    if (id == IdZalogowanego) {
        ui::MessageBox(this, QStringLiteral("Edycja administratora"),
                       QStringLiteral("Nie można edytować administratora, które jest aktualnie zalogowany."),
                       ui::Icon::Warning);
        return false;
    }
    return FormAdministratorzyEdycja->Edytuj(id);
}

void TFormAdministratorzy::ButtonAdministratorUsunClick() {
    const int id = IdBiezacego();
    // The id != 0 test stops an empty selection from matching a logged-in id that was never set
    // and is still 0; in that case the list's Usun decides.
    if (id != 0 && id == IdZalogowanego) {
        ui::MessageBox(this, QStringLiteral("Usuwanie administratora"),
                       QStringLiteral("Nie można usunąć administratora, które jest aktualnie zalogowany."),
                       ui::Icon::Warning);
        return;
    }
    Lista->Usun();
}
