#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/db/DbError.h"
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

} // namespace
