/*
 * Writes and reads the byte stream between the reader program and the desk. Each encode function
 * builds one record: a tag byte, a little-endian 32-bit length and the payload. decodeReply walks
 * a whole stream with a Cursor that checks every read against the bytes left, and fills a Reply in
 * stream order, so each column or row attaches to the latest table record. Any inconsistency stops
 * decoding with a ReadError through malformed.
 */
#include "platform/access/Stream.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::access {

namespace {

// More columns than Access allows (255) is no table of Access.
constexpr std::size_t kMaxColumns = 1024;

enum class Tag : char { Name = 'N', Table = 'T', Column = 'C', Row = 'R', Error = 'E', End = 'Z' };

// Least significant byte first, so 0x01020304 is written as 04 03 02 01.
void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reserving the payload size plus five covers the tag byte and the four length bytes.
std::string record(Tag tag, std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 5);
    out += static_cast<char>(tag);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    return out;
}

// Every decoding failure ends here, and the words in parentheses name the part of the stream that
// was wrong.
[[noreturn]] void malformed(const char* what) {
    throw ReadError(std::string("Program odczytu bazy Access przekazał nieprawidłowe dane (") + what + ").");
}

// Reads the stream front to back; every read checks that the bytes are
// there.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : rest_(bytes) {}
    bool empty() const { return rest_.empty(); }
    // The count is checked against what remains before cutting, so a length field larger than the
    // rest of the stream fails as malformed instead of reading past the end. The returned view
    // points into the caller's bytes.
    std::string_view take(std::size_t n, const char* what) {
        if (n > rest_.size())
            malformed(what);
        const std::string_view taken = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return taken;
    }
    std::uint8_t u8(const char* what) { return static_cast<std::uint8_t>(take(1, what)[0]); }
    std::uint32_t u32(const char* what) { return static_cast<std::uint32_t>(number(4, what)); }
    std::uint64_t u64(const char* what) { return number(8, what); }

private:
    // Assembles from the last byte down: bytes 01 02 00 00 give 0x0201, that is 513.
    std::uint64_t number(std::size_t n, const char* what) {
        const std::string_view b = take(n, what);
        std::uint64_t value = 0;
        for (std::size_t i = n; i-- > 0;)
            value = value << 8 | static_cast<std::uint8_t>(b[i]);
        return value;
    }
    std::string_view rest_;
};

std::string text(std::string_view bytes, const char* what) {
    if (!isUtf8(bytes) || bytes.find('\0') != std::string_view::npos)
        malformed(what);
    return std::string(bytes);
}

// Type bytes run from Null (0) to Text (4), the enumerator order of Value::Type; anything larger
// is rejected before the cast.
Value::Type type(std::uint8_t byte, const char* what) {
    if (byte > static_cast<std::uint8_t>(Value::Type::Text))
        malformed(what);
    return static_cast<Value::Type>(byte);
}

// Decodes one cell in the layout encodeRow writes. An Integer's 8 bytes are taken as signed, and a
// Real's as the double's bit pattern. A Boolean byte other than 0 or 1 is malformed.
Value cell(Cursor& in) {
    switch (type(in.u8("typ wartości"), "typ wartości")) {
    case Value::Type::Null:
        return {};
    case Value::Type::Integer:
        return static_cast<std::int64_t>(in.u64("liczba"));
    case Value::Type::Real:
        return std::bit_cast<double>(in.u64("liczba"));
    case Value::Type::Boolean: {
        const std::uint8_t b = in.u8("wartość logiczna");
        if (b > 1)
            malformed("wartość logiczna");
        return b == 1;
    }
    case Value::Type::Text:
        return text(in.take(in.u32("tekst"), "tekst"), "tekst");
    }
    // type() already rejects bytes above Text, so this is reached only past the switch; malformed
    // never returns.
    malformed("typ wartości");
}

// Cells are counted as they are read. One cell too many fails before it is parsed, and too few
// fails at the end. A row must therefore hold exactly as many cells as its table has columns, and
// a table with no columns accepts only empty rows.
Row row(std::string_view payload, std::size_t columns) {
    Cursor in(payload);
    Row cells;
    cells.reserve(columns);
    while (!in.empty()) {
        if (cells.size() == columns)
            malformed("wiersz");
        cells.push_back(cell(in));
    }
    if (cells.size() != columns)
        malformed("wiersz");
    return cells;
}

