/*
 * Implements Table on a libpq connection: open() reads the column list from the catalogue into
 * columns_, then either reads the rows into rows_ or holds none, and the walking, editing and
 * lookup calls work on those held rows. Changes go through a pending row (pending_, with assigned_
 * marking the fields set) that post() turns into an INSERT or UPDATE with RETURNING; the reply
 * joins or replaces the held rows, and del() deletes by key. Statement texts are built from the
 * column list and cached per set of sent columns, so readColumns clears the caches whenever it
 * reloads the columns. Values go to and from the server as text through text_format.
 */
#include "platform/db/Table.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/db/DbError.h"
#include "platform/db/TextFormat.h"

namespace platform::db {

namespace {


// Wraps a name in double quotes and doubles any quote inside it, so a"b becomes "a""b" and the
// server takes the name exactly, case included.
std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// Strips whitespace, as std::isspace sees it, from both ends; the cast keeps bytes above 127 from
// reaching isspace as negative values.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Splits a ';'-separated list and trims each name, dropping empty pieces: "A; ;B;" gives A and B.
// The views point into list, so the caller's text must outlive them.
std::vector<std::string_view> splitNames(std::string_view list)
{
    std::vector<std::string_view> names;
    while (!list.empty()) {
        // find gives npos when no ';' is left; the min turns that into the end of the text, so the
        // last name is taken whole.
        const std::size_t end = std::min(list.find(';'), list.size());
        if (const std::string_view name = trimmed(list.substr(0, end)); !name.empty())
            names.push_back(name);
        // Skips the name and its ';'; on the last piece end + 1 passes the size, the min empties
        // the list and the loop ends.
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return names;
}

// The first maxChars characters of UTF-8 text.
std::string cutToChars(std::string text, int maxChars)
{
    int chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only lead bytes (not 10xxxxxx) count as characters, and the post-increment compares the
        // count before this one, so the cut falls on the lead byte of character maxChars + 1. For
        // "héllo" and 2: h at 0, é at 1 and 2, and the l at 3 is the third, giving "hé". With 0
        // the text becomes empty.
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && chars++ == maxChars) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Each value becomes its parameter text, NULL as nullopt, in the order of the placeholders $1, $2
// and on; every pointer must be non-null.
std::vector<std::optional<std::string>> encodeAll(const std::vector<const Value*>& values)
{
    std::vector<std::optional<std::string>> texts;
    texts.reserve(values.size());
    for (const Value* value : values)
        texts.push_back(text_format::encode(*value));
    return texts;
}

// The columns, the primary key and the serial of one table, in one look at
// the catalogue. The name is taken as an unquoted SQL name would be.
constexpr const char* columnsSql =
    "SELECT c.oid::regclass::text, a.attname, a.atttypid, a.atttypmod,"
    " COALESCE(a.attnum = ANY (i.indkey), false),"
    " a.attidentity <> '' OR COALESCE(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false)"
    " FROM pg_class c"
    " JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
    " LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary"
    " LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum"
    " WHERE c.oid = to_regclass($1)"
    " ORDER BY a.attnum";

} // namespace

Table::Table(Connection& connection, std::string tableName, std::string keyFields, std::string autoIncField)
    : connection_(connection), tableName_(std::move(tableName)), keyFields_(std::move(keyFields)),
      autoIncField_(std::move(autoIncField))
{
}

void Table::setTableName(std::string tableName)
{
    // Renaming an open table would leave its held rows and cached statements in place, so it is
    // refused until close().
    if (active())
        throw std::logic_error("table " + tableName_ + " is open; close it before naming another");
    tableName_ = std::move(tableName);
}

void Table::setKeyFields(std::string keyFields)
{
    if (active())
        throw std::logic_error("table " + tableName_ + " is open; close it before changing its key");
    keyFields_ = std::move(keyFields);
}

void Table::setAutoIncField(std::string autoIncField)
{
    if (active())
        throw std::logic_error("table " + tableName_ + " is open; close it before changing its serial");
    autoIncField_ = std::move(autoIncField);
}

void Table::setRowLimit(int rows)
{
    // A negative count clamps to 0, which means no limit.
    rowLimit_ = std::max(rows, 0);
}

void Table::open(bool fetch)
{
    // Opening an open table does nothing; in particular the columns are not read again.
    if (active())
        return;
    // Read first: if this throws (unknown table or field) the state stays Inactive.
    readColumns();
    fetched_ = fetch;
    // Without rows maxRows_ is 1, so hold() keeps only the last posted or fetched row; with rows
    // it follows the row limit, 0 meaning no limit.
    maxRows_ = fetch ? static_cast<std::size_t>(rowLimit_) : 1;
    rows_.clear();
    // Without fetching, complete_ is false, which sends every lookup() to the server.
    if (fetch)
        fetchRows();
    else
        complete_ = false;
    current_ = 0;
    eof_ = rows_.empty();
    state_ = TableState::Browse;
}

void Table::close()
{
    // Columns and cached statements stay until the next open() reloads them; a pending row is
    // dropped without being posted.
    state_ = TableState::Inactive;
    rows_.clear();
    pending_.clear();
    assigned_.clear();
    current_ = 0;
    eof_ = true;
}

void Table::readColumns()
{
    // to_regclass yields NULL for a name it cannot resolve, so the query then gives no rows,
    // reported as undefined table (42P01).
    const Result result = connection_.runParams(columnsSql, {tableName_});
    const int count = PQntuples(result.get());
    if (count == 0)
        throw DbError("42P01", "relation \"" + tableName_ + "\" does not exist");

    // The cached statement texts name the old columns, so they go with the old column list.
    columns_.clear();
    byName_.clear();
    keys_.clear();
    insertSql_.clear();
    updateSql_.clear();
    lookupSql_.clear();
    // Every row carries the same relation text, so the first row's is taken.
    relation_ = PQgetvalue(result.get(), 0, 0);
    // Primary key columns are collected in column (attnum) order, not in the order of the index.
    std::vector<std::size_t> primaryKey;
    for (int r = 0; r < count; ++r) {
        Column column;
        column.name = PQgetvalue(result.get(), r, 1);
        column.quoted = quoteIdentifier(column.name);
        column.type = static_cast<Oid>(std::stoul(PQgetvalue(result.get(), r, 2)));
        column.kind = text_format::kindOf(column.type);
        namespace oid = text_format::oid;
        column.text = column.type == oid::Varchar || column.type == oid::Text || column.type == oid::Bpchar ||
                      column.type == oid::Name;
        column.date = column.type == oid::Date;
        // For example varchar(20) has typmod 24, giving maxChars 20; a varchar without a length
        // has typmod -1 and keeps maxChars at -1.
        const int typmod = std::stoi(PQgetvalue(result.get(), r, 3));
        // varchar(n) and char(n) keep n + 4 (the header length) as typmod.
        if ((column.type == oid::Varchar || column.type == oid::Bpchar) && typmod >= 4)
            column.maxChars = typmod - 4;
        // Result column 5 is true for an identity column or one whose default calls nextval.
        column.autoIncrement = PQgetvalue(result.get(), r, 5)[0] == 't';
        if (PQgetvalue(result.get(), r, 4)[0] == 't')
            primaryKey.push_back(columns_.size());
        // The name map is keyed by the lowered name; columnIndex looks names up in it.
        byName_.emplace(lowered(column.name), columns_.size());
        columns_.push_back(std::move(column));
    }

    // Given key fields replace the primary key; an unknown name throws std::invalid_argument from
    // columnIndex and open() fails.
    if (keyFields_.empty()) {
        keys_ = primaryKey;
    } else {
        for (std::string_view name : splitNames(keyFields_))
            keys_.push_back(columnIndex(name));
    }
    // A given auto-increment field becomes the only one, overriding what the catalogue showed.
    if (!autoIncField_.empty()) {
        const std::size_t serial = columnIndex(autoIncField_);
        for (std::size_t i = 0; i < columns_.size(); ++i)
            columns_[i].autoIncrement = i == serial;
    }
}

std::string Table::returningList() const
{
    // The columns by name rather than *: a column added later does not
    // change what a prepared statement returns.
    std::string list;
    for (const Column& column : columns_) {
        if (!list.empty())
            list += ", ";
        list += column.quoted;
    }
    return list;
}

void Table::fetchRows()
{
    // Rows come in key-column order; with no key the server's order stands.
    std::string sql = "SELECT " + returningList() + " FROM " + relation_;
    for (std::size_t i = 0; i < keys_.size(); ++i)
        sql += (i == 0 ? " ORDER BY " : ", ") + columns_[keys_[i]].quoted;
    if (rowLimit_ > 0)
        sql += " LIMIT " + std::to_string(rowLimit_);
    const Result result = connection_.runParams(sql, {});
    const int count = PQntuples(result.get());
    rows_.clear();
    rows_.reserve(count);
    for (int r = 0; r < count; ++r)
        rows_.push_back(decodeRow(result.get(), r));
    // With a limit, fewer rows than the limit means all were read: limit 100 and 37 rows is
    // complete, exactly 100 may not be.
    complete_ = rowLimit_ == 0 || count < rowLimit_;
}

Table::Row Table::decodeRow(const PGresult* result, int row) const
{
    Row values;
    values.reserve(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const int i = static_cast<int>(c);
        // NULL becomes an empty Value; other fields are decoded by the column's type from their
        // text and its length.
        if (PQgetisnull(result, row, i))
            values.emplace_back();
        else
            values.push_back(text_format::decode(
                columns_[c].type, std::string_view(PQgetvalue(result, row, i), PQgetlength(result, row, i))));
    }
    return values;
}

void Table::hold(Row row)
{
    rows_.push_back(std::move(row));
    // Over the cap the oldest held rows go from the front, and since rows are then missing,
    // complete_ is cleared. With maxRows_ 1 each held row replaces the one before.
    if (maxRows_ > 0 && rows_.size() > maxRows_) {
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rows_.size() - maxRows_));
        complete_ = false;
    }
    // The new row becomes current and eof_ is cleared.
    current_ = rows_.size() - 1;
    eof_ = false;
}

