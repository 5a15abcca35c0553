// The writer thread against a real server that misbehaves in the ways a
// desk meets: tables replaced under it, a login refused, a database gone
// for a while, a statement that outlives its limit, a long deletion, a
// server gone silent when the desk closes.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DataCzas.h"
#include "core/Uslugi.h"
#include "database/Import.h"
#include "database/TDM.h"
#include "database/Wersje.h"
#include "platform/db/DateTime.h"
#include "tests/support/ServerRelay.h"
#include "tests/support/TestDataModule.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Log() {
    std::ifstream plik(std::filesystem::path(std::getenv("HOME")) / "Documents" / "kandor_exception.log");
    std::stringstream tekst;
    tekst << plik.rdbuf();
    return tekst.str();
}

std::size_t Wystapienia(const std::string& tekst, const std::string& czego) {
    std::size_t ile = 0;
    for (auto at = tekst.find(czego); at != std::string::npos; at = tekst.find(czego, at + 1))
        ++ile;
    return ile;
}

// How the writer's entry for an outage starts in the exception log.
constexpr const char* WpisPrzerwy = "\r\nTDM : ";

bool CzekajAz(const std::function<bool()>& warunek, std::chrono::milliseconds limit) {
    for (const auto koniec = Clock::now() + limit; Clock::now() < koniec; std::this_thread::sleep_for(20ms))
        if (warunek())
            return true;
    return warunek();
}

class PisarzBazyTest : public TestSchema {
protected:
    // A role of the test's own goes once the database that holds its
    // rights has gone.
    void TearDown() override {
        TestSchema::TearDown();
        if (!rola_.empty())
            Wykonaj(Serwer(), "DROP ROLE IF EXISTS " + rola_);
    }

    // A built-in event of this kind, handed to the writer as the tick does.
    IdWiersza Zdarzenie(int rodzaj, TabelaZdarzen tabela = TabelaZdarzen::Zdarzenia) {
        auto id = std::make_shared<std::atomic<std::int32_t>>(0);
        DM->ZapiszZdarzenie({tabela, {{"IdRodzajZdarzeniaWbudowane", rodzaj}, {"DataCzasWystapienie", czas_}}, 1}, id);
        czas_ += 1s;
        return id;
    }
    std::string Rodzaje(const char* tabela = "zdarzenia") {
        return scalar(std::string("SELECT string_agg(IdRodzajZdarzeniaWbudowane::text, ' ' ORDER BY ") +
                      (std::string_view(tabela) == "zdarzenia" ? "IdZdarzenia" : "IdZdarzeniaCentrali") +
                      ") FROM " + tabela);
    }
    // A connection to the server's maintenance database, for what cannot
    // run inside the test's own.
    PGconn* Serwer() {
        const std::string adres = "host=" + host() + " port=" + std::to_string(port()) + " user=" + user() +
                                  " password=" + password() + " dbname=postgres";
        serwer_.reset(PQconnectdb(adres.c_str()));
        EXPECT_EQ(PQstatus(serwer_.get()), CONNECTION_OK) << PQerrorMessage(serwer_.get());
        return serwer_.get();
    }
    static bool Wykonaj(PGconn* polaczenie, const std::string& sql) {
        PGresult* wynik = PQexec(polaczenie, sql.c_str());
        const bool dobrze = PQresultStatus(wynik) == PGRES_COMMAND_OK || PQresultStatus(wynik) == PGRES_TUPLES_OK;
        PQclear(wynik);
        return dobrze;
    }

    std::string rola_;
    DataCzas czas_ = *platform::db::parseDateTime("2026-12-01 08:00:00");
    std::unique_ptr<PGconn, decltype(&PQfinish)> serwer_{nullptr, &PQfinish};
};

// After an import the event log is the file's: the writer takes its next
// ids from the imported sequence, and the closing of a new event never
// lands on an imported row.
TEST_F(PisarzBazyTest, AnImportGivesTheNextEventsFreshIds) {
    Zdarzenie(1);
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s));

    std::vector<std::string> linie = {"INSERT INTO wersja (IDWersja, Major, Minor) VALUES (1, 1, 0);"};
    for (int i = 1; i <= 10; ++i)
        linie.push_back("INSERT INTO zdarzenia (IdZdarzenia, IdRodzajZdarzeniaWbudowane, DataCzasWystapienie) VALUES (" +
                        std::to_string(i) + ", 7, '2020-01-01');");
    const std::filesystem::path plik = std::filesystem::path(std::getenv("HOME")) / "import.sql";
    {
        std::ofstream zapis(plik, std::ios::binary);
        for (const std::string& linia : linie)
            zapis << linia << "\n";
    }
    ASSERT_TRUE(ImportujBaze(plik.string()));
    ASSERT_TRUE(AktualizujStrukture(KrokWersji()));

    const IdWiersza nowe = Zdarzenie(9);
    DM->ZakonczZdarzenie(nowe, czas_);
    EXPECT_EQ(scalar("SELECT count(*) FROM zdarzenia"), "11");
    EXPECT_EQ(Rodzaje(), "7 7 7 7 7 7 7 7 7 7 9");
    EXPECT_EQ(scalar("SELECT count(*) FROM zdarzenia WHERE IdRodzajZdarzeniaWbudowane = 7 AND "
                     "DataCzasZakonczenie IS NOT NULL"),
              "0");
    EXPECT_EQ(scalar("SELECT DataCzasZakonczenie IS NOT NULL FROM zdarzenia WHERE IdZdarzenia = " +
                     std::to_string(nowe->load())),
              "t");
    EXPECT_EQ(nowe->load(), 11) << "the next id of the imported sequence";
    EXPECT_EQ(Log().find("written under a new id"), std::string::npos) << Log();
}

