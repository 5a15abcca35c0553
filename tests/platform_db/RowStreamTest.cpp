#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "tests/platform_db/DbFixture.h"

using namespace platform::db;

namespace {

class RowStreamTest : public DbFixture {
protected:
    // Ends the fixture's session from another one and waits until it is gone.
    void terminate()
    {
        PGconn* admin = connect();
        const std::string sql =
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
            "AND pid <> pg_backend_pid()";
        PGresult* result = PQexec(admin, sql.c_str());
        ASSERT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(admin);
        PQclear(result);
    }
};

} // namespace

// Every kind of value the loader reads, including the characters the
// stream's text form escapes, reads as the whole-result query reads it.
TEST_F(RowStreamTest, ReadsEveryValueAsAQueryDoes)
{
    db.execute("CREATE TABLE w (id serial PRIMARY KEY, tekst varchar(40), liczba bigint, flaga boolean, "
               "ulamek double precision, czas timestamp, bajty bytea)");
    db.execute(R"sql(INSERT INTO w (tekst, liczba, flaga, ulamek, czas, bajty) VALUES
        ('Łódź Żabia 7', 9000000000, true, 2.5, '2026-12-11 09:15:47.25', '\x00095c0a0dff'::bytea),
        (NULL, NULL, NULL, NULL, NULL, NULL),
        (E'tab\there\nnowa linia\\ukośnik', -1, false, -0.125, '1999-01-01', ''::bytea),
        ('\N', 0, false, 0, '2000-02-29 23:59:59', '\x5c4e'::bytea),
        ('', 1, true, 1e300, '1970-01-01', '\x09'::bytea))sql");
    const std::string select = "SELECT * FROM w ORDER BY 1";

    Query query(db);
    query.setSql(select);
    query.open();
    RowStream stream(db);
    stream.open(select);
    ASSERT_EQ(stream.fieldCount(), query.fieldCount());
    EXPECT_EQ(stream.fieldIndex("TEKST"), query.fieldIndex("tekst"));
    int rows = 0;
    for (query.first(); !query.eof(); query.next()) {
        ASSERT_TRUE(stream.next());
        ++rows;
        for (int i = 0; i < query.fieldCount(); ++i) {
            SCOPED_TRACE("row " + std::to_string(rows) + ", field " + query.fieldName(i));
            EXPECT_EQ(stream.isNull(i), query.field(i).isNull());
            EXPECT_EQ(stream.text(i), query.text(i));
            EXPECT_EQ(stream.field(i).storage(), query.field(i).storage());
            // The in-place integer is the field's Int value, and only that.
            const Value value = stream.field(i);
            EXPECT_EQ(stream.integer(i),
                      value.type() == Value::Type::Int ? std::optional(value.asInt64()) : std::nullopt);
        }
    }
    EXPECT_EQ(rows, 5);
    EXPECT_FALSE(stream.next());
    EXPECT_FALSE(stream.active());
    EXPECT_THROW(stream.fieldIndex("brak"), std::invalid_argument);
}

// A statement that fails, at the start or half-way, throws its own error,
// and the session goes on; so does one left unread.
TEST_F(RowStreamTest, FailuresAndEarlyEndsLeaveTheSessionUsable)
{
    RowStream stream(db);
    try {
        stream.open("SELECT * FROM nie_ma_takiej");
        FAIL() << "a missing table was read";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlstate(), "42P01");
    }
    EXPECT_EQ(scalar("SELECT 1").asInt(), 1);

    stream.open("SELECT 10 / (3 - n) AS x FROM generate_series(1, 5) n");
    int read = 0;
    try {
        while (stream.next())
            ++read;
        FAIL() << "a division by zero half-way was not reported";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlstate(), "22012");
    }
    EXPECT_LE(read, 2);
    EXPECT_EQ(scalar("SELECT 2").asInt(), 2);

    {
        RowStream unread(db);
        unread.open("SELECT n FROM generate_series(1, 100000) n");
        ASSERT_TRUE(unread.next());
        EXPECT_EQ(unread.field(0).asInt(), 1);
    }
    EXPECT_EQ(scalar("SELECT 3").asInt(), 3);

    // Inside a transaction the stream's failure is the transaction's.
    db.execute("BEGIN");
    stream.open("SELECT 1 / (n - n) FROM generate_series(1, 2) n");
    EXPECT_THROW(while (stream.next()) {}, DbError);
    EXPECT_THROW(db.execute("COMMIT"), DbError);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(RowStreamTest, ALostSessionFailsTheStreamAndIsRecoveredAfter)
{
    RowStream stream(db);
    stream.open("SELECT n FROM generate_series(1, 3000000) n");
    ASSERT_TRUE(stream.next());
    terminate();
    try {
        while (stream.next()) {
        }
        FAIL() << "the lost session was not reported";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::ServerGone) << e.what();
    }
    EXPECT_EQ(scalar("SELECT 4").asInt(), 4);
}

// Bound values reach the statement as a Query's do, arrays included; the
// rows come in several batches, and the stream's own transaction leaves
// nothing open, whether it ends, fails or is left unread.
TEST_F(RowStreamTest, BoundValuesStreamThroughACursor)
{
    db.execute("CREATE TABLE w (id integer, tekst text)");
    db.execute("INSERT INTO w SELECT n, 'wiersz ' || n FROM generate_series(1, 4500) n");
    db.execute("INSERT INTO w VALUES (5000, 'O''Brien; \"cytat\"'), (5001, E'a\\\\b, {c}')");

    RowStream stream(db);
    stream.open("SELECT id, tekst FROM w WHERE id BETWEEN $1 AND 4500 OR tekst = ANY($2::text[]) ORDER BY id",
                {Value(10), Value(text_format::encodeArray(std::vector<std::string>{"O'Brien; \"cytat\"", "a\\b, {c}"}))});
    EXPECT_EQ(stream.fieldType(0), Value::Type::Int);
    int rows = 0, last = 0;
    std::string lastText;
    while (stream.next()) {
        ++rows;
        EXPECT_GT(stream.field(0).asInt(), last);
        last = stream.field(0).asInt();
        EXPECT_EQ(stream.integer(0), last);
        EXPECT_EQ(stream.integer(1), std::nullopt);
        lastText = std::string(stream.text(1));
    }
    EXPECT_EQ(rows, 4500 - 9 + 2);
    EXPECT_EQ(lastText, "a\\b, {c}");
    EXPECT_FALSE(db.inTransaction());

    // Half-way: in the third batch.
    stream.open("SELECT 10 / (4500 - n) AS x FROM generate_series(1, 5000) n WHERE n > $1", {Value(0)});
    EXPECT_THROW(while (stream.next()) {}, DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar("SELECT 5").asInt(), 5);

    stream.open("SELECT id FROM w WHERE id > $1", {Value(0)});
    ASSERT_TRUE(stream.next());
    stream.close();
    EXPECT_FALSE(db.inTransaction());

    // In the caller's transaction the stream leaves it open.
    db.execute("BEGIN");
    stream.open("SELECT id FROM w WHERE id = ANY($1::integer[])", {Value(text_format::encodeArray(std::vector<int>{-1, 5000}))});
    ASSERT_TRUE(stream.next());
    EXPECT_FALSE(stream.next());
    EXPECT_TRUE(db.inTransaction());
    db.execute("COMMIT");
}
