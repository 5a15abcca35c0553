/*
 * The area dialog: a name and three member lists (keypads, flat groups and flats), each a working
 * list of the model's elements shown in its own grid. Editing fills the lists from ObszaryObiekty
 * through WczytajObiekty. The Add buttons take picks from the picker dialogs, and the Remove
 * buttons drop the selected entry. Saving runs in two steps, in order. First, ZapiszObiekty,
 * inside the save's transaction, deletes every stored member row of the area, inserts a row for
 * each listed member still in the model and registers flats that joined or left. Then
 * ZastapObiekty, after the save, puts the same changes into the model from usuniete_ and
 * zapisane_.
 */
#include "residents/UnitObszaryEdycja.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <set>

#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "database/TDM.h"
#include "designer/ListaRobocza.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/ui/DrawGrid.h"
#include "residents/EdycjaZbioru.h"
#include "residents/KolumnyLokali.h"
#include "residents/ListaCzlonkow.h"
#include "residents/UnitWybieranieGrupLokali.h"
#include "residents/UnitWybieranieLokali.h"
#include "residents/UnitWybieranieZarvoKlawiatur.h"

TFormObszaryEdycja* FormObszaryEdycja = nullptr;

namespace ui = platform::ui;

namespace {

// The key column of the member rows, used both to delete and to insert.
constexpr char kKluczObiektu[] = "IdObszaryObiekty";

const Object_Zarvo_Klawiatura& K(const Object& e) { return static_cast<const Object_Zarvo_Klawiatura&>(e); }

// The keypad's controller by its id: a controller deleted while the dialog
// is open shows nothing.
const Object_Zarvo_Centrala* Centrala(const Object& e) {
    // Found through the controller id stored on the keypad.
    return Polaczony<Object_Zarvo_Centrala>(Centrale, K(e).IdCentralaZarvoGsm);
}

std::vector<KolumnaListy> KolumnyKlawiatur() {
    // Wraps a reader of a controller field into a column painter, so the three controller columns
    // share one null check.
    const auto zCentrali = [](auto wartosc) {
        return [wartosc](const Object& e) {
            const Object_Zarvo_Centrala* centrala = Centrala(e);
            return centrala ? wartosc(*centrala) : QString();
        };
    };
    return {
        {QStringLiteral("Nazwa"), [](const Object& e) { return QString::fromStdString(K(e).Nazwa.str()); }},
        {QStringLiteral("Numer"), [](const Object& e) { return QString::number(K(e).Numer); }, ui::DoPrawej},
        {QStringLiteral("Centrala ZARVO"),
         zCentrali([](const Object_Zarvo_Centrala& c) { return QString::fromStdString(c.Nazwa.str()); })},
        {QStringLiteral("Nr seryjny"), zCentrali([](const Object_Zarvo_Centrala& c) {
             return QString::number(c.NumerSeryjny);
         }),
         ui::DoPrawej},
        {QStringLiteral("Nr sieciowy"),
         zCentrali([](const Object_Zarvo_Centrala& c) { return QString::number(c.Adres); }), ui::DoPrawej},
    };
}

ui::DrawGrid* Siatka(QWidget* okno, const char* nazwa, Objects& lista, const std::vector<KolumnaListy>& kolumny) {
    auto* siatka = new ui::DrawGrid(okno);
    siatka->setObjectName(QString::fromLatin1(nazwa));
    // The list is captured by reference, so it must live as long as the grid. Column 0 is left as
    // UstawSiatkeListy set it.
    UstawSiatkeListy(*siatka, [&lista] { return &lista; }, kolumny);
    // Narrow grids: every column starts narrow and the painters widen it to
    // its texts.
    for (int kolumna = 1; kolumna < siatka->columnCount(); ++kolumna)
        siatka->setColumnWidth(kolumna, 10);
    return siatka;
}

// The ids of the elements the container still holds as they are: one
// deleted while the dialog was open is not written.
template <class Dzialanie>
void DlaObecnych(const Objects& lista, const Objects* kontener, Dzialanie dzialanie) {
    for (int i = 0; i < lista.Rozmiar(); ++i) {
        Object* element = lista.Element(i);
        // Compares pointers, not just ids, so an element deleted and replaced by another with the
        // same id is skipped too. A null container writes nothing.
        if (kontener && kontener->Znajdz(element->Id()) == element)
            dzialanie(element->Id());
    }
}

} // namespace

