/*
 * Turns the ADMIN fixture's manifest.json into platform::access tables, and keeps tables in memory
 * for tests that read no file. MemorySource's map is keyed by exact name for add, remove and
 * operator[], while table matches names through mdb::sameName.
 */
#include "tests/support/AdminFixture.h"
#include "tests/support/BuildPaths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace mdb = platform::access;

std::string AdminFixturePath() { return SourcePath("tests/fixtures/admin/admin-jet4.mdb"); }

namespace {

// Only "Long Integer" is an integer column; every other Access type is read as text.
mdb::Value::Type ColumnType(const std::string& accessType) {
    return accessType == "Long Integer" ? mdb::Value::Type::Integer : mdb::Value::Type::Text;
}

// JSON null becomes an empty Value; a cell that is neither null nor an integer must be a string,
// or get throws.
mdb::Value Cell(const nlohmann::json& cell) {
    if (cell.is_null())
        return {};
    if (cell.is_number_integer())
        return cell.get<std::int64_t>();
    return cell.get<std::string>();
}

} // namespace

std::vector<mdb::Table> AdminManifestTables() {
    std::ifstream file(SourcePath("tests/fixtures/admin/manifest.json"));
    const nlohmann::json manifest = nlohmann::json::parse(file);
    std::vector<mdb::Table> tables;
    for (const auto& t : manifest.at("tables")) {
        mdb::Table table{t.at("name").get<std::string>(), {}, {}};
        for (const auto& c : t.at("columns"))
            table.columns.push_back({c.at("name").get<std::string>(), ColumnType(c.at("type").get<std::string>())});
        // Each row is a JSON array whose nth cell belongs to the nth column.
        for (const auto& r : t.at("rows")) {
            mdb::Row row;
            for (const auto& cell : r)
                row.push_back(Cell(cell));
            table.rows.push_back(std::move(row));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

MemorySource::MemorySource(const std::vector<mdb::Table>& tables) {
    for (const mdb::Table& table : tables)
        add(table);
}

// A table with the same exact name is replaced; the key is copied out before the table is moved
// from.
void MemorySource::add(mdb::Table table) {
    const std::string name = table.name;
    tables_[name] = std::move(table);
}

mdb::Table& MemorySource::operator[](const std::string& name) { return tables_.at(name); }

void MemorySource::remove(const std::string& name) { tables_.erase(name); }

std::vector<std::string> MemorySource::tableNames() {
    std::vector<std::string> names;
    for (const auto& [name, table] : tables_)
        names.push_back(name);
    return names;
}

// Returns a copy of the first table in key order whose name matches, and throws ReadError when
// none does.
mdb::Table MemorySource::table(const std::string& name) {
    for (const auto& [key, table] : tables_)
        if (mdb::sameName(key, name))
            return table;
    throw mdb::ReadError("W pliku nie ma tabeli " + name + ".");
}
