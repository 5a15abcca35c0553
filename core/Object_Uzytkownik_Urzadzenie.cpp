/*
 * Implements the resident-device records: linking each to its resident and flat, ordering them by
 * e-mail, filling one from stored fields, deleting one, and finding one by its cloud id. A delete
 * removes the database row first and only then sends the element to the trash, so a refused delete
 * leaves the container unchanged.
 */
#include "core/Object_Uzytkownik_Urzadzenie.h"

#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

// Resolves the resident and flat ids against the Uzytkownicy and Lokale containers; until this
// runs, both pointers stay null.
void Object_Uzytkownik_Urzadzenie::Polacz() {
    Uzytkownik = Polaczony<Object_Uzytkownik>(Uzytkownicy, IdUzytkownika);
    Lokal = Polaczony<Object_Lokal>(Lokale, IdLokalu);
}

void Object_Uzytkownik_Urzadzenie::DlaLinkow(Linki& linki) { linki(Uzytkownik, Lokal); }

// The e-mails are compared with std::string::compare, so the order is by byte value: "Bob@x" sorts
// before "alice@x", because 'B' is 0x42 and 'a' is 0x61.
int Objects_Uzytkownicy_Urzadzenia::Porownaj(int rodzaj, const Object* a, const Object* b) const {
    if (rodzaj != 0)
        return 0;
    const int wynik = static_cast<const Object_Uzytkownik_Urzadzenie*>(a)->Email.str().compare(
        static_cast<const Object_Uzytkownik_Urzadzenie*>(b)->Email.str());
    return Znak(wynik);
}

Object_Uzytkownik_Urzadzenie* Objects_Uzytkownicy_Urzadzenia::DodajRekord(int id, std::int32_t idUserDeviceCloud,
                                                                          int idUzytkownika, int idLokalu,
                                                                          int idUrzadzenia, std::string_view email,
                                                                          std::int32_t rodzaj, bool istnieje,
                                                                          int idZarvoKlawiatury,
                                                                          DataCzas dataCzasAktualizacji) {
    // The cast holds because this container's Utworz makes only Object_Uzytkownik_Urzadzenie.
    // Unlike the actions' DodajRekord, this does not call Polacz, so Uzytkownik and Lokal stay
    // null until a link pass.
    auto* urzadzenie = static_cast<Object_Uzytkownik_Urzadzenie*>(Nowy(id));
    urzadzenie->IdUserDeviceCloud = idUserDeviceCloud;
    urzadzenie->IdUzytkownika = idUzytkownika;
    urzadzenie->IdLokalu = idLokalu;
    urzadzenie->IdUrzadzenia = idUrzadzenia;
    urzadzenie->Email = email;
    urzadzenie->Rodzaj = rodzaj;
    urzadzenie->Istnieje = istnieje;
    urzadzenie->IdZarvoKlawiatury = idZarvoKlawiatury;
    urzadzenie->DataCzasAktualizacji = dataCzasAktualizacji;
    return urzadzenie;
}

bool Objects_Uzytkownicy_Urzadzenia::UsunZBazy(int idUzytkownikUrzadzenie, platform::db::Query& q) {
    q.setSql("DELETE FROM uzytkownicy_urzadzenia WHERE IdUzytkownikUrzadzenie=:IdUzytkownikUrzadzenie");
    q.param("IdUzytkownikUrzadzenie") = idUzytkownikUrzadzenie;
    try {
        // Only DbError is turned into false; any other exception leaves this function.
        q.execSql();
    } catch (const platform::db::DbError&) {
        return false;
    }
    return true;
}

bool Objects_Uzytkownicy_Urzadzenia::UsunUrzadzenie(int idUzytkownikUrzadzenie, platform::db::Query& q) {
    if (!UsunZBazy(idUzytkownikUrzadzenie, q))
        return false;
    // Reached only after the row is gone, so the element and its row never part ways on a refused
    // delete.
    UsunDoKosza(*this, idUzytkownikUrzadzenie);
    return true;
}

Object_Uzytkownik_Urzadzenie* Objects_Uzytkownicy_Urzadzenia::ZnajdzCloud(std::int32_t idUserDeviceCloud) const {
    // The walk runs from the end, so the last match in container order wins. Devices the service
    // does not know yet all hold 0, so a search for 0 returns the last of them.
    for (int i = Rozmiar() - 1; i >= 0; --i) {
        auto* urzadzenie = static_cast<Object_Uzytkownik_Urzadzenie*>(Element(i));
        if (urzadzenie->IdUserDeviceCloud == idUserDeviceCloud)
            return urzadzenie;
    }
    return nullptr;
}