TFormObszaryEdycja::TFormObszaryEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormObszaryEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    DrawGridKlawiatury = Siatka(this, "DrawGridKlawiatury", KlawiaturyObszaru, KolumnyKlawiatur());
    DrawGridGrupyLokali =
        Siatka(this, "DrawGridGrupyLokali", GrupyLokaliObszaru,
               {{QStringLiteral("Nazwa"), [](const Object& e) {
                     return QString::fromStdString(static_cast<const Object_Grupa_Lokali&>(e).Nazwa.str());
                 }}});
    DrawGridLokale = Siatka(this, "DrawGridLokale", LokaleObszaru, KolumnyLokali(false));
    ButtonKlawiatureDodaj = Przycisk("ButtonKlawiatureDodaj", QStringLiteral("Dodaj"));
    ButtonKlawiatureUsun = Przycisk("ButtonKlawiatureUsun", QStringLiteral("Usuń"));
    ButtonGrupeLokaliDodaj = Przycisk("ButtonGrupeLokaliDodaj", QStringLiteral("Dodaj"));
    ButtonGrupeLokaliUsun = Przycisk("ButtonGrupeLokaliUsun", QStringLiteral("Usuń"));
    ButtonLokalDodaj = Przycisk("ButtonLokalDodaj", QStringLiteral("Dodaj"));
    ButtonLokalUsun = Przycisk("ButtonLokalUsun", QStringLiteral("Usuń"));
    GroupBoxKlawiatury = Ramka("GroupBoxKlawiatury", QStringLiteral("Klawiatury"), DrawGridKlawiatury,
                               {ButtonKlawiatureDodaj, ButtonKlawiatureUsun});
    GroupBoxGrupyLokali = Ramka("GroupBoxGrupyLokali", QStringLiteral("Grupy lokali"), DrawGridGrupyLokali,
                                {ButtonGrupeLokaliDodaj, ButtonGrupeLokaliUsun});
    GroupBoxLokale =
        Ramka("GroupBoxLokale", QStringLiteral("Lokale"), DrawGridLokale, {ButtonLokalDodaj, ButtonLokalUsun});
    auto* listy = new QWidget(this);
    auto* uklad = new QHBoxLayout(listy);
    uklad->setContentsMargins(0, 0, 0, 0);
    // The keypads have six columns, the others two and four.
    uklad->addWidget(GroupBoxKlawiatury, 3);
    uklad->addWidget(GroupBoxGrupyLokali, 2);
    uklad->addWidget(GroupBoxLokale, 2);
    DodajWiersz(QStringLiteral("Nazwa obszaru"), EditNazwa);
    DodajWiersz(listy);
    resize(1010, 330);

    connect(ButtonKlawiatureDodaj, &QPushButton::clicked, this, &TFormObszaryEdycja::ButtonKlawiatureDodajClick);
    connect(ButtonGrupeLokaliDodaj, &QPushButton::clicked, this, &TFormObszaryEdycja::ButtonGrupeLokaliDodajClick);
    connect(ButtonLokalDodaj, &QPushButton::clicked, this, &TFormObszaryEdycja::ButtonLokalDodajClick);
    connect(ButtonKlawiatureUsun, &QPushButton::clicked, this, &TFormObszaryEdycja::ButtonKlawiatureUsunClick);
    connect(ButtonGrupeLokaliUsun, &QPushButton::clicked, this, &TFormObszaryEdycja::ButtonGrupeLokaliUsunClick);
    connect(ButtonLokalUsun, &QPushButton::clicked, this, &TFormObszaryEdycja::ButtonLokalUsunClick);
    const std::pair<ui::DrawGrid*, Objects*> siatki[] = {
        {DrawGridKlawiatury, &KlawiaturyObszaru}, {DrawGridGrupyLokali, &GrupyLokaliObszaru},
        {DrawGridLokale, &LokaleObszaru}};
    // Each grid's header click sorts its own list; the lambda captures that grid and list.
    for (const auto& para : siatki)
        connect(para.first, &ui::DrawGrid::headerClicked, this,
                [siatka = para.first, lista = para.second](int kolumna) { Naglowek(*siatka, *lista, kolumna); });

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie obszaru");
    opis.tytulEdycji = QStringLiteral("Edycja obszaru");
    opis.tabela = []() -> db::Table& { return DM->TableObszary; };
    opis.klucz = "IdObszaru";
    // Passes WczytajObiekty as the call that loads an area's members by its id.
    OpiszZbior<Object_Obszar>(opis, EditNazwa, Obszary, QStringLiteral("Nazwa obszaru nie może być pusta."),
                              [this](int id) { WczytajObiekty(id); });
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taki obszar już istnieje");
    // A new area starts with no name and empty lists.
    opis.resetDodawania = [this] {
        EditNazwa->clear();
        OproznijListy();
    };
    opis.poPokazaniu = [this] {
        PokazListe(*DrawGridKlawiatury, KlawiaturyObszaru);
        PokazListe(*DrawGridGrupyLokali, GrupyLokaliObszaru);
        PokazListe(*DrawGridLokale, LokaleObszaru);
        EditNazwa->setFocus();
    };
    // Runs inside the save's transaction; the add-or-edit flag is ignored, since both take the
    // same path.
    opis.zapiszPowiazane = [this](int id, bool, db::Transaction& transakcja) { ZapiszObiekty(id, transakcja); };
    // Runs after the save and applies the stored member rows to the model.
    opis.poZapisie = [this](Object& obszar, bool) { ZastapObiekty(obszar.Id()); };
    Edycja.Opisz(std::move(opis));
}

