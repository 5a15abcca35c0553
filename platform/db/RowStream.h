#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/NoCaseMap.h"
#include "platform/db/TextFormat.h"
#include "platform/db/Value.h"

namespace platform::db {

// The rows of a SELECT read one at a time as the server sends them, for a
// single forward pass over a large table: nothing holds the whole result,
// and the rows are worked on while the server is still producing the rest.
// Fields read as a Query's do (the server's text form, decoded by column
// type; NULL as a null Value and empty text).
//
// A SELECT without parameters is streamed with COPY, the fastest way out of
// the server. COPY takes no parameters, so one with them is read through a
// cursor, a batch of rows at a time, in the caller's transaction or in a
// read-only one of its own that ends with the stream.
class RowStream {
public:
    explicit RowStream(Connection& connection) : connection_(connection) {}
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Starts a SELECT without parameters. Throws DbError.
    void open(const std::string& select);
    // Starts a SELECT with $1, $2, ... bound to the values, untyped in text
    // as a Query's are. Throws DbError.
    void open(const std::string& select, const std::vector<Value>& parameters);
    // Moves to the next row; false after the last, when the statement has
    // ended. A failure of the statement half-way throws DbError.
    bool next();
    // Ends the statement, reading and dropping the rows not yet read.
    void close();
    bool active() const { return streaming_; }

    // The position of a field by name (case-insensitive). Throws
    // std::invalid_argument for an unknown field.
    int fieldIndex(std::string_view name) const;
    int fieldCount() const { return static_cast<int>(types_.size()); }
    bool isNull(int index) const;
    // The field's text, empty for NULL; valid until the next row.
    std::string_view text(int index) const;
    Value field(int index) const;
    // The number field() would read as Int, read from the text in place
    // without making a Value; nullopt for NULL and for every other kind.
    std::optional<std::int64_t> integer(int index) const;
    // The kind of Value the field reads as.
    Value::Type fieldType(int index) const;

private:
    const text_format::CopyField& field_(int index) const;
    std::size_t checked(int index) const;
    void describe(const PGresult* result);
    void freeRow();
    void finish();
    // The cursor's next batch; false when it brought no row.
    bool fetch();
    void endCursor(bool failed);

    Connection& connection_;
    NoCaseMap<int> columns_;
    std::vector<Oid> types_;
    std::vector<text_format::CopyField> fields_;
    char* row_ = nullptr;
    std::string unescaped_;
    bool streaming_ = false;
    bool wasInTransaction_ = false;

    // Read through a cursor: the current batch and the row in it.
    bool cursor_ = false;
    Result batch_;
    int batchRow_ = 0;
};

} // namespace platform::db
