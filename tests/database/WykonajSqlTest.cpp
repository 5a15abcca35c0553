/*
 * Tests TekstSql, which trims blanks and control characters from both ends of a statement. With
 * the flag set, it also turns an INSERT into one that skips existing keys by cutting a trailing
 * semicolon and comment and appending ON CONFLICT DO NOTHING. Each case gives the input, the flag
 * and the exact text expected back.
 */
#include <gtest/gtest.h>

#include "database/Database.h"

namespace {

TEST(TekstSql, TrimsAndMakesInsertsSkipExistingKeys) {
    struct Case {
        std::string_view name, text;
        bool insert;
        std::string_view sent;
    };
    // Only INSERT followed by a space is rewritten, and only with the flag; other statements keep
    // their semicolon. Leading bytes 0x01 and 0x1f are trimmed while a trailing 0x7f stays. Dashes
    // inside a quoted literal do not start a comment. Input that is blank after trimming gives an
    // empty string.
    const Case cases[] = {
        {"insert with blanks and semicolon", "  \tINSERT INTO t VALUES (1);\r\n", true,
         "INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING"},
        {"insert without semicolon", "INSERT INTO t VALUES (1)", true, "INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING"},
        {"any mix of cases", "iNsErT into t values (2)", true, "iNsErT into t values (2) ON CONFLICT DO NOTHING"},
        {"a word before the clause", "INSERT INTO t DEFAULT VALUES", true,
         "INSERT INTO t DEFAULT VALUES ON CONFLICT DO NOTHING"},
        {"a comment after the semicolon", "INSERT INTO t VALUES (1); -- uwaga", true,
         "INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING"},
        {"a comment without semicolon", "INSERT INTO t VALUES (1) -- uwaga; /*", true,
         "INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING"},
        {"a block comment before the semicolon", "INSERT INTO t VALUES (1) /* ; -- */;", true,
         "INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING"},
        {"dashes in a literal are no comment", "INSERT INTO t VALUES ('a -- b');", true,
         "INSERT INTO t VALUES ('a -- b') ON CONFLICT DO NOTHING"},
        {"an update is sent as it is", "UPDATE t SET a = 1;", true, "UPDATE t SET a = 1;"},
        {"insert followed by a tab is no insert", "INSERT\tINTO t VALUES (1)", true, "INSERT\tINTO t VALUES (1)"},
        {"without the flag nothing is added", " INSERT INTO t VALUES (1); ", false, "INSERT INTO t VALUES (1);"},
        {"control characters trimmed", "\x01\x1f SELECT 1 \x7f", false, "SELECT 1 \x7f"},
        {"Polish letters at the end stay", "SELECT 'ż'", false, "SELECT 'ż'"},
        {"empty after trimming", " \r\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TekstSql(c.text, c.insert), c.sent);
    }
}

} // namespace