void Table::requireActive() const
{
    if (!active())
        throw std::logic_error("table " + tableName_ + " is not open");
}

std::size_t Table::columnIndex(std::string_view name) const
{
    // Surrounding blanks are ignored, so " Name" finds Name.
    const auto found = byName_.find(trimmed(name));
    if (found == byName_.end())
        throw std::invalid_argument("table " + tableName_ + " has no field '" + std::string(name) + "'");
    return found->second;
}

const std::string& Table::fieldName(int index) const
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // is refused the same way.
    return columns_.at(static_cast<std::size_t>(index)).name;
}

Field Table::field(std::string_view name)
{
    requireActive();
    return Field(*this, columnIndex(name));
}

const Value& Table::valueAt(std::size_t column) const
{
    // The static gives a reference that stays valid after return when there is no current row.
    static const Value null;
    requireActive();
    // While a row is pending, fields read the pending copy, including fields not yet assigned
    // (NULL after append, the old value after edit).
    if (state_ == TableState::Insert || state_ == TableState::Edit)
        return pending_[column];
    return rows_.empty() ? null : rows_[current_][column];
}

// Converts to the column's kind with the as… conversions, which may throw; locate, locateOrFetch
// and lookup catch std::invalid_argument and std::out_of_range.
Value Table::coerce(const Value& value, const Column& column) const
{
    // NULL passes through unchanged for any column.
    if (value.isNull())
        return value;
    switch (column.kind) {
    case Value::Type::Bool:
        return Value(value.asBool());
    case Value::Type::Int:
        return Value(value.asInt64());
    case Value::Type::Double:
        return Value(value.asDouble());
    case Value::Type::Bytes:
        return Value(value.asBytes());
    case Value::Type::DateTime: {
        const DateTime time = value.asDateTime();
        // A date column keeps only the day: floor gives the midnight at or before the time, also
        // for times before the epoch.
        return column.date ? Value(DateTime{std::chrono::floor<std::chrono::days>(time)}) : Value(time);
    }
    default:
        // String-kind columns that are not text, such as numeric, keep the value as given.
        if (!column.text)
            return value;
        // Values for varchar(n) and char(n) are cut to n UTF-8 characters, not bytes.
        return Value(column.maxChars >= 0 ? cutToChars(value.asString(), column.maxChars) : value.asString());
    }
}