// The length of the valid UTF-8 sequence at the start of s, 0 when there is
// none: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t sequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = b(0);
    if (lead < 0x80)
        return 1;
    std::size_t n = 0;
    // The second byte's range narrows per lead byte. After E0 it must be at least A0, else the
    // sequence is overlong; after ED at most 9F, else a surrogate. After F0 it must be at least
    // 90, and after F4 at most 8F, else it is above U+10FFFF. C0, C1 and F5 upward are never
    // leads.
    std::uint8_t low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    // The length is checked before any continuation byte is read, so a sequence cut off by the end
    // of the text gives 0.
    if (s.size() < n || b(1) < low || b(1) > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::string encodeTableName(std::string_view name) { return record(Tag::Name, name); }
std::string encodeTable(std::string_view name) { return record(Tag::Table, name); }

// The name has no length of its own; it runs from after the type byte to the end of the record.
std::string encodeColumn(const Column& column) {
    std::string payload(1, static_cast<char>(column.type));
    payload += column.name;
    return record(Tag::Column, payload);
}

std::string encodeRow(std::span<const Value> row) {
    std::string payload;
    for (const Value& value : row) {
        payload += static_cast<char>(value.type());
        switch (value.type()) {
        case Value::Type::Null:
            break;
        case Value::Type::Integer:
            putU64(payload, static_cast<std::uint64_t>(value.integer()));
            break;
        case Value::Type::Real:
            putU64(payload, std::bit_cast<std::uint64_t>(value.real()));
            break;
        case Value::Type::Boolean:
            payload += value.boolean() ? '\1' : '\0';
            break;
        case Value::Type::Text:
            putU32(payload, static_cast<std::uint32_t>(value.text().size()));
            payload += value.text();
            break;
        }
    }
    return record(Tag::Row, payload);
}

std::string encodeError(std::string_view message) { return record(Tag::Error, message); }
std::string encodeEnd() { return record(Tag::End, {}); }

// The header comparison takes in the version byte, so a stream of any other version fails as
// malformed.
Reply decodeReply(std::string_view bytes) {
    Cursor in(bytes);
    if (in.take(kStreamMagic.size(), "nagłówek") != kStreamMagic)
        malformed("nagłówek");
    Reply reply;
    for (;;) {
        // Running out of bytes before an 'E' or 'Z' record means the stream was cut off.
        if (in.empty())
            malformed("dane urwane");
        const auto tag = static_cast<Tag>(in.u8("rekord"));
        const std::string_view payload = in.take(in.u32("długość rekordu"), "rekord");
        switch (tag) {
        case Tag::Name:
            reply.tableNames.push_back(text(payload, "nazwa tabeli"));
            break;
        case Tag::Table:
            reply.tables.push_back({text(payload, "nazwa tabeli"), {}, {}});
            break;
        case Tag::Column: {
            if (reply.tables.empty())
                malformed("kolumna");
            Table& t = reply.tables.back();
            // Rows are checked against the column count when they arrive, so columns after the
            // first row are rejected. An empty payload lacks the type byte.
            if (!t.rows.empty() || t.columns.size() == kMaxColumns || payload.empty())
                malformed("kolumna");
            const Value::Type typ = type(static_cast<std::uint8_t>(payload[0]), "typ kolumny");
            t.columns.push_back({text(payload.substr(1), "nazwa kolumny"), typ});
            break;
        }
        case Tag::Row:
            if (reply.tables.empty())
                malformed("wiersz");
            reply.tables.back().rows.push_back(row(payload, reply.tables.back().columns.size()));
            break;
        case Tag::Error:
            if (!in.empty())
                malformed("dane po końcu");
            // Unlike names, the reader's own message is repaired rather than rejected, so it still
            // reaches the operator.
            reply.error = toUtf8(payload);
            return reply;
        case Tag::End:
            if (!in.empty())
                malformed("dane po końcu");
            return reply;
        default:
            malformed("rekord");
        }
    }
}

bool isUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = sequence(text);
        if (n == 0)
            return false;
        text.remove_prefix(n);
    }
    return true;
}

// Only the offending byte is replaced and skipped, so the next byte can still begin a valid
// sequence of its own.
std::string toUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = sequence(text);
        out += n == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(0, n);
        text.remove_prefix(n == 0 ? 1 : n);
    }
    return out;
}

} // namespace platform::access
