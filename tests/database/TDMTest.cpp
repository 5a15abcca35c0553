/*
 * Exercises the data module's database work against a PostgreSQL schema: building the schema from
 * nothing, running SQL with rollback on error, writing the change register, adding users, and
 * rebuilding the users' devices table and the model read from it. Most tests call createSchema
 * first. They then check the database through scalar queries that fold many rows into one string,
 * so a whole table is compared in a single expectation. UrzadzeniaTest adds, in SetUp, a fixed
 * configuration of areas, flats, keypads and users on top of the schema, and its tests rebuild and
 * read the devices against it.
 */
#include <gtest/gtest.h>

#include "core/MD5.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Urzadzenie.h"
#include "core/Objects_globals.h"
#include "core/Objects_Trash.h"
#include "database/Database.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "tests/database/Catalogue.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/TestDataModule.h"
#include "tests/support/BuildPaths.h"

#include <fstream>

namespace {

// Lines of the expected catalogue, leaving out blank lines and lines starting with '#' so the file
// can carry comments. A missing file gives an empty list, which makes the comparisons fail rather
// than pass silently.
std::vector<std::string> ExpectedCatalogue() {
    std::ifstream file(SourcePath("tests/database/expected_catalogue.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

class TDMTest : public TestDataModule {};

TEST_F(TDMTest, UtworzBazeDropsEverythingAndBuildsTheSchemaWithItsRows) {
    // Three tables the build must clear away: one the schema does not know, one it owns but with
    // the wrong column, and one whose name works only when quoted, so dropping everything must
    // quote names.
    exec("CREATE TABLE obca (a integer)");
    exec("CREATE TABLE karty (stara integer)");
    exec("CREATE TABLE \"Zła Tabela\" (a integer)"); // a name that needs quoting
    createSchema();
    // The catalogue must match the file exactly, so the stale karty with its column stara has been
    // replaced by the schema's own table.
    EXPECT_EQ(catalogueListing(connect()), ExpectedCatalogue());
    EXPECT_EQ(scalar("SELECT Major || '.' || Minor FROM wersja"), "9.3");
    // One administrator named tusko, whose stored password is SkrotHasla of that word rather than
    // the word itself.
    EXPECT_EQ(scalar("SELECT count(*) || ' ' || min(Nazwa) || ' ' || min(Haslo) || ' ' || min(Rodzaj) FROM administratorzy"),
              "1 tusko " + SkrotHasla("tusko") + " 1");
    EXPECT_EQ(scalar("SELECT string_agg(IdGrupyZdarzen || ':' || Nazwa || ':' || Priorytet, ',' ORDER BY IdGrupyZdarzen) "
                     "FROM grupy_zdarzen"),
              "1:Alarm:1,2:Awaria:2,3:Ostrzeżenie:3,4:Informacja:4");
    // The count of 29 with smallest key 1 and largest 29 checks the built-in event kinds, while
    // the user's own kinds start empty.
    EXPECT_EQ(scalar("SELECT count(*) || ' ' || min(IdRodzajZdarzeniaWbudowane) || ' ' || max(IdRodzajZdarzeniaWbudowane) "
                     "FROM rodzaj_zdarzenia_wbudowane"),
              "29 1 29");
    EXPECT_EQ(scalar("SELECT count(*) FROM rodzaj_zdarzenia"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_tables WHERE tablename IN ('obca', 'Zła Tabela')"), "0");
}

TEST_F(TDMTest, WykonajSqlRollsBackAfterAnEngineError) {
    createSchema();
    ASSERT_TRUE(WykonajSql("BEGIN"));
    ASSERT_TRUE(WykonajSql("INSERT INTO tagi (Nazwa) VALUES ('a');"));
    // The same name inserted again breaks a uniqueness rule of tagi, so WykonajSql returns false
    // and must also roll back the open transaction, which undoes the first insert too, as the next
    // two lines check.
    EXPECT_FALSE(WykonajSql("INSERT INTO tagi (Nazwa) VALUES ('a')"));
    EXPECT_FALSE(DM->FDConnection.inTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM tagi"), "0");
    // With the insert flag a duplicate key is skipped, not an error.
    ASSERT_TRUE(WykonajSql("INSERT INTO tagi (IdTag, Nazwa) VALUES (1, 'a')", true));
    // The lower-case form with a trailing semicolon is recognised as an insert as well; key 1
    // already exists, so the row is skipped and the name stays a.
    EXPECT_TRUE(WykonajSql("insert into tagi (IdTag, Nazwa) values (1, 'b');", true));
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM tagi"), "a");
}

// Tests with the schema get a copy of a database in which it was built once
// for the whole program; the copy must be what building it in place gives,
// its rows and where its sequences stand included.
class TestSchemaTest : public TestSchema {
protected:
    // Every table of the schema with its count of rows.
    std::string rowCounts() {
        return scalar("SELECT string_agg(format('%s=%s', c.relname, (xpath('/row/n/text()', query_to_xml("
                      "format('SELECT count(*) AS n FROM public.%I', c.relname), false, true, '')))[1]::text), "
                      "',' ORDER BY c.relname) "
                      "FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace "
                      "WHERE s.nspname = 'public' AND c.relkind = 'r'");
    }
    // The key the next new tag is given.
    std::string nextTagKey() {
        // Inserting takes the next value of the tag sequence and deleting the row does not give it
        // back, so every call moves the sequence one step on.
        exec("INSERT INTO tagi (Nazwa) VALUES ('następny')");
        const std::string key = scalar("SELECT IdTag FROM tagi WHERE Nazwa = 'następny'");
        exec("DELETE FROM tagi WHERE Nazwa = 'następny'");
        return key;
    }
};

TEST_F(TestSchemaTest, TheCopiedSchemaIsTheOneBuiltInPlace) {
    const std::vector<std::string> catalogue = catalogueListing(connect());
    EXPECT_EQ(catalogue, ExpectedCatalogue());
    const std::string rows = rowCounts();
    // The trailing comma holds the count to exactly 1, not 10 or 12, and needs another table to
    // follow in name order.
    EXPECT_NE(rows.find("administratorzy=1,"), std::string::npos) << rows;
    const std::string key = nextTagKey();

    // The copy's sequence has moved one step on; building in place starts it afresh, so the next
    // key below equals the first one only if the copy began where a fresh build begins.
    createSchema();
    EXPECT_EQ(catalogueListing(connect()), catalogue);
    EXPECT_EQ(rowCounts(), rows);
    EXPECT_EQ(nextTagKey(), key);
}

// Flats with and without an address, as the change register writes them.
TEST_F(TDMTest, ChangeRegisterWritesTheFlatAsText) {
    createSchema();
    exec("INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Polna', '5')");
    exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal) VALUES (10, 1, '12a'), (11, NULL, '7'), (12, 99, '8')");

    // The serial is stored as a number, so 0x1234abcd appears below as 305441741.
    EXPECT_TRUE(DM->RejestrujZmianeLokalu(true, 0x1234abcd, 5, 10));
    EXPECT_TRUE(DM->RejestrujZmianeLokalu(false, -1, 5, 11));
    // Flat 12 points at address 99, which has no row, so it is written like a flat without an
    // address.
    EXPECT_TRUE(DM->RejestrujZmianeLokalu(true, 7, 5, 12));
    EXPECT_TRUE(DM->RejestrujZmianeLokalu(true, 8, 5, 404)) << "a flat without a row still gives a row";
    EXPECT_TRUE(DM->RejestrujZmianeObszaru(true, 10, "Garaż"));
    EXPECT_TRUE(DM->RejestrujZmianeObszaru(false, 11, "Garaż"));
    EXPECT_FALSE(DM->RejestrujZmianeObszaru(true, 404, "Garaż")) << "the area's flat must exist";

    // Each entry reads kind|flat text|serial|area. Adding and removing a flat give kinds 1 and 2,
    // adding and removing an area give 3 and 4. The flat text joins street, number and flat with
    // spaces, so a flat without an address reads '  7' and a flat without a row leaves only the
    // two blanks. Area entries carry no serial.
    EXPECT_EQ(scalar("SELECT string_agg(IdRejestrZmianZmiana || '|' || lokal || '|' || coalesce(nr_seryjny::text, '-') || '|' "
                     "|| coalesce(obszar, '-'), ';' ORDER BY IdRejestrZmian) FROM rejestr_zmian"),
              "1|Polna 5 12a|305441741|-;2|  7|-1|-;1|  8|7|-;1|  |8|-;3|Polna 5 12a|-|Garaż;4|  7|-|Garaż");
    EXPECT_EQ(scalar("SELECT count(*) FROM rejestr_zmian WHERE DataCzasWystapienie > now() - interval '1 hour'"), "6");
}

TEST_F(TDMTest, ChangeRegisterLeavesTablesAsItFoundThem) {
    createSchema();
    exec("INSERT INTO lokale (IdLokalu, Lokal) VALUES (1, '1')");
    // The caller opens the register table beforehand: the call must leave it open, and close again
    // the flat and address tables it needed.
    DM->TableRejestrZmian.open(false);
    EXPECT_TRUE(DM->RejestrujZmianeLokalu(true, 1, 0, 1));
    EXPECT_TRUE(DM->TableRejestrZmian.active());
    EXPECT_FALSE(DM->TableLokale.active());
    EXPECT_FALSE(DM->TableAdresy.active());
    DM->TableRejestrZmian.close();

    // The caller names the area: its table is never needed.
    EXPECT_TRUE(DM->RejestrujZmianeObszaru(true, 1, "Parter"));
    EXPECT_FALSE(DM->TableObszary.active());
    EXPECT_FALSE(DM->TableRejestrZmian.active());
    EXPECT_EQ(scalar("SELECT string_agg(coalesce(obszar, '-'), ',' ORDER BY IdRejestrZmian) FROM rejestr_zmian"),
              "-,Parter");
}

TEST_F(TDMTest, ChangeRegisterCutsALongFlatTextToItsColumn) {
    createSchema();
    exec("INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Żółkiewskiego Stanisława Hetmana Koronnego', '125')");
    exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal) VALUES (1, 1, 'Lokal użytkowy 3')");
    EXPECT_TRUE(DM->RejestrujZmianeLokalu(true, 1, 0, 1));
    // char_length counts characters, not bytes: the long address and flat name are cut to 60
    // characters, each Polish letter counting once and none being split.
    EXPECT_EQ(scalar("SELECT char_length(lokal) || ' ' || lokal FROM rejestr_zmian"),
              "60 Żółkiewskiego Stanisława Hetmana Koronnego 125 Lokal użytkow");
}

TEST_F(TDMTest, DodajUzytkownikaReportsADuplicate) {
    createSchema();
    // The unique index on Email exists only in this test, so a second user with the same address
    // fails with a key violation.
    exec("CREATE UNIQUE INDEX uzytkownicy_email_test ON uzytkownicy (Email)");
    bool duplikat = true;
    const int id = DM->DodajUzytkownika(duplikat, 2, "Jan", "Łącki", "Polna 5", "Gdańsk", "80-001", "jan@example.pl", 1,
                                        true, "klucz u sąsiada");
    EXPECT_GT(id, 0);
    EXPECT_FALSE(duplikat) << "success clears the flag";
    EXPECT_FALSE(DM->TableUzytkownicy.active());
    EXPECT_EQ(scalar("SELECT Imie || ' ' || Nazwisko || ' ' || Wynajmujacy || ' ' || Komentarz FROM uzytkownicy "
                     "WHERE IdUzytkownika = " + std::to_string(id)),
              "Jan Łącki true klucz u sąsiada");

    std::optional<db::DbError> blad;
    // Failure returns 0 instead of a key, sets the flag and, given the optional out-parameter,
    // hands back the engine's error with its kind.
    EXPECT_EQ(DM->DodajUzytkownika(duplikat, 2, "Jan", "Inny", "", "", "", "jan@example.pl", 1, false, "", &blad), 0);
    EXPECT_TRUE(duplikat);
    ASSERT_TRUE(blad.has_value());
    EXPECT_TRUE(blad->hasKind(db::DbError::UniqueKeyViolation));
    EXPECT_FALSE(DM->TableUzytkownicy.active()) << "closed again, as it was";
    // The next one goes in: the refused row was cancelled.
    EXPECT_GT(DM->DodajUzytkownika(duplikat, 2, "Anna", "Nowa", "", "", "", "anna@example.pl", 1, false), id);
    EXPECT_FALSE(duplikat);
}

class UrzadzeniaTest : public TDMTest {
protected:
    void SetUp() override {
        TDMTest::SetUp();
        // IsSkipped is true when the base SetUp skipped the test, and then no schema is built or
        // filled.
        if (IsSkipped())
            return;
        createSchema();
        // Area 1 holds flat 10 and keypad 5; area 2 holds flat group 7 (flat 11) and keypad 6.
        exec("INSERT INTO obszary_obiekty (IdObszaru, IdLokalu) VALUES (1, 10)");
        exec("INSERT INTO obszary_obiekty (IdObszaru, IdZarvoKlawiatury) VALUES (1, 5), (2, 6)");
        exec("INSERT INTO obszary_obiekty (IdObszaru, IdGrupyLokali) VALUES (2, 7)");
        exec("INSERT INTO grupy_lokali_lokale (IdGrupyLokali, IdLokalu) VALUES (7, 11)");
        exec("INSERT INTO lokale (IdLokalu, Lokal) VALUES (10, '1'), (11, '2')");
        // User 102 has an empty e-mail, so although it lives in flat 10 no device row is expected
        // for it.
        exec("INSERT INTO uzytkownicy (IdUzytkownika, Email) VALUES (100, 'a@x.pl'), (101, 'b@x.pl'), (102, '')");
        exec("INSERT INTO uzytkownicy_lokale (IdUzytkownika, IdLokalu) VALUES (100, 10), (101, 11), (102, 10)");
        // Rows the configuration no longer implies: one the cloud knows, two it does not.
        exec("INSERT INTO uzytkownicy_urzadzenia (IdUzytkownika, IdLokalu, Email, IdZarvoKlawiatury, Istnieje, "
             "IdUserDeviceCloud) VALUES (100, 10, 'old@x.pl', 5, 1, 7), (100, 10, 'gone@x.pl', 5, 1, 0), "
             "(100, 10, 'gone2@x.pl', 5, 1, NULL)");
    }
    // Device rows as user:flat:e-mail:keypad:exists, in e-mail order.
    std::string devices() {
        return scalar("SELECT string_agg(IdUzytkownika || ':' || IdLokalu || ':' || Email || ':' || IdZarvoKlawiatury "
                      "|| ':' || Istnieje, ',' ORDER BY Email) FROM uzytkownicy_urzadzenia");
    }
};

TEST_F(UrzadzeniaTest, RebuildKeepsOnlyWhatTheCloudKnows) {
    EXPECT_TRUE(DM->OdswiezUrzadzeniaUzytkownikow());
    EXPECT_EQ(devices(), "100:10:a@x.pl:5:1,101:11:b@x.pl:6:1,100:10:old@x.pl:5:0");
    EXPECT_TRUE(DM->OdswiezUrzadzeniaUzytkownikow()) << "a second rebuild changes nothing";
    EXPECT_EQ(devices(), "100:10:a@x.pl:5:1,101:11:b@x.pl:6:1,100:10:old@x.pl:5:0");
}

// The model as the start read the table, then the table rebuilt: the row
// the cloud knows stays marked gone in the same element, the two it does
// not go to the trash, and the rows of the residents' flats join, linked.
TEST_F(UrzadzeniaTest, TheModelsDevicesFollowTheRebuiltTable) {
    GlobalModel model;
    // The model's user 100 and flat 10 are added first so that devices read later can be linked to
    // them.
    Uzytkownicy->DodajRekord(100, 0, "Jan", "Lis", "", "", "", "a@x.pl", 1, false, "");
    Lokale->DodajRekord(10, 0, "1", 0, 0, false, 0, false, "", 0, false, false, 0);
    // Each device as "id:e-mail:exists", in the container's order.
    const auto inModel = [] {
        std::string all;
        for (int i = 0; i < UzytkownicyUrzadzenia->Rozmiar(); ++i) {
            const auto* u = static_cast<const Object_Uzytkownik_Urzadzenie*>(UzytkownicyUrzadzenia->Element(i));
            all += (all.empty() ? "" : ",") + std::to_string(u->Id()) + ":" + u->Email.str() + ":" +
                   std::to_string(int(u->Istnieje));
        }
        return all;
    };
    const auto inTable = [&] {
        return scalar("SELECT string_agg(IdUzytkownikUrzadzenie || ':' || Email || ':' || Istnieje, ',' "
                      "ORDER BY IdUzytkownikUrzadzenie) FROM uzytkownicy_urzadzenia");
    };
    ASSERT_TRUE(OdczytajUrzadzeniaUzytkownikow());
    // The first read takes the three rows of SetUp with keys 1 to 3 in order, all still existing.
    ASSERT_EQ(inModel(), "1:old@x.pl:1,2:gone@x.pl:1,3:gone2@x.pl:1");
    // The element the cloud knows by id 7 is kept by address so the reread can be shown to update
    // it rather than replace it.
    const auto* known = UzytkownicyUrzadzenia->ZnajdzCloud(7);
    ASSERT_NE(known, nullptr);

    ASSERT_TRUE(DM->OdswiezUrzadzeniaUzytkownikow());
    ASSERT_TRUE(OdczytajUrzadzeniaUzytkownikow());
    EXPECT_EQ(inModel(), inTable());
    EXPECT_EQ(UzytkownicyUrzadzenia->ZnajdzCloud(7), known) << "changed in place";
    EXPECT_FALSE(known->Istnieje);
    EXPECT_EQ(Kosz->Ilosc(), 2) << "the two rows the cloud never knew";
    // The new row's key is read from the table, since the rebuild chose it.
    const int a = std::stoi(scalar("SELECT IdUzytkownikUrzadzenie FROM uzytkownicy_urzadzenia WHERE Email = 'a@x.pl'"));
    const auto* added = static_cast<const Object_Uzytkownik_Urzadzenie*>(UzytkownicyUrzadzenia->Znajdz(a));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->IdZarvoKlawiatury, 5);
    EXPECT_EQ(added->Uzytkownik, Uzytkownicy->Znajdz(100));
    EXPECT_EQ(added->Lokal, Lokale->Znajdz(10));

    const std::string before = inModel();
    // Renaming the table makes the next read fail after the model has already been filled.
    exec("ALTER TABLE uzytkownicy_urzadzenia RENAME TO uzytkownicy_urzadzenia_x");
    EXPECT_FALSE(OdczytajUrzadzeniaUzytkownikow());
    EXPECT_EQ(inModel(), before) << "a failed read changes nothing";
    EXPECT_EQ(Kosz->Ilosc(), 2);
}

TEST_F(UrzadzeniaTest, AFailedRebuildLeavesTheRowsAsTheyWere) {
    const std::string before = devices();
    // The rebuild needs grupy_lokali_lokale to reach user 101's flat, so without it the rebuild
    // fails partway and must roll back.
    exec("ALTER TABLE grupy_lokali_lokale RENAME TO grupy_lokali_lokale_x");
    EXPECT_FALSE(DM->OdswiezUrzadzeniaUzytkownikow());
    EXPECT_EQ(devices(), before) << "no device may be left marked gone";
    // No transaction may be left open on the shared connection, or later statements would run
    // inside a failed one.
    EXPECT_FALSE(DM->FDConnection.inTransaction());
}

} // namespace