// The lists borrow the model's elements only while one Add or Edit runs.
Object_Obszar* TFormObszaryEdycja::Dodaj() {
    auto* obszar = static_cast<Object_Obszar*>(Edycja.Dodaj());
    // Emptied after the call whether the area was saved or not.
    OproznijListy();
    return obszar;
}

bool TFormObszaryEdycja::Edytuj(int idObszaru) {
    const bool zapisany = Edycja.Edytuj(idObszaru);
    OproznijListy();
    return zapisany;
}

void TFormObszaryEdycja::OproznijListy() {
    KlawiaturyObszaru.Zapomnij();
    GrupyLokaliObszaru.Zapomnij();
    LokaleObszaru.Zapomnij();
}

// A member whose keypad, flat or group is gone is not listed, and so not
// written again.
void TFormObszaryEdycja::WczytajObiekty(int idObszaru) {
    // Starts empty, so members of a previously shown area do not stay.
    OproznijListy();
    for (int i = 0; i < ObszaryObiekty->Rozmiar(); ++i) {
        const auto& o = static_cast<const Object_Obszar_Obiekt&>(*ObszaryObiekty->Element(i));
        if (o.IdObszaru != idObszaru)
            continue;
        // A row holds one member: keypad first, then flat, then group, and the first one set wins.
        // DodajJesliBrak keeps each member once even when two rows name it.
        if (o.Klawiatura)
            KlawiaturyObszaru.DodajJesliBrak(o.Klawiatura);
        else if (o.Lokal)
            LokaleObszaru.DodajJesliBrak(o.Lokal);
        else if (o.GrupaLokali)
            GrupyLokaliObszaru.DodajJesliBrak(o.GrupaLokali);
    }
}

void TFormObszaryEdycja::ButtonKlawiatureDodajClick() {
    if (!FormWybieranieZarvoKlawiatur)
        return;
    // The picker's result is the keypads it lists at OK.
    Objects_Zarvo_Klawiatury wybrane;
    if (!FormWybieranieZarvoKlawiatur->Wybierz(wybrane))
        return;
    // Reduced to a set of ids, the same form the other pickers return; a keypad picked twice
    // counts once.
    std::set<int> ids;
    for (int i = 0; i < wybrane.Rozmiar(); ++i)
        ids.insert(wybrane.Element(i)->Id());
    DodajWybrane(*DrawGridKlawiatury, KlawiaturyObszaru, Klawiatury, ids);
}

void TFormObszaryEdycja::ButtonGrupeLokaliDodajClick() {
    std::set<int> wybrane;
    // Without the picker, or when it is cancelled, nothing is added.
    if (FormWybieranieGrupLokali && FormWybieranieGrupLokali->Wybierz(wybrane))
        DodajWybrane(*DrawGridGrupyLokali, GrupyLokaliObszaru, GrupyLokali, wybrane);
}

void TFormObszaryEdycja::ButtonLokalDodajClick() {
    std::set<int> wybrane;
    if (FormWybieranieLokali && FormWybieranieLokali->Wybierz(wybrane))
        DodajWybrane(*DrawGridLokale, LokaleObszaru, Lokale, wybrane);
}

void TFormObszaryEdycja::ButtonKlawiatureUsunClick() {
    UsunZListy(this, *DrawGridKlawiatury, KlawiaturyObszaru, QStringLiteral("Usuwanie klawiatury z obszaru"),
               QStringLiteral("Czy na pewno usunąć klawiaturę z obszaru?"));
}

void TFormObszaryEdycja::ButtonGrupeLokaliUsunClick() {
    UsunZListy(this, *DrawGridGrupyLokali, GrupyLokaliObszaru, QStringLiteral("Usuwanie grupy lokali z obszaru"),
               QStringLiteral("Czy na pewno usunąć wybraną grupę lokal z obszaru?"));
}

void TFormObszaryEdycja::ButtonLokalUsunClick() {
    UsunZListy(this, *DrawGridLokale, LokaleObszaru, QStringLiteral("Usuwanie lokalu z obszaru"),
               QStringLiteral("Czy na pewno usunąć wybrany lokal z obszaru?"));
}

