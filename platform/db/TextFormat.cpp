/*
 * Converts between the server's text formats and Value: kindOf maps a type oid to the kind Table
 * coerces to, decode turns a result field's text into a Value, and encode turns a Value into
 * parameter text. The bytea hex form, array literals and COPY text rows are handled here too:
 * splitCopyRow cuts a row into fields, resolving escapes into a shared buffer, and copyFieldText
 * then gives each field's text from the row or that buffer. decode falls back to the raw text
 * where parsing fails.
 */
#include "platform/db/TextFormat.h"

#include "platform/db/DbError.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace platform::db::text_format {

// One hex digit's value in either case, -1 for any other character; callers test for a negative
// result.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

// The whole text must be a base-10 int64: "12.0", an empty text or an out-of-range number give
// nullopt, as does a leading '+' or blank, which from_chars does not take.
std::optional<std::int64_t> integer(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The same whole-text rule, for a double.
std::optional<double> floating(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// Numeric is not listed, so numeric columns have the String kind and Table passes their values
// through uncoerced, while decode still reads them as numbers.
Value::Type kindOf(Oid type)
{
    switch (type) {
    case oid::Bool:
        return Value::Type::Bool;
    case oid::Int2:
    case oid::Int4:
    case oid::Int8:
    case oid::ObjectId:
        return Value::Type::Int;
    case oid::Float4:
    case oid::Float8:
        return Value::Type::Double;
    case oid::Bytea:
        return Value::Type::Bytes;
    case oid::Date:
    case oid::Timestamp:
    case oid::TimestampTz:
        return Value::Type::DateTime;
    default:
        return Value::Type::String;
    }
}

// Numeric is tried as an integer, so a whole "42" comes back as Int; "42.5" fails here and goes on
// to the floating-point case.
std::optional<std::int64_t> decodeInteger(Oid type, std::string_view text)
{
    switch (type) {
    case oid::Int2:
    case oid::Int4:
    case oid::Int8:
    case oid::ObjectId:
    case oid::Numeric:
        return integer(text);
    default:
        return std::nullopt;
    }
}

Value decode(Oid type, std::string_view text)
{
    // Sums and counts over bigint come back as numeric: whole ones read as
    // integers here, the rest as floating point below.
    if (const auto value = decodeInteger(type, text))
        return Value(*value);
    // A value the type's usual form does not fit (an 'infinity' timestamp, a
    // 'NaN' numeric read as an integer) stays text rather than failing the
    // whole row.
    switch (type) {
    case oid::Bool:
        // Only "t" is true; the server's text form of bool is "t" or "f".
        return Value(text == "t");
    case oid::Float4:
    case oid::Float8:
    case oid::Numeric:
        if (const auto value = floating(text))
            return Value(*value);
        break;
    case oid::Bytea:
        if (auto value = decodeBytea(text))
            return Value(std::move(*value));
        break;
    case oid::Date:
    case oid::Timestamp:
    case oid::TimestampTz:
        if (const auto value = parseDateTime(text))
            return Value(*value);
        break;
    // An integer type whose text did not parse as int64 ends here and stays text.
    default:
        break;
    }
    return Value(std::string(text));
}

std::string encodeArray(const std::vector<int>& values)
{
    // Example {1,2,3}; an empty vector gives {}.
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text + "}";
}

std::string encodeArray(const std::vector<std::string>& values)
{
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += i ? ",\"" : "\"";
        for (char c : values[i]) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "}";
}

std::optional<std::string> encode(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        // nullopt stands for an SQL NULL parameter.
        return std::nullopt;
    case Value::Type::Bool:
        return std::string(value.asBool() ? "true" : "false");
    case Value::Type::Bytes: {
        // Hex form: "\x" and two lowercase digits per byte, so the bytes 0x0a, 0xff give \x0aff.
        static constexpr char digits[] = "0123456789abcdef";
        const auto& bytes = std::get<Bytes>(value.storage());
        std::string text = "\\x";
        text.reserve(2 + 2 * bytes.size());
        for (std::uint8_t b : bytes) {
            text += digits[b >> 4];
            text += digits[b & 0x0f];
        }
        return text;
    }
    case Value::Type::DateTime: {
        // Always with the fraction, so a value and its text agree to the
        // microsecond whatever the column's precision.
        std::string text = formatDateTime(std::get<DateTime>(value.storage()));
        // Only a text of exactly 19 characters is padded; any other length is sent as
        // formatDateTime gave it.
        if (text.size() == 19)
            text += ".000000";
        return text;
    }
    default:
        // Int, Double and String values go as their asString text.
        return value.asString();
    }
}

std::optional<Bytes> decodeBytea(std::string_view text)
{
    // Only the hex form is read: "\x" gives empty bytes, while an odd length or any non-hex digit
    // gives nullopt, which decode turns into text. The even length guarantees text[i + 1] exists.
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    bytes.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Resolves COPY text escapes, appending to out without clearing it; a backslash at the very end is
// copied as it is.
void unescapeCopyText(std::string_view text, std::string& out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x':
            // \x takes one or two hex digits: "\x41" gives 'A'; with no hex digit after it, the x
            // itself is kept.
            if (i + 1 < text.size() && hexDigit(text[i + 1]) >= 0) {
                int value = hexDigit(text[++i]);
                if (i + 1 < text.size() && hexDigit(text[i + 1]) >= 0)
                    value = value * 16 + hexDigit(text[++i]);
                out += static_cast<char>(value);
            } else {
                out += c;
            }
            break;
        default:
            // Octal takes one to three digits: "\101" gives 'A' and "\0" a zero byte.
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int n = 0; n < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++n)
                    value = value * 8 + (text[++i] - '0');
                out += static_cast<char>(value);
            } else {
                out += c; // "\\" and any other escaped character stand for themselves
            }
        }
    }
}

