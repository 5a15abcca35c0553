/*
 * Builds the flat-group edit dialog: a name field and a grid over the working list LokaleGrupy. On
 * edit the list is filled with copies of the stored members; the flats picker adds to it and the
 * delete button removes from it. On save, ZapiszLokale runs inside the group's transaction,
 * deleting the rows of stored members missing from the list and inserting rows for new ones. The
 * ids it deletes and the keys it writes are kept in usuniete_ and dodane_. After the commit,
 * ZastapLokale applies the same change to the global GrupyLokaliLokale. Dodaj and Edytuj empty the
 * working list once the dialog's run ends.
 */
#include "residents/UnitGrupyLokaliEdycja.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <set>

#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "database/TDM.h"
#include "designer/ListaRobocza.h"
#include "platform/ui/DrawGrid.h"
#include "residents/EdycjaZbioru.h"
#include "residents/KolumnyLokali.h"
#include "residents/ListaCzlonkow.h"
#include "residents/UnitWybieranieLokali.h"

TFormGrupyLokaliEdycja* FormGrupyLokaliEdycja = nullptr;

namespace ui = platform::ui;

namespace {

// Key column of the member table, used both to delete member rows and to insert them.
constexpr char kKluczCzlonka[] = "IdGrupyLokaliLokale";

// Casts a member element; it is applied to elements of LokaleGrupy and of GrupyLokaliLokale.
const Object_Grupa_Lokali_Lokal& C(const Object& e) { return static_cast<const Object_Grupa_Lokali_Lokal&>(e); }

// The flat by its id, not by the member's link: a flat deleted while the
// dialog is open shows nothing.
const Object_Lokal* LokalCzlonka(const Object& e) { return Polaczony<Object_Lokal>(Lokale, C(e).IdLokalu); }

} // namespace

TFormGrupyLokaliEdycja::TFormGrupyLokaliEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormGrupyLokaliEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    DrawGridLokale = new ui::DrawGrid(this);
    DrawGridLokale->setObjectName(QStringLiteral("DrawGridLokale"));
    // The grid reads LokaleGrupy through a lambda. The flat columns, with the number
    // right-aligned, resolve each member to its flat through LokalCzlonka.
    UstawSiatkeListy(*DrawGridLokale, [this] { return static_cast<Objects*>(&LokaleGrupy); },
                     KolumnyPrzezLokal(KolumnyLokaliZNumerem(ui::DoPrawej), LokalCzlonka));
    ButtonDodaj = Przycisk("ButtonDodaj", QStringLiteral("Dodaj"));
    ButtonUsun = Przycisk("ButtonUsun", QStringLiteral("Usuń"));
    GroupBoxLokale =
        Ramka("GroupBoxLokale", QStringLiteral("Lokale w grupie"), DrawGridLokale, {ButtonDodaj, ButtonUsun});
    DodajWiersz(QStringLiteral("Nazwa grupy"), EditNazwa);
    DodajWiersz(GroupBoxLokale);
    resize(481, 360);
    connect(ButtonDodaj, &QPushButton::clicked, this, &TFormGrupyLokaliEdycja::ButtonDodajClick);
    connect(ButtonUsun, &QPushButton::clicked, this, &TFormGrupyLokaliEdycja::ButtonUsunClick);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie grupy lokali");
    opis.tytulEdycji = QStringLiteral("Edycja grupy lokali");
    opis.tabela = []() -> db::Table& { return DM->TableGrupyLokali; };
    opis.klucz = "IdGrupyLokali";
    // The loader handed over here is WczytajLokale, called with the group's id.
    OpiszZbior<Object_Grupa_Lokali>(opis, EditNazwa, GrupyLokali, QStringLiteral("Należy wpisać nazwę grupy."),
                                    [this](int id) { WczytajLokale(id); });
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taka grupa lokali już istnieje");
    // Only the members are emptied for an add; the name field is left as it is.
    opis.resetDodawania = [this] { LokaleGrupy.Wyczysc(); };
    opis.poPokazaniu = [this] {
        // The list is shown before focus moves to the name field.
        PokazListe(*DrawGridLokale, LokaleGrupy);
        EditNazwa->setFocus();
    };
    // The new-group flag is ignored: a new group has no stored members, so the same difference
    // logic covers both add and edit.
    opis.zapiszPowiazane = [this](int id, bool, db::Transaction& transakcja) { ZapiszLokale(id, transakcja); };
    opis.poZapisie = [this](Object& grupa, bool) { ZastapLokale(grupa.Id()); };
    Edycja.Opisz(std::move(opis));
}