// Rows that meet a key somebody else wrote (the sequence set back by hand)
// are logged and written under a fresh id, never skipped.
TEST_F(PisarzBazyTest, ARowWhoseKeyIsTakenIsWrittenUnderAFreshId) {
    for (const char* tabela : {"zdarzenia", "zdarzenia_centrali"}) {
        SCOPED_TRACE(tabela);
        const bool centrali = std::string_view(tabela) == "zdarzenia_centrali";
        const auto rodzaj = centrali ? TabelaZdarzen::ZdarzeniaCentrali : TabelaZdarzen::Zdarzenia;
        const std::string klucz = centrali ? "IdZdarzeniaCentrali" : "IdZdarzenia";
        Zdarzenie(1, rodzaj);
        ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
        // Written beside the writer into the ids it holds in reserve.
        for (int i = 2; i <= 4; ++i)
            exec("INSERT INTO " + std::string(tabela) + " (" + klucz + ", IdRodzajZdarzeniaWbudowane, "
                 "DataCzasWystapienie) VALUES (" + std::to_string(i) + ", 7, '2020-01-01')");
        exec("SELECT setval(pg_get_serial_sequence('" + std::string(tabela) + "', lower('" + klucz + "')), 300)");
        const IdWiersza drugie = Zdarzenie(2, rodzaj);
        Zdarzenie(3, rodzaj);
        EXPECT_EQ(Rodzaje(tabela), "1 7 7 7 2 3");
        EXPECT_GT(drugie->load(), 300);
        EXPECT_NE(Log().find(" of " + std::string(tabela) + " is held by another row"), std::string::npos) << Log();
    }
}

// A row that meets a key another row holds at its fresh ids as well is
// refused, and keeps no id: its closing changes none of the rows that hold
// the ids it was sent under.
TEST_F(PisarzBazyTest, ARowRefusedForTakenKeysLeavesItsClosingNoRow) {
    exec("INSERT INTO zdarzenia (IdZdarzenia, IdRodzajZdarzeniaWbudowane, DataCzasWystapienie) "
         "SELECT i, 7, '2020-01-01' FROM generate_series(1, 2000) AS i");
    const IdWiersza wiersz = Zdarzenie(1);
    DM->ZakonczZdarzenie(wiersz, czas_);
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
    EXPECT_EQ(wiersz->load(), 0);
    EXPECT_EQ(scalarNow("SELECT count(*) || ' ' || count(DataCzasZakonczenie) FROM zdarzenia"), "2000 0");
    EXPECT_EQ(Wystapienia(Log(), "is held by another row"), 3u) << Log();
}

