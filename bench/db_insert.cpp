// 10,000 event rows inserted one by one, each in its own (autocommit)
// transaction as the event log writes them: through one prepared libpq
// statement as the baseline, and through Table (append, set fields, post,
// read back the serial), which is how the desk writes them. Rates are of
// wall-clock time: the client's own CPU time leaves out the round trips,
// which are most of the cost.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DateTime.h"
#include "platform/db/Table.h"
#include "bench/support/ScratchDatabase.h"

namespace {

using namespace std::chrono;
namespace db = platform::db;

// Also scales SetItemsProcessed in both benchmarks, so the reported rate is rows per second.
constexpr int Rows = 10'000;

// IdZdarzenia is a serial key, so the server assigns it and both benchmarks read it back;
// DataCzasZakonczenie stays null on insert.
constexpr const char* CreateTable =
    "CREATE TABLE zdarzenia (IdZdarzenia serial PRIMARY KEY, IdRodzajZdarzenia integer,"
    " IdRodzajZdarzeniaWbudowane integer, DataCzasWystapienie timestamp, DataCzasZakonczenie timestamp,"
    " IdIdentyfikatora integer, IdPrzejazdu integer, IdCzytnika integer, Opis varchar(100))";

// The end time is written later, when the event ends: not at insert.
constexpr const char* Insert =
    "INSERT INTO zdarzenia (IdRodzajZdarzenia, IdRodzajZdarzeniaWbudowane, DataCzasWystapienie,"
    " IdIdentyfikatora, IdPrzejazdu, IdCzytnika, Opis) VALUES ($1, $2, $3, $4, $5, $6, $7)"
    " RETURNING IdZdarzenia";

// Fields are in the same order as the INSERT's $1 to $7 parameters, which the baseline relies on
// when it builds its text array.
struct Event {
    int rodzaj;
    int wbudowane;
    db::DateTime czas;
    int identyfikator;
    int przejazd;
    int czytnik;
    std::string opis;
};

// Rows are deterministic, so both benchmarks write identical data; for i = 27: rodzaj 28,
// wbudowane 2, czas start + 27 s + 999 µs, identyfikator 1027, przejazd 6, czytnik 2, opis
// "Przejazd bramą 6, czytnik 2".
std::vector<Event> events()
{
    std::vector<Event> out;
    const db::DateTime start = local_days{2024y / 3 / 1} + 8h;
    for (int i = 0; i < Rows; ++i)
        out.push_back({i % 40 + 1, i % 13 + 1, start + seconds{i} + microseconds{i * 37 % 1'000'000}, 1000 + i,
                       i % 7, i % 5, "Przejazd bramą " + std::to_string(i % 7) + ", czytnik " + std::to_string(i % 5)});
    return out;
}

// Function-local static: created on first use and shared by both benchmarks.
ScratchDatabase& scratch()
{
    static ScratchDatabase database("insert");
    return database;
}

// An empty table before every round, so both write into the same state.
void recreate(PGconn* conn)
{
    // Raising the threshold hides the notice PostgreSQL emits when DROP TABLE IF EXISTS finds no
    // table.
    run(conn, "SET client_min_messages = warning");
    run(conn, "DROP TABLE IF EXISTS zdarzenia");
    run(conn, CreateTable);
}

void BM_InsertBaseline_PreparedLibpq(benchmark::State& state)
{
    // Without a configured server the benchmark is reported as skipped instead of failing.
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    const auto rows = events();
    PGconn* conn = PQconnectdb(scratch().conninfo().c_str());
    recreate(conn);
    // No parameter types are given, so the server infers all seven from the target columns.
    PGresult* prepared = PQprepare(conn, "insert", Insert, 7, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    PQclear(prepared);

    for (auto _ : state) {
        state.PauseTiming();
        // Outside the timing; RESTART IDENTITY resets the serial, so every round assigns the same
        // ids from 1.
        run(conn, "TRUNCATE zdarzenia RESTART IDENTITY");
        state.ResumeTiming();
        for (const Event& e : rows) {
            // values points into these strings, so they must outlive the PQexecPrepared call
            // below.
            const std::string texts[] = {std::to_string(e.rodzaj),        std::to_string(e.wbudowane),
                                         db::formatDateTime(e.czas),      std::to_string(e.identyfikator),
                                         std::to_string(e.przejazd),      std::to_string(e.czytnik),
                                         e.opis};
            const char* values[7];
            for (int i = 0; i < 7; ++i)
                values[i] = texts[i].c_str();
            // Null lengths and formats send every parameter as text; the final 0 asks for a text
            // result.
            PGresult* result = PQexecPrepared(conn, "insert", 7, values, nullptr, nullptr, 0);
            // RETURNING makes the insert return a row, so success is PGRES_TUPLES_OK rather than
            // PGRES_COMMAND_OK.
            if (PQresultStatus(result) != PGRES_TUPLES_OK)
                throw std::runtime_error(PQerrorMessage(conn));
            // Parsing the returned id keeps the read-back in the timed work, matching the Table
            // benchmark's read of IdZdarzenia.
            benchmark::DoNotOptimize(std::atoi(PQgetvalue(result, 0, 0)));
            PQclear(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
    PQfinish(conn);
}
BENCHMARK(BM_InsertBaseline_PreparedLibpq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Insert_TableAppendPost(benchmark::State& state)
{
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    const auto rows = events();
    db::Connection connection;
    scratch().configure(connection);
    connection.open();
    recreate(connection.native());

    db::Table table(connection, "zdarzenia");
    for (auto _ : state) {
        state.PauseTiming();
        connection.execute("TRUNCATE zdarzenia RESTART IDENTITY");
        // Reopened after the truncate, outside the timing, so each round's appends start from the
        // emptied table.
        table.close();
        table.open(false);
        state.ResumeTiming();
        for (const Event& e : rows) {
            table.append();
            table.field("IdRodzajZdarzenia") = e.rodzaj;
            table.field("IdRodzajZdarzeniaWbudowane") = e.wbudowane;
            table.field("DataCzasWystapienie") = e.czas;
            table.field("IdIdentyfikatora") = e.identyfikator;
            table.field("IdPrzejazdu") = e.przejazd;
            table.field("IdCzytnika") = e.czytnik;
            table.field("Opis") = e.opis;
            table.post();
            // Reads the serial assigned by post, the counterpart of the baseline's RETURNING
            // value.
            benchmark::DoNotOptimize(table.field("IdZdarzenia").asInt());
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Insert_TableAppendPost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
