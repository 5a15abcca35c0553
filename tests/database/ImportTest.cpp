/*
 * Tests the import of database files written in Windows-1250, and the schema that import starts
 * from. The first tests check the pieces on their own: the two converters between Windows-1250 and
 * UTF-8, the line reader with its fixed buffer, and the classifier that decides whether a line
 * runs, is skipped or fails the file. SkryptWersji1Test builds the version 1.0 schema and compares
 * it with the current SkryptBazy in a second schema. ImportTest calls createSchema, writes raw
 * files into a per-test folder and runs ImportujBaze on them. It then checks the rows, the key
 * sequences, the transaction state, the catalogue and the desk connection's session settings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <sstream>

#include "core/MD5.h"
#include "core/Tekst.h"
#include "database/Database.h"
#include "database/Import.h"
#include "database/SkryptBazy.h"
#include "database/SkryptWersji1.h"
#include "database/TDM.h"
#include "platform/db/Query.h"
#include "tests/database/Catalogue.h"
#include "tests/database/PotokBezPisarza.h"
#include "tests/support/TestDataModule.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;

namespace {

TEST(ImportCp1250NaUtf8, ConvertsEveryDefinedByteAndMarksTheUndefinedOnes) {
    struct Case {
        // name labels the trace; cp1250 holds the input bytes and utf8 the text Cp1250NaUtf8 must
        // return for them.
        std::string_view name, cp1250, utf8;
    };
    const Case cases[] = {
        {"ASCII and control characters unchanged", "INSERT 'a;b'\t\r", "INSERT 'a;b'\t\r"},
        {"small Polish letters", "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF", "ąćęłńóśźż"},
        {"capital Polish letters", "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF", "ĄĆĘŁŃÓŚŹŻ"},
        {"euro sign, en dash, no-break space", "\x80\x96\xA0", "€–\u00A0"},
        {"undefined bytes become U+FFFD", "a\x81" "b\x83\x88\x90\x98", "a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a NUL byte is kept", "a\0b"sv, "a\0b"sv},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are string_view-comparable, so the NUL case is checked over its full three
        // bytes rather than cut at the NUL.
        EXPECT_EQ(Cp1250NaUtf8(c.cp1250), c.utf8);
    }
    // Every defined byte comes back through the password path's converter.
    for (int b = 0x80; b <= 0xFF; ++b) {
        // These five bytes are the ones the table above expects to become U+FFFD. Every other byte
        // from 0x80 to 0xFF must survive the round trip unchanged.
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98)
            continue;
        const std::string bajt(1, static_cast<char>(b));
        // The result is compared as an optional, so an empty result from Utf8NaCp1250 fails here
        // just as a wrong byte would.
        EXPECT_EQ(Utf8NaCp1250(Cp1250NaUtf8(bajt)), std::optional(bajt)) << "byte " << b;
    }
}

// The reader on a small buffer: lines where they lie, the unread start of a
// line moved to the front, and a line without room for its line feed (or,
// as the last line, without a byte to spare) fails the file.
TEST(CzytajLinieImportu, HandsOutEachLineUntilOneDoesNotFitTheBuffer) {
    struct Case {
        std::string_view name;
        std::string_view plik;
        std::size_t bufor;
        bool wynik;
        // The lines handed out before the reader returned, in order, each without its line feed.
        std::vector<std::string> linie;
    };
    // With a 4-byte buffer, "abc\nd" fits exactly (3 bytes plus LF). "abcd\n" needs 5 bytes, so
    // the file fails before any line is handed out. A last line without LF needs one spare byte:
    // "abc" fits but "abcd" fails after "ab" has already gone out. A CR stays in the line
    // ("cd\r").
    const Case cases[] = {
        {"lines across refills", "ab\ncd\r\nef", 4, true, {"ab", "cd\r", "ef"}},
        {"a last line feed gives no empty line", "ab\n\n", 4, true, {"ab", ""}},
        {"an empty file", "", 4, true, {}},
        {"the longest line with its line feed", "abc\nd", 4, true, {"abc", "d"}},
        {"a line one longer", "abcd\ne", 4, false, {}},
        {"a last line filling the buffer", "ab\nabcd", 4, false, {"ab"}},
        {"a last line with a byte to spare", "ab\nabc", 4, true, {"ab", "abc"}},
        {"a NUL byte is part of a line", "a\0b\n"sv, 8, true, {"a\0b"s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fmemopen needs a writable buffer that outlives the stream, so the view is copied into a
        // string held for the whole case.
        std::string bajty(c.plik);
        std::FILE* plik = fmemopen(bajty.data(), bajty.size(), "rb");
        ASSERT_NE(plik, nullptr);
        // This vector is the reader's only room. Its size, not the file's, decides which lines
        // fit.
        std::vector<char> bufor(c.bufor);
        std::vector<std::string> linie;
        // Each line is copied at once because the view points into the buffer, and the next refill
        // overwrites the buffer. The callback returns true so reading goes on.
        EXPECT_EQ(CzytajLinieImportu(plik, bufor, [&](std::string_view l) {
                      linie.emplace_back(l);
                      return true;
                  }),
                  c.wynik);
        std::fclose(plik);
        EXPECT_EQ(linie, c.linie);
    }
}

// Wykonaj runs a line, Pomin skips it, and Odrzuc fails the file. A lone COMMIT is skipped. A
// COMMIT after another statement, or after a carriage return ends a comment, is refused. A NUL
// byte is refused, and a COMMIT inside quotes is plain text.
TEST(RozpoznajLinieImportu, SkipsRunsOrRefusesByTheStatementsItHolds) {
    using Rodzaj = LiniaImportu::Rodzaj;
    struct Case {
        std::string_view name;
        std::string_view bajty;
        Rodzaj rodzaj;
    };
    const Case cases[] = {
        {"an insert runs", "INSERT INTO tagi VALUES (1, 'a');", Rodzaj::Wykonaj},
        {"an empty line is skipped", "", Rodzaj::Pomin},
        {"a comment is skipped", "-- uwaga", Rodzaj::Pomin},
        {"a commit is skipped", "COMMIT;", Rodzaj::Pomin},
        {"a commit after a statement is refused", "DELETE FROM tagi; COMMIT", Rodzaj::Odrzuc},
        {"a commit in quotes counts for nothing", "INSERT INTO tagi VALUES (2, 'COMMIT; END')", Rodzaj::Wykonaj},
        {"a NUL byte is refused", "SELECT 1\0; DROP TABLE wersja"sv, Rodzaj::Odrzuc},
        {"a carriage return ends a comment", "SELECT 1; -- uwaga\rCOMMIT", Rodzaj::Odrzuc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RozpoznajLinieImportu(c.bajty).rodzaj, c.rodzaj);
    }
    // tekst is the line after conversion, so the byte 0xB3 comes back as the letter the import
    // executes.
    EXPECT_EQ(RozpoznajLinieImportu("'\xB3'").tekst, "'ł'") << "the line is converted from Windows-1250";
}

// Runs against the test database of TestDataModule with nothing added.
class SkryptWersji1Test : public TestDataModule {};

// Columns (with type and length) and indexes of the tables both schemas
// have, that one of the two schemas has and the other has not.
std::string Roznice(TestDataModule& t, std::string_view z, std::string_view bez) {
    // Each column is rendered as "table.column type(length) not null". The coalesce drops the
    // length part when character_maximum_length is NULL, for example for integer columns.
    const std::string kolumny = "SELECT table_name || '.' || column_name || ' ' || data_type || "
                                "coalesce('(' || character_maximum_length || ')', '') || "
                                "CASE WHEN is_nullable = 'NO' THEN ' not null' ELSE '' END AS x "
                                "FROM information_schema.columns WHERE table_schema = '";
    // The schema qualifier is cut from the index definition, so "ON nowa.karty" and "ON
    // public.karty" read alike. Only a real difference in name or columns is left.
    const std::string indeksy = "SELECT indexname || ' ' || regexp_replace(indexdef, ' ON \\w+\\.', ' ON ') "
                                "FROM pg_indexes WHERE schemaname = '";
    // Only tables present in both public and nowa take part, whichever of the two schemas is
    // passed as z or bez.
    const std::string wspolne = "' AND table_name IN (SELECT table_name FROM information_schema.tables "
                                "WHERE table_schema = 'public' INTERSECT SELECT table_name FROM "
                                "information_schema.tables WHERE table_schema = 'nowa')";
    const std::string wspolneIdx = "' AND tablename IN (SELECT tablename FROM pg_tables WHERE schemaname = 'public' "
                                   "INTERSECT SELECT tablename FROM pg_tables WHERE schemaname = 'nowa')";
    // Rows of z minus rows of bez, for columns and indexes alike, are joined with ", ". COLLATE
    // "C" makes the order byte order, so the expected strings do not depend on the database's
    // locale.
    const std::string sql = "SELECT string_agg(x, ', ' ORDER BY x COLLATE \"C\") FROM ((" + kolumny + std::string(z) + wspolne +
                            " EXCEPT " + kolumny + std::string(bez) + wspolne + ") UNION ALL (" + indeksy +
                            std::string(z) + wspolneIdx + " EXCEPT " + indeksy + std::string(bez) + wspolneIdx +
                            ")) AS r(x)";
    return t.scalar(sql);
}

TEST_F(SkryptWersji1Test, BuildsVersion10WithTheKeysTheMigrationChainDrops) {
    // The whole script runs in one transaction. Each statement is asserted on its own, and a
    // failure names the statement by its 1-based number together with its text.
    ASSERT_TRUE(WykonajSql("BEGIN"));
    for (std::size_t i = 0; i < SkryptWersji1.size(); ++i)
        ASSERT_TRUE(WykonajSql(SkryptWersji1[i])) << "statement " << i + 1 << ": " << SkryptWersji1[i];
    ASSERT_TRUE(WykonajSql("COMMIT"));

    EXPECT_EQ(scalar("SELECT string_agg(Major || ' ' || Minor, ',') FROM wersja"), "1 0");
    // Version 1.0 has 13 built-in event kinds, numbered 1 to 13 without gaps.
    EXPECT_EQ(scalar("SELECT count(*) || ' ' || min(IdRodzajZdarzeniaWbudowane) || ' ' || max(IdRodzajZdarzeniaWbudowane) "
                     "FROM rodzaj_zdarzenia_wbudowane"),
              "13 1 13");
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "29");

    // The current schema next to it, for the differences 1.0 must have and no others.
    exec("CREATE SCHEMA nowa");
    // With search_path set to nowa, SkryptBazy's unqualified statements create the current schema
    // there. Resetting it afterwards makes the unqualified queries that follow read the 1.0 tables
    // in public.
    exec("SET search_path TO nowa");
    for (const char* polecenie : SkryptBazy)
        exec(polecenie);
    exec("SET search_path TO public");
    // The 13 kinds of 1.0 must have the same names, in id order, as the current schema's kinds 1
    // to 13.
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, '|' ORDER BY IdRodzajZdarzeniaWbudowane) FROM rodzaj_zdarzenia_wbudowane"),
              scalar("SELECT string_agg(Nazwa, '|' ORDER BY IdRodzajZdarzeniaWbudowane) FROM nowa.rodzaj_zdarzenia_wbudowane "
                     "WHERE IdRodzajZdarzeniaWbudowane <= 13"));

    // Columns and indexes 1.0 has that the current schema lacks, such as karty.com with its unique
    // key, the shorter name lengths, and the date-typed event times.
    EXPECT_EQ(Roznice(*this, "public", "nowa"),
              "karty.com integer, "
              "karty_com_adres_key CREATE UNIQUE INDEX karty_com_adres_key ON karty USING btree (com, adres), "
              "rodzaj_zdarzenia_wbudowane.nazwa character varying(40), "
              "synapsy.idrodzajzdarzenia integer, "
              "uzytkownicy.imie character varying(20), "
              "uzytkownicy.nazwisko character varying(30), "
              "wyjscia_idkarty_wyjscie_key CREATE UNIQUE INDEX wyjscia_idkarty_wyjscie_key ON wyjscia USING btree "
              "(idkarty, wyjscie), "
              "zdarzenia.dataczaswystapienie date, "
              "zdarzenia.dataczaszakonczenie date");
    // The reverse set: columns the current schema adds or widens, including timestamps in place of
    // the 1.0 dates.
    EXPECT_EQ(Roznice(*this, "nowa", "public"),
              "bramy.geodlugosc double precision, "
              "bramy.geoszerokosc double precision, "
              "bramy.idwejsciakrancowkaotwarcia integer, "
              "bramy.idwejsciakrancowkazamkniecia integer, "
              "identyfikatory.dataczasutworzenia timestamp without time zone, "
              "identyfikatory.idlokalu integer, "
              "identyfikatory.licznikuzycia integer, "
              "identyfikatory.ograniczeniedo timestamp without time zone, "
              "identyfikatory.ograniczenieod timestamp without time zone, "
              "identyfikatory.rodzaj integer, "
              "karty.idmagistrali integer, "
              "karty_idmagistrali_adres_key CREATE UNIQUE INDEX karty_idmagistrali_adres_key ON karty USING btree "
              "(idmagistrali, adres), "
              "przejazdy.funkcjawycofania boolean, "
              "przejazdy.idwyjsciaczujnikstartowy integer, "
              "przejazdy.opis character varying(200), "
              "przejazdy.posredni boolean, "
              "przejazdy.trybczujnikstartowy integer, "
              "rodzaj_zdarzenia_wbudowane.nazwa character varying(50), "
              "synapsy.idrodzajzdarzeniawe integer, "
              "synapsy.idrodzajzdarzeniawy integer, "
              "uzytkownicy.email character varying(255), "
              "uzytkownicy.imie character varying(55), "
              "uzytkownicy.komentarz character varying(512), "
              "uzytkownicy.nazwisko character varying(55), "
              "uzytkownicy.wynajmujacy boolean, "
              "wyjscia.idcentralazarvogsm integer, "
              "wyjscia_idkarty_idcentralazarvogsm_wyjscie_key CREATE UNIQUE INDEX "
              "wyjscia_idkarty_idcentralazarvogsm_wyjscie_key ON wyjscia USING btree (idkarty, idcentralazarvogsm, wyjscie), "
              "zdarzenia.dataczaswystapienie timestamp without time zone, "
              "zdarzenia.dataczaszakonczenie timestamp without time zone");
    // The link's one event kind is its last column: the chain renames it in place.
    EXPECT_EQ(scalar("SELECT column_name FROM information_schema.columns WHERE table_schema = 'public' AND "
                     "table_name = 'synapsy' ORDER BY ordinal_position DESC LIMIT 1"),
              "idrodzajzdarzenia");
}

// A database at the current step with a row of its own, and import files
// written as the older desk wrote them.
class ImportTest : public TestDataModule {
protected:
    // When the base fixture skips the test, no folder is made and katalog_ stays empty, which
    // TearDown checks.
    void SetUp() override {
        TestDataModule::SetUp();
        if (IsSkipped())
            return;
        // uniqueName keeps concurrent test runs from sharing a folder.
        katalog_ = std::filesystem::temp_directory_path() / uniqueName("import");
        std::filesystem::create_directory(katalog_);
    }
    void TearDown() override {
        // An empty path means SetUp stopped early, so there is nothing to remove.
        if (!katalog_.empty())
            std::filesystem::remove_all(katalog_);
        TestDataModule::TearDown();
    }

    // The bytes as they stand, in a file of the test's folder.
    std::string plik(std::string_view bajty) {
        // The counter gives each call its own file: plik1.sql, plik2.sql and so on.
        const std::string sciezka = (katalog_ / ("plik" + std::to_string(++pliki_) + ".sql")).string();
        // Binary mode writes CR, LF and NUL bytes unchanged. The temporary stream is closed at the
        // end of this statement, so the file is complete before its path is returned.
        std::ofstream(sciezka, std::ios::binary).write(bajty.data(), static_cast<std::streamsize>(bajty.size()));
        return sciezka;
    }

    // Lines written here in UTF-8, stored in Windows-1250 with CR LF between
    // them and none after the last.
    static std::string Cp1250(const std::vector<std::string>& linie) {
        std::string bajty;
        for (const std::string& linia : linie) {
            if (!bajty.empty())
                bajty += "\r\n";
            // A line that cannot be converted fails the test and adds no bytes to the file.
            const std::optional<std::string> cp = Utf8NaCp1250(linia);
            EXPECT_TRUE(cp) << linia;
            bajty += cp.value_or("");
        }
        return bajty;
    }

    std::filesystem::path katalog_;
    int pliki_ = 0;
};

// Imports a 1.0-style file in which some lines fail on their own, such as duplicate keys, without
// failing the import. It then checks that the sequences continue after the largest imported key.
TEST_F(ImportTest, ImportsAWindows1250FileAndSetsTheKeys) {
    createSchema();
    const std::string haslo = SkrotHasla("zażółć");
    // The last line, without a line feed, is the longest there is room for;
    // it starts part-way through the buffer and runs past its end.
    const std::string poczatek = "INSERT INTO tagi (IdTag, Nazwa) VALUES";
    const std::string koniec = "(11, 'dluga')";
    // Spaces pad the line to exactly ImportMaksDlugoscLinii bytes, with its opening words and
    // closing values intact.
    const std::string dluga =
        poczatek + std::string(ImportMaksDlugoscLinii - poczatek.size() - koniec.size(), ' ') + koniec;
    // 1,048,575 bytes: one byte short of the 1,048,576-byte buffer, the room a last line without a
    // line feed needs.
    ASSERT_EQ(dluga.size(), 1'048'575u);

    const std::string bajty =
        Cp1250({
            "INSERT INTO wersja (IDWersja, Major, Minor) VALUES (1, 1, 0);",
            "INSERT INTO uzytkownicy (IdUzytkownika, Nazwa, Haslo, Rodzaj) VALUES (3, 'Łukasz', '" + haslo + "', 1);",
            "INSERT INTO uzytkownicy (IdUzytkownika, Nazwa, Haslo, Rodzaj) VALUES (3, 'duplikat', '', 2);",
            "insert into uzytkownicy (IdUzytkownika, Nazwa, Haslo, Rodzaj) values (7, 'Żaneta', '', 2)",
            "INSERT INTO karty (IdKarty, IdRodzajKarty, Com, Adres, Nazwa) VALUES (4, 1, 2, 1, 'Płyta wejść');",
            "INSERT INTO karty (IdKarty, IdRodzajKarty, Com, Adres, Nazwa) VALUES (5, 1, 2, 1, 'ten sam adres');",
            "INSERT INTO rodzaj_zdarzenia_wbudowane (IdRodzajZdarzeniaWbudowane, Nazwa) VALUES (1, 'inna');",
            "INSERT INTO grupy_zdarzen (IdGrupyZdarzen, Nazwa, Priorytet) VALUES (2, 'Ostrzeżenia', 1);",
            "",
            "INSERT INTO bramy (IdBramy, Nazwa) VALUES (12, 'Wjazd – ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ');",
            "INSERT INTO bramy (IdBramy, Nazwa) VALUES (12, 'ten sam klucz'); -- powtórzona",
            "UPDATE karty SET Nazwa = Nazwa || ' 1' WHERE IdKarty = 4;",
            "INSERT INTO neurony (IdNeuronu, Nazwa) VALUES (20, 'przedostatnia')",
        }) +
        "\r\n" + dluga;
    // Succeeds even though several lines fail: the second user 3, the second card on Com 2 address
    // 1, and the repeated gate 12.
    ASSERT_TRUE(ImportujBaze(plik(bajty)));
    // The import leaves no open transaction on the desk's connection.
    EXPECT_FALSE(DM->FDConnection.inTransaction());

    EXPECT_EQ(scalar("SELECT string_agg(Major || ' ' || Minor, ',') FROM wersja"), "1 0");
    // The file's uzytkownicy rows end up in administratorzy. Żaneta's empty password leaves two
    // spaces between name and kind.
    EXPECT_EQ(scalar("SELECT string_agg(IdAdministratora || ' ' || Nazwa || ' ' || Haslo || ' ' || Rodzaj, ',' "
                     "ORDER BY IdAdministratora) FROM administratorzy"),
              "3 Łukasz " + haslo + " 1,7 Żaneta  2");
    // The uzytkownicy table is left empty, with the column list shown below.
    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy"), "0");
    EXPECT_EQ(scalar("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns "
                     "WHERE table_name = 'uzytkownicy'"),
              "iduzytkownika,idgrupyuzytkownikow,imie,nazwisko,adres,kodpocztowy,miejscowosc,rodzaj");
    // No table named tmp_uzytkowny remains after the import.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_tables WHERE tablename = 'tmp_uzytkowny'"), "0");
    EXPECT_EQ(scalar("SELECT string_agg(IdKarty || ' ' || Com || ' ' || Nazwa, ',') FROM karty"), "4 2 Płyta wejść 1");
    // Built-in kind 1 keeps its own name. The file's 'inna' does not replace it.
    EXPECT_EQ(scalar("SELECT Nazwa FROM rodzaj_zdarzenia_wbudowane WHERE IdRodzajZdarzeniaWbudowane = 1"),
              "Czujnik aktywny");
    EXPECT_EQ(scalar("SELECT string_agg(IdGrupyZdarzen || ' ' || Nazwa, ',') FROM grupy_zdarzen"), "2 Ostrzeżenia");
    EXPECT_EQ(scalar("SELECT Nazwa FROM bramy"), "Wjazd – ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ");
    EXPECT_EQ(scalar("SELECT Nazwa FROM tagi WHERE IdTag = 11"), "dluga");
    EXPECT_EQ(scalar("SELECT Nazwa FROM neurony WHERE IdNeuronu = 20"), "przedostatnia");

    // Each key sequence gives the largest imported key plus one, 1 for an empty table.
    struct Klucz {
        std::string_view tabela, klucz, wstaw, nastepny;
    };
    // Each insert takes the sequence default. For example, administratorzy ends at 7 and gives 8,
    // tagi ends at 11 and gives 12, and the empty czytniki and uzytkownicy give 1.
    const Klucz klucze[] = {
        {"administratorzy", "IdAdministratora", "(Nazwa) VALUES ('nowy')", "8"},
        {"karty", "IdKarty", "(IdRodzajKarty) VALUES (1)", "5"},
        {"grupy_zdarzen", "IdGrupyZdarzen", "(Nazwa) VALUES ('nowa')", "3"},
        {"tagi", "IdTag", "(Nazwa) VALUES ('nowy')", "12"},
        {"wersja", "IDWersja", "(Major) VALUES (0)", "2"},
        {"rodzaj_zdarzenia_wbudowane", "IdRodzajZdarzeniaWbudowane", "(Nazwa) VALUES ('nowy')", "14"},
        {"czytniki", "IdCzytnika", "(Nazwa) VALUES ('pusta tabela')", "1"},
        {"uzytkownicy", "IdUzytkownika", "(Imie) VALUES ('mieszkaniec')", "1"},
    };
    for (const auto& k : klucze) {
        SCOPED_TRACE(k.tabela);
        // RETURNING the key reads the value the sequence handed out.
        EXPECT_EQ(scalar("INSERT INTO "s.append(k.tabela) + " " + std::string(k.wstaw) + " RETURNING " +
                         std::string(k.klucz)),
                  k.nastepny);
    }
}

TEST_F(ImportTest, SkipsWhatWouldEndOrChangeTheImportsTransaction) {
    createSchema();
    // Lines that would begin, end, roll back or prepare the transaction, or change the encoding or
    // reset settings, must not stop the import. Quoted text that merely contains such words still
    // runs as data.
    const std::string bajty = Cp1250({
        "BEGIN;",
        "INSERT INTO tagi (IdTag, Nazwa) VALUES (1, 'przed');",
        "  start transaction isolation level serializable ;",
        "COMMIT;",
        "SAVEPOINT s;",
        "INSERT INTO tagi (IdTag, Nazwa) VALUES (2, 'COMMIT; ROLLBACK -- w tekście');",
        "rollback to savepoint s",
        "RELEASE SAVEPOINT s",
        "ROLLBACK;",
        "abort",
        "End Transaction;",
        "PREPARE TRANSACTION 'x';",
        "COMMIT PREPARED 'x';",
        "/* uwaga */ commit; -- i koniec",
        "SET client_encoding = 'LATIN2';",
        "RESET ALL;",
        "-- komentarz",
        ";",
        "INSERT INTO tagi (IdTag, Nazwa) VALUES (3, E'\\'; COMMIT; \\' żółw');",
        "INSERT INTO tagi (IdTag, Nazwa) VALUES (4, $x$; END; $x$)",
    });
    ASSERT_TRUE(ImportujBaze(plik(bajty)));
    // The E-string's escapes and the $x$ dollar quote are both read by the server, so tags 3 and 4
    // keep the text between their quotes.
    EXPECT_EQ(scalar("SELECT string_agg(IdTag || ' ' || Nazwa, '|' ORDER BY IdTag) FROM tagi"),
              "1 przed|2 COMMIT; ROLLBACK -- w tekście|3 '; COMMIT; ' żółw|4 ; END; ");
}

