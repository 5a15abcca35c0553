/*
 * Gives a list grid its behaviour from an OpisListy: header clicks sort the container, double
 * clicks and Edytuj open the element's dialog, Dodaj adds, and Usun deletes after the checks and a
 * question. The object is the grid's child, so it goes with the grid. Every change ends in
 * Zmieniono, which sorts the container again, recounts the rows and tells the window. A deletion
 * commits the row and its dependants before the element leaves memory.
 */
#include "designer/ListaElementow.h"

#include "core/Object.h"
#include "core/UsunDoKosza.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "designer/EdycjaElementu.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

ListaElementow::ListaElementow(ui::DrawGrid& siatka, OpisListy opis)
    : QObject(&siatka), siatka_(siatka), opis_(std::move(opis)) {
    UstawSiatkeListy(siatka_, opis_.kontener, opis_.kolumny, opis_.kolorWiersza);
    connect(&siatka_, &ui::DrawGrid::headerClicked, this, &ListaElementow::KliknietoNaglowek);
    connect(&siatka_, &ui::DrawGrid::cellDoubleClicked, this, &ListaElementow::PodwojneKlikniecie);
}

void ListaElementow::Odswiez() {
    const Objects* kontener = opis_.kontener();
    ui::UstawLiczbeWierszy(siatka_, kontener ? kontener->Rozmiar() : 0);
    siatka_.viewport()->update();
}

Object* ListaElementow::Biezacy() const {
    Objects* kontener = opis_.kontener();
    const int wiersz = siatka_.row();
    // Row 0 is the header and rows past the container's size are the empty row, so both give null.
    if (!kontener || wiersz < 1 || wiersz > kontener->Rozmiar())
        return nullptr;
    return kontener->Element(wiersz - 1);
}

void ListaElementow::KliknietoNaglowek(int kolumna) {
    Objects* kontener = opis_.kontener();
    if (!kontener || kolumna < 0 || kolumna > static_cast<int>(opis_.kolumny.size()))
        return;
    if (kolumna == 0) {
        if (!opis_.sortowanieNumeru)
            return;
        kontener->Sortuj(*opis_.sortowanieNumeru);
    } else if (const int rodzaj = opis_.kolumny[kolumna - 1].sortowanie; rodzaj >= 0) {
        kontener->Sortuj(rodzaj);
    } else {
        return;
    }
    siatka_.viewport()->update();
}

void ListaElementow::PodwojneKlikniecie(int kolumna, int wiersz) {
    // The header row and the row-number column do not edit.
    if (kolumna > 0 && wiersz > 0)
        Edytuj();
}

void ListaElementow::Dodaj() {
    if (!opis_.dodaj || !opis_.dodaj())
        return;
    Zmieniono(0);
}

void ListaElementow::Edytuj() {
    Object* element = Biezacy();
    if (!element || !opis_.edytuj || !opis_.edytuj(element->Id()))
        return;
    Zmieniono(0);
}

void ListaElementow::Zmieniono(int idUsunietego) {
    opis_.kontener()->SortujPonownie();
    Odswiez();
    if (opis_.zmieniono)
        opis_.zmieniono(idUsunietego);
}

bool ListaElementow::WolnoUsunac(const Object& element) {
    if (opis_.odmowa)
        if (const QString odmowa = opis_.odmowa(); !odmowa.isEmpty()) {
            Ostrzez(odmowa);
            return false;
        }
    if (opis_.odmowaElementu)
        if (const QString odmowa = opis_.odmowaElementu(element); !odmowa.isEmpty()) {
            Ostrzez(odmowa);
            return false;
        }
    for (const SprawdzenieOdwolan& sprawdzenie : opis_.odwolania) {
        // The data module's single query is shared, so it is closed before its text changes and
        // again after the count is read. The first check that counts a row stops the deletion.
        DM->Query.close();
        DM->Query.setSql(sprawdzenie.sql);
        DM->Query.param("Id") = element.Id();
        DM->Query.open();
        const bool uzywany = DM->Query.field(0).asInt64() > 0;
        DM->Query.close();
        if (uzywany) {
            Ostrzez(sprawdzenie.ostrzezenie);
            return false;
        }
    }
    return true;
}

void ListaElementow::Ostrzez(const QString& tekst) {
    ui::MessageBox(siatka_.window(), TytulUsuwania(QStringLiteral("Uwaga")), tekst, ui::Icon::Warning);
}

QString ListaElementow::TytulUsuwania(const QString& domyslny) const {
    return opis_.tytulUsuwania.isEmpty() ? domyslny : opis_.tytulUsuwania;
}

void ListaElementow::Usun() {
    if (const Object* element = Biezacy())
        UsunElement(element->Id());
}

bool ListaElementow::UsunElement(int id) {
    Objects* kontener = opis_.kontener();
    const Object* element = kontener ? kontener->Znajdz(id) : nullptr;
    if (!element)
        return false;
    try {
        if (!WolnoUsunac(*element))
            return false;
        // The question's own caption wins, then the deletion's caption, then "Pytanie".
        const QString tytul =
            opis_.tytulPytania.isEmpty() ? TytulUsuwania(QStringLiteral("Pytanie")) : opis_.tytulPytania;
        if (ui::MessageBox(siatka_.window(), tytul, opis_.pytanie(*element), ui::Icon::Question, ui::Yes | ui::No,
                           ui::Yes) != ui::Yes)
            return false;
        platform::db::Table& tabela = opis_.tabela();
        // The row is looked up again in the table; when it is gone, the user is told and memory is
        // left as it is.
        if (!EdycjaElementu::ZnajdzWiersz(tabela, opis_.klucz, id)) {
            EdycjaElementu::ZglosUsuniety(siatka_.window());
            return false;
        }
        // The row and what hangs on it go together or not at all.
        platform::db::Transaction transakcja(tabela.connection());
        // Registered before any change, so a rollback makes the table read its rows again.
        transakcja.refreshAfterRollback(tabela);
        tabela.del();
        if (opis_.usunPowiazane)
            opis_.usunPowiazane(id, transakcja);
        // A DbError from the delete, the dependants or the commit lands in the catch below, and
        // the element stays in memory.
        transakcja.commit();
    } catch (const platform::db::DbError& blad) {
        EdycjaElementu::ZglosBladBazy(siatka_.window(), blad, QString());
        return false;
    }
    // The question ran the event loop: the element is found again by id.
    kontener = opis_.kontener();
    {
        // The lock, when one is asked for, is held only while the element goes to the trash, and
        // is released before poUsunieciu.
        std::optional<BlokadaModelu> blokada;
        if (opis_.podBlokadaModelu)
            blokada.emplace();
        UsunDoKosza(*kontener, id);
    }
    if (opis_.poUsunieciu)
        opis_.poUsunieciu(id);
    Zmieniono(id);
    return true;
}
