/*
 * Writes identifier rows at once on DM's connection and records each step in one of three lists.
 * Zastosuj then replays the steps on the global Identifikatory model in a fixed order: deletions,
 * then insertions, then reassignments. After that the recorder is reset to empty. Until Zastosuj
 * runs, the model keeps no trace of what was written, so a caller that rolls back simply never
 * calls it.
 */
#include "residents/ZapisIdentyfikatorow.h"

#include "core/Object_Identyfikator.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "database/TDM.h"

bool ZapisIdentyfikatorow::Usun(int id) {
    db::Query zapytanie(DM->FDConnection);
    zapytanie.setSql("DELETE FROM identyfikatory WHERE IdIdentyfikatora = :Id");
    zapytanie.param("Id") = id;
    // The id is recorded whatever the row count, so Zastosuj passes it to UsunDoKosza either way.
    usuniete_.push_back(id);
    // True only when the DELETE reported at least one affected row.
    return zapytanie.execSql() > 0;
}

// The row takes the entry's dates, so that row and element agree and a
// temporary code keeps its expiry after the next load.
void ZapisIdentyfikatorow::Wstaw(const Object_Identyfikator& wpis, int idUzytkownika) {
    db::Query zapytanie(DM->FDConnection);
    zapytanie.setSql("INSERT INTO identyfikatory (NumerSeryjny, Licznik, Rodzaj, IdUzytkownika, IdLokalu, "
                     "LicznikUzycia, DataCzasUtworzenia, OgraniczenieOd, OgraniczenieDo) VALUES (:NumerSeryjny, "
                     ":Licznik, :Rodzaj, :IdUzytkownika, :IdLokalu, :LicznikUzycia, :DataCzasUtworzenia, "
                     ":OgraniczenieOd, :OgraniczenieDo) RETURNING IdIdentyfikatora");
    zapytanie.param("NumerSeryjny") = wpis.NumerSeryjny().str();
    zapytanie.param("Licznik") = wpis.Licznik;
    zapytanie.param("Rodzaj") = wpis.Rodzaj();
    zapytanie.param("IdUzytkownika") = idUzytkownika;
    zapytanie.param("IdLokalu") = wpis.IdLokalu;
    zapytanie.param("LicznikUzycia") = wpis.LicznikUzycia;
    zapytanie.param("DataCzasUtworzenia") = DataCzasDoBazy(wpis.DataCzasUtworzenia);
    zapytanie.param("OgraniczenieOd") = DataCzasDoBazy(wpis.OgraniczenieOd);
    zapytanie.param("OgraniczenieDo") = DataCzasDoBazy(wpis.OgraniczenieDo);
    // Uses open rather than execSql, because RETURNING yields a result row. Its IdIdentyfikatora
    // is the id the model element will carry.
    zapytanie.open();
    // Only the entry's address is kept, which is why the entry must outlive this object until
    // Zastosuj.
    nowe_.push_back({zapytanie.field("IdIdentyfikatora").asInt(), &wpis, idUzytkownika});
}

void ZapisIdentyfikatorow::Przejmij(int id, int idUzytkownika, std::optional<int> idLokalu) {
    db::Query zapytanie(DM->FDConnection);
    // Without a flat, the statement leaves IdLokalu out, so the row keeps the flat it had.
    zapytanie.setSql(idLokalu ? "UPDATE identyfikatory SET IdUzytkownika = :IdUzytkownika, IdLokalu = :IdLokalu "
                                "WHERE IdIdentyfikatora = :Id"
                              : "UPDATE identyfikatory SET IdUzytkownika = :IdUzytkownika WHERE IdIdentyfikatora = :Id");
    zapytanie.param("IdUzytkownika") = idUzytkownika;
    if (idLokalu)
        zapytanie.param("IdLokalu") = *idLokalu;
    zapytanie.param("Id") = id;
    zapytanie.execSql();
    przejete_.push_back({id, idUzytkownika, idLokalu});
}

void ZapisIdentyfikatorow::Zastosuj() {
    // Deletions go first, before any new element is added.
    for (int id : usuniete_)
        UsunDoKosza(*Identyfikatory, id);
    for (const Nowy& nowy : nowe_) {
        const Object_Identyfikator& w = *nowy.wpis;
        // The element takes the row's id and the user passed to Wstaw, not the entry's own user;
        // the flat, kind, serial, counters and dates come from the entry.
        Identyfikatory
            ->DodajRekord(nowy.id, nowy.idUzytkownika, w.IdLokalu, w.Rodzaj(), w.NumerSeryjny(), w.Licznik,
                          w.LicznikUzycia, w.DataCzasUtworzenia, w.OgraniczenieOd, w.OgraniczenieDo)
            ->Polacz();
    }
    for (const Przejety& p : przejete_)
        if (auto* identyfikator = static_cast<Object_Identyfikator*>(Identyfikatory->Znajdz(p.id))) {
            identyfikator->IdUzytkownika = p.idUzytkownika;
            // nullopt keeps the element's flat, matching the UPDATE that leaves IdLokalu out.
            identyfikator->IdLokalu = p.idLokalu.value_or(identyfikator->IdLokalu);
            identyfikator->Polacz();
        }
    *this = {};
}