void Table::assign(std::size_t column, const Value& value)
{
    // Setting a field in Browse state is an error: edit() or append() must come first.
    if (state_ != TableState::Insert && state_ != TableState::Edit)
        throw std::logic_error("table " + tableName_ + " is not appending or editing a row");
    // If coerce throws, neither pending_ nor assigned_ changes.
    pending_[column] = coerce(value, columns_[column]);
    assigned_[column] = true;
}

void Table::checkBrowseMode()
{
    if (state_ != TableState::Insert && state_ != TableState::Edit)
        return;
    // A pending row with no field assigned is dropped instead of posted, so append() followed by a
    // move adds nothing. If post() throws, the caller's move does not happen and the row stays
    // pending.
    if (std::find(assigned_.begin(), assigned_.end(), true) != assigned_.end())
        post();
    else
        cancel();
}

void Table::first()
{
    requireActive();
    checkBrowseMode();
    current_ = 0;
    eof_ = rows_.empty();
}

void Table::next()
{
    requireActive();
    checkBrowseMode();
    // At the last row next() sets eof_ and stays on that row.
    if (current_ + 1 < rows_.size())
        ++current_;
    else
        eof_ = true;
}

void Table::append()
{
    requireActive();
    checkBrowseMode();
    // Remembered so cancel() can return here; the cursor does not move while the new row is
    // pending.
    beforeAppend_ = current_;
    // Fields start NULL and unassigned; postInsert sends only assigned ones, so an unassigned
    // column gets the server's default, not NULL.
    pending_.assign(columns_.size(), Value());
    assigned_.assign(columns_.size(), false);
    state_ = TableState::Insert;
}

