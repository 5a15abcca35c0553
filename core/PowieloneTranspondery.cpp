/*
 * Finds the transponders whose 16-bit codes collide, and recounts assignments after a search.
 * KodTranspondera reduces a serial to its code. PowieloneTranspondery keys a map by that code and
 * holds the first transponder of each code until a second one turns up. It then collects each
 * member of every colliding group once and sorts the list with PorownajKodyOdKonca.
 */
#include "core/PowieloneTranspondery.h"

#include <algorithm>
#include <unordered_map>

#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "platform/db/TextFormat.h"

namespace {

constexpr int RodzajTransponder = 2;

} // namespace

std::uint16_t KodTranspondera(std::string_view numer) {
    std::size_t i = numer.find_first_not_of(" \t");
    std::uint16_t kod = 0;
    // Each hex digit shifts in from the right and the cast drops the older bits, so " 1A2B3C"
    // gives 0x2B3C; the first non-hex character ends the run, and no hex digit at all gives 0.
    for (int cyfra = 0; i < numer.size() && (cyfra = platform::db::text_format::hexDigit(numer[i])) >= 0; ++i)
        kod = static_cast<std::uint16_t>((kod << 4) | cyfra);
    return kod;
}

bool PorownajKodyOdKonca(const Object_Identyfikator* a, const Object_Identyfikator* b) {
    const std::string_view na = a->NumerSeryjny();
    const std::string_view nb = b->NumerSeryjny();
    // Descending order of the reversed texts: at the first differing
    // character from the end the greater goes first, and of two texts where
    // one ends the other, the longer goes first.
    const auto mniejszy = [](char x, char y) { return static_cast<signed char>(x) < static_cast<signed char>(y); };
    if (std::lexicographical_compare(nb.rbegin(), nb.rend(), na.rbegin(), na.rend(), mniejszy))
        return true;
    if (std::lexicographical_compare(na.rbegin(), na.rend(), nb.rbegin(), nb.rend(), mniejszy))
        return false;
    // Only equal serials reach here, and the id keeps the order strict.
    return a->Id() < b->Id();
}

std::vector<Object_Identyfikator*> PowieloneTranspondery(const Objects_Identyfikatory& identyfikatory) {
    std::unordered_map<std::uint16_t, Object_Identyfikator*> pierwsze;
    std::vector<Object_Identyfikator*> lista;
    for (int i = 0; i < identyfikatory.Rozmiar(); ++i) {
        auto* identyfikator = static_cast<Object_Identyfikator*>(identyfikatory.Element(i));
        if (identyfikator->Rodzaj() != RodzajTransponder)
            continue;
        const std::uint16_t kod = KodTranspondera(identyfikator->NumerSeryjny());
        // A serial with no leading hex digit also gives 0, so it is skipped as well.
        if (kod == 0)
            continue;
        // Three transponders of one code: the first is stored; the second pushes it, nulls its
        // slot and joins; the third joins alone.
        const auto [wpis, nowy] = pierwsze.try_emplace(kod, identyfikator);
        if (nowy)
            continue;
        // The first of a group joins the list with its second member.
        if (wpis->second) {
            lista.push_back(wpis->second);
            wpis->second = nullptr;
        }
        lista.push_back(identyfikator);
    }
    std::sort(lista.begin(), lista.end(), PorownajKodyOdKonca);
    return lista;
}

void PoliczPrzypisaniaPoWyszukaniu() {
    Lokale->SortujPonownie();
    // The counters are zeroed before PoliczPrzypisania, so the count starts from zero rather than
    // adding to earlier totals.
    Lokale->ZerujLiczniki();
    Uzytkownicy->ZerujLiczniki();
    Identyfikatory->PoliczPrzypisania();
}