TEST_F(ImportTest, AFailedImportLeavesThePreviousDatabaseUntouched) {
    createSchema();
    exec("INSERT INTO tagi (Nazwa) VALUES ('znacznik')");
    // A listing of the catalogue before any import. Every failed case must leave it exactly as it
    // is.
    const std::vector<std::string> przed = catalogueListing(connect());
    const std::string dobre = "INSERT INTO uzytkownicy (IdUzytkownika, Nazwa) VALUES (1, 'a')\r\n";

    struct Case {
        std::string name, sciezka;
    };
    const Case cases[] = {
        {"a syntax error after good lines", plik(dobre + "INSERT INTO karty VALUES (\r\n" + dobre)},
        {"a line of 1,048,576 bytes", plik(dobre + "SELECT 1" + std::string(ImportRozmiarBufora - 8, ' ') + "\n")},
        {"a last line of 1,048,576 bytes", plik(dobre + "SELECT 1" + std::string(ImportRozmiarBufora - 8, ' '))},
        {"a commit after a statement", plik(dobre + "DELETE FROM uzytkownicy; COMMIT; SELECT 1\r\n")},
        {"a NUL byte cuts the line", plik(dobre + "SELECT 1\0; DROP TABLE wersja\r\n"s)},
        {"a word the command takes for a parameter", plik(dobre + "SELECT :a\r\n")},
        {"a folder instead of a file", katalog_.string()},
        {"no such file", (katalog_ / "brak.sql").string()},
        // Its open would wait for a writer on the main thread.
        {"a named pipe", (katalog_ / "potok.sql").string()},
    };
    // The pipe is made at the path of the last case, so that case must stay last in the table.
    ASSERT_EQ(::mkfifo(cases[std::size(cases) - 1].sciezka.c_str(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message requires the call to return even though no writer ever opens the pipe.
        EXPECT_TRUE(ZwracaBezPisarza(c.sciezka, [&] { EXPECT_FALSE(ImportujBaze(c.sciezka)); }))
            << "returns without a writer";
        EXPECT_FALSE(DM->FDConnection.inTransaction());
        EXPECT_EQ(catalogueListing(connect()), przed);
        // 9.3, the lone tag and the administrator tusko are what createSchema and the insert above
        // left, none of the file's rows.
        EXPECT_EQ(scalar("SELECT Major || '.' || Minor FROM wersja"), "9.3");
        EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM tagi"), "znacznik");
        EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM administratorzy"), "tusko");
    }
    // The connection is still fit for use.
    EXPECT_TRUE(ImportujBaze(plik(dobre)));
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM administratorzy"), "a");
    // The failure that came as an exception (the :a taken for a parameter)
    // is in the exception log.
    std::ifstream log(std::filesystem::path(std::getenv("HOME")) / "Documents" / "kandor_exception.log");
    std::stringstream tekst;
    tekst << log.rdbuf();
    // "Import : " marks the entry that the failing parameter line left in the log.
    EXPECT_NE(tekst.str().find("Import : "), std::string::npos) << tekst.str();
}

// The desk's session settings, as its own connection has them.
std::string UstawieniaDM() {
    // The query goes through the desk's own connection, because settings belong to a session and
    // another connection would not see them.
    platform::db::Query q(DM->FDConnection);
    q.setSql("SELECT current_setting('client_encoding') || ' ' || current_setting('standard_conforming_strings') || "
             "' ' || current_setting('bytea_output') || ' ' || current_setting('DateStyle') AS u");
    q.open();
    const std::string u = q.field("u").asString();
    q.close();
    return u;
}

// A line can change the session's settings through a function where no SET
// shows. A file's client encoding would garble the lines after it and every
// text the desk exchanges after the import; its string escaping would let a
// line the check reads as one statement commit the half-done import on the
// server; binary columns and dates would read otherwise after the import.
// What the file leaves to run at the commit (a deferred trigger, a cursor
// kept past it) runs, or is closed, before the settings are looked at.
TEST_F(ImportTest, AFileThatChangesTheSessionsSettingsFailsAndLeavesThemAsTheyWere) {
    createSchema();
    exec("INSERT INTO tagi (Nazwa) VALUES ('znacznik')");
    const std::vector<std::string> przed = catalogueListing(connect());
    const std::string ustawienia = UstawieniaDM();
    // The baseline every case is compared against, taken before any import runs.
    ASSERT_EQ(ustawienia, "UTF8 on hex ISO, MDY");
    const std::string dobre = "INSERT INTO uzytkownicy (IdUzytkownika, Nazwa) VALUES (1, 'Łukasz')";

    struct Case {
        std::string name;
        std::vector<std::string> linie;
    };
    // Each case changes a setting through set_config or pg_settings rather than SET, or through a
    // trigger that fires later. Every case must make the import fail.
    const Case cases[] = {
        {"the client encoding", {"SELECT set_config('client_encoding', 'LATIN2', false);", dobre}},
        {"the client encoding through pg_settings",
         {dobre, "UPDATE pg_settings SET setting = 'LATIN2' WHERE name = 'client_encoding'"}},
        {"string escaping, then a commit the check reads as text",
         {dobre, "SELECT set_config('standard_conforming_strings', 'off', false)",
          "INSERT INTO tagi (IdTag, Nazwa) VALUES (5, 'a\\''); COMMIT; BEGIN; --'", "INSERT INTO karty VALUES ("}},
        {"the output of binary columns", {dobre, "SELECT set_config('bytea_output', 'escape', false)"}},
        {"the date style", {"SELECT set_config('DateStyle', 'SQL, DMY', false)", dobre}},
        {"a function the file leaves to the import's own statements after its lines",
         {dobre,
          "CREATE FUNCTION zmiana() RETURNS event_trigger LANGUAGE plpgsql AS "
          "$$BEGIN PERFORM set_config('bytea_output', 'escape', false); END$$",
          "CREATE EVENT TRIGGER po_zmianie ON ddl_command_end EXECUTE FUNCTION zmiana()"}},
        {"a trigger the file defers to the commit",
         {dobre,
          "CREATE FUNCTION zmiana() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN PERFORM set_config('bytea_output', 'escape', false); RETURN NULL; END$$",
          "CREATE CONSTRAINT TRIGGER przy_zatwierdzeniu AFTER INSERT ON tagi DEFERRABLE INITIALLY DEFERRED "
          "FOR EACH ROW EXECUTE FUNCTION zmiana()",
          "INSERT INTO tagi (IdTag, Nazwa) VALUES (5, 'z pliku')"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from a new session and database, whatever the one before left.
        DM->FDConnection.close();
        createSchema();
        exec("INSERT INTO tagi (Nazwa) VALUES ('znacznik')");
        // The import fails, and the settings, catalogue and rows below must all be as they were
        // before it.
        EXPECT_FALSE(ImportujBaze(plik(Cp1250(c.linie))));
        EXPECT_FALSE(DM->FDConnection.inTransaction());
        EXPECT_EQ(UstawieniaDM(), ustawienia);
        EXPECT_EQ(catalogueListing(connect()), przed);
        EXPECT_EQ(scalar("SELECT Major || '.' || Minor FROM wersja"), "9.3");
        EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM tagi"), "znacznik");
        EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM administratorzy"), "tusko");
    }
    // A cursor kept past the commit, whose query the commit would run, is
    // closed unread: the rows go in and the settings stay.
    DM->FDConnection.close();
    createSchema();
    // The held cursor's query would change bytea_output if it were fetched. The import still
    // succeeds, because the cursor is closed without being read.
    EXPECT_TRUE(ImportujBaze(plik(Cp1250(
        {dobre, "DECLARE kursor CURSOR WITH HOLD FOR SELECT set_config('bytea_output', 'escape', false)"}))));
    EXPECT_EQ(UstawieniaDM(), ustawienia);
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM administratorzy"), "Łukasz");

    // A second import of the same line succeeds on the same session and leaves one administrator.
    EXPECT_TRUE(ImportujBaze(plik(Cp1250({dobre}))));
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM administratorzy"), "Łukasz");
}

} // namespace
