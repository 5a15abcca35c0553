/*
 * Tests the text_format helpers on their own, without a server. splitCopyRow cuts one row of
 * COPY's text form into a vector of CopyField that the caller sizes to the column count. It puts
 * any unescaped text into a buffer the caller passes in, and copyFieldText turns each field back
 * into a string from the row and that buffer. A second table of cases checks that decodeInteger
 * returns a number exactly where decode gives an Int.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/TextFormat.h"

using namespace platform::db;
using namespace std::literals;

// A row of COPY's text form as the server streams it: tab-separated fields,
// \N for NULL, backslash escapes undone; a row with another number of fields
// than the columns fails the statement.
TEST(SplitCopyRow, CutsARowIntoItsFieldsWithEscapesUndone)
{
    // columns sets how many fields the caller expects; fails marks rows whose field count does not
    // match.
    struct Case {
        std::string_view name;
        std::string_view row;
        std::size_t columns;
        std::vector<std::optional<std::string>> fields; // nullopt: NULL
        bool fails = false;
    };
    const Case cases[] = {
        {"plain fields", "1\tabc\t", 3, {"1", "abc", ""}},
        {"NULL and an escaped \\N", "\\N\t\\\\N", 2, {std::nullopt, "\\N"}},
        {"tab, line feed and backslash", "a\\tb\\nc\\\\d", 1, {"a\tb\nc\\d"}},
        {"octal and hex escapes", "\\101\\x4a\\x\\7", 1, {"AJx\x07"s}},
        {"a backslash at the end stays", "ab\\", 1, {"ab\\"}},
        {"escapes next to the separators", "\\\\\t\\t\tx\\\\", 3, {"\\", "\t", "x\\"}},
        {"an escape only in a later field", "abc\tx\\ny\t\\N", 3, {"abc", "x\ny", std::nullopt}},
        {"UTF-8 text stays as it is", "Zażółć\tgęślą\\tjaźń", 2, {"Zażółć", "gęślą\tjaźń"}},
        {"no columns, an empty line", "", 0, {}},
        {"fewer fields than columns", "1\t2", 3, {}, true},
        {"more fields than columns", "1\t2\t3", 2, {}, true},
        {"a field where none is expected", "x", 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector is sized before the call and the buffer starts empty; both are reused for one
        // row only.
        std::vector<text_format::CopyField> fields(c.columns);
        std::string unescaped;
        if (c.fails) {
            EXPECT_THROW(text_format::splitCopyRow(c.row, fields, unescaped), DbError);
            continue;
        }
        text_format::splitCopyRow(c.row, fields, unescaped);
        std::vector<std::optional<std::string>> got;
        for (const auto& f : fields)
            got.push_back(f.null ? std::nullopt
                                 : std::optional<std::string>(text_format::copyFieldText(f, c.row.data(), unescaped)));
        EXPECT_EQ(got, c.fields);
    }
}

// The loader reads integer fields in place with decodeInteger: it must give
// a number exactly where decode gives an Int, and the same number.
TEST(DecodeInteger, GivesANumberWhereDecodeReadsAnIntegerAndNowhereElse)
{
    namespace oid = text_format::oid;
    // Each case pairs decodeInteger's answer with the type decode gives for the same column type
    // and text.
    struct Case {
        std::string_view name;
        Oid type;
        std::string_view text;
        std::optional<std::int64_t> liczba;
        Value::Type kind; // what decode reads it as
    };
    const Case cases[] = {
        {"smallint", oid::Int2, "-7", -7, Value::Type::Int},
        {"bigint at its upper bound", oid::Int8, "9223372036854775807", INT64_MAX, Value::Type::Int},
        {"an oid beyond a signed 32 bits", oid::ObjectId, "4294967295", 4294967295, Value::Type::Int},
        {"a whole numeric", oid::Numeric, "12", 12, Value::Type::Int},
        {"a numeric with a fraction", oid::Numeric, "1.5", std::nullopt, Value::Type::Double},
        {"an integer column's text that is no number", oid::Int4, "12x", std::nullopt, Value::Type::String},
        {"an empty integer field", oid::Int4, "", std::nullopt, Value::Type::String},
        {"a bigint beyond 64 bits", oid::Int8, "9223372036854775808", std::nullopt, Value::Type::String},
        {"a whole double", oid::Float8, "3", std::nullopt, Value::Type::Double},
        {"digits in a text column", oid::Text, "12", std::nullopt, Value::Type::String},
        {"a bool", oid::Bool, "t", std::nullopt, Value::Type::Bool},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Integer column types that overflow 64 bits or hold non-digits give no number, and decode
        // reads them as strings instead.
        EXPECT_EQ(text_format::decodeInteger(c.type, c.text), c.liczba);
        const Value value = text_format::decode(c.type, c.text);
        ASSERT_EQ(value.type(), c.kind);
        // Only where a number is expected must decode's 64-bit value be that same number, as for
        // the unsigned 32-bit oid.
        if (c.liczba)
            EXPECT_EQ(value.asInt64(), *c.liczba);
    }
}
