/*
 * Describes each list of the residents administration as an OpisListy. A description gives the
 * model container, the columns with their sort kinds, the table and key, the refusals and
 * reference checks that stop a deletion, the question, and two hooks. usunPowiazane deletes,
 * inside the deletion's transaction, the rows that name the element. poUsunieciu then takes the
 * matching elements out of the model with UsunDoKosza, table for table, so the two hooks of a kind
 * must change together. PoliczIdentyfikatory recounts the identifiers of flats and residents.
 */
#include "residents/ListyMieszkancow.h"

#include <vector>

#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "database/TDM.h"
#include "designer/EdycjaElementu.h"
#include "residents/KolumnyLokali.h"

namespace ui = platform::ui;

namespace {

template <class Element>
const Element& E(const Object& e) {
    // An unchecked downcast to the element kind the description is for.
    return static_cast<const Element&>(e);
}

template <class Element, class Pole>
KolumnaListy KolumnaTekstu(const QString& naglowek, Pole Element::*pole, int sortowanie) {
    // A left-aligned text column read from a string field through a member pointer. For example,
    // &U::Imie with 1 shows each resident's Imie and sorts by kind 1.
    return {naglowek, [pole](const Object& e) { return QString::fromStdString((E<Element>(e).*pole).str()); },
            ui::DoLewej, sortowanie};
}

// The elements of the container whose field holds the id leave the model.
template <class Element>
void UsunZalezne(Objects* kontener, int Element::*pole, int id) {
    // Without a container there is nothing to drop.
    if (!kontener)
        return;
    // The ids are gathered first and removed in one call after the scan, so the container is not
    // changed while it is being indexed.
    std::vector<int> zalezne;
    for (int i = 0; i < kontener->Rozmiar(); ++i)
        if (E<Element>(*kontener->Element(i)).*pole == id)
            zalezne.push_back(kontener->Element(i)->Id());
    UsunDoKosza(*kontener, zalezne);
}

// While the logic runs, residents, flats and areas are neither added nor
// deleted: it may be passing one through a gate.
std::function<QString()> OdmowaGdyDziala(const char* tekst) {
    // The check runs when a deletion is asked for, not when the description is built; an empty
    // text means no refusal. Every caller passes a literal, which lives for the whole program.
    return [tekst] { return MozgIsRunning() ? QString::fromUtf8(tekst) : QString(); };
}

std::function<QString(const Object&)> Pytanie(const char* tekst) {
    // The same question for every element; the element itself is ignored.
    return [tekst](const Object&) { return QString::fromUtf8(tekst); };
}

} // namespace

OpisListy OpisGrupUzytkownikow() {
    OpisListy opis;
    // The container is read through a lambda on each use, so the description sees the global as it
    // is at that moment.
    opis.kontener = [] { return static_cast<Objects*>(GrupyUzytkownikow); };
    // The groups order by name whatever the kind.
    opis.kolumny = {KolumnaTekstu(QStringLiteral("Nazwa grupy"), &Object_Grupa_Uzytkownikow::Nazwa, 0)};
    opis.tabela = []() -> db::Table& { return DM->TableGrupyUzytkownikow; };
    opis.klucz = "IdGrupyUzytkownikow";
    // Each check pairs a count query bound to :Id with the message shown when that query finds
    // rows.
    opis.odwolania = {{"SELECT count(*) FROM uzytkownicy WHERE IdGrupyUzytkownikow = :Id",
                       QStringLiteral("W tej grupie są użytkownicy. Usuń użytkowników z grupy a następnie tą grupę.")}};
    opis.pytanie = Pytanie("Czy na pewno usunąć wybraną grupę użykowników?");
    opis.tytulUsuwania = QStringLiteral("Usuwanie grupy użykowników");
    // Rights of a group that is gone would open its gates to nobody, and
    // come back linked to nothing at the next load.
    opis.usunPowiazane = [](int id, db::Transaction&) {
        // Only the gate rights are deleted here, because the check above already stops a group
        // that still has residents.
        WykonajDlaId("DELETE FROM grupy_uzytkownikow_bramy WHERE IdGrupyUzytkownikow = :Id", id);
    };
    opis.poUsunieciu = [](int id) {
        // Takes out of the model the gate rights that the statement above deletes from the table.
        UsunZalezne(GrupyUzytkownikowBramy, &Object_Grupa_Uzytkownikow_Brama::IdGrupyUzytkownikow, id);
    };
    return opis;
}

