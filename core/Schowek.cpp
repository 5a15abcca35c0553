/*
 * Copies the model's identifiers into a window's list, and moves entries between such lists and
 * the global clipboard Schowek. Every copy goes through Kopiuj, which adds a record to the target
 * under a chosen id. A cut empties the clipboard, copies the chosen rows to it and removes them
 * from the list. A paste copies the entries back, with a fresh temporary id for any whose id the
 * model now gives another identifier, and then empties the clipboard.
 */
#include "core/Schowek.h"

#include <algorithm>
#include <climits>

#include "core/Object_Identyfikator.h"
#include "core/Objects_globals.h"

int NoweIdTymczasowe() {
    // Main thread only, as every window that makes entries.
    static int nastepne = INT_MIN;
    // The first call gives INT_MIN, the next INT_MIN + 1.
    return nastepne++;
}

namespace {

Object_Identyfikator* Kopiuj(Objects_Identyfikatory& cel, const Object_Identyfikator& wzor, int id) {
    Object_Identyfikator* kopia = cel.DodajRekord(id, wzor.IdUzytkownika, wzor.IdLokalu, wzor.Rodzaj(),
                                                  wzor.NumerSeryjny(), wzor.Licznik, wzor.LicznikUzycia,
                                                  wzor.DataCzasUtworzenia, wzor.OgraniczenieOd, wzor.OgraniczenieDo);
    // DodajRekord takes no saved counter, so it is copied once the record exists.
    kopia->LicznikZapisany = wzor.LicznikZapisany;
    return kopia;
}

// The clipboard outlives a restore or a new database: the model's
// identifier of an entry's id may then be another one, and the entry
// stands for none, as one whose identifier was deleted since the cut.
bool InnyPodTymId(const Object_Identyfikator& wpis) {
    const auto* zapisany = Polaczony<Object_Identyfikator>(Identyfikatory, wpis.Id());
    // An id the model no longer holds counts as the same identifier, so that entry keeps its id.
    return zapisany &&
           (zapisany->Rodzaj() != wpis.Rodzaj() || zapisany->NumerSeryjny().str() != wpis.NumerSeryjny().str());
}

} // namespace

Object_Identyfikator* KopiujIdentyfikator(Objects_Identyfikatory& cel, const Object_Identyfikator& wzor) {
    return Kopiuj(cel, wzor, wzor.Id());
}

int KopiujIdentyfikatory(Objects_Identyfikatory& lista, const std::function<bool(const Object_Identyfikator&)>& nalezy,
                         int idSzukanego) {
    lista.Wyczysc();
    int wiersz = 0;
    for (int i = 0; Identyfikatory && i < Identyfikatory->Rozmiar(); ++i) {
        const auto& identyfikator = static_cast<const Object_Identyfikator&>(*Identyfikatory->Element(i));
        if (!nalezy(identyfikator))
            continue;
        KopiujIdentyfikator(lista, identyfikator);
        if (idSzukanego != 0 && identyfikator.Id() == idSzukanego)
            wiersz = lista.Rozmiar();
    }
    return wiersz;
}

void WytnijDoSchowka(Objects_Identyfikatory& lista, int pierwsza, int ostatnia) {
    if (!Schowek || lista.Rozmiar() == 0)
        return;
    Schowek->Wyczysc();
    pierwsza = std::max(pierwsza, 0);
    // Walking downwards, each removal shifts only rows already visited; pierwsza 1 and ostatnia 10
    // on four rows visit 3, 2, 1.
    for (int i = std::min(ostatnia, lista.Rozmiar() - 1); i >= pierwsza; --i) {
        KopiujIdentyfikator(*Schowek, static_cast<const Object_Identyfikator&>(*lista.Element(i)));
        lista.UsunNaPozycji(i);
    }
}

int WklejZeSchowka(Objects_Identyfikatory& lista) {
    if (!Schowek)
        return 0;
    int dodane = 0;
    for (int i = 0; i < Schowek->Rozmiar(); ++i) {
        const auto& wpis = static_cast<const Object_Identyfikator&>(*Schowek->Element(i));
        const int id = InnyPodTymId(wpis) ? NoweIdTymczasowe() : wpis.Id();
        if (lista.Znajdz(id))
            continue;
        Kopiuj(lista, wpis, id);
        ++dodane;
    }
    // Entries skipped because the list already shows them are dropped as well.
    Schowek->Wyczysc();
    return dodane;
}
