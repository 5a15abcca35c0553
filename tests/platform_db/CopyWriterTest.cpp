/*
 * Tests CopyWriter, which sends rows to a table through COPY: open names the table and columns,
 * field and nullField fill a row's cells in order, endRow closes the row and finish ends the COPY
 * and returns the row count. The fixture creates table w, and the tests check that texts come back
 * as sent and that a COPY refused or dropped part way keeps none of its rows.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/db/CopyWriter.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "tests/platform_db/DbFixture.h"

using namespace platform::db;

namespace {

class CopyWriterTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // When the fixture skipped the test or failed, there is no session to create the table in.
        if (IsSkipped() || HasFatalFailure())
            return;
        db.execute("CREATE TABLE w (Id serial PRIMARY KEY, Tekst varchar(40), Liczba integer, Ulamek float)");
    }

    long count() { return static_cast<long>(scalar("SELECT count(*) FROM w").asInt64()); }
};

} // namespace

// Every text reads back as it was sent, whatever COPY's text form escapes.
TEST_F(CopyWriterTest, TextsAndNumbersReadBackAsSent)
{
    // Tab, line feeds, backslashes and the texts \N and \. are what COPY's text form treats
    // specially.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", "Budynek A"},
        {"tab and line feeds", "a\tb\nc\r\nd"},
        {"backslashes", "C:\\plany\\\\"},
        {"the NULL marker as text", "\\N"},
        {"a dot alone", "\\."},
        {"Polish letters", "Łódź Żabia 7"},
        {"empty", ""},
    };
    CopyWriter writer(db);
    writer.open("w", {"Tekst", "Liczba", "Ulamek"});
    int i = 0;
    for (const auto& c : cases)
        writer.field(c.text).field(i++).field(0.1f * i).endRow();
    writer.field(Value()).nullField().field(std::numeric_limits<double>::lowest()).endRow();
    // Eight is the seven cases plus the NULL row.
    EXPECT_EQ(writer.finish(), 8);

    Query query(db);
    query.setSql("SELECT Tekst, Liczba, Ulamek FROM w ORDER BY Id");
    query.open();
    i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(query.eof());
        EXPECT_EQ(query.field(0).asString(), c.text);
        EXPECT_EQ(query.field(1).asInt64(), i++);
        // The float reads back as a double; narrowing it again gives the float sent.
        EXPECT_EQ(static_cast<float>(query.field(2).asDouble()), 0.1f * i);
        query.next();
    }
    EXPECT_TRUE(query.field(0).isNull());
    EXPECT_TRUE(query.field(1).isNull());
    EXPECT_EQ(query.field(2).asDouble(), std::numeric_limits<double>::lowest());
}

// A row the server refuses half-way through a large COPY throws, and none of
// the COPY's rows stay; inside a transaction the transaction fails with it,
// and the connection serves the next statement.
TEST_F(CopyWriterTest, ARefusedRowInTheMiddleKeepsNothing)
{
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
        // Written before the COPY and outside any transaction, it must be the only row left.
        db.execute("INSERT INTO w (Tekst) VALUES ('przed')");
        {
            std::optional<Transaction> transaction;
            if (inTransaction)
                transaction.emplace(db);
            CopyWriter writer(db);
            writer.open("w", {"Tekst", "Liczba"});
            // Row 25000 holds 41 characters, one past varchar(40), so the server refuses it in the
            // middle of the COPY.
            EXPECT_THROW(
                {
                    for (int i = 0; i < 50000; ++i)
                        writer.field(i == 25000 ? std::string(41, 'x') : "wiersz").field(i).endRow();
                    writer.finish();
                },
                DbError);
            EXPECT_FALSE(writer.active());
            // The refused COPY leaves the transaction failed, so commit throws.
            if (transaction)
                EXPECT_THROW(transaction->commit(), DbError);
        }
        EXPECT_EQ(count(), 1);
        db.execute("DELETE FROM w");
    }
}

// A writer dropped before finish() keeps none of its rows.
TEST_F(CopyWriterTest, AnUnfinishedCopyKeepsNothing)
{
    {
        CopyWriter writer(db);
        writer.open("w", {"Tekst"});
        writer.field("a").endRow();
        // Only one column was opened, so a second cell in a row is a logic_error; the writer is
        // then destroyed without finish.
        EXPECT_THROW(writer.field("b").field("c"), std::logic_error);
    }
    // None of the unfinished COPY's rows stay, and the next statement runs.
    EXPECT_EQ(count(), 0);
    db.execute("INSERT INTO w (Tekst) VALUES ('po')");
    EXPECT_EQ(count(), 1);
}