OpisListy OpisUzytkownikow() {
    using U = Object_Uzytkownik;
    OpisListy opis;
    opis.kontener = [] { return static_cast<Objects*>(Uzytkownicy); };
    opis.kolumny = {
        KolumnaTekstu(QStringLiteral("Nazwisko"), &U::Nazwisko, 0),
        KolumnaTekstu(QStringLiteral("Imię"), &U::Imie, 1),
        KolumnaTekstu(QStringLiteral("Adres"), &U::Adres, 2),
        KolumnaTekstu(QStringLiteral("Miejscowość"), &U::Miejscowosc, 3),
        KolumnaTekstu(QStringLiteral("Kod pocztowy"), &U::KodPocztowy, 4),
        KolumnaTekstu(QStringLiteral("Email"), &U::Email, 5),
        {QStringLiteral("Identyfikatory"), [](const Object& e) { return QString::number(E<U>(e).LiczbaIdentyfikatorow); },
         ui::DoLewej, 6, {}, [](const Object& e) { return E<U>(e).LiczbaIdentyfikatorow == 0; }},
        KolumnaTekstu(QStringLiteral("Komentarz"), &U::Komentarz, 7),
    };
    opis.tabela = []() -> db::Table& { return DM->TableUzytkownicy; };
    opis.klucz = "IdUzytkownika";
    // This refusal covers every resident while the logic runs; odmowaElementu below refuses a
    // single resident at any time.
    opis.odmowa = OdmowaGdyDziala("Nie można usunąć użytkownika podczas gdy system jest uruchomiony.");
    // Renters come and go with the parking rentals.
    opis.odmowaElementu = [](const Object& e) {
        return E<U>(e).Wynajmujacy ? QStringLiteral("Użytkownika wynajmującego miejsce nie można usunąć.") : QString();
    };
    opis.pytanie = Pytanie("Czy na pewno usunąć wybranego użykownika?");
    opis.tytulUsuwania = QStringLiteral("Usuwanie użykownika");
    opis.usunPowiazane = [](int id, db::Transaction&) {
        // No reference check stops a resident, so the resident's identifiers and flat links are
        // deleted with the row.
        WykonajDlaId("DELETE FROM identyfikatory WHERE IdUzytkownika = :Id", id);
        WykonajDlaId("DELETE FROM uzytkownicy_lokale WHERE IdUzytkownika = :Id", id);
    };
    opis.poUsunieciu = [](int id) {
        UsunZalezne(Identyfikatory, &Object_Identyfikator::IdUzytkownika, id);
        UsunZalezne(UzytkownicyLokale, &Object_Uzytkownik_Lokal::IdUzytkownika, id);
    };
    return opis;
}

OpisListy OpisAdresow() {
    using A = Object_Adres;
    OpisListy opis;
    // Addresses have no hooks: flats or parking places at the address stop the deletion through
    // the checks below.
    opis.kontener = [] { return static_cast<Objects*>(Adresy); };
    // The addresses order by street and number whatever the kind.
    opis.kolumny = {
        KolumnaTekstu(QStringLiteral("Kod pocztowy"), &A::KodPocztowy, 0),
        KolumnaTekstu(QStringLiteral("Miejscowość"), &A::Miejscowosc, 1),
        KolumnaTekstu(QStringLiteral("Ulica"), &A::Ulica, 2),
        KolumnaTekstu(QStringLiteral("Numer"), &A::Numer, -1),
    };
    opis.tabela = []() -> db::Table& { return DM->TableAdresy; };
    opis.klucz = "IdAdresu";
    opis.odwolania = {
        {"SELECT count(*) FROM lokale WHERE IdAdresu = :Id",
         QStringLiteral("Pod tym adresem są lokale. Usuń lokale z tego adresu, a następnie ten adres.")},
        {"SELECT count(*) FROM miejsca_parkingowe WHERE IdAdresu = :Id",
         QStringLiteral("Pod tym adresem są miejsca parkingowe. Usuń miejsca parkingowe z tego adresu, a następnie "
                        "ten adres.")},
    };
    opis.pytanie = Pytanie("Czy na pewno usunąć wybrany adres?");
    opis.tytulUsuwania = QStringLiteral("Usuwanie adresu");
    return opis;
}

