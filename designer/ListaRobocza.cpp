/*
 * Helpers for lists edited in memory and written back with their element: temporary ids for new
 * entries, deleting old rows by key, and appending new ones.
 */
#include "designer/ListaRobocza.h"

#include <algorithm>

#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace db = platform::db;

int IdTymczasowe(const Objects& lista) {
    // Starting at 0 keeps the result negative: ids 5, -1 and -3 give -4, and an empty list gives
    // -1.
    int najmniejszy = 0;
    for (int i = 0; i < lista.Rozmiar(); ++i)
        najmniejszy = std::min(najmniejszy, lista.Element(i)->Id());
    return najmniejszy - 1;
}

std::vector<int> UsunWiersze(db::Table& tabela, db::Transaction& transakcja, const char* klucz,
                             const std::vector<int>& ids) {
    transakcja.refreshAfterRollback(tabela);
    std::vector<int> usuniete;
    for (int id : ids)
        if (tabela.locateOrFetch(klucz, db::Value(id))) {
            tabela.del();
            usuniete.push_back(id);
        }
    return usuniete;
}

int DopiszWiersz(db::Table& tabela, const char* klucz,
                 std::initializer_list<std::pair<const char*, db::Value>> kolumny) {
    tabela.append();
    for (const auto& [nazwa, wartosc] : kolumny)
        tabela.field(nazwa) = wartosc;
    tabela.post();
    return tabela.field(klucz).asInt();
}
