#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/access/Table.h"

namespace platform::access {

// What kandor-mdbread writes on its standard output and the desk reads: the
// magic "KMDB" and a version byte, then records of a tag byte, a 32-bit
// little-endian payload length and the payload:
//   'N' a table name (a listing);
//   'T' a table's name: its columns and rows follow, until the next 'T';
//   'C' a column: its type byte, then its name;
//   'R' a row: one cell per column, each a type byte, then nothing (NULL),
//       8 bytes (a little-endian integer or an IEEE double), 1 byte (0 or 1,
//       Yes/No) or a 32-bit length and the UTF-8 text;
//   'E' the reader's own error message, which ends the stream;
//   'Z' the end of a complete stream.
// Nothing may follow 'E' or 'Z', and a stream without either was cut off.
// A column or row before any 'T' belongs to no table.
inline constexpr std::string_view kStreamMagic{"KMDB\x01", 5};

// A record of the stream, to be written as it stands.
std::string encodeTableName(std::string_view name);
std::string encodeTable(std::string_view name);
std::string encodeColumn(const Column& column);
std::string encodeRow(std::span<const Value> row);
std::string encodeError(std::string_view message);
std::string encodeEnd();

// A whole stream as read, or the reader's message when it ends in 'E'.
// Throws ReadError when it is malformed: a record cut short or overlong, an
// unknown tag or type, a row whose cells do not match the columns, text that
// is not UTF-8 or holds a NUL, anything after the end, no end at all.
struct Reply {
    std::vector<std::string> tableNames;
    std::vector<Table> tables;
    std::optional<std::string> error;
};
Reply decodeReply(std::string_view bytes);

bool isUtf8(std::string_view text);
// The text with every byte that does not begin a valid UTF-8 sequence
// replaced by U+FFFD, so a stray byte stays visible without spoiling the
// rest.
std::string toUtf8(std::string_view text);

} // namespace platform::access
