#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/DataCzas.h"
#include "platform/access/Table.h"

#include "platform/db/Command.h"
#include "platform/db/Query.h"

namespace platform::db {
class Connection;
class Table;
} // namespace platform::db

// Brings the database of the older administration program ADMIN into the
// tables of this one: its controllers, readers (as keypads), areas, groups
// of persons (as flat groups), persons (as flats, with addresses found or
// made by street) and identifiers (as transponders), with the memberships.
//
// Replacing empties the controllers, keypads, flats, addresses, areas,
// flat groups, identifiers and also the residents with their groups first;
// merging (dolacz) puts every ADMIN key above the largest key of its target
// table and fails on any ADMIN controller the database already has.
//
// The nine source tables are read whole (one run of the reader) before
// anything is written; then everything is one transaction on the connection
// given, in which every statement must succeed: any failure rolls all of it
// back, and only a commit the server accepted is success. The connection is
// the caller's own, so the import can run off the main thread; nothing here
// touches the data module or the model.
class ImportAdmin {
public:
    struct Komunikat {
        std::string naglowek;
        std::string tekst;
    };

    ImportAdmin(platform::db::Connection& polaczenie, platform::access::Source& zrodlo, int comCentrali,
                int adresCentraliPC, bool dolacz);

    bool RunImport();
    // Why the import failed, for the operator before the window's own
    // message; nothing when a step had nothing more to say.
    const std::optional<Komunikat>& Blad() const { return blad_; }

    static constexpr const char* kBladImportu = "Błąd importu danych";
    static constexpr const char* kNiezgodnosc = "Niezgodność danych";

private:
    bool Kroki();
    bool CzytajZrodlo();
    bool ClearTables();
    bool ReadIdOffsets();
    bool ImportControllers();
    bool CentralaJuzJest(std::int32_t nr, std::int32_t adres, std::int32_t klucz, const std::string& nazwa);
    bool ImportIdentifiers();
    bool ImportReaders();
    bool ImportAreas();
    bool ImportGroups();
    bool ImportPersons();
    std::unordered_map<std::string, int> Adresy();
    int NajwiekszyKlucz(const char* tabela, const char* kolumna);
    void WykonajPolecenie(const std::string& sql);
    bool ImportPersonsInGroups();
    bool ImportPersonsInAreas();
    bool ImportGroupsInAreas();
    bool AssignFlatControllers();
    bool ResetSequences();

    // Runs a step; an exception it throws becomes the import's message.
    template <class Krok>
    bool Wykonaj(Krok krok);
    // Appends a row of the table cel for each row of the source table, as
    // wiersz sets its fields (given the source row and its number).
    template <class Wiersz>
    bool Przepisz(const char* zrodlo, const char* cel, Wiersz wiersz);
    const platform::access::Table& Zrodlo(const char* nazwa) const;

    platform::db::Connection& polaczenie_;
    platform::db::Query zapytanie_;
    platform::db::Command polecenie_;
    platform::access::Source& zrodlo_;
    const int comCentrali_;
    const int adresCentraliPC_;
    const bool dolacz_;
    DataCzas teraz_{};
    std::map<std::string, platform::access::Table> tabele_;
    std::optional<Komunikat> blad_;

    // The largest keys before a merge; 0 when replacing.
    int offsetGrupyLokali_ = 0;
    int offsetCentrali_ = 0;
    int offsetLokali_ = 0;
    int offsetObszarow_ = 0;
};

// An identifier as readers report codes: lower case, without leading zeros
// ("00A1B2C4" is "a1b2c4", "000" is "0").
std::string KodIdentyfikatora(std::string_view wartosc);
