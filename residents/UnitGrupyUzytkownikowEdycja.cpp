/*
 * Builds the user-group edit dialog: a name field and a grid over the working list
 * UprawnieniaBram, showing each right's gate name and button text. On edit the list is loaded with
 * copies of the stored rights, and the gate chooser edits it. Saving rewrites every right rather
 * than computing a difference. Inside the transaction, all stored rows of the group are deleted
 * and a row is inserted for each listed right whose gate still exists. After the commit,
 * ZastapBramy trashes all stored elements of the group and adds elements under the written keys.
 * Clicking a header re-sorts the list.
 */
#include "residents/UnitGrupyUzytkownikowEdycja.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "database/TDM.h"
#include "designer/KolumnyListy.h"
#include "designer/ListaRobocza.h"
#include "designer/UnitBramyGrupyUzytkownikow.h"
#include "platform/ui/DrawGrid.h"
#include "residents/EdycjaZbioru.h"
#include "residents/ListaCzlonkow.h"

TFormGrupyUzytkownikowEdycja* FormGrupyUzytkownikowEdycja = nullptr;

namespace ui = platform::ui;

namespace {

// Key column of the rights table, used both to delete the group's rows and to insert new ones.
constexpr char kKluczPrawa[] = "IdGrupyUzytkownikowBramy";

const Object_Grupa_Uzytkownikow_Brama& P(const Object& e) {
    return static_cast<const Object_Grupa_Uzytkownikow_Brama&>(e);
}

// The gate is looked up by id in Bramy, and a gate that no longer exists shows as an empty name.
QString NazwaBramy(int idBramy) {
    const auto* brama = Polaczony<Object_Brama>(Bramy, idBramy);
    return brama ? QString::fromStdString(brama->Nazwa.str()) : QString();
}

} // namespace

TFormGrupyUzytkownikowEdycja::TFormGrupyUzytkownikowEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormGrupyUzytkownikowEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    DrawGridBramy = new ui::DrawGrid(this);
    DrawGridBramy->setObjectName(QStringLiteral("DrawGridBramy"));
    // The grid reads UprawnieniaBram through a lambda, so any change to the list shows after a
    // redraw.
    UstawSiatkeListy(*DrawGridBramy, [this] { return static_cast<Objects*>(&UprawnieniaBram); },
                     {{QStringLiteral("Brama"), [](const Object& e) { return NazwaBramy(P(e).IdBramy); }},
                      {QStringLiteral("Przycisk"), [](const Object& e) {
                           return TFormBramyGrupyUzytkownikow::TekstPrzyciskow(P(e).Przycisk);
                       }}});
    ButtonBramyEdycja = Przycisk("ButtonBramyEdycja", QStringLiteral("Edycja"));
    GroupBoxCzujniki =
        Ramka("GroupBoxCzujniki", QStringLiteral("Uprawnienia do bram"), DrawGridBramy, {ButtonBramyEdycja});
    DodajWiersz(QStringLiteral("Nazwa grupy"), EditNazwa);
    DodajWiersz(GroupBoxCzujniki);
    resize(450, 260);
    connect(ButtonBramyEdycja, &QPushButton::clicked, this, &TFormGrupyUzytkownikowEdycja::ButtonBramyEdycjaClick);
    // A header click is routed to the sort handler.
    connect(DrawGridBramy, &ui::DrawGrid::headerClicked, this,
            &TFormGrupyUzytkownikowEdycja::DrawGridBramyFixedCellClick);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie grupy użytkowników");
    opis.tytulEdycji = QStringLiteral("Edycja grupy użytkowników");
    opis.tabela = []() -> db::Table& { return DM->TableGrupyUzytkownikow; };
    opis.klucz = "IdGrupyUzytkownikow";
    OpiszZbior<Object_Grupa_Uzytkownikow>(opis, EditNazwa, GrupyUzytkownikow,
                                          QStringLiteral("Nazwa grupy nie może być pusta."),
                                          [this](int id) { WczytajBramy(id); });
    // The table keeps no name unique; a server that does is answered so.
    opis.duplikatDodawania = QStringLiteral("Taka grupa już istnieje");
    // The edit message differs from the add message set just above.
    opis.duplikatEdycji = QStringLiteral("Taka grupa użytkowników już istnieje");
    // Unlike the flat-group dialog, an add here also clears the name.
    opis.resetDodawania = [this] {
        EditNazwa->clear();
        UprawnieniaBram.Wyczysc();
    };
    opis.poPokazaniu = [this] {
        PokazListe(*DrawGridBramy, UprawnieniaBram);
        EditNazwa->setFocus();
    };
    // The new-group flag is ignored, because the same delete-all-then-insert works for both add
    // and edit.
    opis.zapiszPowiazane = [this](int id, bool, db::Transaction& transakcja) { ZapiszBramy(id, transakcja); };
    opis.poZapisie = [this](Object& grupa, bool) { ZastapBramy(grupa.Id()); };
    Edycja.Opisz(std::move(opis));
}

