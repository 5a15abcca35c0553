/*
 * Tests the text helpers: splitting a line into fields, checking e-mail, digit and IPv4 text,
 * parsing numbers within a range or as hex, formatting numbers, trimming leading characters,
 * checking lists and getting the system's error text. Most tests are tables of cases walked in a
 * loop, with SCOPED_TRACE so a failure names its case. CheckAll serves the three checks that take
 * only the text and return a verdict.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KontrolaTekstu.h"
#include "core/WersjaProgramu.h"

namespace {

// One input for a yes/no check: a label printed on failure, the text, and the expected verdict.
struct Case {
    std::string_view name;
    std::string_view text;
    bool valid;
};

// EXPECT rather than ASSERT, so every failing case is reported in one run; the trace quotes the
// text so a trailing line end or blank is visible.
void CheckAll(bool (*check)(std::string_view), const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": \"" + std::string(c.text) + "\"");
        EXPECT_EQ(check(c.text), c.valid);
    }
}

} // namespace

TEST(PodzielTekst, QuotedDelimiterEmptyFieldAndTrailingDelimiter) {
    struct Split {
        std::string_view name;
        std::string_view line;
        bool unquote;
        std::vector<std::string> fields;
    };
    // A trailing delimiter adds no empty last field, while a leading one keeps its empty first
    // field; an empty line yields no field at all.
    const std::vector<Split> cases = {
        {"quotes kept", R"(a;"b;c";;d)", false, {"a", R"("b;c")", "", "d"}},
        {"quotes dropped", R"(a;"b;c";;d)", true, {"a", "b;c", "", "d"}},
        {"trailing delimiter", "a;b;", false, {"a", "b"}},
        {"doubled quote kept", R"(x""y;z)", false, {R"(x""y)", "z"}},
        {"doubled quote unquoted", R"(x""y;z)", true, {R"(x"y)", "z"}},
        {"leading empty field", ";a", false, {"", "a"}},
        {"empty line", "", false, {}},
        {"multi-byte text", "zażółć;gęślą", true, {"zażółć", "gęślą"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with a leftover entry proves that PodzielTekst replaces the vector's contents
        // rather than appending to them.
        std::vector<std::string> fields = {"left over"};
        PodzielTekst(c.line, ';', fields, c.unquote);
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(SprawdzEmail, WholeTextIsAnAddress) {
    // By these cases the top-level part must be 2 to 4 letters ("pl", "com" and "info" pass; "c"
    // and "museum" fail), and the whole text must match, so a trailing line end fails.
    CheckAll(SprawdzEmail, {
                               {"plain", "jan.kowalski@example.com", true},
                               {"dash and underscore in name", "jan-k_1@poczta.example.pl", true},
                               {"dash in domain", "a@my-host.info", true},
                               {"dot first in name", ".a@example.com", true},
                               {"no at", "jan.example.com", false},
                               {"top level too long", "a@example.museum", false},
                               {"top level too short", "a@example.c", false},
                               {"no domain dot", "a@localhost", false},
                               {"blank inside", "jan kowalski@example.com", false},
                               {"trailing line end", "a@example.com\n", false},
                               {"text after the address", "a@example.com x", false},
                               {"letter outside ASCII", "łukasz@example.com", false},
                               {"empty", "", false},
                           });
}

TEST(SprawdzCyfry, DigitsWithAtMostOneDash) {
    // One dash is allowed even in first place, but at least one digit is needed, so "-" alone
    // fails.
    CheckAll(SprawdzCyfry, {
                               {"dash inside", "12-3", true},
                               {"dash first", "-5", true},
                               {"digits only", "0042", true},
                               {"two dashes", "1-2-3", false},
                               {"dash alone", "-", false},
                               {"letter", "12a", false},
                               {"empty", "", false},
                               {"blank", "1 2", false},
                           });
}

TEST(SprawdzIPv4, FourPartsOfAtMostThreeDigitsUpTo255) {
    // Each part is limited by its digit count as well as its value: "0001" has the value 1 but
    // four digits, so it fails.
    CheckAll(SprawdzIPv4, {
                              {"ordinary", "10.0.0.1", true},
                              {"top values", "255.255.255.255", true},
                              {"zeros", "0.0.0.0", true},
                              {"five parts", "1.2.3.4.5", false},
                              {"three parts", "1.2.3", false},
                              {"part over 255", "256.1.1.1", false},
                              {"letter", "a1.2.3.4", false},
                              {"four digits with value below 256", "0001.2.3.4", false},
                              {"empty part", "1..2.3", false},
                              {"trailing dot", "1.2.3.4.", false},
                              {"leading dot", ".1.2.3", false},
                              {"blank", "1.2.3. 4", false},
                              {"sign", "1.2.3.+4", false},
                              {"empty", "", false},
                          });
}

TEST(TekstNaLiczbeWZakresie, FallsBackOutsideRangeOrWhenNotANumber) {
    struct Number {
        std::string_view text;
        int expected;
    };
    // With the range -10 to 100 and fallback -1, "101" and "-11" sit just outside the range;
    // blanks, a hex prefix and an int overflow also give the fallback.
    const std::vector<Number> cases = {
        {"42", 42},   {"-7", -7},   {"+8", 8},     {"0", 0},       {"100", 100}, {"101", -1},
        {"-11", -1},  {"", -1},     {"4x", -1},    {" 4", -1},     {"4 ", -1},   {"-", -1},
        {"+-5", -1},  {"0x10", -1}, {"99999999999", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(TekstNaLiczbeWZakresie(c.text, -10, 100, -1), c.expected);
    }
    // The bounds are inclusive: INT_MAX parses when it is the upper bound.
    EXPECT_EQ(TekstNaLiczbeWZakresie("2147483647", INT_MIN, INT_MAX, 0), INT_MAX);
}

TEST(LiczbaHex32, AtMostEightHexDigitsAsTheirBitPattern) {
    struct Hex {
        std::string_view text;
        std::optional<std::uint32_t> expected;
    };
    // Leading zeros count toward the eight digits, so "000000001" fails; a sign or a "0x" prefix
    // is not accepted.
    const std::vector<Hex> cases = {
        {"ff", 0xffu},          {"00A1b2", 0xa1b2u}, {"80000000", 0x80000000u}, {"ffffffff", 0xffffffffu},
        {"000000001", std::nullopt}, {"", std::nullopt}, {"0x10", std::nullopt}, {"-1", std::nullopt},
        {"+1", std::nullopt},   {"12g", std::nullopt}, {" 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(LiczbaHex32(c.text), c.expected);
    }
    // Cast to int32, 0xfffffffe becomes -2: the full 32-bit pattern is kept.
    EXPECT_EQ(static_cast<std::int32_t>(*LiczbaHex32("fffffffe")), -2) << "a 32-bit column keeps every bit";
}

TEST(NumerNaTekst, FourDigitsAtMost) {
    EXPECT_EQ(NumerNaTekst04(7), "0007");
    EXPECT_EQ(NumerNaTekst04(9999), "9999");
    // A number past four digits gives an empty string rather than being widened.
    EXPECT_EQ(NumerNaTekst04(10000), "");
    EXPECT_EQ(NumerNaTekst(7), "7");
    EXPECT_EQ(NumerNaTekst(10000), "");
}

TEST(UsunZnakiZPoczatku, DropsOnlyLeadingCharactersOfTheSet) {
    EXPECT_EQ(UsunZnakiZPoczatku("0012030", "0"), "12030");
    // The second argument is a set of characters in any order, so " -0x" loses its blank, dash and
    // zero, leaving "x".
    EXPECT_EQ(UsunZnakiZPoczatku(" -0x", " -0"), "x");
    EXPECT_EQ(UsunZnakiZPoczatku("000", "0"), "");
}

TEST(SprawdzListe, SkipsEmptyLinesAndReportsOthers) {
    std::vector<std::string> list;
    // Lines are trimmed and blank ones skipped; the result is true because every remaining line is
    // valid.
    EXPECT_TRUE(SprawdzListeAlfanumeryczna({" AB12 ", "", "  ", "x9"}, list));
    EXPECT_EQ(list, (std::vector<std::string>{"AB12", "x9"}));

    list.clear();
    // The result is false because of "12a" and "ż", yet the valid lines, trimmed, are still
    // collected.
    EXPECT_FALSE(SprawdzListeCyfr({"123", "12a", " 4 ", "ż"}, list));
    EXPECT_EQ(list, (std::vector<std::string>{"123", "4"}));
}

TEST(OpisBleduSystemu, GivesTheSystemsText) {
    // Only checks that the text is non-empty and differs per code, since its wording depends on
    // the platform.
    EXPECT_FALSE(OpisBleduSystemu(ENOENT).empty());
    EXPECT_NE(OpisBleduSystemu(ENOENT), OpisBleduSystemu(EACCES));
}
