/*
 * Backs the identifiers box of the resident's dialog with a grid over the working list
 * ListaIdentyfikatorow and buttons that read in a code or a transponder, remove, cut, paste and
 * assign a flat. Wczytaj fills the list from the model for one resident, and the buttons change
 * only that list. Zapisz then turns the difference between the list and the model into pending
 * rows in zapis_, which PoZapisie applies after the commit. A transponder's flat is the exception:
 * PrzypiszLokal writes it at once through ZapiszLokal when the identifier is already stored. The
 * flats offered come from UzytkownicyLokale for EdytowanyUzytkownik.
 */
#include "residents/IdentyfikatoryUzytkownika.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "core/Schowek.h"
#include "database/TDM.h"
#include "designer/EdycjaElementu.h"
#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "residents/OdczytKodow.h"
#include "residents/SiatkaIdentyfikatorow.h"
#include "residents/UnitWyborLokali.h"

namespace ui = platform::ui;

namespace {

// A static_cast, so the element passed must really be an Object_Identyfikator; the list and the
// grid here hold nothing else.
const Object_Identyfikator& I(const Object& e) { return static_cast<const Object_Identyfikator&>(e); }

QString NazwaLokalu(int idLokalu) {
    // Gives an empty designation when Polaczony finds no flat for the id, which covers IdLokalu 0.
    const auto* lokal = Polaczony<Object_Lokal>(Lokale, idLokalu);
    return lokal ? QString::fromStdString(lokal->Lokal.str()) : QString();
}

} // namespace

IdentyfikatoryUzytkownika::IdentyfikatoryUzytkownika(QWidget* okno)
    : QGroupBox(QStringLiteral("Identyfikatory"), okno) {
    setObjectName(QStringLiteral("GroupBoxCzujniki"));
    DrawGridIdentyfikatory = new ui::DrawGrid(this);
    DrawGridIdentyfikatory->setObjectName(QStringLiteral("DrawGridIdentyfikatory"));
    DrawGridIdentyfikatory->setRangeSelect(true);
    std::vector<KolumnaListy> kolumny = KolumnyOkresu();
    // The period columns get a leading "Lokal" column that shows each identifier's flat
    // designation.
    kolumny.insert(kolumny.begin(),
                   {QStringLiteral("Lokal"), [](const Object& e) { return NazwaLokalu(I(e).IdLokalu); }});
    // The last argument picks the rows of kind 2 whose IdLokalu is 0, that is the transponders
    // that still have no flat.
    UstawSiatkeIdentyfikatorow(*DrawGridIdentyfikatory, ListaIdentyfikatorow, std::move(kolumny), true,
                               [](const Object_Identyfikator& e) { return e.Rodzaj() == 2 && e.IdLokalu == 0; });

    // Makes a child button with the given name, text and handler. It is not auto-default, so Enter
    // in the dialog does not press it.
    const auto przycisk = [this](const char* nazwa, const QString& tekst, std::function<void()> klik) {
        auto* p = new QPushButton(tekst, this);
        p->setObjectName(QString::fromLatin1(nazwa));
        p->setAutoDefault(false);
        connect(p, &QPushButton::clicked, this, std::move(klik));
        return p;
    };
    ButtonDodaj = przycisk("ButtonDodaj", QStringLiteral("Dodaj"), [this] { ButtonDodajClick(); });
    ButtonUsun = przycisk("ButtonUsun", QStringLiteral("Usuń"), [this] { ButtonUsunClick(); });
    ButtonWytnij = przycisk("ButtonWytnij", QStringLiteral("Wytnij"), [this] { ButtonWytnijClick(); });
    ButtonWklej = przycisk("ButtonWklej", QStringLiteral("Wklej"), [this] { ButtonWklejClick(); });
    ButtonDodajBrelok =
        przycisk("ButtonDodajBrelok", QStringLiteral("Dodaj brelok"), [this] { ButtonDodajBrelokClick(); });
    // ButtonLokal acts on the grid's current row, and a double click acts on the clicked row; both
    // go through PrzypiszLokal.
    ButtonLokal =
        przycisk("ButtonLokal", QStringLiteral("Lokal"), [this] { PrzypiszLokal(DrawGridIdentyfikatory->row()); });
    connect(DrawGridIdentyfikatory, &ui::DrawGrid::cellDoubleClicked, this,
            [this](int, int wiersz) { PrzypiszLokal(wiersz); });

    auto* przyciski = new QVBoxLayout;
    for (QPushButton* p : {ButtonDodaj, ButtonUsun, ButtonWytnij, ButtonWklej, ButtonDodajBrelok, ButtonLokal})
        przyciski->addWidget(p);
    przyciski->addStretch();
    // The grid takes the spare width (stretch 1), and the stretch after the buttons keeps them at
    // the top of their column.
    auto* uklad = new QHBoxLayout(this);
    uklad->addWidget(DrawGridIdentyfikatory, 1);
    uklad->addLayout(przyciski);
    DrawGridIdentyfikatory->setMinimumHeight(120);
}