// The list holds links into the model only while one Add or Edit runs.
Object_Grupa_Lokali* TFormGrupyLokaliEdycja::Dodaj() {
    auto* grupa = static_cast<Object_Grupa_Lokali*>(Edycja.Dodaj());
    // Emptied whether the add was saved or cancelled.
    LokaleGrupy.Wyczysc();
    return grupa;
}

bool TFormGrupyLokaliEdycja::Edytuj(int idGrupy) {
    const bool zapisana = Edycja.Edytuj(idGrupy);
    LokaleGrupy.Wyczysc();
    return zapisana;
}

void TFormGrupyLokaliEdycja::WczytajLokale(int idGrupy) {
    LokaleGrupy.Wyczysc();
    // Every stored member is scanned, and those of this group are copied with their own ids, which
    // is how ZapiszLokale later tells stored members from new ones.
    for (int i = 0; i < GrupyLokaliLokale->Rozmiar(); ++i) {
        const auto& czlonek = C(*GrupyLokaliLokale->Element(i));
        if (czlonek.IdGrupyLokali == idGrupy)
            LokaleGrupy.DodajRekord(czlonek.Id(), idGrupy, czlonek.IdLokalu)->Polacz();
    }
}

void TFormGrupyLokaliEdycja::ButtonDodajClick() {
    std::set<int> wybrane;
    // Nothing happens if the picker is missing or returns false, if nothing was chosen, or if
    // there is no flats container.
    if (!FormWybieranieLokali || !FormWybieranieLokali->Wybierz(wybrane) || wybrane.empty() || !Lokale)
        return;
    // The loop runs over Lokale rather than the chosen set, so only flats that still exist are
    // added, in Lokale's order. A flat already in the group is skipped, and each new member gets a
    // temporary id and group 0.
    for (int i = 0; i < Lokale->Rozmiar(); ++i) {
        const int idLokalu = Lokale->Element(i)->Id();
        if (wybrane.count(idLokalu) && !LokaleGrupy.ZawieraLokal(idLokalu))
            LokaleGrupy.DodajRekord(IdTymczasowe(LokaleGrupy), 0, idLokalu)->Polacz();
    }
    // Re-sorted after the appends, then redrawn.
    LokaleGrupy.SortujPonownie();
    PokazListe(*DrawGridLokale, LokaleGrupy);
}

void TFormGrupyLokaliEdycja::ButtonUsunClick() {
    UsunZListy(this, *DrawGridLokale, LokaleGrupy, QStringLiteral("Usuwanie lokalu z grupy"),
               QStringLiteral("Czy na pewno usunąć wybrany lokal z grupy?"));
}

void TFormGrupyLokaliEdycja::ZapiszLokale(int idGrupy, db::Transaction& transakcja) {
    usuniete_.clear();
    // A stored member of the group whose id no longer appears in the list is to be removed. For
    // example, stored 11, 12 and 13 with a list holding 11 and 13 gives usuniete_ = {12}.
    for (int id : Wpisy(*GrupyLokaliLokale, &Object_Grupa_Lokali_Lokal::IdGrupyLokali, idGrupy))
        if (!LokaleGrupy.Znajdz(id))
            usuniete_.push_back(id);
    db::Table& tabela = DM->TableGrupyLokaliLokale;
    UsunWiersze(tabela, transakcja, kKluczCzlonka, usuniete_);
    dodane_.clear();
    for (int i = 0; i < LokaleGrupy.Rozmiar(); ++i) {
        const auto& czlonek = C(*LokaleGrupy.Element(i));
        const auto* zapisany = Polaczony<Object_Grupa_Lokali_Lokal>(GrupyLokaliLokale, czlonek.Id());
        // A stored member stays as it is; a flat deleted while the dialog
        // was open is not added.
        if ((zapisany && zapisany->IdGrupyLokali == idGrupy) || !Lokale->Znajdz(czlonek.IdLokalu))
            continue;
        const int klucz =
            DopiszWiersz(tabela, kKluczCzlonka, {{"IdGrupyLokali", idGrupy}, {"IdLokalu", czlonek.IdLokalu}});
        // DopiszWiersz returns the key of the new row, which is paired with its flat so
        // ZastapLokale can add the element under that same key.
        dodane_.emplace_back(klucz, czlonek.IdLokalu);
    }
}

void TFormGrupyLokaliEdycja::ZastapLokale(int idGrupy) {
    // Runs after the commit: the removed elements go to the trash and new elements take the
    // written keys. Both lists are then cleared so the next save starts empty.
    UsunDoKosza(*GrupyLokaliLokale, usuniete_);
    for (const auto& [klucz, idLokalu] : dodane_)
        GrupyLokaliLokale->DodajRekord(klucz, idGrupy, idLokalu)->Polacz();
    usuniete_.clear();
    dodane_.clear();
}