void Table::edit()
{
    requireActive();
    // A pending row is kept as it is: edit() during append or edit does nothing.
    if (state_ == TableState::Insert || state_ == TableState::Edit)
        return;
    if (rows_.empty()) {
        append();
        return;
    }
    // The pending row starts as a copy of the current row, but only fields assigned afterwards go
    // into the UPDATE.
    pending_ = rows_[current_];
    assigned_.assign(columns_.size(), false);
    state_ = TableState::Edit;
}

void Table::cancel()
{
    if (state_ == TableState::Insert)
        current_ = std::min(beforeAppend_, rows_.empty() ? 0 : rows_.size() - 1);
    if (state_ == TableState::Insert || state_ == TableState::Edit)
        state_ = TableState::Browse;
    // Called in Browse state it only clears the pending buffers.
    pending_.clear();
    assigned_.clear();
}

void Table::post()
{
    requireActive();
    if (state_ == TableState::Insert)
        postInsert();
    else if (state_ == TableState::Edit)
        postEdit();
    else
        throw std::logic_error("table " + tableName_ + " has no row to post");
}

void Table::postInsert()
{
    // The serial is left to the server unless the caller gave one.
    std::vector<bool> sent(columns_.size());
    std::vector<const Value*> values;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        // Example: columns id (serial) and name, with only name assigned, give sent {false, true}
        // and INSERT INTO t ("name") VALUES ($1); an id assigned NULL is left out too, so the
        // server numbers the row.
        sent[c] = assigned_[c] && !(columns_[c].autoIncrement && pending_[c].isNull());
        if (sent[c])
            values.push_back(&pending_[c]);
    }
    // Statements are cached by which columns are sent, so each combination is built once and then
    // reused through runPrepared.
    auto sql = insertSql_.find(sent);
    if (sql == insertSql_.end()) {
        std::string names;
        std::string placeholders;
        for (std::size_t c = 0, n = 0; c < columns_.size(); ++c) {
            if (!sent[c])
                continue;
            names += (n == 0 ? "" : ", ") + columns_[c].quoted;
            placeholders += (n == 0 ? "$" : ", $") + std::to_string(n + 1);
            ++n;
        }
        // With nothing sent the row is inserted with all defaults.
        std::string text = "INSERT INTO " + relation_ +
                           (values.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + placeholders + ")") +
                           " RETURNING " + returningList();
        sql = insertSql_.emplace(std::move(sent), std::move(text)).first;
    }
    // If the server refuses the row this throws before the state changes, so the row stays pending
    // for cancel().
    const Result result = connection_.runPrepared(sql->second, encodeAll(values));
    // The row read back holds the serial and defaults; hold() appends it, makes it current and may
    // drop the oldest held row.
    Row row = decodeRow(result.get(), 0);
    state_ = TableState::Browse;
    pending_.clear();
    assigned_.clear();
    hold(std::move(row));
}

