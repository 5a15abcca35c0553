// The event report over 100,000 events.
//
// BM_RaportCsv_WobecCopy: the report exported to CSV as the window makes it
// (its statement streamed from a connection of its own into the layout,
// then the CSV file written), against the server writing the same SELECT
// as CSV itself (COPY ... TO STDOUT CSV through libpq, into a file) in the
// same run. The ratio is the report's time over COPY's.
//
// BM_TickPodczasEksportuPdf: the logic tick of the large estate (as fast as
// it runs) while the report's 100,000 rows are written to a PDF file on the
// report's worker, against the tick alone in the same run. The tick is
// measured beside the export and alone in turns of a quarter of a second
// (the export is stopped for the turns alone and started again after them),
// so both see the same machine; the ratio is the tick's rate beside the
// export over its rate alone.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/DuzeOsiedle.h"
#include "bench/support/ScratchDatabase.h"
#include "core/Mozg.h"
#include "database/ZapytaniaRaportow.h"
#include "platform/db/Connection.h"
#include "platform/db/RowStream.h"
#include "platform/db/TextFormat.h"
#include "platform/report/Dataset.h"
#include "platform/report/Export.h"
#include "platform/report/Layout.h"
#include "platform/report/Worker.h"
#include "tests/support/QtTestApplication.h"

