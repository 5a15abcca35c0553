/*
 * Checks the TestDatabase fixture against a live PostgreSQL server. Each fixture must get a
 * database of its own that TearDown drops, encoded in UTF-8, reached over TCP with a SCRAM-checked
 * password, and made even after the server ended the kept maintenance connection. The helper
 * scalar runs one parameterised statement on a connection from connect() and returns its first
 * cell as text. OtherTestDatabase is set up and torn down by hand inside a test, playing another
 * test that runs beside this one.
 */
#include "tests/support/TestDatabase.h"

#include <gmock/gmock.h>
#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The first column of the first row, or nullopt for SQL NULL; fails the test
// when the statement fails.
std::optional<std::string> scalar(PGconn* conn, const std::string& sql,
                                  const std::vector<std::string>& params = {})
{
    // The c_str pointers stay valid because params outlives the call. The nullptr lengths and
    // formats send every parameter as text, and the final 0 asks for text results, so numbers come
    // back as strings such as "0".
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.c_str());
    PGresult* res = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    std::optional<std::string> out;
    const ExecStatusType status = PQresultStatus(res);
    // Statements without rows, such as CREATE and INSERT, end as PGRES_COMMAND_OK and give nullopt
    // without a failure; a SELECT with no rows also gives nullopt.
    if (status == PGRES_TUPLES_OK && PQntuples(res) > 0) {
        if (!PQgetisnull(res, 0, 0))
            out = PQgetvalue(res, 0, 0);
    } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        ADD_FAILURE() << sql << ": " << PQresultErrorMessage(res);
    }
    PQclear(res);
    return out;
}

// A second database next to the fixture's own, as another test would get.
class OtherTestDatabase : public TestDatabase {
    // testing::Test's TestBody is pure virtual, so an empty one is needed to make the fixture on
    // its own and call SetUp and TearDown directly.
    void TestBody() override {}
};

} // namespace

class TestDatabaseTest : public TestDatabase {};

TEST_F(TestDatabaseTest, EachTestGetsItsOwnDatabaseDroppedAfter)
{
    PGconn* mine = connect();
    scalar(mine, "CREATE TABLE brama (id integer primary key)");
    scalar(mine, "INSERT INTO brama VALUES (1)");

    std::string otherName;
    {
        OtherTestDatabase other;
        other.SetUp();
        ASSERT_FALSE(other.database().empty());
        otherName = other.database();
        EXPECT_NE(otherName, database());

        PGconn* theirs = other.connect();
        EXPECT_EQ(scalar(theirs, "SELECT current_database()"), otherName);
        // to_regclass yields SQL NULL for a name that does not resolve, so nullopt shows that the
        // fixture's own brama table is not visible from here.
        EXPECT_EQ(scalar(theirs, "SELECT to_regclass('brama')::text"), std::nullopt);
        scalar(theirs, "CREATE TABLE brama (id integer primary key)");
        EXPECT_EQ(scalar(theirs, "SELECT count(*) FROM brama"), "0"s);
        // Torn down inside the scope, so that below the fixture's table still has its row and
        // pg_database no longer lists the other name.
        other.TearDown();
    }

    EXPECT_EQ(scalar(mine, "SELECT count(*) FROM brama"), "1"s);
    EXPECT_EQ(scalar(mine, "SELECT count(*) FROM pg_database WHERE datname = $1", {otherName}),
              "0"s);
}

TEST_F(TestDatabaseTest, DatabaseIsUtf8AndKeepsPolishText)
{
    PGconn* conn = connect();
    // PQsetClientEncoding returns 0 on success; the literals below are UTF-8 bytes, which the
    // server must read as such.
    ASSERT_EQ(PQsetClientEncoding(conn, "UTF8"), 0);
    EXPECT_EQ(scalar(conn, "SELECT pg_encoding_to_char(encoding) FROM pg_database "
                           "WHERE datname = current_database()"),
              "UTF8"s);

    const std::string text = "Zażółć gęślą jaźń";
    scalar(conn, "CREATE TABLE napis (tekst varchar(17))");
    scalar(conn, "INSERT INTO napis VALUES ($1)", {text});
    EXPECT_EQ(scalar(conn, "SELECT tekst FROM napis"), text);
    // Lengths count characters, not bytes: fixed-length text fields rely on it.
    EXPECT_EQ(scalar(conn, "SELECT length(tekst) FROM napis"), "17"s);
    // Of the 17 characters, 9 (ż, ó, ł, ć, ę, ś, ą, ź, ń) take two bytes in UTF-8: 17 + 9 = 26.
    EXPECT_EQ(scalar(conn, "SELECT octet_length(tekst) FROM napis"), "26"s);
    EXPECT_EQ(scalar(conn, "SELECT left(tekst, 4) FROM napis"), "Zażó"s);
}

TEST_F(TestDatabaseTest, ServerChecksPasswordsOverTcp)
{
    PGconn* conn = connect();
    // Connected over TCP, so the host rules of the server applied.
    EXPECT_NE(scalar(conn, "SELECT inet_server_addr()::text"), std::nullopt);
    // In PostgreSQL, reading pg_authid needs a superuser role; if the statement fails, scalar
    // fails the test and the assertion below stops it.
    const auto stored = scalar(conn, "SELECT rolpassword FROM pg_authid WHERE rolname = $1", {user()});
    ASSERT_TRUE(stored.has_value());
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(stored->rfind("SCRAM-SHA-256$", 0), 0u) << *stored;

    // The real password with an x appended; connect_timeout keeps a refused attempt from waiting
    // without bound.
    const std::string wrong = "host=" + host() + " port=" + std::to_string(port()) +
                              " user=" + user() + " password=" + password() +
                              "x dbname=" + database() + " connect_timeout=10";
    PGconn* refused = PQconnectdb(wrong.c_str());
    EXPECT_EQ(PQstatus(refused), CONNECTION_BAD);
    EXPECT_THAT(std::string(PQerrorMessage(refused)),
                ::testing::HasSubstr("password authentication failed"));
    PQfinish(refused);
}

TEST_F(TestDatabaseTest, AMaintenanceConnectionTheServerClosedIsMadeAgain)
{
    // The program's kept connection, which made this test's database, ended
    // by the server as a restart or an administrator would end it.
    PGconn* conn = connect();
    // count over pg_terminate_backend counts the backends it was called for, returned as text, so
    // exactly one connection must carry the maintenance name.
    EXPECT_EQ(scalar(conn, "SELECT count(pg_terminate_backend(pid))::text FROM pg_stat_activity "
                           "WHERE application_name = $1",
                     {maintenanceApplicationName()}),
              "1"s);

    OtherTestDatabase other;
    // SetUp must create a database on a connection made again; a non-empty name, and its absence
    // from pg_database after TearDown, show that both steps ran.
    other.SetUp();
    EXPECT_FALSE(other.database().empty());
    const std::string otherName = other.database();
    other.TearDown();
    EXPECT_EQ(scalar(conn, "SELECT count(*) FROM pg_database WHERE datname = $1", {otherName}), "0"s);
}