void Table::postEdit()
{
    if (keys_.empty())
        throw std::logic_error("table " + tableName_ + " has no key to find the row to update");
    std::vector<const Value*> values;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (assigned_[c])
            values.push_back(&pending_[c]);
    // With no field assigned no statement is sent and the edit is just cancelled.
    if (values.empty()) {
        cancel();
        return;
    }
    // Cached by the assigned mask, like the insert statements.
    auto sql = updateSql_.find(assigned_);
    if (sql == updateSql_.end()) {
        std::string text = "UPDATE " + relation_ + " SET ";
        std::size_t n = 0;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (assigned_[c]) {
                text += (n == 0 ? "" : ", ") + columns_[c].quoted + " = $" + std::to_string(n + 1);
                ++n;
            }
        }
        // Key placeholders continue the numbering after the SET list: fields b and d assigned with
        // key a give UPDATE t SET "b" = $1, "d" = $2 WHERE "a" = $3.
        for (std::size_t k = 0; k < keys_.size(); ++k, ++n)
            text += (k == 0 ? " WHERE " : " AND ") + columns_[keys_[k]].quoted + " = $" + std::to_string(n + 1);
        text += " RETURNING " + returningList();
        sql = updateSql_.emplace(assigned_, std::move(text)).first;
    }
    // The row is found by the key it had when it was read.
    for (std::size_t key : keys_)
        values.push_back(&rows_[current_][key]);
    const Result result = connection_.runPrepared(sql->second, encodeAll(values));
    // No row back means no row matched the old key; the DbError leaves the edit pending.
    if (PQntuples(result.get()) == 0)
        throw DbError("02000", "the row of " + tableName_ + " to update is no longer there");
    // The held row is replaced by the server's version, so a changed key or a value set by the
    // server shows here.
    rows_[current_] = decodeRow(result.get(), 0);
    state_ = TableState::Browse;
    pending_.clear();
    assigned_.clear();
}

void Table::del()
{
    requireActive();
    // A new row not yet posted has nothing on the server to delete.
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    // A pending edit is dropped, not posted, before deleting.
    cancel();
    if (rows_.empty())
        throw std::logic_error("table " + tableName_ + " has no row to delete");
    if (keys_.empty())
        throw std::logic_error("table " + tableName_ + " has no key to find the row to delete");
    // Built anew each time, with the key columns as $1, $2 and on.
    std::string sql = "DELETE FROM " + relation_;
    std::vector<const Value*> values;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        sql += (k == 0 ? " WHERE " : " AND ") + columns_[keys_[k]].quoted + " = $" + std::to_string(k + 1);
        values.push_back(&rows_[current_][keys_[k]]);
    }
    // A row another user deleted first is gone all the same: no error.
    connection_.runPrepared(sql, encodeAll(values));
    // The row leaves the held rows only after the server call returns, so if it throws the row
    // stays. The next row moves into its place; deleting the last of three rows leaves the cursor
    // on the second.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(current_));
    if (current_ >= rows_.size())
        current_ = rows_.empty() ? 0 : rows_.size() - 1;
    eof_ = rows_.empty();
}

void Table::refresh()
{
    requireActive();
    checkBrowseMode();
    // The current row's key values are taken before the rows are replaced; with no key fields it
    // stays empty and the cursor goes to the first row.
    Row key;
    if (!rows_.empty())
        for (std::size_t k : keys_)
            key.push_back(rows_[current_][k]);
    // A table opened without rows has none to read again: its held rows are just dropped.
    if (fetched_)
        fetchRows();
    else
        rows_.clear();
    current_ = 0;
    if (!key.empty()) {
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            bool same = true;
            for (std::size_t k = 0; k < keys_.size() && same; ++k)
                same = rows_[r][keys_[k]] == key[k];
            if (same) {
                current_ = r;
                break;
            }
        }
    }
    eof_ = rows_.empty();
}