namespace {

using namespace std::chrono;
namespace db = platform::db;
namespace rpt = platform::report;

constexpr int LiczbaZdarzen = 100'000;


// The report's columns as an operator would pick them, over A4: number,
// time, name, kind, user, identifier, gate.
rpt::Report Raport() {
    const struct {
        double lewa, szerokosc;
        const char* tytul;
        const char* pole;
    } kolumny[] = {{0, 10, "L.p.", ""},
                   {10, 30, "Czas wystąpienia", "DataCzasWystapienie"},
                   {40, 45, "Nazwa zdarzenia", "NazwaZdarzenia"},
                   {85, 30, "Rodzaj zdarzenia", "GrupaZdarzenia"},
                   {115, 30, "Użytkownik", "Uzytkownik"},
                   {145, 20, "Identyfikator", "Identyfikator"},
                   {165, 25, "Brama", "Brama"}};
    rpt::Report raport;
    raport.name = "Raport zdarzeń";
    rpt::Band tytul{rpt::BandKind::Title, 15, {}};
    rpt::Band naglowek{rpt::BandKind::Header, 4, {}};
    rpt::Band dane{rpt::BandKind::MasterData, 4, {}};
    for (const auto& k : kolumny) {
        rpt::Cell komorka;
        komorka.left = k.lewa;
        komorka.width = k.szerokosc;
        komorka.height = 6;
        komorka.fontSize = 9;
        komorka.text = k.tytul;
        naglowek.cells.push_back(komorka);
        komorka.fontSize = 8;
        komorka.field = k.pole;
        komorka.expressions = komorka.field.empty();
        komorka.text = komorka.expressions ? "[Line]" : "";
        dane.cells.push_back(komorka);
    }
    rpt::Cell stopka;
    stopka.width = 190;
    stopka.height = 5;
    stopka.text = "Strona: [Page#]";
    stopka.expressions = true;
    raport.bands = {tytul, naglowek, dane, {rpt::BandKind::PageFooter, 6, {stopka}}};
    return raport;
}

FiltrRaportuZdarzen Filtr() {
    FiltrRaportuZdarzen filtr;
    filtr.od = db::parseDateTime("2024-05-10 00:00:00").value();
    filtr.doCzasu = db::parseDateTime("2024-05-12 23:59:00").value();
    filtr.ruchPieszy = false;
    filtr.rodzaje = {1, 2, 3, 4, 5};
    filtr.bramy = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    return filtr;
}

// The events of two days of a large estate: five kinds, a thousand
// residents, ten gates, an identifier each.
void Wypelnij(const ScratchDatabase& baza) {
    PGconn* polaczenie = PQconnectdb(baza.conninfo().c_str());
    const std::string n = std::to_string(LiczbaZdarzen);
    for (const std::string& sql : std::vector<std::string>{
             "INSERT INTO grupy_zdarzen (IdGrupyZdarzen, Nazwa, Priorytet) VALUES (50, 'Alarmy', 1)",
             "INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa) SELECT n, 'Zdarzenie nr ' || n, 50 "
             "FROM generate_series(1, 5) n",
             "INSERT INTO uzytkownicy (IdUzytkownika, Imie, Nazwisko) SELECT n, 'Łucja', 'Żółkiewska ' || n "
             "FROM generate_series(1, 1000) n",
             "INSERT INTO bramy (IdBramy, Nazwa) SELECT n, 'Szlaban ' || n FROM generate_series(1, 10) n",
             "INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny) SELECT n, 1, to_hex(1048576 + n) "
             "FROM generate_series(1, " + n + ") n",
             "INSERT INTO zdarzenia (IdZdarzenia, IdRodzajZdarzenia, DataCzasWystapienie, IdUzytkownika, IdBramy, "
             "IdIdentyfikatora) SELECT n, 1 + n % 5, timestamp '2024-05-10' + n * interval '1 second', 1 + n % 1000, "
             "1 + n % 10, n FROM generate_series(1, " + n + ") n",
             "ANALYZE"}) {
        PGresult* wynik = PQexec(polaczenie, sql.c_str());
        PQclear(wynik);
    }
    PQfinish(polaczenie);
}

// The statement with its values written in, for COPY, which takes none.
std::string ZWartosciami(PGconn* polaczenie, const ZapytanieRaportu& z) {
    std::string sql = z.sql;
    for (std::size_t n = z.parametry.size(); n > 0; --n) {
        const std::string tekst = db::text_format::encode(z.parametry[n - 1]).value();
        char* literal = PQescapeLiteral(polaczenie, tekst.c_str(), tekst.size());
        const std::string znacznik = "$" + std::to_string(n);
        for (std::size_t at = sql.find(znacznik); at != std::string::npos; at = sql.find(znacznik, at))
            sql.replace(at, znacznik.size(), literal);
        PQfreemem(literal);
    }
    return sql;
}

void BM_RaportCsv_WobecCopy(benchmark::State& state) {
    static ScratchDatabase baza("raport", ScratchDatabase::Schema::Desk);
    if (!baza.ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    TestApplication();
    Wypelnij(baza);
    QTemporaryDir folder;
    const ZapytanieRaportu zapytanie = ZapytanieRaportuZdarzen(Filtr());
    const rpt::Report raport = Raport();
    PGconn* libpq = PQconnectdb(baza.conninfo().c_str());
    const std::string copy = "COPY (" + ZWartosciami(libpq, zapytanie) + ") TO STDOUT CSV";

    duration<double> czasCopy{0}, czasRaportu{0};
    int wiersze = 0;
    for (auto _ : state) {
        auto poczatek = steady_clock::now();
        {
            QFile plik(folder.filePath("copy.csv"));
            plik.open(QIODevice::WriteOnly);
            PQclear(PQexec(libpq, copy.c_str()));
            char* wiersz = nullptr;
            int dlugosc;
            while ((dlugosc = PQgetCopyData(libpq, &wiersz, 0)) > 0) {
                plik.write(wiersz, dlugosc);
                PQfreemem(wiersz);
            }
            PQclear(PQgetResult(libpq));
        }
        czasCopy += steady_clock::now() - poczatek;

        poczatek = steady_clock::now();
        db::Connection polaczenie;
        baza.configure(polaczenie);
        polaczenie.open();
        db::RowStream strumien(polaczenie);
        strumien.open(zapytanie.sql, zapytanie.parametry);
        rpt::StreamDataset dane(strumien);
        const rpt::PreparedReport przygotowany = rpt::Prepare(raport, dane, QDateTime::currentDateTime());
        if (!rpt::ExportCsv(przygotowany, folder.filePath("raport.csv")))
            state.SkipWithError("the CSV file could not be written");
        czasRaportu += steady_clock::now() - poczatek;
        wiersze = przygotowany.rows;
        state.SetIterationTime(duration<double>(steady_clock::now() - poczatek).count());
    }
    PQfinish(libpq);
    if (wiersze != LiczbaZdarzen)
        state.SkipWithError("the report did not hold every event");
    state.counters["copy_ms"] = 1000 * czasCopy.count() / static_cast<double>(state.iterations());
    state.counters["raport_ms"] = 1000 * czasRaportu.count() / static_cast<double>(state.iterations());
    state.counters["stosunek"] = czasRaportu / czasCopy;
}
BENCHMARK(BM_RaportCsv_WobecCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The report laid out over 100,000 rows held in memory: the export, not the
// database, is what runs beside the tick.
rpt::PreparedReport DuzyRaport() {
    std::vector<std::vector<std::string>> wiersze;
    wiersze.reserve(LiczbaZdarzen);
    for (int n = 1; n <= LiczbaZdarzen; ++n)
        wiersze.push_back({"2024-05-10 " + std::to_string(10 + n % 10) + ":00:00", "Zdarzenie nr " + std::to_string(n % 5),
                           "Alarmy", "Łucja Żółkiewska " + std::to_string(n % 1000), std::to_string(1048576 + n),
                           "Szlaban " + std::to_string(n % 10)});
    rpt::RowsDataset dane({"DataCzasWystapienie", "NazwaZdarzenia", "GrupaZdarzenia", "Uzytkownik", "Identyfikator",
                           "Brama"},
                          std::move(wiersze));
    return rpt::Prepare(Raport(), dane, QDateTime::currentDateTime());
}

// Ticks for the time; their number.
int Takty(bench_osiedle::Osiedle& osiedle, duration<double> czas) {
    const auto koniec = steady_clock::now() + czas;
    int takty = 0;
    while (steady_clock::now() < koniec) {
        osiedle.NoweKody();
        MozgTick();
        ++takty;
    }
    return takty;
}

void BM_TickPodczasEksportuPdf(benchmark::State& state) {
    QApplication& aplikacja = TestApplication();
    const auto raport = std::make_shared<const rpt::PreparedReport>(DuzyRaport());
    QTemporaryDir folder;
    const QString plik = folder.filePath("raport.pdf");
    constexpr int Rundy = 20;
    constexpr duration<double> Faza = milliseconds(250);

    for (auto _ : state) {
        bench_osiedle::Osiedle osiedle;
        QObject odbiorca;
        rpt::Worker eksport;
        std::atomic<int> strony{0};
        const auto zacznij = [&] {
            eksport.start(&odbiorca, [&](const rpt::Worker::Stop& stop) -> std::function<void()> {
                try {
                    rpt::ExportPdf(*raport, plik, {}, &stop.requested, &strony);
                } catch (const rpt::Cancelled&) {
                }
                return {};
            });
        };
        const auto przerwij = [&] {
            eksport.stop();
            while (eksport.busy())
                aplikacja.processEvents(QEventLoop::WaitForMoreEvents, 5);
        };
        Takty(osiedle, milliseconds(500)); // the caches and the first passages
        int sam = 0, obok = 0;
        for (int r = 0; r < Rundy; ++r) {
            aplikacja.processEvents(); // an export that ended hands back
            if (!eksport.busy())
                zacznij();
            obok += Takty(osiedle, Faza);
            przerwij();
            sam += Takty(osiedle, Faza);
        }
        state.counters["takty_na_s_sam"] = sam / (Rundy * Faza.count());
        state.counters["takty_na_s_obok_eksportu"] = obok / (Rundy * Faza.count());
        state.counters["stosunek"] = static_cast<double>(obok) / sam;
        state.counters["strony_eksportu"] = strony.load();
        state.SetIterationTime(2 * Rundy * Faza.count());
    }
}
BENCHMARK(BM_TickPodczasEksportuPdf)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