int IdentyfikatoryUzytkownika::Wczytaj(int idUzytkownika, int idIdentyfikatora) {
    // Only the resident's entries pass the predicate; the returned row is for the caller to
    // select.
    return KopiujIdentyfikatory(
        ListaIdentyfikatorow, [idUzytkownika](const Object_Identyfikator& e) { return e.IdUzytkownika == idUzytkownika; },
        idIdentyfikatora);
}

void IdentyfikatoryUzytkownika::Odswiez(int wiersz) {
    OdswiezIdentyfikatory(*DrawGridIdentyfikatory, ListaIdentyfikatorow, wiersz);
}

void IdentyfikatoryUzytkownika::ButtonDodajClick() {
    // Reading needs the running system; when SystemDziala returns false, nothing is read.
    if (!SystemDziala(Okno(), QStringLiteral("Dodawanie identyfikatora"),
                      QStringLiteral("Aby dodać identyfikator, należy uruchomić system.")))
        return;
    const auto odczyt = UtworzOdczytIdentyfikatora(Okno());
    KodOdczytany kod;
    // The reader may fail to be created, or the read may fail. Only a successful read, with its
    // kind, code, counter and period filled into kod, is added.
    if (odczyt && odczyt->OdczytajZOkresem(kod.rodzaj, kod.kod, kod.licznik, false, kod.od, kod.do_))
        DodajOdczytany(*DrawGridIdentyfikatory, ListaIdentyfikatorow, kod, QStringLiteral("Dodawanie identyfikatora"));
}

void IdentyfikatoryUzytkownika::ButtonDodajBrelokClick() {
    const QString tytul = QStringLiteral("Dodawanie transpondera");
    if (!SystemDziala(Okno(), tytul, QStringLiteral("Aby dodać transponder, należy uruchomić system.")))
        return;
    const auto odczyt = UtworzOdczytTranspondera(Okno());
    std::string kod;
    // Stops when no reader is made, the read fails or returns an empty code, the list already
    // holds a kind-2 entry with this code, or IdentyfikatorWModelu finds it in the model.
    if (!odczyt || !odczyt->Odczytaj(kod, false) || kod.empty() || ListaIdentyfikatorow.ZnajdzNumer(2, kod) ||
        IdentyfikatorWModelu(Okno(), tytul, 2, kod))
        return;
    // The resident's flats as they are after the capture, whose loop may
    // have changed them.
    Objects_Lokale lokale;
    // A resident still being added (EdytowanyUzytkownik 0) has no flats to offer, so the
    // transponder goes in with flat 0.
    if (UzytkownicyLokale && EdytowanyUzytkownik != 0)
        UzytkownicyLokale->LokaleUzytkownika(EdytowanyUzytkownik, lokale);
    int idLokalu = 0;
    // A single flat is taken without asking. With several flats the chooser opens with nothing
    // preselected, and a cancel or an empty pick gives 0. With none, the flat stays 0.
    if (lokale.Rozmiar() == 1)
        idLokalu = lokale.Element(0)->Id();
    else if (lokale.Rozmiar() > 1)
        idLokalu = WybierzLokal(lokale, 0).value_or(0);
    lokale.Zapomnij();
    // The entry goes in as kind 2, for the edited resident, with the chosen flat.
    DodajOdczytany(*DrawGridIdentyfikatory, ListaIdentyfikatorow, {2, kod}, tytul, EdytowanyUzytkownik, idLokalu);
}

void IdentyfikatoryUzytkownika::ButtonUsunClick() {
    UsunZaznaczoneIdentyfikatory(*DrawGridIdentyfikatory, ListaIdentyfikatorow);
}

void IdentyfikatoryUzytkownika::ButtonWytnijClick() {
    WytnijZaznaczoneIdentyfikatory(*DrawGridIdentyfikatory, ListaIdentyfikatorow);
}

void IdentyfikatoryUzytkownika::ButtonWklejClick() { WklejIdentyfikatory(*DrawGridIdentyfikatory, ListaIdentyfikatorow); }