bool Table::locate(std::string_view fieldName, const Value& value)
{
    requireActive();
    // Any pending row is posted or cancelled first, even when nothing is found.
    checkBrowseMode();
    const std::size_t column = columnIndex(fieldName);
    Value wanted;
    try {
        // Converted to the column's kind so both sides of the comparison are of the same kind.
        wanted = coerce(value, columns_[column]);
    } catch (const std::invalid_argument&) {
        return false; // no value of the column's type can equal it
    } catch (const std::out_of_range&) {
        return false;
    }
    // Only held rows are searched; the first match in held order wins.
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r][column] == wanted) {
            current_ = r;
            eof_ = false;
            return true;
        }
    }
    return false;
}

bool Table::locateOrFetch(std::string_view fieldName, const Value& value)
{
    if (locate(fieldName, value))
        return true;
    // locate() has already posted or cancelled any pending row.
    const Column& column = columns_[columnIndex(fieldName)];
    Value wanted;
    try {
        wanted = coerce(value, column);
    } catch (const std::invalid_argument&) {
        return false;
    } catch (const std::out_of_range&) {
        return false;
    }
    // A NULL never matches "= $1" on the server, so it is not asked.
    if (wanted.isNull())
        return false;
    // Sent with runParams, not prepared; the row found is held like a posted one, so it becomes
    // current and may push out the oldest held row.
    const Result result = connection_.runParams(
        "SELECT " + returningList() + " FROM " + relation_ + " WHERE " + column.quoted + " = $1 LIMIT 1",
        encodeAll({&wanted}));
    if (PQntuples(result.get()) == 0)
        return false;
    hold(decodeRow(result.get(), 0));
    return true;
}

std::optional<std::vector<Value>> Table::lookup(std::string_view keyField, const Value& keyValue,
                                                std::string_view resultFields)
{
    requireActive();
    // Field names are resolved before the value is converted, so an unknown field throws even when
    // the value would not convert.
    const std::size_t key = columnIndex(keyField);
    std::vector<std::size_t> fields;
    for (std::string_view name : splitNames(resultFields))
        fields.push_back(columnIndex(name));
    Value wanted;
    try {
        wanted = coerce(keyValue, columns_[key]);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    if (wanted.isNull())
        return std::nullopt;

    // When every row is held the search stays local; it reads rows_, never a pending row, and
    // leaves any pending row alone.
    if (complete_) {
        for (const Row& row : rows_) {
            if (row[key] == wanted) {
                std::vector<Value> out;
                for (std::size_t f : fields)
                    out.push_back(row[f]);
                return out;
            }
        }
        return std::nullopt;
    }

    // The cache key is the key column's index and the field list as written, so "A;B" and "A; B"
    // build separate, equal statements.
    const std::string id = std::to_string(key) + ":" + std::string(resultFields);
    auto sql = lookupSql_.find(id);
    if (sql == lookupSql_.end()) {
        std::string text = "SELECT ";
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i == 0 ? "" : ", ") + columns_[fields[i]].quoted;
        // With no result fields the query selects 1, so a found row gives an empty vector and a
        // missing one nullopt.
        if (fields.empty())
            text += "1";
        text += " FROM " + relation_ + " WHERE " + columns_[key].quoted + " = $1 LIMIT 1";
        sql = lookupSql_.emplace(id, std::move(text)).first;
    }
    const Result result = connection_.runPrepared(sql->second, encodeAll({&wanted}));
    if (PQntuples(result.get()) == 0)
        return std::nullopt;
    std::vector<Value> out;
    // Result column i is fields[i], decoded by that field's type.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int c = static_cast<int>(i);
        out.push_back(PQgetisnull(result.get(), 0, c)
                          ? Value()
                          : text_format::decode(columns_[fields[i]].type,
                                                std::string_view(PQgetvalue(result.get(), 0, c),
                                                                 PQgetlength(result.get(), 0, c))));
    }
    return out;
}

} // namespace platform::db
