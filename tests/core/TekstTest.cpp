#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Tekst.h"
#include "core/TekstStaly.h"

namespace {

// What the database server takes as UTF-8: a text the check passes must not
// be refused by the server, and one it refuses must not reach the server.
TEST(PoprawnyUtf8, TakesWholeShortestCharactersOnly) {
    struct Case {
        std::string_view name;
        std::string_view text;
        bool valid;
        std::size_t first; // bytes of the first character, 0 when none
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"ASCII", "abc", true, 1},
        {"Polish letters", "łąka", true, 2},
        {"three bytes", "€", true, 3},
        {"four bytes", "😀", true, 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, 4},
        {"NUL is a character", "a\0b"sv, true, 1},
        {"empty", "", true, 0},
        {"Polish letter cut short", "\xC5", false, 0},
        {"cut short after a letter", "ab\xC5", false, 1},
        {"stray continuation byte", "\x82", false, 0},
        {"lead byte then ASCII", "\xC5" "A", false, 0},
        {"overlong two bytes (C0)", "\xC0\x80", false, 0},
        {"overlong two bytes (C1)", "\xC1\xBF", false, 0},
        {"overlong three bytes", "\xE0\x80\x80", false, 0},
        {"overlong four bytes", "\xF0\x80\x80\x80", false, 0},
        {"surrogate", "\xED\xA0\x80", false, 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0},
        {"lead byte F5", "\xF5\x80\x80\x80", false, 0},
        {"Windows-1250 ł", "\xB3", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PoprawnyUtf8(c.text), c.valid);
        EXPECT_EQ(DlugoscZnakuUtf8(c.text), c.first);
        // Repaired, every text is one the server takes, and a valid one
        // without a NUL stays as it was.
        const std::string naprawiony = Utf8BezBledow(c.text);
        EXPECT_TRUE(PoprawnyUtf8(naprawiony) && naprawiony.find('\0') == std::string::npos) << naprawiony;
        if (c.valid && c.text.find('\0') == std::string_view::npos)
            EXPECT_EQ(naprawiony, c.text);
    }
    EXPECT_EQ(Utf8BezBledow(std::string_view("a\0\xC5" "b", 4)), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

// The element's text fields stand for columns of so many characters; a cut
// by bytes would leave half a Polish letter, which the server refuses and
// the windows show as garbage.
TEST(TekstStaly, CutsToWholeCharactersNeverInsideOne) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::string_view kept; // by a field of five characters
    };
    const Case cases[] = {
        {"shorter stays", "abc", "abc"},
        {"exactly five", "abcde", "abcde"},
        {"ASCII cut", "abcdefgh", "abcde"},
        {"five two-byte letters", "ąęółżx", "ąęółż"},
        {"letter across the fifth byte", "abcdłx", "abcdł"},
        {"four-byte character last", "abcd😀x", "abcd😀"},
        {"three-byte characters", "€€€€€€", "€€€€€"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TekstStaly<5> pole(c.text);
        EXPECT_EQ(pole.str(), c.kept);
        EXPECT_TRUE(PoprawnyUtf8(pole.str()));
    }

    // A name of 40 Polish letters, as the dialogs let through, stays whole;
    // the 41st goes.
    std::string nazwa;
    for (int i = 0; i < 41; ++i)
        nazwa += "ż";
    TekstStaly<40> pole;
    pole = nazwa;
    EXPECT_EQ(pole.str(), nazwa.substr(0, 80));
}

} // namespace
