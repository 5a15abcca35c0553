/*
 * Checks that each command that replaces the database tables ends the rental synchronisation pass
 * that is under way. The four commands are a new database, the 1.0 import, a backup that is
 * restored, and an ADMIN import that does not merge. Each case seeds a rented space, starts a
 * pass, waits until the pass has removed user 200, then runs the command and expects DM to report
 * no pass in progress. The fixture makes the Qt application before the schema, and Konfiguruj
 * points backup windows at the test database.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/UnitBackupRestore.h"
#include "app/UnitImportAdmin.h"
#include "core/Mozg.h"
#include "database/Database.h"
#include "database/Import.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "tests/support/AdminFixture.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PollUntil.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TestDataModule.h"

namespace {

using namespace std::chrono_literals;

// Space 12 is rented by 200, who holds remote 300; no rental row names it,
// so the next pass ends the rental.
constexpr const char* Zasiew = R"sql(
INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Rodzaj, Wynajmujacy)
    VALUES (200, 5, 'Stary', 'Najemca', 1, true);
INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika, IdLokalu, Licznik)
    VALUES (300, 1, 'aa11', 200, 0, 0);
INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, DoWynajecia, IdUzytkownikaWynajmujacego,
    IdGrupyUzytkownikowWynajmujacy, IdParkingPlaceCloud) VALUES (12, 'P12', true, 200, 5, 1012);
)sql";

class ZastapienieTabelTest : public TestSchema {
protected:
    void SetUp() override {
        // The application object is made before the schema, as the cases build Qt windows.
        TestApplication();
        TestSchema::SetUp();
    }

    // Points a backup window at the test database. The tools folder is given only where it exists;
    // elsewhere the window's own choice stands.
    void Konfiguruj(TFormBackupRestore& okno) {
        okno.UstawParametryBazy(QString::fromStdString(user()), QString::fromStdString(password()),
                                QString::fromStdString(database()), QString::fromStdString(host()),
                                static_cast<unsigned>(port()));
        const QString narzedzia = QStringLiteral("/usr/lib/postgresql/15/bin");
        if (QDir(narzedzia).exists())
            okno.UstawFolderNarzedzi(narzedzia);
    }

    GlobalModel model;
    QTemporaryDir pliki;
};

// Whatever the command, the pass's change (200 and remote 300 gone) is not
// left for the model of the tables that follow, where those ids may be
// other people's.
TEST_F(ZastapienieTabelTest, EveryCommandThatReplacesTheTablesDropsWhatTheRentalsPassHadNotHandedOver) {
    const QString kopia = pliki.filePath("kopia.kobackup");
    const QString plikSql = pliki.filePath("pusty.sql");
    // Opening for writing creates the empty file the 1.0 import reads.
    QFile(plikSql).open(QIODevice::WriteOnly);
    struct Przypadek {
        const char* nazwa;
        std::function<bool()> polecenie;
    };
    const Przypadek przypadki[] = {
        {"new database", [] { return UtworzBaze(); }},
        {"1.0 import", [&] { return ImportujBaze(plikSql.toStdString()); }},
        {"restore",
         [&] {
             // One window writes the backup and the other restores it, so the tables are replaced
             // by their own copy.
             TFormBackupRestore kopiowanie, przywracanie;
             Konfiguruj(kopiowanie);
             Konfiguruj(przywracanie);
             return kopiowanie.WykonajKopie(kopia, true) && przywracanie.PrzywrocKopie(kopia, true);
         }},
        {"ADMIN import that replaces",
         [] {
             TFormImportAdmin okno;
             MemorySource zrodlo;
             // Each manifest table comes with its columns and no rows; with CBMerge unchecked, the
             // import replaces instead of merging.
             for (const platform::access::Table& t : AdminManifestTables())
                 zrodlo.add({t.name, t.columns, {}});
             okno.CBMerge->setChecked(false);
             return okno.OpenDatabase(std::make_unique<MemorySource>(zrodlo)) && okno.RunImport();
         }},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        // Each case rebuilds, seeds and loads the model afresh, then starts a rental pass, which
        // must report that it started.
        ASSERT_TRUE(UtworzBaze());
        exec(Zasiew);
        OdczytajBaze();
        ObiektyInicjalizuj();
        ASSERT_TRUE(DM->SynchronizujWynajemMiejsc(true).rozpoczety);
        // The pass is mid-way once user 200 is gone from the table, and the command runs at that
        // point.
        ASSERT_TRUE(PollUntil([] {}, [&] { return scalarNow("SELECT count(*) FROM uzytkownicy WHERE IdUzytkownika=200") == "0"; },
                              20s, 2ms));
        ASSERT_TRUE(p.polecenie());
        EXPECT_FALSE(DM->WynajemWToku());
        // The next case starts with no pass of this one left.
        PollUntil([] { DM->SynchronizujWynajemMiejsc(false); }, [] { return !DM->WynajemWToku(); }, 20s, 2ms);
    }
}

} // namespace
