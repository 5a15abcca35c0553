/*
 * Reads the rows of a SELECT one at a time in one of two modes, chosen by open(). Without
 * parameters, the columns are described from a LIMIT 0 run, then the statement streams through
 * COPY TO STDOUT, and each line is split into fields_, whose views point into row_ or unescaped_.
 * With parameters, the statement runs as a cursor inside a transaction, either the caller's or a
 * read-only one begun here. Rows are fetched kBatch at a time into batch_, and batchRow_ marks the
 * current row. cursor_ tells every reader which source to use, and next(), close() and finish()
 * end either mode.
 */
#include "platform/db/RowStream.h"

#include <stdexcept>

#include "platform/db/DbError.h"
#include "platform/db/TextFormat.h"

namespace platform::db {

namespace {

constexpr char kCursor[] = "kandor_wiersze";
// Rows a cursor hands over at a time: few round trips, little memory.
constexpr int kBatch = 2000;

} // namespace

RowStream::~RowStream()
{
    try {
        close();
    } catch (...) {
        // The statement's end is of no interest to a reader that stopped.
    }
}

void RowStream::open(const std::string& select)
{
    // Ends any earlier statement and clears its description before a new one is made.
    close();
    // The columns' names and types, from the statement run without rows.
    const Result described = connection_.runParams("SELECT * FROM (" + select + ") AS wiersze LIMIT 0", {});
    describe(described.get());
    // One field slot per column, refilled for each row by splitCopyRow.
    fields_.assign(types_.size(), text_format::CopyField{});
    wasInTransaction_ = connection_.inTransaction();
    connection_.startCopyOut(select);
    streaming_ = true;
}

void RowStream::open(const std::string& select, const std::vector<Value>& parameters)
{
    close();
    Connection::ParamTexts texts;
    texts.reserve(parameters.size());
    for (const Value& p : parameters)
        texts.push_back(text_format::encode(p));
    wasInTransaction_ = connection_.inTransaction();
    // A cursor of this kind lives only inside a transaction, so one is begun when the caller has
    // none.
    if (!wasInTransaction_)
        connection_.execute("BEGIN READ ONLY");
    // Set before the try, so the catch below rolls back a transaction begun here.
    cursor_ = true;
    streaming_ = true;
    try {
        // Every row is read: the plan is made for all of them, not for the
        // first tenth a cursor's plan favours (hash joins, not nested loops).
        // In a caller's transaction this holds until it ends.
        connection_.execute("SET LOCAL cursor_tuple_fraction = 1");
        connection_.runParams(std::string("DECLARE ") + kCursor + " NO SCROLL CURSOR FOR " + select, texts);
        // The first batch also carries the column description, so no separate describing run is
        // needed.
        fetch();
        describe(batch_.get());
    } catch (...) {
        endCursor(true);
        throw;
    }
    // The first next() increments this to 0, the first row of the batch already fetched.
    batchRow_ = -1;
}

void RowStream::describe(const PGresult* result)
{
    // Walking from the last column to the first leaves the lowest index under a name shared by
    // several columns.
    for (int i = PQnfields(result) - 1; i >= 0; --i)
        columns_[lowered(PQfname(result, i))] = i;
    for (int i = 0; i < PQnfields(result); ++i)
        types_.push_back(PQftype(result, i));
}

bool RowStream::fetch()
{
    batch_ = connection_.runParams(std::string("FETCH FORWARD ") + std::to_string(kBatch) + " FROM " + kCursor, {});
    batchRow_ = 0;
    return PQntuples(batch_.get()) > 0;
}

void RowStream::endCursor(bool failed)
{
    // The state is cleared first, so the stream is inactive whatever the statements below do.
    streaming_ = false;
    cursor_ = false;
    batch_.reset();
    if (failed) {
        // The failure has ended the caller's transaction, or ends ours.
        if (!wasInTransaction_) {
            try {
                connection_.execute("ROLLBACK");
            } catch (...) {
                // The session is already gone; the next statement recovers it.
            }
        }
        return;
    }
    try {
        connection_.execute(std::string("CLOSE ") + kCursor);
        if (!wasInTransaction_)
            connection_.execute("COMMIT");
    } catch (...) {
        // A failed CLOSE or COMMIT is handled as a failure, rolling back a transaction begun here;
        // that inner call returns without recursing again.
        endCursor(true);
        throw;
    }
}

bool RowStream::next()
{
    freeRow();
    if (!streaming_)
        return false;
    if (cursor_) {
        if (++batchRow_ < PQntuples(batch_.get()))
            return true;
        // Only a full batch can be followed by more rows; with 4500 rows the batches are 2000,
        // 2000 and 500, and the short one ends the stream without another FETCH.
        if (PQntuples(batch_.get()) == kBatch) {
            try {
                if (fetch())
                    return true;
            } catch (...) {
                endCursor(true);
                throw;
            }
        }
        finish();
        return false;
    }
    // row_ takes ownership of the line, and freeRow() releases it at the next call.
    const int length = connection_.copyData(&row_);
    if (length > 0) {
        std::string_view line(row_, static_cast<std::size_t>(length));
        // Each COPY line ends in a line feed, which is not part of the last field.
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        text_format::splitCopyRow(line, fields_, unescaped_);
        return true;
    }
    finish();
    return false;
}

void RowStream::close()
{
    freeRow();
    // A COPY cannot be ended while rows remain, so those left are read and freed before finish().
    if (streaming_ && cursor_) {
        endCursor(false);
    } else if (streaming_) {
        char* rest = nullptr;
        while (connection_.copyData(&rest) > 0)
            PQfreemem(rest);
        finish();
    }
    columns_.clear();
    types_.clear();
    fields_.clear();
}

void RowStream::finish()
{
    if (cursor_)
        return endCursor(false);
    streaming_ = false;
    // Emptied fields no longer refer into a freed line once the COPY is over.
    for (text_format::CopyField& f : fields_)
        f = text_format::CopyField{};
    connection_.endCopyOut(wasInTransaction_);
}

void RowStream::freeRow()
{
    if (row_) {
        PQfreemem(row_);
        row_ = nullptr;
    }
    unescaped_.clear();
}

std::size_t RowStream::checked(int index) const
{
    // Checked against the described columns, so any negative or too-large index throws instead of
    // reading out of bounds.
    if (index < 0 || static_cast<std::size_t>(index) >= types_.size())
        throw std::out_of_range("field number " + std::to_string(index) + " is out of range");
    return static_cast<std::size_t>(index);
}

const text_format::CopyField& RowStream::field_(int index) const
{
    // A COPY row has a field for each column described.
    return fields_[checked(index)];
}

bool RowStream::isNull(int index) const
{
    if (!cursor_)
        return field_(index).null;
    const int field = static_cast<int>(checked(index));
    // Before the first next() and after the last row there is no current row, and every field
    // reads as NULL.
    return batchRow_ < 0 || batchRow_ >= PQntuples(batch_.get()) || PQgetisnull(batch_.get(), batchRow_, field);
}

int RowStream::fieldIndex(std::string_view name) const
{
    const auto found = columns_.find(name);
    if (found == columns_.end())
        throw std::invalid_argument("the statement has no field '" + std::string(name) + "'");
    return found->second;
}

std::string_view RowStream::text(int index) const
{
    if (!cursor_)
        return text_format::copyFieldText(field_(index), row_, unescaped_);
    if (isNull(index))
        return {};
    // The index has already been range-checked by isNull.
    return {PQgetvalue(batch_.get(), batchRow_, index), static_cast<std::size_t>(PQgetlength(batch_.get(), batchRow_, index))};
}

Value RowStream::field(int index) const
{
    if (isNull(index))
        return Value();
    // The index is already checked by isNull, so it is safe to index types_ directly.
    return text_format::decode(types_[static_cast<std::size_t>(index)], text(index));
}

std::optional<std::int64_t> RowStream::integer(int index) const
{
    const Oid type = types_[checked(index)];
    if (cursor_)
        return isNull(index) ? std::nullopt : text_format::decodeInteger(type, text(index));
    // In COPY mode the field is decoded from its slot directly, without building a text view
    // first.
    const text_format::CopyField& f = fields_[static_cast<std::size_t>(index)];
    if (f.null)
        return std::nullopt;
    return text_format::decodeInteger(type, text_format::copyFieldText(f, row_, unescaped_));
}

Value::Type RowStream::fieldType(int index) const
{
    return text_format::kindOf(types_[checked(index)]);
}

} // namespace platform::db