void IdentyfikatoryUzytkownika::PrzypiszLokal(int wiersz) {
    // Row r shows list element r - 1, so row 3 is element 2; a row outside 1..Rozmiar() does
    // nothing.
    if (wiersz < 1 || wiersz > ListaIdentyfikatorow.Rozmiar())
        return;
    const auto& wpis = I(*ListaIdentyfikatorow.Element(wiersz - 1));
    if (wpis.Rodzaj() != 2) {
        ui::MessageBox(Okno(), QStringLiteral("Błąd"), QStringLiteral("Wybrany identyfikator nie jest transponderem."),
                       ui::Icon::Error);
        return;
    }
    // Only the id is carried past the chooser; wpis is not used after WybierzLokal.
    const int id = wpis.Id();
    Objects_Lokale lokale;
    // powiazania is what LokaleUzytkownika returns, or 0 when there is no links container.
    const int powiazania = UzytkownicyLokale ? UzytkownicyLokale->LokaleUzytkownika(EdytowanyUzytkownik, lokale) : 0;
    // A present flat is offered and preselected even when the resident is no longer linked to it.
    // This happens only if IdLokalu still names a flat in the model; otherwise it counts as 0.
    const int obecny = Polaczony<Object_Lokal>(Lokale, wpis.IdLokalu) ? wpis.IdLokalu : 0;
    if (obecny != 0)
        lokale.DodajJesliBrak(Lokale->Znajdz(obecny));
    // The check counts only the resident's own links, so a present flat alone does not open the
    // chooser.
    if (powiazania == 0) {
        ui::MessageBox(Okno(), QStringLiteral("Błąd"),
                       QStringLiteral("Nie można przyporządkować identyfikatora do lokalu użytkownika.\n"
                                      "Użytkownik nie ma przypisanego żadnego lokalu."),
                       ui::Icon::Error);
        return;
    }
    // A cancel gives nothing and leaves the flat unchanged; OK with nothing picked gives 0, which
    // clears the flat.
    const std::optional<int> idLokalu = WybierzLokal(lokale, obecny);
    lokale.Zapomnij();
    // The chooser's loop may have changed the list: the entry by its id.
    auto* biezacy = static_cast<Object_Identyfikator*>(ListaIdentyfikatorow.Znajdz(id));
    // The working entry takes the new flat only after a confirmed choice, while the entry still
    // exists, and when the write succeeded or was not needed.
    if (idLokalu && biezacy && ZapiszLokal(id, *idLokalu))
        biezacy->IdLokalu = *idLokalu;
    // The row count is unchanged, so a repaint is enough to show the new Lokal text.
    DrawGridIdentyfikatory->viewport()->update();
}

std::optional<int> IdentyfikatoryUzytkownika::WybierzLokal(Objects_Lokale& lokale, int wybrany) {
    WybraneElementy wybrane;
    // With wybrany 0 nothing is preselected.
    if (wybrany != 0)
        wybrane.emplace(wybrany, lokale.Znajdz(wybrany));
    TFormWyborLokali wybor(Okno(), &lokale);
    // Any result other than WynikOk counts as a cancel.
    if (wybor.Wybierz(wybrane, 1) != TFormWyboru::WynikOk)
        return std::nullopt;
    // Wybierz is called with 1, and only the first entry's id is returned.
    return wybrane.empty() ? 0 : wybrane.begin()->first;
}

// An entry the model does not hold has no row to write yet: its flat goes
// with its insert.
bool IdentyfikatoryUzytkownika::ZapiszLokal(int id, int idLokalu) {
    // Without the model container every id counts as not stored.
    auto* identyfikator = Identyfikatory ? static_cast<Object_Identyfikator*>(Identyfikatory->Znajdz(id)) : nullptr;
    if (!identyfikator)
        return true;
    const int poprzedni = identyfikator->IdLokalu;
    // The model's element takes the new flat before Zapisz so that it is written. It is put back
    // on failure, so the model matches the table again.
    identyfikator->IdLokalu = idLokalu;
    const int wynik = Objects_Identyfikatory::Zapisz(*identyfikator, DM->Query);
    if (wynik != 0) {
        identyfikator->IdLokalu = poprzedni;
        // A missing row gets its own message; any other failure passes an empty text.
        EdycjaElementu::ZglosNieudanyZapis(
            Okno(), wynik == db::DbError::ObjectDoesNotExist
                        ? QStringLiteral("Identyfikator został w międzyczasie usunięty z bazy danych.")
                        : QString());
        return false;
    }
    // Polacz runs only after a successful write, with the new IdLokalu already in place.
    identyfikator->Polacz();
    return true;
}

void IdentyfikatoryUzytkownika::Zapisz(int idUzytkownika) {
    // zapis_ is cleared on each call, so PoZapisie applies only the last plan.
    zapis_ = {};
    // First pass, over the model: the resident's stored identifiers whose ids the list no longer
    // holds are planned for removal.
    for (int i = 0; Identyfikatory && i < Identyfikatory->Rozmiar(); ++i) {
        const Object* identyfikator = Identyfikatory->Element(i);
        if (I(*identyfikator).IdUzytkownika == idUzytkownika && !ListaIdentyfikatorow.Znajdz(identyfikator->Id()))
            zapis_.Usun(identyfikator->Id());
    }
    // Second pass, over the list: an id not found in the model is inserted for the resident, one
    // stored for another resident is taken over, and one already the resident's needs no row.
    // Example: ids 5 (stored for resident 3) and 9 (stored for 7), with Zapisz(3), plan only
    // Przejmij(9, 3).
    for (int i = 0; i < ListaIdentyfikatorow.Rozmiar(); ++i) {
        const auto& wpis = I(*ListaIdentyfikatorow.Element(i));
        const auto* zapisany = Polaczony<Object_Identyfikator>(Identyfikatory, wpis.Id());
        if (!zapisany)
            zapis_.Wstaw(wpis, idUzytkownika);
        else if (zapisany->IdUzytkownika != idUzytkownika)
            zapis_.Przejmij(wpis.Id(), idUzytkownika);
    }
}
