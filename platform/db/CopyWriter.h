#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Value.h"

namespace platform::db {

// Rows sent to a table with COPY ... FROM STDIN: many rows in few round
// trips, where one INSERT a row would wait for the server every time. The
// rows go in COPY's text form and are buffered, so a row costs no more than
// formatting it. Nothing is kept unless finish() succeeds; inside the
// caller's transaction (platform::db::Transaction) a refused row fails that
// transaction as any statement would.
class CopyWriter {
public:
    explicit CopyWriter(Connection& connection) : connection_(connection) {}
    // An unfinished COPY is refused, so none of its rows are kept.
    ~CopyWriter();
    CopyWriter(const CopyWriter&) = delete;
    CopyWriter& operator=(const CopyWriter&) = delete;

    // Starts the COPY into these columns of the table. Throws DbError.
    void open(std::string_view table, const std::vector<std::string>& columns);

    // The next field of the current row.
    CopyWriter& field(std::int64_t value);
    CopyWriter& field(int value) { return field(static_cast<std::int64_t>(value)); }
    CopyWriter& field(double value);
    CopyWriter& field(float value);
    CopyWriter& field(std::string_view text);
    CopyWriter& field(const char* text) { return field(std::string_view(text)); }
    CopyWriter& field(const std::string& text) { return field(std::string_view(text)); }
    CopyWriter& field(const Value& value);
    CopyWriter& nullField();
    // Ends the current row. Throws std::logic_error when it has not as many
    // fields as the columns; DbError when sending fails.
    void endRow();

    // Sends what is left and ends the COPY; the rows taken. Throws the
    // server's error (a refused row, a broken constraint).
    std::int64_t finish();
    // Ends the COPY with none of its rows kept; never throws.
    void abandon() noexcept;
    bool active() const { return active_; }

private:
    void separate();
    void flushIfFull();

    Connection& connection_;
    std::string buffer_;
    std::size_t columns_ = 0;
    std::size_t fieldsInRow_ = 0;
    bool active_ = false;
    bool wasInTransaction_ = false;
};

} // namespace platform::db