void TFormObszaryEdycja::Naglowek(ui::DrawGrid& siatka, Objects& lista, int kolumna) {
    // Column 0 sorts with -1 and column 1 with 0; any other column only repaints.
    if (kolumna == 0 || kolumna == 1)
        lista.Sortuj(kolumna == 0 ? -1 : 0);
    siatka.viewport()->update();
}

void TFormObszaryEdycja::ZapiszObiekty(int idObszaru, db::Transaction& transakcja) {
    db::Table& tabela = DM->TableObszaryObiekty;
    // The ids of all the area's member rows in the model: the members are rewritten in full at
    // every save.
    usuniete_ = Wpisy(*ObszaryObiekty, &Object_Obszar_Obiekt::IdObszaru, idObszaru);
    UsunieteLokale.clear();
    // Each deleted row is looked up in the model to learn its flat. Rows for keypads and groups
    // hold 0 there and are passed over.
    for (int id : UsunWiersze(tabela, transakcja, kKluczObiektu, usuniete_))
        if (const int idLokalu = static_cast<const Object_Obszar_Obiekt*>(ObszaryObiekty->Znajdz(id))->IdLokalu;
            idLokalu > 0)
            UsunieteLokale.push_back(idLokalu);

    zapisane_.clear();
    DodaneLokale.clear();
    // The member columns a row does not use hold 0, not null.
    const auto dopisz = [&](int idKlawiatury, int idGrupy, int idLokalu) {
        // DopiszWiersz returns the new row's key, which is kept so ZastapObiekty can add the model
        // record under the same key.
        const int klucz = DopiszWiersz(tabela, kKluczObiektu,
                                      {{"IdObszaru", idObszaru},
                                       {"IdZarvoKlawiatury", idKlawiatury},
                                       {"IdGrupyLokali", idGrupy},
                                       {"IdLokalu", idLokalu}});
        zapisane_.push_back({klucz, idKlawiatury, idGrupy, idLokalu});
    };
    // Rows are written for keypads, then groups, then flats, and only for members still in their
    // model containers.
    DlaObecnych(KlawiaturyObszaru, Klawiatury, [&](int id) { dopisz(id, 0, 0); });
    DlaObecnych(GrupyLokaliObszaru, GrupyLokali, [&](int id) { dopisz(0, id, 0); });
    DlaObecnych(LokaleObszaru, Lokale, [&](int id) {
        dopisz(0, 0, id);
        DodaneLokale.push_back(id);
    });

    // A flat both deleted and inserted stayed in the area; one that had two
    // rows left it once.
    const std::set<int> stare(UsunieteLokale.begin(), UsunieteLokale.end());
    const std::set<int> nowe(DodaneLokale.begin(), DodaneLokale.end());
    // Old rows naming flats 5, 5 and 7 with a list of 7 and 9 give UsunieteLokale [5,5,7] and
    // DodaneLokale [7,9]. Flat 7 drops out of both, 9 is registered as joined, and 5 is registered
    // once as left.
    std::erase_if(DodaneLokale, [&stare](int idLokalu) { return stare.count(idLokalu) > 0; });
    // Removes duplicates while keeping the order in which each flat first appeared.
    std::vector<int> odeszly;
    for (int idLokalu : UsunieteLokale)
        if (!nowe.count(idLokalu) && std::find(odeszly.begin(), odeszly.end(), idLokalu) == odeszly.end())
            odeszly.push_back(idLokalu);
    UsunieteLokale = std::move(odeszly);

    // In the save's transaction, under the name being saved: a refused
    // register row takes the members back with it, so no controller misses
    // a flat that joined or left the area.
    const std::string nazwa = EditNazwa->text().toStdString();
    // Each list is registered from last to first.
    for (auto it = DodaneLokale.rbegin(); it != DodaneLokale.rend(); ++it)
        DM->RejestrujZmianeObszaru(true, *it, nazwa);
    for (auto it = UsunieteLokale.rbegin(); it != UsunieteLokale.rend(); ++it)
        DM->RejestrujZmianeObszaru(false, *it, nazwa);
}

void TFormObszaryEdycja::ZastapObiekty(int idObszaru) {
    // The area's old rows go through UsunDoKosza, and the inserted ones come in under their table
    // keys, so the model matches the committed table.
    UsunDoKosza(*ObszaryObiekty, usuniete_);
    for (const Zapisany& z : zapisane_)
        ObszaryObiekty->DodajRekord(z.klucz, idObszaru, z.idZarvoKlawiatury, z.idGrupyLokali, z.idLokalu)->Polacz();
    // Cleared so a later save starts from nothing.
    usuniete_.clear();
    zapisane_.clear();
    UsunieteLokale.clear();
    DodaneLokale.clear();
}
