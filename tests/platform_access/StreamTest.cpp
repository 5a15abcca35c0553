/*
 * Tests the stream that carries a reader's reply: the encode functions build records, and
 * decodeReply turns a whole stream back into table names, tables and an error, throwing ReadError
 * on anything malformed. Stream puts kStreamMagic before the records, and Raw builds records by
 * hand to hold bytes the encoders would not write. The last tests cover toUtf8 and isUtf8,
 * Value::toInteger and Table::column.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/access/Stream.h"

using namespace platform::access;

namespace {

std::string Stream(std::initializer_list<std::string> records) {
    std::string s(kStreamMagic);
    for (const std::string& r : records)
        s += r;
    return s;
}

// A record is the tag, the payload's length as four bytes lowest first, then the payload; "Ab"
// under R gives R, 2, 0, 0, 0, A, b. The cast keeps only the low 32 bits of a larger size.
std::string Raw(char tag, std::string_view payload) {
    std::string r(1, tag);
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i)
        r += static_cast<char>((n >> (8 * i)) & 0xFF);
    return r + std::string(payload);
}

const Column kId{"Id", Value::Type::Integer};
const Column kName{"Nazwa", Value::Type::Text};

} // namespace

TEST(StreamTest, EveryValueTypeSurvivesTheTripThroughTheStream) {
    const std::vector<Column> columns = {
        kId, {"Cena", Value::Type::Real}, {"Aktywny", Value::Type::Boolean}, kName, {"Uwagi", Value::Type::Text}};
    // The rows hold edges: the lowest 32-bit integer, the highest 64-bit one, -0.0, an empty text
    // beside a NULL, and Polish letters.
    const std::vector<Row> rows = {
        {std::int64_t{-2147483648LL}, 2.5, true, "Żółć", Value()},
        {std::numeric_limits<std::int64_t>::max(), -0.0, false, "", "x"},
    };
    // The name record feeds reply.tableNames and the table record with its columns and rows feeds
    // reply.tables; the second table, Puste, has a column and no rows.
    std::string stream = Stream({encodeTableName("Osoby"), encodeTable("Osoby")});
    for (const Column& c : columns)
        stream += encodeColumn(c);
    for (const Row& r : rows)
        stream += encodeRow(r);
    stream += encodeTable("Puste") + encodeColumn(kId) + encodeEnd();

    const Reply reply = decodeReply(stream);
    EXPECT_EQ(reply.tableNames, std::vector<std::string>{"Osoby"});
    ASSERT_EQ(reply.tables.size(), 2u);
    EXPECT_EQ(reply.tables[0], (Table{"Osoby", columns, rows}));
    EXPECT_EQ(reply.tables[1], (Table{"Puste", {kId}, {}}));
    // error stays unset when the stream ends with an end record.
    EXPECT_FALSE(reply.error);
}

TEST(StreamTest, TheReadersOwnErrorEndsTheStream) {
    // An error record takes the end record's place and its text becomes reply.error.
    const Reply reply = decodeReply(Stream({encodeError("W pliku nie ma tabeli Osoby.")}));
    EXPECT_EQ(reply.error, "W pliku nie ma tabeli Osoby.");
}

TEST(StreamTest, MalformedStreamsAreRefused) {
    const std::string head = Stream({encodeTable("T"), encodeColumn(kId), encodeColumn(kName)});
    struct Case {
        std::string_view name;
        std::string bytes;
    };
    // Each case breaks one rule: the magic first, one end or error record last with nothing after
    // it, columns and rows only after a table, no column after a row, one cell per column, and
    // every text valid UTF-8 without NUL.
    const Case cases[] = {
        {"empty", ""},
        {"another magic", "KMDB\x02" + encodeEnd()},
        {"no end", head},
        {"record cut short", head + encodeEnd().substr(0, 3)},
        {"length past the end", head + Raw('R', "\x01").substr(0, 6)},
        {"unknown tag", head + Raw('Q', "") + encodeEnd()},
        {"too few cells", head + encodeRow(std::vector<Value>{Value(1)}) + encodeEnd()},
        {"too many cells", head + encodeRow(std::vector<Value>{1, "a", 2}) + encodeEnd()},
        {"unknown cell type", head + Raw('R', std::string("\x07", 1) + std::string(1, '\0')) + encodeEnd()},
        {"integer cut short", head + Raw('R', std::string("\x01\x05\x00", 3)) + encodeEnd()},
        {"yes/no other than 0 or 1",
         Stream({encodeTable("T"), encodeColumn({"B", Value::Type::Boolean}), Raw('R', std::string("\x03\x02", 2)),
                 encodeEnd()})},
        {"column of no table", Stream({encodeColumn(kId), encodeEnd()})},
        {"row of no table", Stream({Raw('R', ""), encodeEnd()})},
        {"table name not UTF-8 before its columns", Stream({encodeTable("\xFF"), encodeEnd()})},
        {"text not UTF-8", head + encodeRow(std::vector<Value>{1, "\xC5"}) + encodeEnd()},
        {"overlong UTF-8", head + encodeRow(std::vector<Value>{1, "\xC0\xAF"}) + encodeEnd()},
        {"surrogate in UTF-8", head + encodeRow(std::vector<Value>{1, "\xED\xA0\x80"}) + encodeEnd()},
        {"text holding NUL", head + encodeRow(std::vector<Value>{1, std::string("a\0b", 3)}) + encodeEnd()},
        {"column after a row", head + encodeRow(std::vector<Value>{1, "a"}) + encodeColumn(kId) + encodeEnd()},
        {"column without type", head + Raw('C', "") + encodeEnd()},
        {"table name not UTF-8", Stream({encodeTableName("\xFF"), encodeEnd()})},
        {"bytes after the end", head + encodeEnd() + "x"},
        {"bytes after an error", Stream({encodeError("x"), "y"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only ReadError counts; another exception or none fails the case.
        EXPECT_THROW(decodeReply(c.bytes), ReadError);
    }
}

TEST(StreamTest, StrayBytesBecomeReplacementCharacters) {
    // Each byte that starts no valid sequence, here the lone \xC5 and \xFF, becomes the three-byte
    // replacement character, and the letters around it stay.
    EXPECT_EQ(toUtf8("Ł\xC5z\xFF"), "Ł\xEF\xBF\xBDz\xEF\xBF\xBD");
    // A valid four-byte sequence passes unchanged.
    EXPECT_EQ(toUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
    // A surrogate and an overlong lead are not valid UTF-8; whatever toUtf8 makes of them must
    // pass isUtf8.
    EXPECT_TRUE(isUtf8(toUtf8("\xED\xA0\x80\xC0")));
}

TEST(ValueTest, WholeNumbersAreTakenFromEveryTypeThatCanHoldOne) {
    struct Case {
        std::string_view name;
        Value value;
        std::optional<std::int64_t> number;
    };
    // A real counts only when whole and within 64 bits, and 1e19 is past the int64 maximum of
    // about 9.22e18; a text only when it is an optional sign and digits with nothing else; yes/no
    // and NULL give none.
    const Case cases[] = {
        {"integer", Value(125), 125},
        {"whole real", Value(12.0), 12},
        {"real with a fraction", Value(12.5), std::nullopt},
        {"real too large", Value(1e19), std::nullopt},
        {"decimal text", Value("42"), 42},
        {"signed text", Value("-7"), -7},
        {"text with a plus", Value("+7"), 7},
        {"text with a blank", Value(" 42"), std::nullopt},
        {"text with letters", Value("12a"), std::nullopt},
        {"empty text", Value(""), std::nullopt},
        {"text past 64 bits", Value("99999999999999999999"), std::nullopt},
        {"yes/no", Value(true), std::nullopt},
        {"NULL", Value(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toInteger(), c.number);
    }
}

TEST(ValueTest, ColumnsAreFoundIgnoringCase) {
    const Table table{"Osoby", {kId, {"Nazwisko", Value::Type::Text}}, {}};
    // column gives the index into columns, matching names ignoring case, and nullopt for a name
    // not there.
    EXPECT_EQ(table.column("id"), 0u);
    EXPECT_EQ(table.column("NAZWISKO"), 1u);
    EXPECT_EQ(table.column("Imie"), std::nullopt);
}
