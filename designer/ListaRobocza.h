#pragma once
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/Object.h"
#include "core/UsunDoKosza.h"
#include "platform/db/Value.h"

namespace platform::db {
class Table;
class Transaction;
} // namespace platform::db

// The id of a working-list entry that has no row yet: below every id in the
// list, -1 for the first, so no two entries of a list share an id.
int IdTymczasowe(const Objects& lista);

// A working list written back in the transaction of its element's row: the
// old rows go first, and the table reads its rows again should the
// transaction roll back, so call this before any DopiszWiersz on the table.
// A row written by another component is looked for again after a fresh
// read, so none of the old rows stays behind. The keys of the rows found
// and deleted.
std::vector<int> UsunWiersze(platform::db::Table& tabela, platform::db::Transaction& transakcja, const char* klucz,
                             const std::vector<int>& ids);

// Appends a row with these columns; its new key.
int DopiszWiersz(platform::db::Table& tabela, const char* klucz,
                 std::initializer_list<std::pair<const char*, platform::db::Value>> kolumny);
