/*
 * Maps each flat id to the ids of the users linked to it, using one static index. The index is
 * built in one walk over the global UzytkownicyLokale. It is built again whenever the address or
 * the Zmiany counter of the links or of the users differs from the snapshot taken at the last
 * build.
 */
#include "residents/UzytkownicyLokali.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"

namespace {

// The snapshot compared on each call. A container swapped for another, or a counted change in
// either one, forces a rebuild.
struct Stan {
    const Objects* linki = nullptr;
    std::uint64_t zmianyLinkow = 0;
    const Objects* uzytkownicy = nullptr;
    std::uint64_t zmianyUzytkownikow = 0;
    bool operator==(const Stan&) const = default;
};

Stan Teraz() {
    return {UzytkownicyLokale, UzytkownicyLokale ? UzytkownicyLokale->Zmiany() : 0, Uzytkownicy,
            Uzytkownicy ? Uzytkownicy->Zmiany() : 0};
}

} // namespace

const std::vector<int>& UzytkownicyLokaluZIndeksu(int idLokalu) {
    static Stan stan;
    static bool zbudowany = false;
    static std::unordered_map<int, std::vector<int>> indeks;
    static const std::vector<int> brak;
    // Rebuilds on the first call or on any difference in the snapshot; stan is taken again before
    // the walk.
    if (!zbudowany || !(stan == Teraz())) {
        indeks.clear();
        stan = Teraz();
        zbudowany = true;
        // From the last link to the first, as UzytkownicyLokalu walks them.
        for (int i = UzytkownicyLokale ? UzytkownicyLokale->Rozmiar() - 1 : -1; i >= 0; --i) {
            const auto* link = static_cast<const Object_Uzytkownik_Lokal*>(UzytkownicyLokale->Element(i));
            // Links without a user are skipped. A flat whose links all lack one gets no entry and
            // so gets brak.
            if (!link->Uzytkownik)
                continue;
            std::vector<int>& lokalu = indeks[link->IdLokalu];
            // The linear search keeps a user at its first position in the walk and drops repeated
            // links of the same user.
            if (std::find(lokalu.begin(), lokalu.end(), link->Uzytkownik->Id()) == lokalu.end())
                lokalu.push_back(link->Uzytkownik->Id());
        }
    }
    const auto it = indeks.find(idLokalu);
    // The reference points into the static map, so it stays valid only until a later call rebuilds
    // the index.
    return it == indeks.end() ? brak : it->second;
}
