#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbError.h"

namespace platform::db {
class Table;
}

// Copies of one I/O board at consecutive addresses of its bus: the kind and
// the bus of the board copied, the numbers of its inputs and outputs in
// ascending order, and the name templates, in which "{A}" stands for the
// new board's address and "{N}" for the element's number.
struct PowielanieKarty {
    int IdRodzajKarty = 0;
    int IdMagistrali = 0;
    std::vector<int> Wejscia;
    std::vector<int> Wyjscia;
    int PierwszyAdres = 0;
    int Ilosc = 0;
    std::string WzorKarty;
    std::string WzorWejscia;
    std::string WzorWyjscia;
};

// The stored names' limit, in characters.
constexpr std::size_t DlugoscNazwyKopii = 40;

// The template with its first "{A}" replaced by the address and then, with
// a number, its first "{N}" by the number. Case-sensitive; any further
// occurrence stays as typed.
std::string NazwaZWzoru(std::string_view wzor, int adres, std::optional<int> numer = std::nullopt);

// A name the copies would get that is longer than the stored names can
// hold; nullopt when every one fits.
std::optional<std::string> NazwaKopiiZaDluga(const PowielanieKarty& opis);

// Where writing the copies stopped: the row being written and the
// database's refusal.
struct BladPowielania {
    enum class Wiersz { Karta, Wejscie, Wyjscie };
    Wiersz wiersz;
    int adres;
    int numer; // of the input or output; 0 for the board's row
    platform::db::DbError blad;
};

// Writes every copy, its inputs and its outputs through the three table
// components in one transaction; after the commit adds the new elements to
// the global containers, all boards, then all inputs, then all outputs, each
// linked as it is added. On a database error everything is rolled back,
// nothing enters a container, and the error is returned.
std::optional<BladPowielania> PowielKarte(const PowielanieKarty& opis, platform::db::Table& karty,
                                          platform::db::Table& wejscia, platform::db::Table& wyjscia);
