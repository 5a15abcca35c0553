/*
 * Tests that values keep their type and content through the database, via Query parameters and
 * fields, Table fields and Command parameters. The fixture creates wartosci with a column of each
 * type, and expectRow checks a row against the values held in bytes, time and polish. Further
 * tests cover NULLs, parameters left for the server to type, text cut to a column's width, texts
 * holding a NUL, and sessions whose database has other defaults.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/db/Command.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "tests/platform_db/DbFixture.h"

using namespace platform::db;
using namespace std::chrono;

namespace {

class RoundTrip : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.execute("CREATE TABLE wartosci (id serial PRIMARY KEY, i integer, s smallint, b bigint, f double precision,"
                   " l boolean, t varchar(40), krotki varchar(5), czas timestamp, dzien date, dane bytea)");
    }

    // Every field as the row written by the tests holds it.
    void expectRow(Query& query) const
    {
        // Written as -2147483647 - 1 because 2147483648 does not fit in int.
        EXPECT_EQ(query.field("i").asInt(), -2147483647 - 1);
        EXPECT_EQ(query.field("s").asInt(), -32768);
        // 9007199254740993 is 2^53 + 1, which no double holds, so a trip through double would read
        // back 9007199254740992.
        EXPECT_EQ(query.field("b").asInt64(), 9007199254740993);
        EXPECT_EQ(query.field("f").asDouble(), 0.1);
        EXPECT_TRUE(query.field("l").asBool());
        EXPECT_EQ(query.field("t").asString(), polish);
        // time carries 123 microseconds, which must survive too.
        EXPECT_EQ(query.field("czas").asDateTime(), time);
        // dzien is a date, so it reads back as midnight of that day.
        EXPECT_EQ(query.field("dzien").asDateTime(), local_days{2024y / 2 / 29});
        EXPECT_EQ(query.field("dane").type(), Value::Type::Bytes);
        EXPECT_EQ(query.field("dane").asBytes(), bytes);
    }

    // NUL bytes, 0xff and a backslash before x; length(dane) later shows all seven reach the
    // server.
    const Bytes bytes{0x00, 0x01, 0x00, 0xff, '\\', 'x', 0x00};
    const DateTime time = local_days{2024y / 2 / 29} + 13h + 45min + 1s + 123us;
    const std::string polish = "Zażółć gęślą jaźń";
};

} // namespace

TEST_F(RoundTrip, ParametersAndFieldsKeepEveryColumnType)
{
    Query insert(db);
    // Named :name placeholders are set through param; RETURNING gives the new id as a field of the
    // insert.
    insert.setSql("INSERT INTO wartosci (i, s, b, f, l, t, czas, dzien, dane)"
                  " VALUES (:i, :s, :b, :f, :l, :t, :czas, :dzien, :dane) RETURNING id");
    insert.param("i") = -2147483647 - 1;
    insert.param("s") = -32768;
    insert.param("b") = std::int64_t{9007199254740993}; // not a double
    insert.param("f") = 0.1;
    insert.param("l") = true;
    insert.param("t") = polish;
    insert.param("czas") = time;
    insert.param("dzien") = time; // the date of it
    insert.param("dane") = bytes;
    insert.open();
    const int id = insert.field("id").asInt();

    Query read(db);
    read.setSql("SELECT * FROM wartosci WHERE id = :id");
    read.param("id") = id;
    read.open();
    // The select must find just the one row.
    ASSERT_EQ(read.recordCount(), 1);
    expectRow(read);
    EXPECT_EQ(scalar("SELECT length(dane) FROM wartosci").asInt(), 7);
    // The Polish text is 17 characters in more bytes, so char_length shows it was stored as
    // characters.
    EXPECT_EQ(scalar("SELECT char_length(t) FROM wartosci").asInt(), 17);

    // The same row written through a table comes back the same.
    Table table(db, "wartosci");
    table.open(false);
    table.append();
    table.field("i") = -2147483647 - 1;
    table.field("s") = -32768;
    table.field("b") = std::int64_t{9007199254740993};
    table.field("f") = 0.1;
    table.field("l") = true;
    table.field("t") = polish;
    table.field("czas") = time;
    // 23:00 of the day still stores that date, so the time part is dropped, not rounded up to the
    // next day.
    table.field("dzien") = local_days{2024y / 2 / 29} + 23h;
    table.field("dane") = bytes;
    table.post();
    read.param("id") = table.field("id").asInt();
    // open again runs the select with the new id.
    read.open();
    expectRow(read);
}

TEST_F(RoundTrip, NullsReadAsZeroEmptyAndFalse)
{
    // DEFAULT VALUES leaves every column but id NULL.
    db.execute("INSERT INTO wartosci DEFAULT VALUES");
    Query read(db);
    read.setSql("SELECT * FROM wartosci");
    read.open();
    for (const char* name : {"i", "s", "b", "f", "l", "t", "czas", "dzien", "dane"}) {
        SCOPED_TRACE(name);
        const Value value = read.field(name);
        EXPECT_TRUE(value.isNull());
        EXPECT_EQ(value.asInt(), 0);
        EXPECT_EQ(value.asString(), "");
        EXPECT_FALSE(value.asBool());
        EXPECT_TRUE(value.asBytes().empty());
    }

    Query parameter(db);
    // A NULL parameter must reach the server as SQL NULL, not as 0 or ''.
    parameter.setSql("SELECT :a::integer IS NULL AS empty");
    parameter.param("a") = Value();
    parameter.open();
    EXPECT_TRUE(parameter.field("empty").asBool());
}

TEST_F(RoundTrip, UntypedParametersTakeTheTypeTheServerNeeds)
{
    Query query(db);
    // No parameter states its type: :a + 1 needs a number, :d is cast to date and || needs text,
    // so 41 gives 42, 2024-01-31 less January 1 gives 30 days, and 5 gives "5x".
    query.setSql("SELECT :a + 1 AS n, :d::date - DATE '2024-01-01' AS days, :t || 'x' AS t");
    query.param("a") = 41;
    query.param("d") = "2024-01-31";
    query.param("t") = 5;
    query.open();
    EXPECT_EQ(query.field("n").asInt(), 42);
    // asString of an integer field gives its digits.
    EXPECT_EQ(query.field("n").asString(), "42");
    EXPECT_EQ(query.field("days").asInt(), 30);
    EXPECT_EQ(query.field("t").asString(), "5x");
}

TEST_F(RoundTrip, TableCutsTextToTheColumnWidthAtACharacter)
{
    Table table(db, "wartosci");
    table.open(false);
    table.append();
    table.field("krotki") = polish;
    // krotki is varchar(5): the Table keeps the first five characters, never splitting the
    // two-byte ż, ó or ł.
    EXPECT_EQ(table.field("krotki").asString(), "Zażół");
    table.post();
    EXPECT_EQ(scalar("SELECT krotki FROM wartosci").asString(), "Zażół");

    // A query sends what it is given; the server refuses what does not fit.
    Query query(db);
    query.setSql("INSERT INTO wartosci (krotki) VALUES (:k)");
    query.param("k") = polish;
    // A query sends the whole text; the server refuses it.
    EXPECT_THROW(query.execSql(), DbError);
}

// The server keeps no NUL in a text and libpq ends a text at one: a value or
// a statement holding one is refused, never cut short at the NUL and run.
TEST_F(RoundTrip, ATextHoldingANulIsRefusedNotCutShort)
{
    db.execute("INSERT INTO wartosci (t) VALUES ('zostaje')");
    // The length 9 keeps the NUL and the text after it.
    const std::string withNul("Kowal\0ski", 9);
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"query parameter",
         [&] {
             Query query(db);
             query.setSql("INSERT INTO wartosci (t) VALUES (:t)");
             query.param("t") = withNul;
             query.execSql();
         }},
        {"command parameter",
         [&] {
             Command command(db);
             command.setText("INSERT INTO wartosci (t) VALUES (:t)");
             command.param("t") = withNul;
             command.execute();
         }},
        {"table field",
         [&] {
             Table table(db, "wartosci");
             table.open(false);
             table.append();
             table.field("t") = withNul;
             table.post();
         }},
        {"statement text", [&] { db.execute(std::string("DELETE FROM wartosci") + '\0' + " WHERE id < 0"); }},
    };
    // Each way of writing must throw with SQLSTATE 22021, and the table must still hold only
    // 'zostaje'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            ADD_FAILURE() << "a text with a NUL was taken";
        } catch (const DbError& e) {
            // 22021 is the SQLSTATE for a character not in repertoire.
            EXPECT_EQ(e.sqlstate(), "22021") << e.what();
        }
        EXPECT_EQ(scalar("SELECT string_agg(t, ',') FROM wartosci").asString(), "zostaje");
    }
}

// A database whose own defaults differ (as an older installation's may)
// changes nothing of how a value is written and read back.
TEST_F(RoundTrip, ValuesKeepTheirFormWhateverTheDatabasesDefaults)
{
    struct Case {
        const char* setting;
        std::function<void(Query&)> check;
    };
    const Case cases[] = {
        {"standard_conforming_strings = off",
         [&](Query& query) {
             // With standard_conforming_strings off the server would take the backslashes as
             // escapes; the text comes back with both only if it does not.
             query.setSql("SELECT 'C:\\kandor\\' AS v");
             query.open();
             EXPECT_EQ(query.field(0).asString(), "C:\\kandor\\");
         }},
        {"extra_float_digits = 0",
         [&](Query& query) {
             query.setSql("SELECT :f::float8 AS v");
             // 0.1 + 0.2 is not 0.3 as a double and needs 17 significant digits to come back
             // exactly, more than extra_float_digits = 0 gives.
             query.param("f") = 0.1 + 0.2;
             query.open();
             EXPECT_EQ(query.field(0).asDouble(), 0.1 + 0.2);
         }},
        {"client_encoding = 'WIN1250'",
         [&](Query& query) {
             query.setSql("SELECT :t::text AS v, length(:t) AS n");
             query.param("t") = polish;
             query.open();
             EXPECT_EQ(query.field(0).asString(), polish);
             // length counts characters; 17 means the text reached the server whole under WIN1250.
             EXPECT_EQ(query.field(1).asInt(), 17);
         }},
        {"DateStyle = 'SQL, DMY'",
         [&](Query& query) {
             query.setSql("SELECT :c::timestamp AS v");
             query.param("c") = time;
             query.open();
             EXPECT_EQ(query.field(0).asDateTime(), time);
         }},
        {"bytea_output = 'escape'",
         [&](Query& query) {
             query.setSql("SELECT :b::bytea AS v");
             query.param("b") = bytes;
             query.open();
             EXPECT_EQ(query.field(0).asBytes(), bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // ALTER DATABASE SET changes the default only for sessions opened after it, so each case
        // opens the new connection other, while db keeps its own settings.
        db.execute("ALTER DATABASE " + database() + " SET " + c.setting);
        Connection other;
        configure(other);
        other.open();
        Query query(other);
        try {
            c.check(query);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // Restores the database's defaults before the next case.
        db.execute("ALTER DATABASE " + database() + " RESET ALL");
    }
}