// A dump of a server older than typed sequences restores them as 64-bit,
// and one may stand past what the 32-bit ids hold. The ids it still hands
// out that fit are used; a row it has none for is refused and logged, as the
// server refuses such an id in the column, and the writer goes on with the
// rows, closings and changes after it.
TEST_F(PisarzBazyTest, ASequencePastTheIdsRangeRefusesOnlyTheRowsItCannotNumber) {
    exec("INSERT INTO identyfikatory (IdIdentyfikatora, LicznikUzycia) VALUES (1, 0)");
    const std::string sekwencja = "pg_get_serial_sequence('zdarzenia', 'idzdarzenia')";
    exec("SELECT setval(" + sekwencja + ", 2147483645)");
    exec("DO $$ BEGIN EXECUTE format('ALTER SEQUENCE %s AS bigint', " + sekwencja + "); END $$");
    const IdWiersza pierwsze = Zdarzenie(1);
    const IdWiersza drugie = Zdarzenie(2);
    const IdWiersza trzecie = Zdarzenie(3);
    DM->ZakonczZdarzenie(drugie, czas_);
    DM->ZakonczZdarzenie(trzecie, czas_);
    Zdarzenie(4, TabelaZdarzen::ZdarzeniaCentrali);
    DM->ZapiszZmiane({"identyfikatory", "IdIdentyfikatora", 1, {{"LicznikUzycia", 5}}, "PisarzBazyTest", 17});
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
    const IdWiersza potem = Zdarzenie(5);
    Zdarzenie(6, TabelaZdarzen::ZdarzeniaCentrali);
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s));

    // id:kind:the year it ended
    const auto wiersze = [&] {
        return scalarNow("SELECT string_agg(IdZdarzenia || ':' || IdRodzajZdarzeniaWbudowane || ':' || "
                         "coalesce(to_char(DataCzasZakonczenie, 'YYYY'), '-'), ' ' ORDER BY IdZdarzenia) "
                         "FROM zdarzenia");
    };
    EXPECT_EQ(wiersze(), "2147483646:1:- 2147483647:2:2026");
    EXPECT_EQ(pierwsze->load(), 2147483646);
    EXPECT_EQ(drugie->load(), 2147483647);
    EXPECT_EQ(trzecie->load(), 0) << "a row refused keeps no id";
    EXPECT_EQ(potem->load(), 0);
    EXPECT_EQ(Rodzaje("zdarzenia_centrali"), "4 6");
    EXPECT_EQ(scalarNow("SELECT LicznikUzycia FROM identyfikatory WHERE IdIdentyfikatora = 1"), "5");
    EXPECT_EQ(Wystapienia(Log(), "\r\nObject_Zdarzenia : 1\r\n"), 2u) << Log();
    EXPECT_NE(Log().find("beyond the 32-bit ids of zdarzenia"), std::string::npos) << Log();

    // Restored so, with the last id that fits held by a row of the archive:
    // the fresh id the writer looks for is not there either. The row is
    // refused, and its closing changes no other row.
    exec("SELECT setval(" + sekwencja + ", 2147483646)");
    DM->Pisarz.NoweTabele();
    const IdWiersza zajete = Zdarzenie(8);
    DM->ZakonczZdarzenie(zajete, *platform::db::parseDateTime("2030-01-01 08:00:00"));
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
    EXPECT_EQ(wiersze(), "2147483646:1:- 2147483647:2:2026");
    EXPECT_EQ(zajete->load(), 0);
    EXPECT_FALSE(DM->Pisarz.SerwerNieodpowiada().load());
}

// A closing and a change still waiting for their rows when an import
// replaces the tables (another session held the rows) keep to the table
// they were meant for: an import that went through leaves its own rows of
// the same ids as the file had them, and one that failed leaves the old
// tables, where the writes land.
TEST_F(PisarzBazyTest, WritesHandedOverBeforeAnImportKeepToTheirOwnTable) {
    struct Case {
        const char* name;
        const char* koniecPliku; // the file's last line
        bool zaimportowane;
        std::string wiersze; // id:kind:end time of every row after
    };
    const Case cases[] = {
        {"the import went through", "", true, "1:7:- 2:7:- 3:7:- 4:7:-"},
        {"the import failed", "INSERT INTO zdarzenia (IdZdarzenia, Nieznana) VALUES (5, 1);", false,
         "1:1:2026-12-01 08:00:02 2:9:- 3:3:-"},
    };
    const std::filesystem::path plik = std::filesystem::path(std::getenv("HOME")) / "import.sql";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        czas_ = *platform::db::parseDateTime("2026-12-01 08:00:00");
        exec("TRUNCATE zdarzenia");
        exec("SELECT setval(pg_get_serial_sequence('zdarzenia', 'idzdarzenia'), 1, false)");
        DM->Pisarz.NoweTabele();
        const IdWiersza pierwsze = Zdarzenie(1);
        Zdarzenie(2);
        ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
        ASSERT_EQ(pierwsze->load(), 1);
        PGconn* inna = connect();
        ASSERT_TRUE(Wykonaj(inna, "BEGIN"));
        ASSERT_TRUE(Wykonaj(inna, "SELECT 1 FROM zdarzenia WHERE IdZdarzenia IN (1, 2) FOR UPDATE"));
        DM->ZakonczZdarzenie(pierwsze, czas_);
        DM->ZapiszZmiane({"zdarzenia", "IdZdarzenia", 2, {{"IdRodzajZdarzeniaWbudowane", 9}}, "PisarzBazyTest", 15});
        Zdarzenie(3);
        ASSERT_TRUE(CzekajAz([&] { return scalarNow("SELECT count(*) FROM zdarzenia") == "3"; }, 10s))
            << "the writes to the held rows were set aside and the row after them written";
        {
            std::ofstream zapis(plik, std::ios::binary);
            zapis << "INSERT INTO wersja (IDWersja, Major, Minor) VALUES (1, 1, 0);\n";
            for (int i = 1; i <= 4; ++i)
                zapis << "INSERT INTO zdarzenia (IdZdarzenia, IdRodzajZdarzeniaWbudowane, DataCzasWystapienie) "
                         "VALUES (" << i << ", 7, '2020-01-01');\n";
            zapis << c.koniecPliku << "\n";
        }
        // The import's drops wait for the session that holds the rows, and
        // the next attempt at the writes set aside waits behind them, for
        // whatever tables they leave. The import runs beside the test's
        // thread, which lets the rows go once it waits and meanwhile uses
        // only sessions of its own.
        bool zaimportowane = !c.zaimportowane;
        std::thread import([&] { zaimportowane = ImportujBaze(plik.string()); });
        const bool czekal = CzekajAz(
            [&] {
                return scalarNow("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                 "wait_event_type = 'Lock' AND query ILIKE '%DROP%'") != "0";
            },
            20s);
        EXPECT_TRUE(Wykonaj(inna, "ROLLBACK"));
        import.join();
        ASSERT_TRUE(czekal) << "the import never waited for the held row";
        ASSERT_EQ(zaimportowane, c.zaimportowane);
        if (zaimportowane)
            ASSERT_TRUE(AktualizujStrukture(KrokWersji()));
        EXPECT_TRUE(DM->Pisarz.Oproznij(30s));
        EXPECT_EQ(scalarNow("SELECT string_agg(IdZdarzenia || ':' || IdRodzajZdarzeniaWbudowane || ':' || "
                            "coalesce(to_char(DataCzasZakonczenie, 'YYYY-MM-DD HH24:MI:SS'), '-'), ' ' ORDER BY "
                            "IdZdarzenia) FROM zdarzenia"),
                  c.wiersze);
    }
}

