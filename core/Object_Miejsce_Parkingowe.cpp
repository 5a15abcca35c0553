/*
 * Links a parking space's stored ids to the address, flat, renting and occupying users, renting
 * group and gate they name, and orders and creates spaces for the list. DodajRekord stores only
 * the ids; Polacz fills the pointers from the global lists, and ObejdzPowiazania passes those
 * pointers to a walk over links. The sort kinds compare address parts with the natural comparison
 * of Objects and compare the space's name exactly.
 */
#include "core/Object_Miejsce_Parkingowe.h"

#include "core/Object_Adres.h"
#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"

namespace {

int Naturalnie(std::string_view a, std::string_view b) { return Objects::PorownajNaturalnie(a, b); }

// string_view::compare orders by character values and returns any negative, zero or positive
// value, not just -1, 0 or 1.
int Dokladnie(std::string_view a, std::string_view b) { return a.compare(b); }

} // namespace

void Object_Miejsce_Parkingowe::Polacz() {
    Adres = Polaczony<Object_Adres>(Adresy, IdAdresu);
    Lokal = Polaczony<Object_Lokal>(Lokale, IdLokalu);
    UzytkownikWynajmujacy = Polaczony<Object_Uzytkownik>(Uzytkownicy, IdUzytkownikaWynajmujacego);
    UzytkownikZajmujacy = Polaczony<Object_Uzytkownik>(Uzytkownicy, IdUzytkownikaZajmujacego);
    Grupa = Polaczony<Object_Grupa_Uzytkownikow>(GrupyUzytkownikow, IdGrupyUzytkownikowWynajmujacy);
    Brama = Polaczony<Object_Brama>(Bramy, IdBramy);
}

void Object_Miejsce_Parkingowe::ObejdzPowiazania(ObchodPowiazan& obchod) {
    obchod(Adres, Lokal, UzytkownikWynajmujacy, UzytkownikZajmujacy, Grupa, Brama);
}

int Objects_Miejsca_Parkingowe::Porownaj(int rodzaj, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Miejsce_Parkingowe&>(*oa);
    const auto& b = static_cast<const Object_Miejsce_Parkingowe&>(*ob);
    // Address parts count only when both spaces are linked to an address. If either is not, kinds
    // 0 and 1 go straight to the name.
    const bool adresy = a.Adres && b.Adres;
    int r = 0;
    switch (rodzaj) {
    case 0:
        // Each assignment inside the || chain ends the chain at its first nonzero result, which is
        // returned; when all four parts tie, the name decides.
        if (adresy && ((r = Naturalnie(a.Adres->KodPocztowy, b.Adres->KodPocztowy)) ||
                       (r = Naturalnie(a.Adres->Miejscowosc, b.Adres->Miejscowosc)) ||
                       (r = Naturalnie(a.Adres->Ulica, b.Adres->Ulica)) ||
                       (r = Naturalnie(a.Adres->Numer, b.Adres->Numer))))
            return r;
        return Dokladnie(a.Nazwa, b.Nazwa);
    case 1:
        if (adresy && ((r = Naturalnie(a.Adres->Miejscowosc, b.Adres->Miejscowosc)) ||
                       (r = Naturalnie(a.Adres->KodPocztowy, b.Adres->KodPocztowy)) ||
                       (r = Naturalnie(a.Adres->Ulica, b.Adres->Ulica)) ||
                       (r = Naturalnie(a.Adres->Numer, b.Adres->Numer))))
            return r;
        return Dokladnie(a.Nazwa, b.Nazwa);
    // This kind compares the name first and the address parts after it. Nothing falls back to the
    // id, so two spaces can compare as equal here.
    case 2:
        if ((r = Dokladnie(a.Nazwa, b.Nazwa)))
            return r;
        if (adresy && ((r = Naturalnie(a.Adres->Ulica, b.Adres->Ulica)) ||
                       (r = Naturalnie(a.Adres->KodPocztowy, b.Adres->KodPocztowy)) ||
                       (r = Naturalnie(a.Adres->Miejscowosc, b.Adres->Miejscowosc)) ||
                       (r = Naturalnie(a.Adres->Numer, b.Adres->Numer))))
            return r;
        return 0;
    // Unknown kinds treat every pair as equal.
    default:
        return 0;
    }
}

// Only ids are stored here; the pointers stay null until Polacz runs.
Object_Miejsce_Parkingowe* Objects_Miejsca_Parkingowe::DodajRekord(int id, int idAdresu, int idLokalu,
                                                                   std::string_view nazwa, bool doWynajecia,
                                                                   int idUzytkownikaWynajmujacego,
                                                                   int idUzytkownikaZajmujacego,
                                                                   std::int32_t idParkingPlaceCloud,
                                                                   int idGrupyUzytkownikowWynajmujacy, int idBramy) {
    auto* m = static_cast<Object_Miejsce_Parkingowe*>(Nowy(id));
    m->IdAdresu = idAdresu;
    m->IdLokalu = idLokalu;
    m->Nazwa = nazwa;
    m->DoWynajecia = doWynajecia;
    m->IdUzytkownikaWynajmujacego = idUzytkownikaWynajmujacego;
    m->IdUzytkownikaZajmujacego = idUzytkownikaZajmujacego;
    m->IdParkingPlaceCloud = idParkingPlaceCloud;
    m->IdGrupyUzytkownikowWynajmujacy = idGrupyUzytkownikowWynajmujacy;
    m->IdBramy = idBramy;
    return m;
}
