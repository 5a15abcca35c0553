#pragma once
// mdbtools.h includes glib inside its extern "C", where glib's C++ parts
// cannot compile; included first, glib is already there.
#include <glib.h>
#include <mdbtools.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/access/Table.h"

namespace platform::access {

// An Access file opened read-only through libmdb. Only kandor-mdbread uses
// it: libmdb parses the untrusted file, and whatever it does wrong stays in
// that process. Failures throw ReadError with the message for the operator.
class MdbFile {
public:
    explicit MdbFile(const std::string& path);

    // The user tables, in the catalogue's order.
    std::vector<std::string> tableNames() const;
    // The table's columns, then each row as it is read, so a large table is
    // never held whole. The name is found exactly, else ignoring ASCII case.
    void readTable(const std::string& name, const std::function<void(const std::vector<Column>&)>& columns,
                   const std::function<void(const Row&)>& row);

private:
    struct Close {
        void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
    };

    std::vector<MdbCatalogEntry*> userTables() const;
    MdbCatalogEntry* find(const std::string& name) const;
    std::vector<bool> nulls(MdbTableDef& table, std::vector<MdbField>& fields) const;
    Value cell(const MdbColumn& column, bool isNull, const char* bound, const std::string& table) const;

    std::unique_ptr<MdbHandle, Close> mdb_;
};

} // namespace platform::access
