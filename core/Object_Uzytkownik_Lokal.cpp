/*
 * Keeps the assignments of residents to premises, each holding both ids and resolving them to
 * pointers in Polacz. DodajPrzypisanie and UsunPrzypisanie change the database first and the
 * container only when the database accepted the change. LokaleUzytkownika and UzytkownicyLokalu
 * collect one side of the assignments into another container.
 */
#include "core/Object_Uzytkownik_Lokal.h"

#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

void Object_Uzytkownik_Lokal::Polacz() {
    Uzytkownik = Polaczony<Object_Uzytkownik>(Uzytkownicy, IdUzytkownika);
    Lokal = Polaczony<Object_Lokal>(Lokale, IdLokalu);
}

void Object_Uzytkownik_Lokal::DlaLinkow(Linki& linki) { linki(Uzytkownik, Lokal); }

Object_Uzytkownik_Lokal* Objects_Uzytkownicy_Lokale::DodajRekord(int id, int idUzytkownika, int idLokalu,
                                                                 DataCzas dataCzasAktualizacji) {
    auto* link = static_cast<Object_Uzytkownik_Lokal*>(Nowy(id));
    link->IdUzytkownika = idUzytkownika;
    link->IdLokalu = idLokalu;
    link->DataCzasAktualizacji = dataCzasAktualizacji;
    return link;
}

int Objects_Uzytkownicy_Lokale::Wstaw(const Object_Uzytkownik_Lokal& link, platform::db::Query& q) {
    q.setSql("INSERT INTO uzytkownicy_lokale (IdUzytkownika,IdLokalu,DataCzasAktualizacji) "
             "VALUES (:IdUzytkownika,:IdLokalu,:DataCzasAktualizacji) RETURNING IdUzytkownikLokal;");
    q.param("IdUzytkownika") = link.IdUzytkownika;
    q.param("IdLokalu") = link.IdLokalu;
    q.param("DataCzasAktualizacji") = DataCzasDoBazy(link.DataCzasAktualizacji);
    int id = 0;
    try {
        q.open();
        id = q.field("IdUzytkownikLokal").asInt();
    } catch (const platform::db::DbError&) {
        id = 0;
    }
    q.close();
    return id;
}

bool Objects_Uzytkownicy_Lokale::UsunZBazy(int idUzytkownikLokal, platform::db::Query& q) {
    q.setSql("DELETE FROM uzytkownicy_lokale WHERE IdUzytkownikLokal=:IdUzytkownikLokal");
    q.param("IdUzytkownikLokal") = idUzytkownikLokal;
    try {
        // True means only that the statement ran; a delete that matched no row still returns true.
        q.execSql();
    } catch (const platform::db::DbError&) {
        return false;
    }
    return true;
}

Object_Uzytkownik_Lokal* Objects_Uzytkownicy_Lokale::DodajPrzypisanie(int idUzytkownika, int idLokalu,
                                                                      platform::db::Query& q) {
    Object_Uzytkownik_Lokal nowy(0);
    nowy.IdUzytkownika = idUzytkownika;
    nowy.IdLokalu = idLokalu;
    // Nothing here checks for an existing pair. A second call for the same resident and premises
    // inserts another row unless the database refuses it.
    nowy.DataCzasAktualizacji = TerazLokalnie();
    const int id = Wstaw(nowy, q);
    if (id == 0)
        return nullptr;
    return DodajRekord(id, idUzytkownika, idLokalu, nowy.DataCzasAktualizacji);
}

bool Objects_Uzytkownicy_Lokale::UsunPrzypisanie(int idUzytkownika, int idLokalu, platform::db::Query& q) {
    // By position: the shared cursor stays where its walker left it.
    for (int i = 0; i < Rozmiar(); ++i) {
        auto* link = static_cast<Object_Uzytkownik_Lokal*>(Element(i));
        // Only the first matching link is removed, and a pair that finds no link counts as
        // success.
        if (link->IdUzytkownika != idUzytkownika || link->IdLokalu != idLokalu)
            continue;
        // A link that never got a row has nothing to delete.
        if (link->Id() <= 0)
            return true;
        if (!UsunZBazy(link->Id(), q))
            return false;
        // The element goes only after its row is gone, so a failed delete leaves the container and
        // the database agreeing.
        UsunDoKosza(*this, link->Id());
        return true;
    }
    return true;
}

int Objects_Uzytkownicy_Lokale::LokaleUzytkownika(int idUzytkownika, Objects& cel) const {
    int ile = 0;
    for (int i = Rozmiar() - 1; i >= 0; --i) {
        const auto* link = static_cast<const Object_Uzytkownik_Lokal*>(Element(i));
        if (link->IdUzytkownika == idUzytkownika && link->Lokal) {
            cel.DodajJesliBrak(link->Lokal);
            // The count covers each matching link with resolved premises, whatever DodajJesliBrak
            // does with it, so two links to the same premises count twice. Links whose premises
            // did not resolve are skipped.
            ++ile;
        }
    }
    return ile;
}

int Objects_Uzytkownicy_Lokale::UzytkownicyLokalu(int idLokalu, Objects& cel) const {
    int ile = 0;
    for (int i = Rozmiar() - 1; i >= 0; --i) {
        const auto* link = static_cast<const Object_Uzytkownik_Lokal*>(Element(i));
        // Counts the same way as LokaleUzytkownika, by premises instead of by resident.
        if (link->IdLokalu == idLokalu && link->Uzytkownik) {
            cel.DodajJesliBrak(link->Uzytkownik);
            ++ile;
        }
    }
    return ile;
}
