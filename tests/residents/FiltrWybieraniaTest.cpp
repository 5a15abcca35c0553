/*
 * Table-driven tests of three parsers: TokenyFiltru, which splits a filter into tokens;
 * NazwaZawieraToken, which tests whether a name contains any token; and ZakresTokenu, which turns
 * a token into a flat-number range. SCOPED_TRACE tags each case, so a failure names the case that
 * broke.
 */
#include <gtest/gtest.h>

#include "residents/FiltrWybierania.h"

// The tokens come back sorted, with an empty token first and only one token kept among those equal
// but for letter case.
TEST(FiltrWybierania, TokensFollowTheCommaTextRules) {
    struct Case {
        const char* name;
        QString filter;
        QStringList tokens;
    };
    const Case cases[] = {
        {"the hint's example, sorted", "-10,50-,20-30,15,16", {"-10", "15", "16", "20-30", "50-"}},
        {"blanks separate, runs of them once", "  20   30 ", {"20", "30"}},
        {"blanks around a comma are one separator", "20 , 30", {"20", "30"}},
        {"a comma at the end yields an empty token", "a,", {"", "a"}},
        {"so does one at the start", ",a", {"", "a"}},
        {"and one right after another", "a,,b", {"", "a", "b"}},
        {"equal but for letter case: the first stays", "A,a", {"A"}},
        {"the first stays in either order", "b,B,a", {"a", "b"}},
        {"quotes keep blanks and commas", "\"x, y\" z", {"x, y", "z"}},
        {"a doubled quote is one quote", "\"a\"\"b\"", {"a\"b"}},
        {"an open quote takes the rest", "\"a b", {"a b"}},
        {"control characters are trimmed", "\t15\n", {"15"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TokenyFiltru returns a QStringList, so order and duplicates both count in this
        // comparison.
        EXPECT_EQ(TokenyFiltru(c.filter), c.tokens);
    }
}

// Matching is case-sensitive and tokens are trimmed first; an empty token matches any name, and an
// empty list matches none.
TEST(FiltrWybierania, NamesHoldATokenWithLetterCaseCounting) {
    EXPECT_TRUE(NazwaZawieraToken({"Klatka"}, "Klatka A"));
    EXPECT_FALSE(NazwaZawieraToken({"klatka"}, "Klatka A"));
    EXPECT_TRUE(NazwaZawieraToken({"x", ""}, "Garaż")) << "an empty token is in every name";
    EXPECT_TRUE(NazwaZawieraToken({" aż "}, "Garaż")) << "trimmed before use";
    EXPECT_FALSE(NazwaZawieraToken({}, "Garaż"));
}

// A token "-N" covers 0 to N, "N-" covers N up to int's maximum, "A-B" covers A to B inclusive,
// and a reversed pair is an empty range that is still returned.
TEST(FiltrWybierania, FlatTokensStandForRanges) {
    struct Case {
        const char* token;
        std::vector<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {"-10", {0, 5, 10}, {11}},
        {"50-", {50, 2147483647}, {49}},
        {"20-30", {20, 25, 30}, {19, 31}},
        {"15", {15}, {14, 16}},
        {"0", {0}, {1}},
        {"-5", {0, 5}, {6}},
        {"30-20", {}, {20, 25, 30}},
        {" 7 ", {7}, {}},
        {"2147483647", {2147483647}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const auto zakres = ZakresTokenu(c.token);
        ASSERT_TRUE(zakres.has_value());
        for (int n : c.in)
            EXPECT_TRUE(zakres->Zawiera(n)) << n;
        for (int n : c.out)
            EXPECT_FALSE(zakres->Zawiera(n)) << n;
    }
    // Text, a lone dash, three parts, an empty token, trailing letters and any number past int's
    // maximum of 2147483647, in any position, give no range.
    for (const char* dropped : {"abc", "-", "1-2-3", "", "1a", "2147483648", "4294967308", "-99999999999", "5-4294967296"}) {
        SCOPED_TRACE(dropped);
        EXPECT_FALSE(ZakresTokenu(dropped).has_value());
    }
}