void splitCopyRow(std::string_view line, std::vector<CopyField>& fields, std::string& unescaped)
{
    // A row with no columns is an empty line; any text there falls to the check after the loop and
    // counts as too many fields.
    if (fields.empty() && line.empty())
        return;
    std::size_t start = 0;
    // The row's next backslash: the fields before it hold no escape, so most
    // fields cost one search, for their end.
    std::size_t backslash = line.find('\\');
    for (std::size_t n = 0; n < fields.size(); ++n) {
        // After the last tab, start passes the end of the line: with two columns and the line "a",
        // the second field would start at 2, past the length 1, so the row is too short.
        if (start > line.size())
            throw DbError("22P04", "a row of the statement has fewer fields than its columns");
        std::size_t end = line.find('\t', start);
        if (end == std::string_view::npos)
            end = line.size();
        // The cached backslash is searched for again only once the fields have passed it; npos
        // compares greater than any position, so a row without one is never searched again.
        if (backslash < start)
            backslash = line.find('\\', start);
        const std::string_view text = line.substr(start, end - start);
        CopyField& f = fields[n];
        // Only the bare field \N is NULL; the escaped "\\N" is the text \N.
        f.null = text == "\\N";
        // A field without a backslash is used in place from the line; only fields with escapes are
        // copied, unescaped, into the shared buffer, and offsets rather than pointers are kept
        // since later appends may move that buffer.
        f.unescaped = !f.null && backslash < end;
        if (f.unescaped) {
            f.offset = unescaped.size();
            unescapeCopyText(text, unescaped);
            f.length = unescaped.size() - f.offset;
        } else {
            f.offset = start;
            f.length = f.null ? 0 : text.size();
        }
        start = end + 1;
    }
    // After the last field start is one past its end; a start still inside the line means a tab
    // was left over, so there are more fields than columns: with one column, "a\tb" leaves start
    // at 2.
    if (start <= line.size())
        throw DbError("22P04", "a row of the statement has more fields than its columns");
}

// row must be the line given to splitCopyRow and unescaped unchanged since, as the view points
// into one of them. NULL gives an empty view like an empty text, so callers check field.null.
std::string_view copyFieldText(const CopyField& field, const char* row, const std::string& unescaped)
{
    if (field.null)
        return {};
    const char* base = field.unescaped ? unescaped.data() : row;
    return std::string_view(base + field.offset, field.length);
}

} // namespace platform::db::text_format

namespace platform::db {

// Lowercases byte by byte with std::tolower, so the folding follows the C library's current
// locale; Table keys its column-name map with it.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace platform::db
