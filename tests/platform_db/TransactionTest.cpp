#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "tests/platform_db/DbFixture.h"

namespace {

using namespace platform::db;

class TransactionTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.execute("CREATE TABLE t (id serial PRIMARY KEY, n integer CHECK (n < 100))");
    }

    int rows() { return scalar("SELECT count(*) FROM t").asInt(); }

    void append(Table& table, int n)
    {
        table.append();
        table.field("n") = Value(n);
        table.post();
    }
};

TEST_F(TransactionTest, CommittedRowsStayAndAnEndWithoutCommitTakesThemBack)
{
    {
        Transaction t(db);
        db.execute("INSERT INTO t (n) VALUES (1)");
        t.commit();
    }
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(db.inTransaction());

    try {
        Transaction t(db);
        db.execute("INSERT INTO t (n) VALUES (2)");
        throw std::runtime_error("a later step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(TransactionTest, InsideACallersTransactionItIsASavepoint)
{
    db.execute("BEGIN");
    db.execute("INSERT INTO t (n) VALUES (1)");
    {
        Transaction inner(db);
        EXPECT_TRUE(inner.nested());
        db.execute("INSERT INTO t (n) VALUES (2)");
        EXPECT_THROW(db.execute("INSERT INTO t (n) VALUES (200)"), DbError);
    }
    // The caller's own row and transaction survive the inner failure.
    EXPECT_TRUE(db.inTransaction());
    {
        Transaction inner(db);
        db.execute("INSERT INTO t (n) VALUES (3)");
        inner.commit();
    }
    db.execute("COMMIT");
    EXPECT_EQ(scalar("SELECT string_agg(n::text, ',' ORDER BY n) FROM t").asString(), "1,3");
}

TEST_F(TransactionTest, ATableThatPostedForgetsItsRowsAfterARollback)
{
    Table table(db, "t");
    table.open();
    {
        Transaction t(db);
        t.refreshAfterRollback(table);
        append(table, 1);
        // Refused by the server: the row stays pending until the rollback.
        table.append();
        table.field("n") = Value(500);
        EXPECT_THROW(table.post(), DbError);
    }
    EXPECT_EQ(table.state(), TableState::Browse);
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_EQ(rows(), 0);
}

TEST_F(TransactionTest, AFailedCommitThrowsAndLeavesNothing)
{
    db.execute("CREATE TABLE u (id integer PRIMARY KEY, t integer REFERENCES t (id) DEFERRABLE INITIALLY DEFERRED)");
    Transaction t(db);
    db.execute("INSERT INTO u VALUES (1, 42)");
    EXPECT_THROW(t.commit(), DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM u").asInt(), 0);
}

// While another connection finds the server away, statements fail at once,
// rollbacks included. A transaction cut short then must still end: left
// open, it would take the next transaction in as a savepoint, whose commit
// keeps nothing on the server.
TEST_F(TransactionTest, ATransactionEndedWhileTheServerIsAwayLeavesNoneOpenForTheNext)
{
    std::atomic<bool> away{false};
    db.setServerAway(&away);
    struct Case {
        const char* name;
        std::function<void(Transaction&)> cutShort;
    };
    const Case cases[] = {
        {"a statement refused", [&](Transaction&) { db.execute("INSERT INTO t (n) VALUES (2)"); }},
        {"the commit refused", [&](Transaction& t) { t.commit(); }},
    };
    int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Transaction t(db);
            db.execute("INSERT INTO t (n) VALUES (1)");
            away = true;
            c.cutShort(t);
            ADD_FAILURE() << "a statement ran while the server was away";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::ServerGone) << e.what();
        }
        EXPECT_FALSE(db.inTransaction());
        away = false;

        Transaction next(db);
        EXPECT_FALSE(next.nested());
        db.execute("INSERT INTO t (n) VALUES (3)");
        next.commit();
        ++kept;

        // Seen from another session: committed, and nothing of the one
        // cut short.
        Connection other;
        configure(other);
        other.open();
        Query query(other);
        query.setSql("SELECT count(*) FILTER (WHERE n = 3), count(*) FILTER (WHERE n = 1) FROM t");
        query.open();
        EXPECT_EQ(query.field(0).asInt(), kept);
        EXPECT_EQ(query.field(1).asInt(), 0);
    }

    // A savepoint rolled back while the server is away: its rows must not
    // reach the server with the caller's commit once the server is back.
    Transaction outer(db);
    {
        Transaction inner(db);
        ASSERT_TRUE(inner.nested());
        db.execute("INSERT INTO t (n) VALUES (4)");
        away = true;
    }
    away = false;
    EXPECT_THROW(outer.commit(), DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM t WHERE n = 4").asInt(), 0);
}

} // namespace