OpisListy OpisLokali() {
    OpisListy opis;
    opis.kontener = [] { return static_cast<Objects*>(Lokale); };
    // The flats list uses the full grid set, the same one RysujKomorkeLokalu paints with.
    opis.kolumny = KolumnySiatkiLokali();
    opis.tabela = []() -> db::Table& { return DM->TableLokale; };
    opis.klucz = "IdLokalu";
    opis.odmowa = OdmowaGdyDziala("Nie można usunąć lokalu podczas gdy system jest uruchomiony.");
    opis.pytanie = Pytanie("Czy na pewno usunąć wybrany lokal?");
    opis.tytulUsuwania = QStringLiteral("Usuwanie lokalu");
    // Flats have no reference checks; group memberships, area memberships, identifiers and
    // resident links that name the flat are deleted with it.
    opis.usunPowiazane = [](int id, db::Transaction&) {
        for (const char* sql : {"DELETE FROM grupy_lokali_lokale WHERE IdLokalu = :Id",
                                "DELETE FROM obszary_obiekty WHERE IdLokalu = :Id",
                                "DELETE FROM identyfikatory WHERE IdLokalu = :Id",
                                "DELETE FROM uzytkownicy_lokale WHERE IdLokalu = :Id"})
            WykonajDlaId(sql, id);
    };
    opis.poUsunieciu = [](int id) {
        // The same four kinds leave the model in the same order as the deletes.
        UsunZalezne(GrupyLokaliLokale, &Object_Grupa_Lokali_Lokal::IdLokalu, id);
        UsunZalezne(ObszaryObiekty, &Object_Obszar_Obiekt::IdLokalu, id);
        UsunZalezne(Identyfikatory, &Object_Identyfikator::IdLokalu, id);
        UsunZalezne(UzytkownicyLokale, &Object_Uzytkownik_Lokal::IdLokalu, id);
    };
    return opis;
}

OpisListy OpisGrupLokali() {
    OpisListy opis;
    opis.kontener = [] { return static_cast<Objects*>(GrupyLokali); };
    // The groups order by name whatever the kind.
    opis.kolumny = {
        KolumnaTekstu(QStringLiteral("Nazwa grupy"), &Object_Grupa_Lokali::Nazwa, 0),
        KolumnaLiczby(QStringLiteral("ID"), [](const Object& e) { return e.Id(); }, 1),
    };
    opis.tabela = []() -> db::Table& { return DM->TableGrupyLokali; };
    opis.klucz = "IdGrupyLokali";
    opis.odwolania = {{"SELECT count(*) FROM grupy_lokali_lokale WHERE IdGrupyLokali = :Id",
                       QStringLiteral("W wybranej grupie lokali są lokale. Usuń lokale z tej grupy, a następnie tę "
                                      "grupę.")}};
    opis.pytanie = Pytanie("Czy na pewno usunąć wybraną grupę lokal?");
    opis.tytulUsuwania = QStringLiteral("Usuwanie grupy lokali");
    // The question dialog gets its own title, separate from tytulUsuwania.
    opis.tytulPytania = QStringLiteral("Usuwanie grupy lokalu");
    // An area membership of a group that is gone would be read by the
    // controllers' programming through the parked group.
    opis.usunPowiazane = [](int id, db::Transaction&) {
        // A group that still holds flats is stopped earlier by the check, so only the area
        // memberships are left to delete.
        WykonajDlaId("DELETE FROM obszary_obiekty WHERE IdGrupyLokali = :Id", id);
    };
    opis.poUsunieciu = [](int id) { UsunZalezne(ObszaryObiekty, &Object_Obszar_Obiekt::IdGrupyLokali, id); };
    return opis;
}

OpisListy OpisObszarow() {
    OpisListy opis;
    // No hooks: objects in the area stop the deletion, and while the logic runs it is refused
    // anyway.
    opis.kontener = [] { return static_cast<Objects*>(Obszary); };
    opis.kolumny = {KolumnaTekstu(QStringLiteral("Obszar"), &Object_Obszar::Nazwa, 0)};
    opis.tabela = []() -> db::Table& { return DM->TableObszary; };
    opis.klucz = "IdObszaru";
    opis.odmowa = OdmowaGdyDziala("Nie można usunąć obszaru podczas gdy system jest uruchomiony.");
    opis.odwolania = {{"SELECT count(*) FROM obszary_obiekty WHERE IdObszaru = :Id",
                       QStringLiteral("W tym obszarze są obiekty. Usuń obiekty z obszaru, a następnie ten obszar.")}};
    opis.pytanie = Pytanie("Czy na pewno usunąć wybrany obszar?");
    opis.tytulUsuwania = QStringLiteral("Usuwanie obszaru");
    return opis;
}

void PoliczIdentyfikatory() {
    // The counters are zeroed before the identifiers' pass; in the reverse order the reset would
    // wipe the new counts. A missing container is skipped.
    if (Lokale)
        Lokale->ZerujLiczniki();
    if (Uzytkownicy)
        Uzytkownicy->ZerujLiczniki();
    if (Identyfikatory)
        Identyfikatory->PoliczPrzypisania();
}
