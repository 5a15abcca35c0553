/*
 * Tests VendrixImport, which reads a plain-text database dump made of COPY ... FROM stdin blocks
 * and SET client_encoding lines and fills its groups, identifiers and users vectors. Each case
 * builds a dump in memory and passes it through Load, which hands the bytes to LoadStream as an
 * open FILE, so the reader runs as it would on a real file. The cases cover the text-format
 * escapes of fields, how numbers and serials are parsed, which headers open a block, line endings,
 * encodings and their checks, the line limit, and files that cannot be read. A failed load leaves
 * the vectors empty and Error describing where reading stopped.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "database/VendrixImport.h"
#include "tests/database/PotokBezPisarza.h"

namespace {

// The dump's bytes through the reader, as from a file.
bool Load(VendrixImport& reader, std::string_view dump, std::size_t maxLine = VendrixImport::MaxLineLength) {
    // fmemopen takes a writable buffer, so the view is copied into a string that lives until
    // fclose.
    std::string bytes(dump);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) // fmemopen refuses an empty buffer
        file = fopen("/dev/null", "rb");
    // maxLine defaults to the reader's own limit; only the limit test passes a smaller one.
    const bool loaded = reader.LoadStream(file, maxLine);
    fclose(file);
    return loaded;
}

std::string Groups(std::string_view rows) {
    // Wraps rows, each an id, a tab and a name, in the grupy_uz_abon header and the end marker.
    return "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;\n" + std::string(rows) + "\\.\n";
}

TEST(VendrixImport, FieldEscapes) {
    struct Case {
        std::string_view name, field, text;
    };
    // Fields follow the COPY text format: \N alone stands for NULL and gives an empty text, letter
    // escapes give control characters, \x takes one or two hex digits in either case, a backslash
    // with digits gives an octal byte, a backslash before any other character keeps that
    // character, and a lone trailing backslash stays.
    const Case cases[] = {
        {"plain", "Lokatorzy", "Lokatorzy"},
        {"NULL", "\\N", ""},
        {"backspace, form feed, line feed", "a\\bb\\fc\\nd", "a\bb\fc\nd"},
        {"carriage return, tab, vertical tab", "a\\rb\\tc\\vd", "a\rb\tc\vd"},
        {"hexadecimal byte, either case", "\\x41\\x4a\\x4A", "AJJ"},
        {"hexadecimal with one digit", "\\x4", "\x04"},
        {"octal", "\\101\\60", "A0"},
        {"NULL only as the whole field", "a\\Nb", "aNb"},
        {"two backslashes", "a\\\\b", "a\\b"},
        {"any other escaped character", "\\q\\'", "q'"},
        {"lone backslash at the end", "ab\\", "ab\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so nothing of an earlier case is left over.
        VendrixImport reader;
        ASSERT_TRUE(Load(reader, Groups("7\t" + std::string(c.field) + "\n")));
        ASSERT_EQ(reader.groups.size(), 1u);
        EXPECT_EQ(reader.groups[0].id, 7);
        EXPECT_EQ(reader.groups[0].nazwa.str(), c.text);
    }
}

TEST(VendrixImport, ALineBeginningWithTheEndMarkerEndsTheBlock) {
    VendrixImport reader;
    // In the first row \. is an escaped full stop, giving A.; a line that starts with \. ends the
    // block even with more text after it, so the row 3 C falls outside any block and is not read.
    ASSERT_TRUE(Load(reader, "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;\n"
                             "1\tA\\.\n"
                             "\\.\tB\n"
                             "3\tC\n"));
    ASSERT_EQ(reader.groups.size(), 1u);
    EXPECT_EQ(reader.groups[0].nazwa.str(), "A.");
}

TEST(VendrixImport, NumbersReadTheLeadingDecimal) {
    struct Case {
        std::string_view field;
        int value;
    };
    // The leading decimal is read after blanks and an optional sign, ignoring what follows, so 3.9
    // gives 3 and abc or a blank gives 0; an empty field or \N gives -1, and values beyond int are
    // clamped to INT_MAX or INT_MIN.
    const Case cases[] = {
        {"42", 42},           {"  12abc", 12},        {"+7", 7},    {"-5", -5},  {"abc", 0},
        {"", -1},             {"\\N", -1},            {" ", 0},     {"3.9", 3},  {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        VendrixImport reader;
        ASSERT_TRUE(Load(reader, Groups(std::string(c.field) + "\tx\n")));
        ASSERT_EQ(reader.groups.size(), 1u);
        EXPECT_EQ(reader.groups[0].id, c.value);
    }
}

TEST(VendrixImport, BothIdentifierHeadersInAnyColumnOrder) {
    VendrixImport reader;
    // The first header uses nr_seryjny and id_rodzaj_urzadzenia, the second
    // nr_seryjny_identyfikatora and id_rodzaj_identyfikatora in another order, together with a
    // column opis the reader does not take; columns are matched by name, so both headers fill the
    // same fields.
    ASSERT_TRUE(Load(reader,
                     "COPY identyfikatory (id_identyfikatora, id_rodzaj_urzadzenia, nr_seryjny, licznik, "
                     "id_uzytkownika, zablokowany) FROM stdin;\n"
                     "1\t5\t00AB12\t3\t10\t0\n"
                     "\\.\n"
                     "COPY identyfikatory (zablokowany, opis, id_uzytkownika, nr_seryjny_identyfikatora, licznik, "
                     "id_rodzaj_identyfikatora, id_identyfikatora) FROM stdin;\n"
                     "1\tpilot\t11\t1193046\t4\t1\t2\n"
                     "0\t\\N\t12\t-1\t0\t2\t3\n"
                     "\\.\n"));
    ASSERT_EQ(reader.identifiers.size(), 3u);
    struct Expected {
        int id, kind;
        std::string serial;
        int counter, userId;
        bool blocked;
    };
    // The text serial 00AB12 loses its leading zeros and is lowercased to ab12; the numeric serial
    // 1193046 is 0x123456, and -1 is written as ffffffff.
    const Expected expected[] = {
        {1, 5, "ab12", 3, 10, false},
        {2, 1, "123456", 4, 11, true},
        {3, 2, "ffffffff", 0, 12, false},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const IDENTIFIER& r = reader.identifiers[i];
        EXPECT_EQ(r.id, expected[i].id);
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.serial.str(), expected[i].serial);
        EXPECT_EQ(r.counter, expected[i].counter);
        EXPECT_EQ(r.userId, expected[i].userId);
        EXPECT_EQ(r.blocked, expected[i].blocked);
    }
}

TEST(VendrixImport, SerialsAsTheBoardsReportThem) {
    struct Case {
        std::string_view column, field, serial;
    };
    // A numeric serial is written in lowercase hex without leading zeros: values above 4294967295
    // become ffffffff, values at or below -2147483648 become 80000000, and \N gives an empty
    // serial. A text serial is cut before its leading zeros go, so the longer one keeps only ab,
    // all zeros leave 0, and 0X-1 is only lowercased.
    const Case cases[] = {
        {"nr_seryjny_identyfikatora", "1193046", "123456"},
        {"nr_seryjny_identyfikatora", "4294967295", "ffffffff"},
        {"nr_seryjny_identyfikatora", "4294967296", "ffffffff"},
        {"nr_seryjny_identyfikatora", "99999999999999999999999", "ffffffff"},
        {"nr_seryjny_identyfikatora", "-2147483648", "80000000"},
        {"nr_seryjny_identyfikatora", "-99999999999", "80000000"},
        {"nr_seryjny_identyfikatora", "0", "0"},
        {"nr_seryjny_identyfikatora", "\\N", ""},
        {"nr_seryjny", "00000000000000000000000000ABCDEF", "abcdef"},
        {"nr_seryjny", "0000", "0"},
        {"nr_seryjny", "000000000000000000000000000000ABCDEF", "ab"},
        {"nr_seryjny", "0X-1", "0x-1"},
        {"nr_seryjny", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + std::string(c.field));
        VendrixImport reader;
        ASSERT_TRUE(Load(reader, "COPY identyfikatory (" + std::string(c.column) + ") FROM stdin;\n" +
                                     std::string(c.field) + "\n\\.\n"));
        ASSERT_EQ(reader.identifiers.size(), 1u);
        EXPECT_EQ(reader.identifiers[0].serial.str(), c.serial);
    }
}

TEST(VendrixImport, WhichHeadersOpenABlock) {
    struct Case {
        std::string_view name, header;
        bool recognised;
    };
    // A header opens a block when COPY is followed by white space, an optional schema, the table
    // name, a bracketed column list, FROM stdin in any case and a semicolon, with blanks allowed
    // around the parts; a quoted name must match exactly, so the capitalised one names another
    // table.
    const Case cases[] = {
        {"plain", "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;", true},
        {"schema", "COPY public.grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;", true},
        {"quoted schema and table", "COPY \"public\".\"grupy_uz_abon\" (\"id_grupy_ab\", nazwa) FROM stdin;", true},
        {"tab after COPY, blanks everywhere", "COPY\tgrupy_uz_abon(  id_grupy_ab ,nazwa  )  FROM  STDIN ;", true},
        {"quoted name in capitals is another table", "COPY \"GRUPY_UZ_ABON\" (id_grupy_ab, nazwa) FROM stdin;",
         false},
        {"another table", "COPY grupy_uz_abon_stare (id_grupy_ab, nazwa) FROM stdin;", false},
        {"no column list", "COPY grupy_uz_abon FROM stdin;", false},
        {"no closing bracket", "COPY grupy_uz_abon (id_grupy_ab, nazwa FROM stdin;", false},
        {"from a file", "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM '/tmp/g';", false},
        {"no semicolon", "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin", false},
        {"COPY glued to the name", "COPYgrupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;", false},
        {"a comment", "-- COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VendrixImport reader;
        ASSERT_TRUE(Load(reader, std::string(c.header) + "\n5\tGrupa\n\\.\n"));
        // An unrecognised header leaves the rows after it unread, so no group is found.
        EXPECT_EQ(reader.groups.size(), c.recognised ? 1u : 0u);
    }
}

// The rows of a table the reader does not take are data, however they read:
// a text that looks like a statement neither changes the encoding of the
// texts after it nor opens a block of another table.
TEST(VendrixImport, RowsOfOtherTablesAreNeverReadAsStatements) {
    struct Case {
        std::string_view name, header, row;
    };
    // Each row that looks like a SET line or a COPY header sits inside a block of notatki, so it
    // must be taken as data until the end marker.
    const Case cases[] = {
        {"a change of encoding", "COPY public.notatki (tresc) FROM stdin;", "SET client_encoding = 'LATIN2';"},
        {"an encoding the reader does not take", "COPY notatki (tresc) FROM stdin;", "SET client_encoding = 'SJIS';"},
        {"a header of a table taken", "COPY notatki (tresc) FROM stdin;",
         "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;\n7\tObca"},
        {"a header without a column list", "COPY notatki FROM stdin;", "SET client_encoding = 'LATIN2';"},
        {"a header in other capitals", "copy \"Notatki\" ( tresc ) from STDIN ;", "SET client_encoding = 'LATIN2';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VendrixImport reader;
        // The group's Łódź is UTF-8, so it reads back right only if the row before left the
        // encoding as it was.
        EXPECT_TRUE(Load(reader, std::string(c.header) + "\n" + std::string(c.row) + "\n\\.\n" + Groups("1\tŁódź\n")))
            << reader.Error();
        std::vector<std::string> grupy;
        for (const USER_GROUP& g : reader.groups)
            grupy.push_back(std::to_string(g.id) + " " + g.nazwa.str());
        EXPECT_EQ(grupy, std::vector<std::string>{"1 Łódź"});
    }
}

TEST(VendrixImport, UsersWithAMissingColumnAndTextsCutToTheirLengths) {
    VendrixImport reader;
    // The header has no id_grupy column, and row 9 carries texts longer than their fields, \N for
    // the town and an empty last field.
    ASSERT_TRUE(Load(reader, "COPY uzytkownicy (id_uzytkownika, nazwa, imie, nazwisko, adres, kod, miejscowosc, "
                             "wojewodztwo) FROM stdin;\n"
                             "8\tIdx-8\tJan\tKowalski\tul. Źródlana 1\t00-950\tŁódź\tłódzkie\n"
                             "9\tŻ\tMaksymilianóóóóóó\tx\tŚ12345678901234567890123456789012345\tkod-pocztowy\t"
                             "\\N\t\n"
                             "\\.\n"));
    ASSERT_EQ(reader.users.size(), 2u);
    const USER& a = reader.users[0];
    EXPECT_EQ(a.id, 8);
    EXPECT_EQ(a.groupId, -1) << "the header has no id_grupy";
    EXPECT_EQ(a.nazwa.str(), "Idx-8");
    EXPECT_EQ(a.imie.str(), "Jan");
    EXPECT_EQ(a.nazwisko.str(), "Kowalski");
    EXPECT_EQ(a.adres.str(), "ul. Źródlana 1");
    EXPECT_EQ(a.kod.str(), "00-950");
    EXPECT_EQ(a.miejscowosc.str(), "Łódź");
    EXPECT_EQ(a.wojewodztwo.str(), "łódzkie");
    const USER& b = reader.users[1];
    EXPECT_EQ(b.imie.str(), "Maksymilianóóóó") << "15 characters, never half of one";
    // The address keeps 35 characters: the input is Ś and 35 digits, 36 in all, and the last digit
    // goes.
    EXPECT_EQ(b.adres.str(), "Ś1234567890123456789012345678901234");
    // The postal code keeps its first 10 characters.
    EXPECT_EQ(b.kod.str(), "kod-poczto");
    // \N reads as an empty text.
    EXPECT_EQ(b.miejscowosc.str(), "");
}

TEST(VendrixImport, LineEndings) {
    const std::string header = "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;";
    struct Case {
        std::string_view name;
        std::string dump;
        std::vector<std::string> names;
    };
    // One CR before the LF is dropped, as is a CR that ends the file, but a second CR stays in the
    // text; a last line without LF and a block without end marker still give their rows, and an
    // empty file loads with nothing.
    const Case cases[] = {
        {"CR LF", header + "\r\n1\tA\r\n2\tB\r\n\\.\r\n", {"A", "B"}},
        {"last line without LF", header + "\n1\tA\n2\tB", {"A", "B"}},
        {"last line CR only", header + "\n1\tA\r", {"A"}},
        {"one CR dropped, not two", header + "\n1\tA\r\r\n", {"A\r"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VendrixImport reader;
        ASSERT_TRUE(Load(reader, c.dump));
        std::vector<std::string> names;
        for (const USER_GROUP& g : reader.groups)
            names.push_back(g.nazwa.str());
        EXPECT_EQ(names, c.names);
    }
}

TEST(VendrixImport, TextsAreReadInTheDumpsEncoding) {
    // The same bytes serve the WIN1250 case and the case that reads them as UTF-8, where they must
    // fail.
    const std::string rows = Groups("1\tR\xF3\xBF""e Zag\xB3oby\n");
    struct Case {
        std::string_view name;
        std::string dump;
        bool loads;
        std::string_view text;
    };
    // The encoding named by SET client_encoding, in either SET form and in the spellings below,
    // governs the texts after it; with none named, UTF-8 is assumed. Texts are checked after
    // escapes are undone, so an escaped byte must also form valid UTF-8 and an escaped NUL is
    // refused. Bytes are checked only in columns and blocks the reader takes.
    const Case cases[] = {
        {"WIN1250", "SET client_encoding = 'WIN1250';\n" + rows, true, "Róże Zagłoby"},
        {"LATIN2 by another spelling", "set client_encoding to 'Latin-2';\n" + Groups("1\t\xA3\xF3\x64\xBC\n"), true,
         "Łódź"},
        {"UTF-8 named", "SET client_encoding = 'UTF8';\n" + Groups("1\tŁódź\n"), true, "Łódź"},
        {"UTF-8 when none is named", Groups("1\tŁódź\n"), true, "Łódź"},
        {"Windows-1250 bytes read as UTF-8", rows, false, ""},
        {"a byte Windows-1250 leaves undefined", "SET client_encoding = 'WIN1250';\n" + Groups("1\ta\x81\n"), false,
         ""},
        {"an escaped byte that is not UTF-8", Groups("1\t\\xC5\n"), false, ""},
        {"UTF-8 cut short", Groups("1\t\xC5\n"), false, ""},
        {"UTF-8 overlong", Groups("1\t\xC0\xAF\n"), false, ""},
        {"UTF-8 surrogate", Groups("1\t\xED\xA0\x80\n"), false, ""},
        {"UTF-8 beyond U+10FFFF", Groups("1\t\xF4\x90\x80\x80\n"), false, ""},
        {"UTF-8 of five bytes", Groups("1\t\xF7\xB1\x90\x88\n"), false, ""},
        {"UTF-8 of four bytes", Groups("1\t\xF0\x9F\x9A\x97\n"), true, "\xF0\x9F\x9A\x97"},
        {"an escaped NUL", Groups("1\ta\\x00b\n"), false, ""},
        {"an encoding whose bytes may be a backslash", "SET client_encoding = 'SJIS';\n" + rows, false, ""},
        {"bad bytes in a column not taken", Groups("1\tA\t\xFF\n"), true, "A"},
        {"bad bytes in a block not taken", "COPY inne (a) FROM stdin;\n\xFF\n\\.\n" + Groups("1\tA\n"), true, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VendrixImport reader;
        EXPECT_EQ(Load(reader, c.dump), c.loads) << reader.Error();
        if (!c.loads) {
            EXPECT_TRUE(reader.groups.empty()) << "a failed load hands on nothing";
            EXPECT_TRUE(reader.Error().starts_with("line ")) << reader.Error();
            continue;
        }
        ASSERT_EQ(reader.groups.size(), 1u);
        EXPECT_EQ(reader.groups[0].nazwa.str(), c.text);
    }
}

TEST(VendrixImport, LinesLongerThanTheLimitFailTheLoad) {
    const std::string line(100, 'a');
    VendrixImport reader;
    // The limit counts a line's bytes without its end: the dash line with 100 letters is 103 bytes
    // and passes, and one more letter makes 104 and fails.
    EXPECT_TRUE(Load(reader, "-- " + line + "\n" + Groups("1\tA\n"), 103));
    EXPECT_EQ(reader.groups.size(), 1u);
    // The same reader loads again, and the failed second load drops the groups of the first.
    EXPECT_FALSE(Load(reader, "-- " + line + "x\n" + Groups("1\tA\n"), 103));
    EXPECT_TRUE(reader.groups.empty());
    EXPECT_EQ(reader.Error(), "line 1 is longer than 103 bytes");
}

TEST(VendrixImport, AFileThatCannotBeReadFails) {
    VendrixImport reader;
    // The error names the file that could not be opened.
    EXPECT_FALSE(reader.LoadFile("/nonexistent/vendrix.pdb"));
    EXPECT_NE(reader.Error().find("/nonexistent/vendrix.pdb"), std::string::npos);
    EXPECT_FALSE(reader.LoadFile(std::filesystem::temp_directory_path().string())) << "a folder opens but cannot be read";

    // A named pipe is no dump: refused without waiting for a writer, which
    // would hold the dialog busy for good.
    const std::filesystem::path potok =
        std::filesystem::temp_directory_path() / ("vendrix-" + std::to_string(::getpid()) + ".pdb");
    // mkfifo makes the pipe readable and writable by its owner only; it is removed once the check
    // has run.
    ASSERT_EQ(::mkfifo(potok.c_str(), 0600), 0);
    EXPECT_TRUE(ZwracaBezPisarza(potok.string(), [&] { EXPECT_FALSE(reader.LoadFile(potok.string())); }));
    EXPECT_NE(reader.Error().find(potok.string()), std::string::npos) << reader.Error();
    std::filesystem::remove(potok);
}

} // namespace
