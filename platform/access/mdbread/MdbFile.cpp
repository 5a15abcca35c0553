#include "platform/access/mdbread/MdbFile.h"

#include <mdbtools.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/access/Stream.h"

namespace platform::access {

namespace {

// Each text is converted into a buffer of this size; a memo of the 65,535
// characters Access lets an operator type, three UTF-8 bytes each, fits.
constexpr std::size_t kBindSize = std::size_t{256} << 10;
// Where libmdb cut a text to the buffer, the last character may not have
// fitted whole either.
constexpr std::size_t kCutMargin = 4;
// The row offsets of a data page carry two flags in their top bits.
constexpr int kOffsetMask = 0x1fff;

Value::Type typeOf(int columnType) {
    switch (columnType) {
    case MDB_BOOL:
        return Value::Type::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return Value::Type::Integer;
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return Value::Type::Real;
    default:
        return Value::Type::Text;
    }
}

template <typename T>
T little(const unsigned char* bytes) {
    unsigned char ordered[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        ordered[std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i] = bytes[i];
    T value;
    std::memcpy(&value, ordered, sizeof(T));
    return value;
}

// A number straight from the row's bytes, without a round trip through text.
Value number(MdbHandle* mdb, const MdbColumn& column) {
    const unsigned char* at = mdb->pg_buf + column.cur_value_start;
    const int size = column.cur_value_len;
    switch (column.col_type) {
    case MDB_BYTE:
        if (size == 1)
            return std::int64_t{little<std::uint8_t>(at)};
        break;
    case MDB_INT:
        if (size == 2)
            return std::int64_t{little<std::int16_t>(at)};
        break;
    case MDB_LONGINT:
        if (size == 4)
            return std::int64_t{little<std::int32_t>(at)};
        break;
    case MDB_FLOAT:
        if (size == 4)
            return double{little<float>(at)};
        break;
    case MDB_DOUBLE:
        if (size == 8)
            return little<double>(at);
        break;
    }
    throw ReadError("Kolumna " + toUtf8(column.name) + " ma wartość nieprawidłowej długości.");
}

struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

} // namespace

MdbFile::MdbFile(const std::string& path) {
    // Access 97 files hold text in the code page of the Windows that wrote
    // them; ADMIN ran on Polish Windows. Read when the file is opened.
    setenv("MDB_JET3_CHARSET", "CP1250", 1);
    mdb_.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb_)
        throw ReadError("Nie można otworzyć pliku " + toUtf8(path) + " jako bazy Access.");
    mdb_set_bind_size(mdb_.get(), kBindSize);
    mdb_set_date_fmt(mdb_.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb_.get(), "%Y-%m-%d");
    if (!mdb_read_catalog(mdb_.get(), MDB_TABLE))
        throw ReadError("Nie można odczytać spisu tabel pliku " + toUtf8(path) + ".");
}

std::vector<MdbCatalogEntry*> MdbFile::userTables() const {
    std::vector<MdbCatalogEntry*> tables;
    GPtrArray* catalog = mdb_->catalog;
    for (guint i = 0; catalog && i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            tables.push_back(entry);
    }
    return tables;
}

std::vector<std::string> MdbFile::tableNames() const {
    std::vector<std::string> names;
    for (MdbCatalogEntry* entry : userTables())
        names.push_back(toUtf8(entry->object_name));
    return names;
}

MdbCatalogEntry* MdbFile::find(const std::string& name) const {
    const std::vector<MdbCatalogEntry*> tables = userTables();
    for (MdbCatalogEntry* entry : tables)
        if (toUtf8(entry->object_name) == name)
            return entry;
    for (MdbCatalogEntry* entry : tables)
        if (sameName(toUtf8(entry->object_name), name))
            return entry;
    throw ReadError("W pliku nie ma tabeli " + name + ".");
}

void MdbFile::readTable(const std::string& name, const std::function<void(const std::vector<Column>&)>& columns,
                        const std::function<void(const Row&)>& row) {
    const std::unique_ptr<MdbTableDef, FreeTable> table(mdb_read_table(find(name)));
    if (!table || !mdb_read_columns(table.get()))
        throw ReadError("Nie można odczytać tabeli " + name + ".");
    mdb_rewind_table(table.get());

    const unsigned count = table->num_cols;
    std::vector<Column> described;
    std::vector<std::unique_ptr<char[]>> bound(count);
    for (unsigned i = 0; i < count; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        described.push_back({toUtf8(column->name), typeOf(column->col_type)});
        bound[i] = std::make_unique<char[]>(kBindSize);
        bound[i][0] = '\0';
        mdb_bind_column(table.get(), static_cast<int>(i + 1), bound[i].get(), nullptr);
    }
    columns(described);

    std::vector<MdbField> fields(count);
    Row values(count);
    while (mdb_fetch_row(table.get())) {
        const std::vector<bool> isNull = nulls(*table, fields);
        for (unsigned i = 0; i < count; ++i) {
            const auto& column = *static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            values[i] = cell(column, isNull[i], bound[i].get(), name);
        }
        row(values);
    }
}

// Which cells of the row just fetched are NULL. libmdb hands out a NULL
// text and an empty one alike; the row's own null mask tells them apart.
std::vector<bool> MdbFile::nulls(MdbTableDef& table, std::vector<MdbField>& fields) const {
    MdbHandle* mdb = mdb_.get();
    int start = 0;
    size_t size = 0;
    if (table.cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table.cur_row - 1), &start, &size) != 0)
        throw ReadError("Nie można odczytać wiersza tabeli " + toUtf8(table.name) + ".");
    const int cracked = mdb_crack_row(&table, start & kOffsetMask, size, fields.data());
    std::vector<bool> nulls(fields.size(), true);
    for (int f = 0; f < cracked && f < static_cast<int>(fields.size()); ++f)
        if (fields[f].colnum >= 0 && fields[f].colnum < static_cast<int>(fields.size()))
            nulls[fields[f].colnum] = fields[f].is_null != 0;
    return nulls;
}

Value MdbFile::cell(const MdbColumn& column, bool isNull, const char* bound, const std::string& table) const {
    // A Yes/No value lives in the null mask: a set bit is Yes.
    if (column.col_type == MDB_BOOL)
        return !isNull;
    if (isNull)
        return {};
    switch (typeOf(column.col_type)) {
    case Value::Type::Integer:
    case Value::Type::Real:
        return number(mdb_.get(), column);
    default:
        break;
    }
    if (column.col_type == MDB_OLE || column.col_type == MDB_BINARY)
        return std::string("(dane binarne)");
    const std::size_t length = std::strlen(bound);
    if (length + kCutMargin >= kBindSize)
        throw ReadError("Wartość kolumny " + toUtf8(column.name) + " w tabeli " + table +
                        " jest zbyt długa do odczytu.");
    return toUtf8(std::string_view(bound, length));
}

} // namespace platform::access