// The residents' import that does not merge empties its tables and fills
// them anew, so the tables keep their oids: a change handed over before it
// still reaches only the row it was meant for, never the new row of the same
// id, and lands when the emptying is undone. The new database's command
// begins with the desk's connection closed; the tables' files are read all
// the same.
TEST_F(PisarzBazyTest, AChangeHandedOverBeforeItsTableIsEmptiedKeepsToItsOwnRow) {
    const struct {
        const char* name;
        const char* koniec; // how the emptying session ends
        const char* rodzaj; // the row's kind after
        bool zamkniete;     // the desk's connection closed as the command begins
    } cases[] = {{"the emptying went through", "COMMIT", "7", false},
                 {"the emptying was undone", "ROLLBACK", "9", false},
                 {"the emptying went through, begun with the connection closed", "COMMIT", "7", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("TRUNCATE zdarzenia");
        const IdWiersza wiersz = Zdarzenie(1);
        ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
        const std::string id = std::to_string(wiersz->load());
        PGconn* inna = connect();
        ASSERT_TRUE(Wykonaj(inna, "BEGIN"));
        ASSERT_TRUE(Wykonaj(inna, "SELECT 1 FROM zdarzenia WHERE IdZdarzenia = " + id + " FOR UPDATE"));
        DM->ZapiszZmiane(
            {"zdarzenia", "IdZdarzenia", wiersz->load(), {{"IdRodzajZdarzeniaWbudowane", 9}}, "PisarzBazyTest", 16});
        Zdarzenie(2);
        ASSERT_TRUE(CzekajAz([&] { return scalarNow("SELECT count(*) FROM zdarzenia") == "2"; }, 10s))
            << "the change to the held row was set aside and the row after it written";
        if (c.zamkniete)
            DM->FDConnection.close();
        DM->PrzedZastapieniemTabel();
        ASSERT_TRUE(Wykonaj(inna, "TRUNCATE zdarzenia"));
        ASSERT_TRUE(Wykonaj(inna, "INSERT INTO zdarzenia (IdZdarzenia, IdRodzajZdarzeniaWbudowane, "
                                  "DataCzasWystapienie) VALUES (" +
                                      id + ", 7, '2020-01-01')"));
        ASSERT_TRUE(Wykonaj(inna, c.koniec));
        EXPECT_TRUE(DM->Pisarz.Oproznij(30s));
        EXPECT_EQ(scalarNow("SELECT IdRodzajZdarzeniaWbudowane FROM zdarzenia WHERE IdZdarzenia = " + id), c.rodzaj);
    }
}

// A row handed over before a replacement of the tables and written only
// after it is in the new tables, and its closing follows it there. That
// closing, still waiting (the server short of resources) when the tables are
// replaced a second time, keeps to the tables that hold the row: a
// replacement that went through has another row of that id, which it leaves
// alone also when it is tried before the writer hears of the new tables; one
// that failed leaves the row, which it closes.
TEST_F(PisarzBazyTest, AClosingOfARowWrittenAfterAReplacementKeepsToTheTablesThatHoldIt) {
    const struct {
        const char* name;
        const char* koniec;      // how the second replacement ends
        bool noweTabeleNajpierw; // the writer hears of it before the closing is tried again
        const char* wiersz;      // the row of that id after: its kind and whether it is closed
    } cases[] = {
        {"the second replacement went through", "COMMIT", false, "7:false"},
        {"the second replacement failed", "ROLLBACK", true, "1:true"},
    };
    // Writes of the kind named in wstrzymaj are answered "short of
    // resources", which the writer tries again later; proby counts them.
    exec("CREATE SEQUENCE proby");
    exec("CREATE TABLE wstrzymaj (op text)");
    exec("CREATE FUNCTION wstrzymaj() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF EXISTS (SELECT 1 FROM wstrzymaj WHERE op = TG_OP) THEN PERFORM nextval('proby'); "
         "RAISE EXCEPTION 'busy' USING ERRCODE = '53000'; END IF; RETURN NEW; END $$");
    exec("CREATE TRIGGER wstrzymaj BEFORE INSERT OR UPDATE ON zdarzenia FOR EACH ROW EXECUTE FUNCTION wstrzymaj()");
    const auto proby = [&] {
        return std::stoll(scalarNow("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM proby"));
    };
    const auto kolejnaProba = [&] {
        const long long bylo = proby();
        return CzekajAz([&] { return proby() > bylo; }, 15s);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("INSERT INTO wstrzymaj VALUES ('INSERT'), ('UPDATE')");
        const IdWiersza wiersz = Zdarzenie(1);
        ASSERT_TRUE(kolejnaProba()) << "the row was never tried";
        DM->ZakonczZdarzenie(wiersz, czas_); // behind the row, in a batch of its own

        DM->PrzedZastapieniemTabel();
        exec("TRUNCATE zdarzenia");
        DM->Pisarz.NoweTabele();
        // The second attempt began after the writer was told.
        ASSERT_TRUE(kolejnaProba() && kolejnaProba());
        exec("DELETE FROM wstrzymaj WHERE op = 'INSERT'");
        ASSERT_TRUE(CzekajAz([&] { return scalarNow("SELECT count(*) FROM zdarzenia") == "1"; }, 15s));
        ASSERT_TRUE(kolejnaProba()) << "the closing was never tried";
        const std::string id = std::to_string(wiersz->load());
        ASSERT_EQ(scalarNow("SELECT IdZdarzenia FROM zdarzenia"), id);

        DM->PrzedZastapieniemTabel();
        PGconn* inna = connect();
        ASSERT_TRUE(Wykonaj(inna, "BEGIN"));
        ASSERT_TRUE(Wykonaj(inna, "TRUNCATE zdarzenia"));
        ASSERT_TRUE(Wykonaj(inna, "INSERT INTO zdarzenia (IdZdarzenia, IdRodzajZdarzeniaWbudowane, "
                                  "DataCzasWystapienie) VALUES (" +
                                      id + ", 7, '2020-01-01')"));
        ASSERT_TRUE(Wykonaj(inna, c.koniec));
        if (c.noweTabeleNajpierw) {
            DM->Pisarz.NoweTabele();
            // Told once the closing was tried twice (the first may have
            // begun before), or found nothing to wait for.
            const long long bylo = proby();
            ASSERT_TRUE(CzekajAz([&] { return proby() >= bylo + 2 || DM->Pisarz.Czeka() == 0; }, 20s));
        }
        exec("DELETE FROM wstrzymaj");
        EXPECT_TRUE(DM->Pisarz.Oproznij(30s));
        DM->Pisarz.NoweTabele(); // where the command had not told it yet
        EXPECT_EQ(scalarNow("SELECT IdRodzajZdarzeniaWbudowane || ':' || (DataCzasZakonczenie IS NOT NULL) FROM "
                            "zdarzenia WHERE IdZdarzenia = " +
                            id),
                  c.wiersz);
    }
}

// The role the desk logs in with is refused for a while: the rows wait, the
// status says the server is away, and one log entry tells of it.
TEST_F(PisarzBazyTest, ARefusedLoginKeepsTheRowsUntilItIsAcceptedAgain) {
    const std::string rola = rola_ = uniqueName("pisarz");
    PGconn* serwer = Serwer();
    ASSERT_TRUE(Wykonaj(serwer, "CREATE ROLE " + rola + " LOGIN PASSWORD 'pierwsze'"));
    exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO " + rola);
    exec("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + rola);
    DM->FDConnection.close();
    DM->FDConnection.setUser(rola);
    DM->FDConnection.setPassword("pierwsze");
    DM->FDConnection.open();

    Zdarzenie(1);
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
    ASSERT_TRUE(Wykonaj(serwer, "ALTER ROLE " + rola + " PASSWORD 'drugie'"));
    ASSERT_TRUE(Wykonaj(serwer, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + rola + "'"));
    ASSERT_TRUE(CzekajAz([&] { return scalarNow("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + rola + "'") == "0"; }, 10s));
    for (int rodzaj = 2; rodzaj <= 4; ++rodzaj)
        Zdarzenie(rodzaj);
    EXPECT_TRUE(CzekajAz([] { return DM->Pisarz.SerwerNieodpowiada().load(); }, 10s));
    std::this_thread::sleep_for(1s); // several attempts refused
    ASSERT_TRUE(Wykonaj(serwer, "ALTER ROLE " + rola + " PASSWORD 'pierwsze'"));
    Zdarzenie(5);

    EXPECT_EQ(Rodzaje(), "1 2 3 4 5");
    EXPECT_FALSE(DM->Pisarz.SerwerNieodpowiada().load());
    EXPECT_EQ(Wystapienia(Log(), WpisPrzerwy), 1u) << Log();
}

// The database renamed away and back, as an administrator might while
// moving it, before the writer has ever reached it: its first login is
// refused, and what came meanwhile is written afterwards.
TEST_F(PisarzBazyTest, ADatabaseRenamedAwayAndBackLosesNothing) {
    PGconn* serwer = Serwer();
    const std::string inna = database() + "_x";
    const auto zmienNazwe = [&](const std::string& z, const std::string& na) {
        return CzekajAz(
            [&] {
                Wykonaj(serwer, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + z +
                                    "' AND pid <> pg_backend_pid()");
                return Wykonaj(serwer, "ALTER DATABASE " + z + " RENAME TO " + na);
            },
            10s);
    };
    DM->FDConnection.close();
    ASSERT_TRUE(zmienNazwe(database(), inna));
    for (int rodzaj = 1; rodzaj <= 4; ++rodzaj)
        Zdarzenie(rodzaj);
    EXPECT_TRUE(CzekajAz([] { return DM->Pisarz.SerwerNieodpowiada().load(); }, 10s));
    std::this_thread::sleep_for(1s); // several attempts refused
    ASSERT_TRUE(zmienNazwe(inna, database()));
    Zdarzenie(5);
    EXPECT_EQ(Rodzaje(), "1 2 3 4 5");
    EXPECT_EQ(Wystapienia(Log(), WpisPrzerwy), 1u) << Log();
}

// A statement of the writer's that the server cancels at its own limit is
// refused and logged; the row after it does not wait for it.
TEST_F(PisarzBazyTest, AStatementOverItsLimitIsRefusedAndTheRowsGoOn) {
    DM->Pisarz.UstawPolaczenie(DM->FDConnection);
    DM->Pisarz.Wykonaj("SELECT pg_sleep(3)", 300ms, "PisarzBazyTest", 7);
    Zdarzenie(1);
    EXPECT_TRUE(CzekajAz([&] { return scalarNow("SELECT count(*) FROM zdarzenia") == "1"; }, 3s));
    EXPECT_TRUE(DM->Pisarz.Oproznij(5s));
    EXPECT_NE(Log().find("statement timeout"), std::string::npos) << Log();
}

// A text the writer is handed may come from outside (a controller's frame,
// an import, the cloud): a NUL, which libpq would end the text at and the
// server stores in no text, and bytes that begin no UTF-8 character, which
// the server refuses, become U+FFFD, so the row keeps the rest of its text
// and is not refused. Quotes, backslashes and Polish letters arrive as they
// are. The writes after them go on.
TEST_F(PisarzBazyTest, TextsFromOutsideAreWrittenWholeAndNothingWaitsBehindThem) {
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        std::string_view tekst, zapisany;
    } cases[] = {
        {"a NUL and the text after it", "ab\0cd"sv, "ab\uFFFDcd"sv},
        {"a NUL at the end", "ab\0"sv, "ab\uFFFD"sv},
        {"bytes that begin no character", "a\xff\xfe b"sv, "a\uFFFD\uFFFD b"sv},
        {"a character cut short at the end", "Gda\xc5"sv, "Gda\uFFFD"sv},
        {"a surrogate's bytes", "x\xed\xa0\x80y"sv, "x\uFFFD\uFFFD\uFFFDy"sv},
        {"a lone backslash", "C:\\"sv, "C:\\"sv},
        {"quotes", "O'Brien \"B\""sv, "O'Brien \"B\""sv},
        {"Polish letters", "Zażółć gęślą jaźń"sv, "Zażółć gęślą jaźń"sv},
    };
    int id = 0;
    for (const auto& c : cases) {
        ++id;
        exec("INSERT INTO bramy (IdBramy, Nazwa) VALUES (" + std::to_string(id) + ", 'stara')");
        DM->ZapiszZmiane({"bramy", "IdBramy", id, {{"Nazwa", std::string(c.tekst)}}, "PisarzBazyTest", id});
    }
    Zdarzenie(1);
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s));
    id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        EXPECT_EQ(scalarNow("SELECT Nazwa FROM bramy WHERE IdBramy = " + std::to_string(id)), c.zapisany);
    }
    EXPECT_EQ(Rodzaje(), "1");
    EXPECT_EQ(Log().find("PisarzBazyTest"), std::string::npos) << Log();
}

// The deletion of old events can be the first thing handed to the writer
// (a scheduled backup while the system has not been started since the
// program began). It runs on the desk's own database: a session opened with
// no settings would take libpq's defaults from the environment, here
// pointed at the same server's maintenance database.
TEST_F(PisarzBazyTest, AStatementHandedOverBeforeAnyEventRunsOnTheDesksDatabase) {
    exec("INSERT INTO zdarzenia (IdRodzajZdarzeniaWbudowane, DataCzasWystapienie) VALUES (7, '2020-01-01')");
    struct Zmienna {
        const char* nazwa;
        std::string wartosc;
        std::optional<std::string> byla = {};
    };
    Zmienna domyslne[] = {{"PGHOST", host()},         {"PGPORT", std::to_string(port())},
                          {"PGUSER", user()},         {"PGPASSWORD", password()},
                          {"PGDATABASE", "postgres"}};
    for (Zmienna& z : domyslne) {
        if (const char* byla = std::getenv(z.nazwa))
            z.byla = byla;
        setenv(z.nazwa, z.wartosc.c_str(), 1);
    }
    DM->Pisarz.Wykonaj("DELETE FROM zdarzenia WHERE dataczaswystapienie<=CURRENT_DATE-30", 10min, "PisarzBazyTest",
                       11);
    const bool zrobione = DM->Pisarz.Oproznij(30s);
    for (const Zmienna& z : domyslne) {
        if (z.byla)
            setenv(z.nazwa, z.byla->c_str(), 1);
        else
            unsetenv(z.nazwa);
    }
    EXPECT_TRUE(zrobione);
    EXPECT_EQ(scalarNow("SELECT count(*) FROM zdarzenia"), "0");
    EXPECT_EQ(Log().find("zdarzenia\" does not exist"), std::string::npos) << Log();
}

// The desk closes while the server has gone silent (its host vanished
// without closing the sockets): the stop gives what waits its grace, then
// ends the sessions' waits, however long their own limits, and logs how
// many writes were lost.
TEST_F(PisarzBazyTest, TheStopEndsTheWaitsOnASilentServerAndCountsWhatIsLost) {
    ServerRelay relay(host(), port());
    DM->FDConnection.close();
    DM->FDConnection.setHost("127.0.0.1");
    DM->FDConnection.setPort(relay.port());
    DM->FDConnection.open();
    Zdarzenie(1);
    DM->Pisarz.Wykonaj("SELECT 1", 1min, "PisarzBazyTest", 13);
    ASSERT_TRUE(DM->Pisarz.Oproznij(30s)) << "both sessions open";

    relay.setMode(ServerRelay::Mode::Silent);
    DM->Pisarz.Wykonaj("DELETE FROM zdarzenia WHERE dataczaswystapienie<=CURRENT_DATE-30", 1min, "PisarzBazyTest",
                       14);
    Zdarzenie(2);
    Zdarzenie(3);
    // The rows' batch has outlived its limit and the writer has found no
    // server since; the deletion still waits inside its minute.
    ASSERT_TRUE(CzekajAz([] { return DM->Pisarz.SerwerNieodpowiada().load(); }, 30s));
    const auto poczatek = Clock::now();
    DM->Pisarz.Zatrzymaj(500ms);
    EXPECT_LT(Clock::now() - poczatek, 3s) << "a wait on the silent server held the stop";
    EXPECT_EQ(DM->Pisarz.Czeka(), 3u);
    EXPECT_NE(Log().find("the database did not answer before the writer stopped: 3 writes were not written"),
              std::string::npos)
        << Log();
}

// The deletion of old events waits on a row another session holds; the
// events of the meantime are written all the same, and the deletion ends
// once the row is free.
TEST_F(PisarzBazyTest, TheRowsAreWrittenWhileALongDeletionWaits) {
    exec("INSERT INTO zdarzenia (IdRodzajZdarzeniaWbudowane, DataCzasWystapienie) VALUES (7, '2020-01-01')");
    PGconn* blokada = connect();
    ASSERT_TRUE(Wykonaj(blokada, "BEGIN"));
    ASSERT_TRUE(Wykonaj(blokada, "SELECT 1 FROM zdarzenia WHERE IdRodzajZdarzeniaWbudowane = 7 FOR UPDATE"));

    DM->Pisarz.UstawPolaczenie(DM->FDConnection);
    DM->Pisarz.Wykonaj("DELETE FROM zdarzenia WHERE dataczaswystapienie<=CURRENT_DATE-30", 10min, "PisarzBazyTest", 9);
    // The statements' thread opens its session first; on a loaded machine
    // that can take longer than the rows below, which would then not show
    // anything about waiting.
    const auto czekajacych = [&] {
        return scalarNow("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                         "wait_event_type = 'Lock'");
    };
    ASSERT_TRUE(CzekajAz([&] { return czekajacych() == "1"; }, 10s)) << "the deletion never waited";
    for (int rodzaj = 1; rodzaj <= 3; ++rodzaj) {
        Zdarzenie(rodzaj);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(CzekajAz([&] { return scalarNow("SELECT count(*) FROM zdarzenia") == "4"; }, 5s))
        << scalarNow("SELECT count(*) FROM zdarzenia");
    EXPECT_EQ(czekajacych(), "1") << "the deletion still waits";

    ASSERT_TRUE(Wykonaj(blokada, "COMMIT"));
    EXPECT_EQ(Rodzaje(), "1 2 3");
}

// A write to a row another session holds (the closing of an event older
// than the kept days, which the deletion of old events has taken; a use
// count of an identifier an editor holds) waits alone: the events after it
// are written meanwhile. Once the row is let go its writes land in the
// order they were made, the later over the earlier; a row the deletion
// took away leaves them nothing to do.
TEST_F(PisarzBazyTest, AWriteToARowAnotherSessionHoldsHoldsNothingBehindIt) {
    struct Case {
        const char* name;
        // Makes the row; returns the statement that reads what was written
        // to it, and the one that takes it in another session.
        std::function<std::pair<std::string, std::string>()> przygotuj;
        std::function<void(int)> zapisz; // the n-th write to the row
        const char* konczy;              // how the other session ends
        std::string przed, po;           // the row before and after the writes
    };
    IdWiersza stare;
    const auto stareZdarzenie = [&] {
        czas_ = *platform::db::parseDateTime("2020-01-01 08:00:00");
        stare = Zdarzenie(5);
        czas_ = *platform::db::parseDateTime("2026-12-01 08:00:00");
        EXPECT_TRUE(DM->Pisarz.Oproznij(30s));
        return std::pair{"SELECT coalesce(DataCzasZakonczenie::text, 'otwarte') FROM zdarzenia WHERE IdZdarzenia = " +
                             std::to_string(stare->load()),
                         std::string("DELETE FROM zdarzenia WHERE dataczaswystapienie<=CURRENT_DATE-30")};
    };
    const auto zakoncz = [&](int n) {
        DM->ZakonczZdarzenie(stare, *platform::db::parseDateTime("2020-01-01 09:00:0" + std::to_string(n)));
    };
    const Case cases[] = {
        {"the closing of an old event, the deletion cancelled", stareZdarzenie, zakoncz, "ROLLBACK", "otwarte",
         "2020-01-01 09:00:02"},
        {"the closing of an old event, the deletion done", stareZdarzenie, zakoncz, "COMMIT", "otwarte", ""},
        {"a use count of an identifier an editor holds",
         [&] {
             exec("INSERT INTO identyfikatory (IdIdentyfikatora, LicznikUzycia) VALUES (1, 0)");
             return std::pair{std::string("SELECT LicznikUzycia FROM identyfikatory WHERE IdIdentyfikatora = 1"),
                              std::string("SELECT 1 FROM identyfikatory WHERE IdIdentyfikatora = 1 FOR UPDATE")};
         },
         [&](int n) {
             DM->ZapiszZmiane({"identyfikatory", "IdIdentyfikatora", 1, {{"LicznikUzycia", n}}, "PisarzBazyTest", n});
         },
         "ROLLBACK", "0", "2"},
    };
    const auto noweZapisane = [&] {
        return scalarNow("SELECT count(*) FROM zdarzenia WHERE DataCzasWystapienie > '2026-01-01'");
    };
    int nowe = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto przygotowane = c.przygotuj();
        const std::string& odczyt = przygotowane.first;
        ASSERT_EQ(scalarNow(odczyt), c.przed);
        PGconn* inna = connect();
        ASSERT_TRUE(Wykonaj(inna, "BEGIN"));
        ASSERT_TRUE(Wykonaj(inna, przygotowane.second));

        c.zapisz(1);
        Zdarzenie(1);
        c.zapisz(2);
        Zdarzenie(2);
        nowe += 2;
        EXPECT_TRUE(CzekajAz([&] { return noweZapisane() == std::to_string(nowe); }, 3s))
            << "the events after the held row were not written: " << noweZapisane() << " of " << nowe;
        EXPECT_EQ(scalarNow(odczyt), c.przed);

        ASSERT_TRUE(Wykonaj(inna, c.konczy));
        EXPECT_TRUE(DM->Pisarz.Oproznij(15s)) << "the held writes were never written";
        EXPECT_EQ(scalarNow(odczyt), c.po);
    }
    EXPECT_EQ(Rodzaje(), "1 2 1 2 1 2");
    EXPECT_FALSE(DM->Pisarz.SerwerNieodpowiada().load());
}

} // namespace
