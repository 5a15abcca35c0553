/*
 * Tests of the ADMIN database import window, run against the test schema. Each test first fills or
 * changes tables with exec and supplies a source: the fixture .mdb file read through
 * MdbReadProgram, or a MemorySource built from the manifest tables and then edited. It then drives
 * the modal window through Play while ScriptedDialogs records and answers its message boxes.
 * Results are read back with SQL through Rows and scalar. Failure cases compare Snapshot before
 * and after to show that the import left nothing behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/UnitImportAdmin.h"
#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/Urzadzenia.h"
#include "platform/db/DateTime.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/StringTableModel.h"
#include "tests/support/AdminFixture.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDataModule.h"

namespace mdb = platform::access;
namespace ui = platform::ui;

namespace {

// The last message of a successful import; tests of the replacing path expect it right after the
// question.
const QString kDone = QStringLiteral("Import został zakończony prawidłowo.");
// The last message of every failed import, whatever the step that failed; the tests check it with
// Texts().back().
const QString kFailed = QStringLiteral("Import danych nie powiódł się.");

// A source table of whole-number columns but for those named as text.
mdb::Table Tabela(std::string name, std::vector<std::string> columns, std::vector<mdb::Row> rows) {
    // Rows are moved in as given and columns start empty, so the loop below alone defines the
    // table's columns.
    mdb::Table t{std::move(name), {}, std::move(rows)};
    // Every column is declared Integer. Text cells passed in rows, such as the names in the tests
    // below, stay in the rows as they were given.
    for (std::string& c : columns)
        t.columns.push_back({std::move(c), mdb::Value::Type::Integer});
    return t;
}

// The nine tables, empty, for a test to fill what it needs.
MemorySource EmptySource() {
    // Keeps each manifest table's name and columns but drops its rows, so a test adds only the
    // rows it checks.
    MemorySource source;
    for (const mdb::Table& t : AdminManifestTables())
        source.add({t.name, t.columns, {}});
    return source;
}

class ImportAdminTest : public TestSchema {
protected:
    void SetUp() override {
        TestSchema::SetUp();
        // The form is made only after the schema's SetUp, so the window starts with the schema
        // already in place.
        form_ = std::make_unique<TFormImportAdmin>();
        // Needed to open a file path (OpenFixture); an in-memory source passed to OpenDatabase
        // does not go through it.
        form_->ProgramOdczytu = MdbReadProgram();
    }
    void TearDown() override {
        // The window is destroyed before the schema's TearDown, so it never outlives the database
        // it worked on.
        form_.reset();
        TestSchema::TearDown();
    }
    TFormImportAdmin& form() { return *form_; }

    void OpenFixture() {
        form().EditNazwa->setText(QString::fromStdString(AdminFixturePath()));
        // With no argument, OpenDatabase opens the file named in EditNazwa.
        ASSERT_TRUE(form().OpenDatabase());
    }
    // Copies the source, so the caller's MemorySource stays usable for a later Open.
    void Open(const MemorySource& source) { ASSERT_TRUE(form().OpenDatabase(std::make_unique<MemorySource>(source))); }

    // The operator sets what set does and presses "Importuj"; true when
    // the window then closed by itself, as it does after an import.
    bool Import(const std::function<void()>& set = {}) {
        // Set only when the click hid the window, which is how an import that ran through reports
        // itself.
        bool closed = false;
        // Play runs the step while form().exec() holds the modal loop; the step must end that loop
        // itself.
        Play(form(), {[&] {
                 if (set)
                     set();
                 form().ButtonImport->click();
                 // Read right after the click, because the reject below would hide the window
                 // either way.
                 closed = !form().isVisible();
                 if (!closed)
                     form().reject();
             }},
             [&] { return form().exec(); });
        return closed;
    }
    bool Merge() {
        // The same path as Import with the merge box ticked first, which changes the question and
        // keeps existing rows.
        return Import([&] { form().CBMerge->setChecked(true); });
    }

    std::vector<QString> Texts() const {
        // In the order the boxes were shown, so index 0 is the first box, usually the question.
        std::vector<QString> texts;
        for (const auto& m : dialogs.messages)
            texts.push_back(m.text);
        return texts;
    }
    // Returns the first message with that caption, or nullptr when none was shown, so tests assert
    // non-null first.
    const ui::MessageBoxRequest* Message(const QString& caption) const {
        for (const auto& m : dialogs.messages)
            if (m.caption == caption)
                return &m;
        return nullptr;
    }
    // The rows of "columns FROM ...", each as its columns joined with '|'
    // (NULLs left out), rows with ';'.
    std::string Rows(const std::string& select) {
        // The select must contain " FROM ". Without it, find gives npos and the second substr
        // throws std::out_of_range.
        const std::size_t from = select.find(" FROM ");
        // For example, "IdObszaru, Nazwa FROM obszary ORDER BY IdObszaru" becomes SELECT
        // string_agg(r, ';') FROM (SELECT concat_ws('|', IdObszaru, Nazwa) AS r FROM obszary ORDER
        // BY IdObszaru) q, giving "1|Klatka Łąkowa 3;2|...". Because concat_ws skips NULLs, an
        // obszary_obiekty row with only two of its four ids set shows as "1|1".
        return scalar("SELECT string_agg(r, ';') FROM (SELECT concat_ws('|', " + select.substr(0, from) + ") AS r" +
                      select.substr(from) + ") q");
    }
    // Row counts only, in a fixed table order: equal snapshots show that no row was added or
    // removed, though not that values are unchanged.
    std::string Snapshot() {
        std::string all;
        for (const char* t : {"centrala_zarvo_gsm", "zarvo_klawiatury", "lokale", "adresy", "obszary",
                              "obszary_obiekty", "grupy_lokali", "grupy_lokali_lokale", "identyfikatory", "uzytkownicy",
                              "grupy_uzytkownikow", "grupy_uzytkownikow_uzytkownicy"})
            all += std::string(t) + "=" + scalar(std::string("SELECT count(*) FROM ") + t) + " ";
        return all;
    }
    // A resident in a group, a flat with its address, a controller and an
    // identifier: what an installation holds before the import.
    void Installation() {
        // The ids 3, 8, 40, 120 and 7 are the largest of their tables, which the merge test uses
        // to predict the new keys.
        exec("INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (3, 'Lokatorzy')");
        exec("INSERT INTO uzytkownicy (IdUzytkownika, Imie) VALUES (8, 'Jan')");
        exec("INSERT INTO grupy_uzytkownikow_uzytkownicy (IdGrupyUzytkownikow, IdUzytkownika) VALUES (3, 8)");
        exec("INSERT INTO adresy (IdAdresu, Ulica) VALUES (40, 'Źródlana')");
        exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal) VALUES (120, 40, 'Stary')");
        // Serial 99 and network address 5 differ from every imported controller, so a merge meets
        // no conflict unless a test changes them.
        exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, Adres) VALUES (7, 'Stara', 99, "
             "5)");
        // The identifier points at flat 120, so emptying or keeping flats shows up in its row.
        exec("INSERT INTO identyfikatory (Rodzaj, NumerSeryjny, IdLokalu) VALUES (2, 'ffff', 120)");
    }

    // Initialized before dialogs and form_ by declaration order, so the Qt application exists
    // before any widget is made.
    bool application_ = (TestApplication(), true);
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormImportAdmin> form_;
};

TEST_F(ImportAdminTest, ReplacingTakesTheFileWholeAndEmptiesTheResidents) {
    Installation();
    OpenFixture();
    // This and the timestamp taken after the import bracket the import, for the check on
    // DataCzasUtworzenia below.
    const std::string before = platform::db::formatDateTime(platform::db::localNow());
    ASSERT_TRUE(Import([&] {
        form().EditCom->setText("3");
        form().EditAdresCentraliPC->setText("100");
    }));
    const std::string after = platform::db::formatDateTime(platform::db::localNow());
    // Two boxes: the overwrite question answered by the script, then the success message.
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_TRUE(Texts()[0].contains(QStringLiteral("Importowane dane nadpiszą aktualną bazę.")));
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Question);
    EXPECT_EQ(Texts()[1], kDone);

    for (const char* t : {"uzytkownicy", "grupy_uzytkownikow", "grupy_uzytkownikow_uzytkownicy"})
        EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + t), "0") << t;
    // COM 3 and PC address 100 typed in the window go to every imported controller.
    EXPECT_EQ(Rows("IdCentralaZarvoGsm, NumerSeryjny, Adres, Nazwa, ComCentralaZarvo, AdresCentraliPC "
                   "FROM centrala_zarvo_gsm ORDER BY IdCentralaZarvoGsm"),
              "12|12|1|Centrala Łąkowa|3|100;15|15|2|Centrala Źródlana|3|100");
    EXPECT_EQ(Rows("IdCentralaZarvoGsm, Numer, Nazwa FROM zarvo_klawiatury ORDER BY IdZarvoKlawiatury"),
              "12|1|Wejście główne;12|2|Brama garażu;15|1|Furtka ogrodowa");
    EXPECT_EQ(Rows("IdObszaru, Nazwa FROM obszary ORDER BY IdObszaru"),
              "1|Klatka Łąkowa 3;2|Garaż podziemny;3|Furtka Źródlana");
    EXPECT_EQ(Rows("IdGrupyLokali, Nazwa FROM grupy_lokali ORDER BY IdGrupyLokali"),
              "1|Mieszkańcy Łąkowej;2|Właściciele garaży;3|Zażółć gęślą jaźń / ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    // Persons 1 and 2 share their street's one address.
    EXPECT_EQ(Rows("l.IdLokalu, l.Lokal, a.Ulica, l.IdCentralaZarvoGsm FROM lokale l JOIN adresy a USING (IdAdresu) "
                   "ORDER BY l.IdLokalu"),
              "1|Wróblewski|Łąkowa|12;2|Żądło|Łąkowa|12;3|Ćwikła|Źródlana|15;4|Śliwińska|Świętokrzyska|12;"
              "5|Mańkowski|ŻÓŁKIEWSKIEGO|12");
    // Five flats but four addresses, because persons 1 and 2 share the Łąkowa address.
    EXPECT_EQ(scalar("SELECT count(*) FROM adresy"), "4");
    // Stored as readers report codes.
    EXPECT_EQ(Rows("IdLokalu, NumerSeryjny, Rodzaj FROM identyfikatory ORDER BY IdIdentyfikatora"),
              "1|a1b2c3|2;1|a1b2c4|2;2|7f3e09|2;3|4d2|2;5|1e240|2");
    // All imported identifiers share one creation time, and it falls between the two timestamps.
    EXPECT_EQ(scalar("SELECT count(DISTINCT DataCzasUtworzenia) FROM identyfikatory WHERE DataCzasUtworzenia "
                     "BETWEEN '" +
                     before + "' AND '" + after + "'"),
              "1");
    EXPECT_EQ(Rows("IdGrupyLokali, IdLokalu FROM grupy_lokali_lokale ORDER BY IdGrupyLokali, IdLokalu"),
              "1|1;1|2;2|1;2|5;3|4");
    EXPECT_EQ(Rows("IdObszaru, IdZarvoKlawiatury, IdGrupyLokali, IdLokalu FROM obszary_obiekty "
                   "ORDER BY IdObszaryObiekty"),
              "1|1;2|2;3|3;1|1;1|2;3|3;2|2;1|3");
    // The next keys come after the imported ones.
    EXPECT_EQ(scalar("SELECT nextval(pg_get_serial_sequence('lokale', 'idlokalu'))"), "6");
    EXPECT_EQ(scalar("SELECT nextval(pg_get_serial_sequence('obszary_obiekty', 'idobszaryobiekty'))"), "9");

    // The loader takes it, and a transponder read as a number finds its flat.
    RejestrujUrzadzenia();
    GlobalModel model;
    // Called before OdczytajBaze, in the same order the loader's steps are run here.
    Objects_Enkodery::Wstrzymaj();
    OdczytajBaze();
    ObiektyInicjalizuj();
    const auto* lokal = static_cast<Object_Lokal*>(Lokale->Znajdz(2));
    ASSERT_NE(lokal, nullptr);
    ASSERT_NE(lokal->Adres, nullptr);
    EXPECT_EQ(std::string_view(lokal->Adres->Ulica), "Łąkowa");
    EXPECT_EQ(static_cast<Object_Zarvo_Klawiatura*>(Klawiatury->Znajdz(3))->Centrala, Centrale->Znajdz(15));
    // Looks up by number the identifier stored as the text "1e240" (0x1E240) and finds flat 5.
    const Object_Identyfikator* transponder = Identyfikatory->ZnajdzNumerHex(2, 0x0001E240);
    ASSERT_NE(transponder, nullptr);
    EXPECT_EQ(transponder->IdLokalu, 5);
}

TEST_F(ImportAdminTest, MergingPutsEveryKeyAboveTheLargestAndFindsStreetsThatAreThere) {
    Installation();
    exec("INSERT INTO obszary (IdObszaru, Nazwa) VALUES (4, 'Stary obszar')");
    exec("INSERT INTO grupy_lokali (IdGrupyLokali, Nazwa) VALUES (9, 'Stara grupa')");
    // The old flat shares an area with an old keypad, and keeps its
    // controller (none) all the same.
    exec("INSERT INTO zarvo_klawiatury (IdZarvoKlawiatury, IdCentralaZarvoGsm, Numer) VALUES (50, 7, 1)");
    exec("INSERT INTO obszary_obiekty (IdObszaru, IdZarvoKlawiatury) VALUES (4, 50)");
    exec("INSERT INTO obszary_obiekty (IdObszaru, IdLokalu) VALUES (4, 120)");
    Open(MemorySource(AdminManifestTables()));
    ASSERT_TRUE(Merge());
    EXPECT_TRUE(Texts()[0].contains(QStringLiteral("Importowane dane zostaną dołączone do istniejącej bazy danych.")));

    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy"), "1") << "merging keeps the residents";
    // Merged keys are shifted by the largest existing key. Imported controllers 12 and 15 become
    // 19 and 22 after controller 7, flats 1..5 become 121..125 after 120, areas 1..3 become 5..7
    // after 4, and flat groups 1..3 become 10..12 after 9.
    EXPECT_EQ(
        scalar("SELECT string_agg(IdCentralaZarvoGsm::text, ',' ORDER BY IdCentralaZarvoGsm) FROM centrala_zarvo_gsm"),
        "7,19,22");
    EXPECT_EQ(Rows("Lokal, IdCentralaZarvoGsm FROM lokale WHERE IdLokalu = 125"), "Mańkowski|19");
    EXPECT_EQ(scalar("SELECT IdLokalu FROM identyfikatory WHERE NumerSeryjny = '1e240'"), "125");
    // The old flat 120 stays without a controller even though its area 4 holds keypad 50 of
    // controller 7.
    EXPECT_EQ(scalar("SELECT coalesce(IdCentralaZarvoGsm, 0) FROM lokale WHERE IdLokalu = 120"), "0");
    EXPECT_EQ(scalar("SELECT string_agg(IdObszaru::text, ',' ORDER BY IdObszaru) FROM obszary"), "4,5,6,7");
    EXPECT_EQ(scalar("SELECT string_agg(IdGrupyLokali::text, ',' ORDER BY IdGrupyLokali) FROM grupy_lokali"),
              "9,10,11,12");
    EXPECT_EQ(Rows("IdGrupyLokali, IdLokalu FROM grupy_lokali_lokale ORDER BY IdGrupyLokali, IdLokalu"),
              "10|121;10|122;11|121;11|125;12|124");
    // Person 3 lives on a street the installation had; persons 1 and 2
    // share a new one.
    EXPECT_EQ(scalar("SELECT IdAdresu FROM lokale WHERE IdLokalu = 123"), "40");
    EXPECT_EQ(scalar("SELECT count(*) FROM adresy WHERE Ulica = 'Łąkowa'"), "1");
    EXPECT_EQ(scalar("SELECT count(DISTINCT IdAdresu) FROM lokale WHERE IdLokalu IN (121, 122)"), "1");
    exec("INSERT INTO lokale (Lokal) VALUES ('Nowy')");
    // The flat sequence was moved past the merged keys, so a new flat gets at least 126.
    EXPECT_GE(std::stoi(scalar("SELECT IdLokalu FROM lokale WHERE Lokal = 'Nowy'")), 126);
}

TEST_F(ImportAdminTest, AReaderInAnAreaGivesTheAreasFlatsItsController) {
    MemorySource source = EmptySource();
    // Keypads refer to controllers by Nr, which is why the ids 20 and 21 appear in
    // zarvo_klawiatury.
    source.add(Tabela("Centrale", {"Nr", "Id", "Nazwa"}, {{20, 1, "A"}, {21, 2, "B"}}));
    // Two keypads in one area: the first one made wins.
    source.add(Tabela("Czytniki", {"centrala", "nr", "nazwa", "obszar"},
                      {{21, 1, "Wejście", 7}, {20, 1, "Brama", 7}, {20, 2, "Furtka", mdb::Value()}}));
    source.add(Tabela("Obszary", {"Nr", "Nazwa"}, {{7, "Klatka"}}));
    source.add(Tabela("GrupyOsob", {"nr", "Nazwa"}, {{3, "Grupa"}}));
    source.add(
        Tabela("Osoby", {"Id", "Nazwisko", "Imie"}, {{1, "W obszarze", "A"}, {2, "W grupie", "A"}, {3, "Poza", "A"}}));
    source.add(Tabela("Osoby_w_grupach", {"grupa", "osoba"}, {{3, 2}}));
    source.add(Tabela("Osoby_w_obszarze", {"obszar", "osoba"}, {{7, 1}}));
    source.add(Tabela("Grupy_w_obszarze", {"obszar", "grupa"}, {{7, 3}}));
    Open(source);
    ASSERT_TRUE(Import());

    EXPECT_EQ(Rows("IdZarvoKlawiatury, IdCentralaZarvoGsm, Numer FROM zarvo_klawiatury ORDER BY IdZarvoKlawiatury"),
              "1|21|1;2|20|1;3|20|2");
    EXPECT_EQ(Rows("IdObszaru, IdZarvoKlawiatury FROM obszary_obiekty WHERE IdZarvoKlawiatury IS NOT NULL ORDER BY "
                   "IdZarvoKlawiatury"),
              "7|1;7|2")
        << "the keypad without an area is in none";
    // Flat 1 is in area 7 directly and flat 2 through group 3. Both take controller 21 from keypad
    // 1, the first made. Flat 3 is in no area and keeps none.
    EXPECT_EQ(Rows("IdLokalu, coalesce(IdCentralaZarvoGsm, 0) FROM lokale ORDER BY IdLokalu"), "1|21;2|21;3|0");
}

TEST_F(ImportAdminTest, AControllerThereAlreadyRollsEverythingBack) {
    Installation();
    // Serial 15 now exists with network address 9, while the imported Centrala Źródlana has serial
    // 15 with address 2, which is the conflict.
    exec("UPDATE centrala_zarvo_gsm SET NumerSeryjny = 15, Adres = 9");
    const std::string before = Snapshot();
    Open(MemorySource(AdminManifestTables()));
    EXPECT_FALSE(Merge());
    const auto* conflict = Message(QStringLiteral("Niezgodność danych"));
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->text,
              QStringLiteral("Centrala Centrala Źródlana o numerze seryjnym 15 (numer sieciowy 2) ma już "
                             "konigurację w bazie (numer sieciowy 9) i tam posiada inną konfigurację "
                             "niż importowana.\r\nNie można zaimportować tych danych."));
    EXPECT_EQ(conflict->icon, ui::Icon::Error);
    EXPECT_EQ(Texts().back(), kFailed);
    // The rollback also undoes whatever ran before the conflict was found.
    EXPECT_EQ(Snapshot(), before);
    // A failed import leaves the window's options as they were.
    EXPECT_TRUE(form().CBMerge->isChecked()) << "the window keeps its settings for another try";
}

// Whatever step the server refuses, the last ones and the commit included,
// nothing of the import stays and the operator hears why.
TEST_F(ImportAdminTest, AStatementTheServerRefusesLeavesNothingImported) {
    // A trigger function that always raises 'odmowa', used to make the server refuse a chosen
    // step.
    exec("CREATE FUNCTION odmowa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'odmowa'; END $$");
    struct Case {
        std::string_view name;
        std::string make, undo;
        std::string_view reason;
    };
    const Case cases[] = {
        {"a TRUNCATE", "CREATE TRIGGER t BEFORE TRUNCATE ON obszary EXECUTE FUNCTION odmowa()",
         "DROP TRIGGER t ON obszary", "odmowa"},
        {"the flats' controllers", "CREATE TRIGGER t BEFORE UPDATE ON lokale FOR EACH ROW EXECUTE FUNCTION odmowa()",
         "DROP TRIGGER t ON lokale", "odmowa"},
        {"a sequence reset", "ALTER SEQUENCE lokale_idlokalu_seq MAXVALUE 3",
         "ALTER SEQUENCE lokale_idlokalu_seq NO MAXVALUE", "out of bounds"},
        {"the commit",
         "CREATE CONSTRAINT TRIGGER t AFTER INSERT ON lokale DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
         "EXECUTE FUNCTION odmowa()",
         "DROP TRIGGER t ON lokale", "odmowa"},
    };
    Installation();
    const std::string before = Snapshot();
    Open(MemorySource(AdminManifestTables()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // Each case sets up only its own refusal and undoes it after the import, so the cases do
        // not affect each other.
        exec(c.make);
        EXPECT_FALSE(Import());
        exec(c.undo);
        const auto* error = Message(QStringLiteral("Błąd importu danych"));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->text.contains(QString::fromUtf8(c.reason.data(), static_cast<int>(c.reason.size()))))
            << error->text.toStdString();
        EXPECT_EQ(Texts().back(), kFailed);
        EXPECT_EQ(Snapshot(), before);
    }
    // With the server willing again, the same window imports.
    dialogs.messages.clear();
    // The same form and source import once no trigger refuses, so earlier failures left the window
    // usable.
    EXPECT_TRUE(Import());
}

TEST_F(ImportAdminTest, ASourceValueThatIsNoKeyFailsNamingTableAndRow) {
    struct Case {
        std::string_view name;
        std::function<void(MemorySource&)> spoil;
        std::string_view message;
    };
    const Case cases[] = {
        {"NULL key", [](MemorySource& s) { s["Osoby"].rows[1][0] = mdb::Value(); },
         "Tabela Osoby, wiersz 2: kolumna Id nie zawiera liczby."},
        {"text key", [](MemorySource& s) { s["Ident"].rows[4][0] = "pięć"; },
         "Tabela Ident, wiersz 5: kolumna Osoba nie zawiera liczby."},
        {"number with a fraction", [](MemorySource& s) { s["Czytniki"].rows[0][1] = 1.5; },
         "Tabela Czytniki, wiersz 1: kolumna nr nie zawiera liczby."},
        {"key past the keys", [](MemorySource& s) { s["Obszary"].rows[0][0] = std::int64_t{1} << 40; },
         "Tabela Obszary, wiersz 1: liczba w kolumnie Nr jest poza zakresem."},
        {"missing column", [](MemorySource& s) { s["Osoby"].columns[2].name = "Ulica"; },
         "W tabeli Osoby nie ma kolumny Imie."},
        {"missing table", [](MemorySource& s) { s.remove("Grupy_w_obszarze"); },
         "W pliku nie ma tabeli Grupy_w_obszarze."},
    };
    Installation();
    const std::string before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // A fresh copy of the manifest for each case, so only one fault is present at a time.
        MemorySource source(AdminManifestTables());
        c.spoil(source);
        Open(source);
        EXPECT_FALSE(Import());
        const auto* error = Message(QStringLiteral("Błąd importu danych"));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text.toStdString(), c.message);
        EXPECT_EQ(Texts().back(), kFailed);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(ImportAdminTest, TheSettingsAreCheckedBeforeAnythingIsAsked) {
    // Leaving the port's field with 300 in it puts 1 there.
    Play(form(), {[&] {
             form().EditCom->setText("300");
             // The focus-out event is sent straight to the field; leaving it with 300, which is
             // outside 1..255, puts 1 in it.
             QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(form().EditCom, &leave);
             EXPECT_EQ(form().EditCom->text(), "1");
             form().reject();
         }},
         [&] { return form().exec(); });

    Open(MemorySource(AdminManifestTables()));
    struct Case {
        std::string_view name;
        QString com, address;
        QString message;
    };
    // Each bad value gives one box with caption "Import" and no question, so checks come before
    // asking.
    const Case cases[] = {
        {"address too large", "1", "70000", "Adres centrali PC musi mieć wartość od 0 do 65535."},
        {"address empty", "1", "", "Adres centrali PC musi mieć wartość od 0 do 65535."},
        {"port 0", "0", "65535", "Port COM centrali musi mieć wartość od 1 do 255."},
        {"port empty", "", "65535", "Port COM centrali musi mieć wartość od 1 do 255."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        EXPECT_FALSE(Import([&] {
            form().EditCom->setText(c.com);
            form().EditAdresCentraliPC->setText(c.address);
        }));
        EXPECT_EQ(Texts(), std::vector<QString>{c.message});
        EXPECT_EQ(dialogs.messages[0].caption, "Import");
    }

    // "No" to the question changes nothing.
    dialogs.messages.clear();
    // The overwrite question is answered No.
    dialogs.messageAnswers = {ui::No};
    // A resident exists, so replacing would have emptied uzytkownicy; its count staying 1 shows
    // nothing ran.
    exec("INSERT INTO uzytkownicy (Imie) VALUES ('Jan')");
    EXPECT_FALSE(Import([&] {
        form().EditCom->setText("2");
        form().EditAdresCentraliPC->setText("0");
    }));
    // Only the question was shown: a No gives neither the success nor the failure message.
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy"), "1");
}

TEST_F(ImportAdminTest, TheWindowListsTheFilesTablesAndShowsOne) {
    // The scripted file dialog returns the fixture's path, as if the operator had picked it.
    dialogs.fileAnswers = {QString::fromStdString(AdminFixturePath())};
    form().ButtonOtworzPlik->click();
    ASSERT_EQ(dialogs.files.size(), 1u);
    EXPECT_EQ(dialogs.files[0].filter, "Pliki baz ADMIN|*.mdb");
    EXPECT_EQ(form().EditNazwa->text().toStdString(), AdminFixturePath());
    const std::vector<std::string> tabele = {"Centrale", "Czytniki", "Grupy_w_obszarze", "GrupyOsob",       "Ident",
                                             "Obszary",  "Osoby",    "Osoby_w_grupach",  "Osoby_w_obszarze"};
    EXPECT_EQ(form().Tabele(), tabele);
    EXPECT_EQ(form().DrawGridTabele->rowCount(), 10);

    // Row 7 reads Osoby, the seventh name in the list, as the header and the cell checked below
    // show.
    form().DrawGridTabele->setRow(7);
    form().ButtonTabelaOdczytaj->click();
    ui::StringTableModel& model = form().ModelTabeli();
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Imie");
    EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toString(), "Żądło");

    // A file that is not a database leaves none open.
    form().EditNazwa->setText(QStringLiteral("/dev/null"));
    // /dev/null is no database: opening fails with an error box and clears both the table list and
    // the loaded table.
    EXPECT_FALSE(form().OpenDatabase());
    EXPECT_EQ(dialogs.messages.back().icon, ui::Icon::Error);
    EXPECT_TRUE(form().Tabele().empty());
    EXPECT_EQ(model.rowCount(), 0);
    dialogs.messages.clear();
    EXPECT_FALSE(Import());
    EXPECT_EQ(Texts()[1], QStringLiteral("Wybierz najpierw plik bazy danych ADMIN do zaimportowania."));
    // Without an open file, the import asks for one and then fails.
    EXPECT_EQ(Texts()[2], kFailed);
}

} // namespace
