/*
 * Sends rows into a table through COPY ... FROM STDIN in its text form. open() builds the COPY
 * statement from quoted, lowered names, starts it on the connection and resets the row state. Each
 * field() call goes through separate(), which checks the column count and puts a tab between
 * fields, then appends the escaped value to buffer_. endRow() adds the line feed and sends buffer_
 * once it has grown past kFlushAt. finish() sends the rest and commits, while abandon() (also run
 * by the destructor) ends the COPY with an error so none of its rows are kept.
 */
#include "platform/db/CopyWriter.h"

#include <charconv>
#include <stdexcept>

#include "platform/db/DbError.h"
#include "platform/db/TextFormat.h"

namespace platform::db {

namespace {

// Rows gathered before they go to the server: large enough that sending
// costs little per row, small enough to stay in the caches.
constexpr std::size_t kFlushAt = 256 * 1024;

// Doubles each double quote and wraps the whole in quotes, so a"b becomes "a""b".
std::string quotedName(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// For floating types std::to_chars without a format writes the shortest text that reads back as
// the same value.
template <typename Number> void appendNumber(std::string& out, Number value)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

} // namespace

CopyWriter::~CopyWriter()
{
    abandon();
}

void CopyWriter::open(std::string_view table, const std::vector<std::string>& columns)
{
    // A COPY still under way is refused first, so the connection is free for the new one.
    abandon();
    // The names are the caller's, never the operator's; quoted all the same.
    std::string copy = "COPY " + quotedName(lowered(table)) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        copy += (i ? ", " : "") + quotedName(lowered(columns[i]));
    copy += ") FROM STDIN";
    // Taken before the COPY starts, so endCopyIn later knows whether it ran inside the caller's
    // transaction.
    wasInTransaction_ = connection_.inTransaction();
    connection_.startCopyIn(copy);
    active_ = true;
    columns_ = columns.size();
    fieldsInRow_ = 0;
    buffer_.clear();
}

void CopyWriter::separate()
{
    if (!active_)
        throw std::logic_error("no COPY is under way");
    if (fieldsInRow_ == columns_)
        throw std::logic_error("a COPY row has more fields than columns");
    // The post-increment puts a tab before every field but the first: with three columns the
    // buffer gets a, tab, b, tab, c.
    if (fieldsInRow_++ > 0)
        buffer_ += '\t';
}

CopyWriter& CopyWriter::field(std::int64_t value)
{
    separate();
    appendNumber(buffer_, value);
    return *this;
}

CopyWriter& CopyWriter::field(double value)
{
    separate();
    appendNumber(buffer_, value);
    return *this;
}

CopyWriter& CopyWriter::field(float value)
{
    separate();
    appendNumber(buffer_, value);
    return *this;
}

CopyWriter& CopyWriter::field(std::string_view text)
{
    separate();
    // Backslash, tab, line feed and carriage return would otherwise read as escapes, delimiters or
    // row ends; every other byte goes as it is.
    for (char c : text) {
        switch (c) {
        case '\\': buffer_ += "\\\\"; break;
        case '\t': buffer_ += "\\t"; break;
        case '\n': buffer_ += "\\n"; break;
        case '\r': buffer_ += "\\r"; break;
        default: buffer_ += c;
        }
    }
    return *this;
}

CopyWriter& CopyWriter::field(const Value& value)
{
    const auto text = text_format::encode(value);
    // An empty result from encode stands for a null Value, sent as COPY's null marker.
    return text ? field(std::string_view(*text)) : nullField();
}

CopyWriter& CopyWriter::nullField()
{
    separate();
    // A text field holding a backslash and N is escaped to a doubled backslash and N, so it never
    // reads as this marker.
    buffer_ += "\\N";
    return *this;
}

void CopyWriter::endRow()
{
    if (fieldsInRow_ != columns_)
        throw std::logic_error("a COPY row has fewer fields than columns");
    buffer_ += '\n';
    fieldsInRow_ = 0;
    flushIfFull();
}

void CopyWriter::flushIfFull()
{
    // Checked only at row ends, so a row is never split across sends; the buffer may pass the
    // limit by one row.
    if (buffer_.size() < kFlushAt)
        return;
    try {
        connection_.putCopyData(buffer_);
    } catch (...) {
        // After a failed send the writer is inactive, so abandon() and the destructor do not try
        // to end the COPY again.
        active_ = false;
        throw;
    }
    buffer_.clear();
}

std::int64_t CopyWriter::finish()
{
    if (!active_)
        throw std::logic_error("no COPY is under way");
    if (fieldsInRow_ != 0)
        throw std::logic_error("a COPY row was not ended");
    // Cleared before anything is sent, so a throw from the server leaves nothing for the
    // destructor to end.
    active_ = false;
    if (!buffer_.empty())
        connection_.putCopyData(buffer_);
    buffer_.clear();
    return connection_.endCopyIn(nullptr, wasInTransaction_);
}

void CopyWriter::abandon() noexcept
{
    if (!active_)
        return;
    active_ = false;
    buffer_.clear();
    try {
        // Ending with a message makes the server refuse the COPY, so no row of it is kept.
        connection_.endCopyIn("the rows were abandoned", wasInTransaction_);
    } catch (const std::exception&) {
        // The refusal asked for; inside a transaction it has failed it.
    }
}

} // namespace platform::db
