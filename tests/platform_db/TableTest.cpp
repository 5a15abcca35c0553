/*
 * Tests Table, which holds rows of one named table and changes them one row at a time. A table can
 * open with every row read, or with none read, so only appends, fetches and server lookups touch
 * it. Rows move through append or edit, then post or cancel, and del deletes. They are found with
 * locate, lookup and locateOrFetch. Each test works on the adresy table that SetUp creates through
 * the fixture's db connection, filled by addRows where needed, and checks the server side through
 * scalar.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "tests/platform_db/DbFixture.h"

using namespace platform::db;
using namespace std::chrono;

namespace {

// The serial key, the unique Kod and the constant Dodano default let tests check what the server
// assigns and refuses when Table posts.
class TableTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // When the base set-up was skipped or failed, db cannot be used, so the table is not
        // created.
        if (IsSkipped() || HasFatalFailure())
            return;
        db.execute("CREATE TABLE adresy (IdAdresu serial PRIMARY KEY, Ulica varchar(40) NOT NULL,"
                   " Numer varchar(10), Kod integer UNIQUE,"
                   " Dodano timestamp NOT NULL DEFAULT '2001-02-03 04:05:06')");
    }

    // On the empty table these rows get IdAdresu 1 to 3. Two streets differ only in case, and the
    // third has a NULL Numer and Kod 30.
    void addRows()
    {
        db.execute("INSERT INTO adresy (Ulica, Numer, Kod) VALUES"
                   " ('Polna', '5', 10), ('polna', '7', 20), ('Leśna', NULL, 30)");
    }

    // The streets joined in key order, so one string shows both which rows remain and their order.
    std::string streets() { return scalar("SELECT string_agg(Ulica, ',' ORDER BY IdAdresu) FROM adresy").asString(); }
};

} // namespace

TEST_F(TableTest, PostedAppendReadsBackTheSerialAndDefaults)
{
    Table table(db, "adresy");
    // Opened without reading rows, so recordCount is 0 while the five columns are already known.
    table.open(false);
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_EQ(table.fieldCount(), 5);
    for (int expected = 1; expected <= 2; ++expected) {
        table.append();
        EXPECT_EQ(table.state(), TableState::Insert);
        // The key is NULL until the server assigns it on post.
        EXPECT_TRUE(table.field("IdAdresu").isNull());
        table.field("ulica") = "Polna";
        table.post();
        EXPECT_EQ(table.state(), TableState::Browse);
        // Field names match in any letter case.
        EXPECT_EQ(table.field("IDADRESU").asInt(), expected);
        // The Dodano value after post is the server's column default, which the append never set.
        EXPECT_EQ(table.field("Dodano").asDateTime(), local_days{2001y / 2 / 3} + 4h + 5min + 6s);
    }
    // Opened for appending, it holds only the row posted last.
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM adresy").asInt(), 2);
    EXPECT_THROW(table.field("Miasto"), std::invalid_argument);
}

TEST_F(TableTest, UniqueViolationLeavesTheRowPendingForCancel)
{
    addRows();
    Table table(db, "adresy");
    table.open(false);
    table.append();
    table.field("Ulica") = "Ogrodowa";
    // Kod 10 is already held by the first row from addRows.
    table.field("Kod") = 10;
    try {
        table.post();
        FAIL() << "posted a duplicate";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::UniqueKeyViolation);
        EXPECT_TRUE(e.hasKind(DbError::UniqueKeyViolation));
    }
    // The refused row stays pending with its values, so the caller can fix and post it again or
    // cancel it.
    EXPECT_EQ(table.state(), TableState::Insert);
    EXPECT_EQ(table.field("Ulica").asString(), "Ogrodowa");
    table.cancel();
    EXPECT_EQ(table.state(), TableState::Browse);

    table.append();
    table.field("Ulica") = "Ogrodowa";
    table.field("Kod") = 40;
    table.post();
    // Ids 1 to 3 came from addRows; the serial value the refused insert drew is not given back.
    EXPECT_EQ(table.field("IdAdresu").asInt(), 5); // the failed insert used up 4
    EXPECT_EQ(streets(), "Polna,polna,Leśna,Ogrodowa");
}

TEST_F(TableTest, EditsAndDeletesRowsByKey)
{
    addRows();
    Table table(db, "adresy");
    // By default open reads every row and stands on the first, numbered from 1.
    table.open();
    ASSERT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.recNo(), 1);

    table.next();
    table.edit();
    EXPECT_EQ(table.state(), TableState::Edit);
    table.field("Ulica") = "Polna Boczna";
    // Clearing stores NULL, which the coalesce below turns into '-'.
    table.field("Numer").clear();
    table.post();
    EXPECT_EQ(table.field("Ulica").asString(), "Polna Boczna");
    EXPECT_EQ(scalar("SELECT Ulica || coalesce(Numer, '-') FROM adresy WHERE IdAdresu = 2").asString(), "Polna Boczna-");

    // An edit given up leaves the row as it was.
    table.edit();
    table.field("Ulica") = "Zmieniona";
    table.cancel();
    EXPECT_EQ(table.field("Ulica").asString(), "Polna Boczna");

    // Assigning outside an edit is a mistake, not a silent no-op.
    EXPECT_THROW(table.field("Ulica") = "x", std::logic_error);

    // Deletes row 2 on the server and moves to the row after it.
    table.del();
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.field("Ulica").asString(), "Leśna"); // the next row
    EXPECT_EQ(streets(), "Polna,Leśna");

    std::string walked;
    for (table.first(); !table.eof(); table.next())
        walked += table.field("Ulica").asString() + ";";
    EXPECT_EQ(walked, "Polna;Leśna;");

    // Moving on posts a pending row, as a dataset does.
    table.first();
    table.edit();
    table.field("Numer") = 9;
    table.next();
    EXPECT_EQ(table.state(), TableState::Browse);
    EXPECT_EQ(scalar("SELECT Numer FROM adresy WHERE IdAdresu = 1").asString(), "9");
}

TEST_F(TableTest, LocateMovesAndLookupDoesNot)
{
    addRows();
    Table table(db, "adresy");
    // Lookup before open is refused.
    EXPECT_THROW(table.lookup("IdAdresu", 1, "Ulica"), std::logic_error);
    table.open();

    // The column name matches in any case, but the value matches case-sensitively: "polna" finds
    // row 2, and "POLNA" finds nothing and leaves the table on row 2.
    EXPECT_TRUE(table.locate("ulica", "polna"));
    EXPECT_EQ(table.field("Numer").asString(), "7");
    EXPECT_FALSE(table.locate("Ulica", "POLNA"));
    EXPECT_EQ(table.recNo(), 2);
    // A value that reads as an integer finds the integer column's row, while one that does not
    // simply finds nothing.
    EXPECT_TRUE(table.locate("Kod", "30")); // a text for an integer column
    EXPECT_EQ(table.recNo(), 3);
    EXPECT_FALSE(table.locate("Kod", "trzydzieści"));
    // A NULL value finds the row whose Numer is NULL.
    EXPECT_TRUE(table.locate("Numer", Value()));
    EXPECT_EQ(table.recNo(), 3);

    // Held rows and the server answer alike.
    Table unread(db, "adresy");
    unread.open(false);
    for (Table* t : {&table, &unread}) {
        SCOPED_TRACE(t == &table ? "rows held" : "rows not read");
        t->first();
        // Result fields are separated by ';' with surrounding spaces ignored, and come back in the
        // order asked.
        const auto found = t->lookup("IdAdresu", 3, "Ulica; Numer;Kod");
        ASSERT_TRUE(found.has_value());
        ASSERT_EQ(found->size(), 3u);
        EXPECT_EQ((*found)[0].asString(), "Leśna");
        EXPECT_TRUE((*found)[1].isNull());
        EXPECT_EQ((*found)[2].asInt(), 30);
        EXPECT_EQ(t->lookup("idadresu", 99, "Ulica"), std::nullopt);
        EXPECT_EQ(t->lookup("IdAdresu", Value(), "Ulica"), std::nullopt);
        EXPECT_THROW(t->lookup("IdAdresu", 1, "Ulica;Miasto"), std::invalid_argument);
        // Lookup does not move: the held table stays on row 1, and the unread one holds no rows at
        // all.
        EXPECT_EQ(t->recNo(), t->recordCount() == 0 ? 0 : 1);
    }
}

// Opened without rows, an edit reads the one row it needs; a table holding
// every row reads one added since by another connection the same way.
TEST_F(TableTest, LocateOrFetchReadsTheOneRowNotHeld)
{
    addRows();
    Table unread(db, "adresy");
    unread.open(false);
    // The one row fetched becomes the only row held.
    ASSERT_TRUE(unread.locateOrFetch("IdAdresu", 2));
    EXPECT_EQ(unread.recordCount(), 1);
    EXPECT_EQ(unread.field("Ulica").asString(), "polna");
    unread.edit();
    unread.field("Numer") = "7b";
    unread.post();
    EXPECT_EQ(scalar("SELECT Numer FROM adresy WHERE IdAdresu = 2").asString(), "7b");
    // A second fetch again leaves one row held, now row 3.
    EXPECT_TRUE(unread.locateOrFetch("IdAdresu", "3")); // a text for the integer key
    EXPECT_EQ(unread.field("Ulica").asString(), "Leśna");
    EXPECT_EQ(unread.recordCount(), 1) << "still one row held";
    unread.del();
    EXPECT_EQ(scalar("SELECT count(*) FROM adresy").asInt(), 2);

    Table held(db, "adresy");
    held.open();
    // Inserted after open, so only the fetch brings it into the held rows: ids 1, 2 and 50 make
    // three.
    db.execute("INSERT INTO adresy (IdAdresu, Ulica) VALUES (50, 'Nowa')");
    ASSERT_TRUE(held.locateOrFetch("IdAdresu", 50));
    EXPECT_EQ(held.field("Ulica").asString(), "Nowa");
    EXPECT_EQ(held.recordCount(), 3);
    held.locate("IdAdresu", 1);
    // An absent key, NULL and text that is no integer all return false without moving.
    for (const Value& missing : {Value(99), Value(), Value("dziewięć")}) {
        EXPECT_FALSE(held.locateOrFetch("IdAdresu", missing));
        EXPECT_EQ(held.field("IdAdresu").asInt(), 1) << "not moved";
    }
}

TEST_F(TableTest, RefreshAndRowLimit)
{
    addRows();
    Table table(db, "adresy");
    // With the limit at 2, only two of the three rows are held.
    table.setRowLimit(2);
    table.open();
    EXPECT_EQ(table.recordCount(), 2);
    table.append();
    table.field("Ulica") = "Nowa";
    table.post();
    EXPECT_EQ(table.recordCount(), 2); // the oldest went
    EXPECT_EQ(table.field("Ulica").asString(), "Nowa");
    table.close();

    // A limit of 0 holds every row: three from addRows plus Nowa, and below Pierwsza, make five.
    table.setRowLimit(0);
    table.open();
    table.locate("Ulica", "Leśna");
    db.execute("INSERT INTO adresy (IdAdresu, Ulica) VALUES (0, 'Pierwsza')");
    db.execute("UPDATE adresy SET Numer = '3a' WHERE Ulica = 'Leśna'");
    // Refresh re-reads every row, including one inserted before the current row, and stays on
    // Leśna with its updated Numer.
    table.refresh();
    EXPECT_EQ(table.recordCount(), 5);
    EXPECT_EQ(table.field("Ulica").asString(), "Leśna");
    EXPECT_EQ(table.field("Numer").asString(), "3a");
}

TEST_F(TableTest, MissingTableAndChangedTable)
{
    Table missing(db, "brak");
    try {
        missing.open();
        FAIL() << "opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::ObjectDoesNotExist);
    }
    // A failed open leaves the table inactive.
    EXPECT_FALSE(missing.active());

    // A statement prepared before the table changed is not reused after.
    Table table(db, "adresy");
    table.open(false);
    table.append();
    table.field("Ulica") = "Polna";
    table.post();
    // Widened to varchar(60); the append right after must still succeed, and after reopening, 50
    // characters fit where 40 were the limit.
    db.execute("ALTER TABLE adresy ALTER COLUMN Ulica TYPE varchar(60)");
    table.append();
    table.field("Ulica") = "Polna";
    table.post();
    table.close();
    table.open(false);
    table.append();
    table.field("Ulica") = std::string(50, 'x');
    table.post();
    EXPECT_EQ(table.field("Ulica").asString().size(), 50u);
    EXPECT_EQ(scalar("SELECT count(*) FROM adresy").asInt(), 3);
}