// The list holds links into the model only while one Add or Edit runs.
Object_Grupa_Uzytkownikow* TFormGrupyUzytkownikowEdycja::Dodaj() {
    auto* grupa = static_cast<Object_Grupa_Uzytkownikow*>(Edycja.Dodaj());
    // Emptied whether the add was saved or cancelled.
    UprawnieniaBram.Wyczysc();
    return grupa;
}

bool TFormGrupyUzytkownikowEdycja::Edytuj(int idGrupy) {
    const bool zapisana = Edycja.Edytuj(idGrupy);
    UprawnieniaBram.Wyczysc();
    return zapisana;
}

// Copies keep each right's id, gate and button; ZapiszBramy later rewrites them all anyway.
void TFormGrupyUzytkownikowEdycja::WczytajBramy(int idGrupy) {
    UprawnieniaBram.Wyczysc();
    for (int i = 0; i < GrupyUzytkownikowBramy->Rozmiar(); ++i) {
        const auto& prawo = P(*GrupyUzytkownikowBramy->Element(i));
        if (prawo.IdGrupyUzytkownikow == idGrupy)
            UprawnieniaBram.DodajRekord(prawo.Id(), idGrupy, prawo.IdBramy, prawo.Przycisk)->Polacz();
    }
}

void TFormGrupyUzytkownikowEdycja::ButtonBramyEdycjaClick() {
    TFormBramyGrupyUzytkownikow wybor(this);
    // The grid is redrawn only when Wybierz returns true.
    if (wybor.Wybierz(UprawnieniaBram))
        PokazListe(*DrawGridBramy, UprawnieniaBram);
}

// Within one group the group's name orders nothing: "Brama" orders by the
// gate.
void TFormGrupyUzytkownikowEdycja::DrawGridBramyFixedCellClick(int kolumna) {
    // Column 0 sorts with Sortuj(-1) and column 1 with SortujBramami. Any other column only
    // repaints.
    if (kolumna == 0)
        UprawnieniaBram.Sortuj(-1);
    else if (kolumna == 1)
        UprawnieniaBram.Sortuj(Objects_Grupy_Uzytkownikow_Bramy::SortujBramami);
    // The grid reads the list through its lambda, so repainting the viewport is enough to show the
    // new order.
    DrawGridBramy->viewport()->update();
}

void TFormGrupyUzytkownikowEdycja::ZapiszBramy(int idGrupy, db::Transaction& transakcja) {
    db::Table& tabela = DM->TableGrupyUzytkownikowBramy;
    // Every stored row of the group is deleted, whether or not its right is still in the list.
    UsunWiersze(tabela, transakcja, kKluczPrawa,
                Wpisy(*GrupyUzytkownikowBramy, &Object_Grupa_Uzytkownikow_Brama::IdGrupyUzytkownikow, idGrupy));
    zapisane_.clear();
    for (int i = 0; i < UprawnieniaBram.Rozmiar(); ++i) {
        const auto& prawo = P(*UprawnieniaBram.Element(i));
        // A gate deleted while the dialog was open gives no right.
        if (!Bramy->Znajdz(prawo.IdBramy))
            continue;
        const int klucz = DopiszWiersz(
            tabela, kKluczPrawa,
            {{"IdGrupyUzytkownikow", idGrupy}, {"IdBramy", prawo.IdBramy}, {"Przycisk", prawo.Przycisk}});
        // The key, gate and button are recorded so ZastapBramy can rebuild the elements exactly as
        // written.
        zapisane_.push_back({klucz, prawo.IdBramy, prawo.Przycisk});
    }
}

void TFormGrupyUzytkownikowEdycja::ZastapBramy(int idGrupy) {
    // The model has not changed since ZapiszBramy ran, so Wpisy returns the same stored ids again.
    // For example, with stored rights 4 and 5 and rows written as 90 and 91, elements 4 and 5 go
    // to the trash and 90 and 91 are added.
    UsunDoKosza(*GrupyUzytkownikowBramy,
                Wpisy(*GrupyUzytkownikowBramy, &Object_Grupa_Uzytkownikow_Brama::IdGrupyUzytkownikow, idGrupy));
    for (const Zapisane& prawo : zapisane_)
        GrupyUzytkownikowBramy->DodajRekord(prawo.klucz, idGrupy, prawo.idBramy, prawo.przycisk)->Polacz();
    zapisane_.clear();
}
