#pragma once
#include <string>
#include <vector>

#include "core/DataCzas.h"
#include "platform/db/Value.h"

// The statements of the event and change reports. Every value the operator
// chose is a bound parameter ($1, $2, ...); id lists go as arrays, so an
// empty list matches nothing and needs no special text.
struct ZapytanieRaportu {
    std::string sql;
    std::vector<platform::db::Value> parametry;
};

struct FiltrRaportuZdarzen {
    enum Sortowanie { PoDacie, PoNazwie, PoRodzaju };

    // The pickers' values; both are taken to the minute, and the whole "to"
    // minute is reported.
    DataCzas od{};
    DataCzas doCzasu{};
    bool ruchKolowy = true;
    bool ruchPieszy = true;
    // Event kinds chosen themselves or through their tags.
    std::vector<int> rodzaje;
    std::vector<int> wbudowane;
    std::vector<int> centrale;
    std::vector<int> klawiatury;
    // Controller events without a keypad.
    bool bezKlawiatury = true;
    std::vector<int> bramy;
    // Letters and digits: identifiers' serials and transponders in
    // hexadecimal, matched ignoring case. Digits only: PIN codes and flat
    // numbers.
    std::vector<std::string> identyfikatory;
    std::vector<std::string> kody;
    std::vector<std::string> lokale;
    Sortowanie sortowanie = PoDacie;
};

// The kinds of event that carry any of the tags.
ZapytanieRaportu ZapytanieRodzajowTagow(const std::vector<int>& tagi);

// The vehicle events, the controller events or both, with the 18 columns
// the report's elements name. Empty text when neither traffic is wanted.
ZapytanieRaportu ZapytanieRaportuZdarzen(const FiltrRaportuZdarzen& filtr);

// The change register's rows of the chosen kinds from the first day to the
// end of the last (the pickers' times ignored), serials as 32 upper-case
// hexadecimal digits.
enum class SortowanieZmian { PoDacie, PoZmianie };
ZapytanieRaportu ZapytanieRaportuZmian(DataCzas od, DataCzas doDnia, const std::vector<int>& rodzaje,
                                       SortowanieZmian sortowanie);
