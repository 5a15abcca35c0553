// Duplicating a board with 6 inputs and 6 outputs to 4,000 addresses of a
// bus: 52,000 rows in one transaction. The baseline writes the same rows
// through three prepared libpq statements (INSERT ... RETURNING, one round
// trip a row, as the table components make); the desk's writing step goes
// through the table components and then adds the elements to the global
// containers, linked. Rates are of wall-clock time: the round trips are
// most of the cost.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/ScratchDatabase.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/PowielKarte.h"
#include "platform/db/Connection.h"
#include "platform/db/Table.h"

namespace {

namespace db = platform::db;

constexpr int Adresy = 4'000;
constexpr int Elementy = 6;
// Each address gets one board row, six input rows and six output rows: 4,000 × (1 + 2 × 6) =
// 52,000 rows per iteration, the figure used for the item rate.
constexpr int Wiersze = Adresy * (1 + 2 * Elementy);

// Describes board kind 1 on bus 1 with inputs and outputs 1 to 6, copied to addresses 0 to 3,999.
// The three name patterns go to NazwaZWzoru with the address and, for elements, the element
// number. Both benchmarks use this description.
PowielanieKarty Opis() {
    PowielanieKarty opis;
    opis.IdRodzajKarty = 1;
    opis.IdMagistrali = 1;
    for (int n = 1; n <= Elementy; ++n) {
        opis.Wejscia.push_back(n);
        opis.Wyjscia.push_back(n);
    }
    opis.PierwszyAdres = 0;
    opis.Ilosc = Adresy;
    opis.WzorKarty = "Karta {A}";
    opis.WzorWejscia = "Wejście {A}/{N}";
    opis.WzorWyjscia = "Wyjście {A}/{N}";
    return opis;
}

// The function-local static creates one scratch database on first use, and both benchmarks share
// it.
ScratchDatabase& scratch() {
    static ScratchDatabase database("powiel", ScratchDatabase::Schema::Desk);
    return database;
}

// RESTART IDENTITY resets the tables' sequences as well as emptying them, so every iteration
// starts from empty tables and the same ids.
constexpr const char* Oproznij = "TRUNCATE karty, wejscia, wyjscia RESTART IDENTITY";

// The result is cleared before the status is acted on; a failed prepare throws with the
// connection's error text.
void prepare(PGconn* conn, const char* name, const char* sql, int parameters) {
    PGresult* prepared = PQprepare(conn, name, sql, parameters, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (!ok)
        throw std::runtime_error(PQerrorMessage(conn));
}

// The strings stay alive for the whole call, so their c_str pointers remain valid while the values
// are bound as text parameters. The returned id is the first column of the first row, which is the
// RETURNING value, parsed with atoi.
int insert(PGconn* conn, const char* name, std::initializer_list<std::string> texts) {
    std::vector<const char*> values;
    for (const std::string& text : texts)
        values.push_back(text.c_str());
    PGresult* result = PQexecPrepared(conn, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    const int id = std::atoi(PQgetvalue(result, 0, 0));
    PQclear(result);
    return id;
}

void BM_PowielKarteBaseline_PreparedLibpq(benchmark::State& state) {
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    const PowielanieKarty opis = Opis();
    PGconn* conn = PQconnectdb(scratch().conninfo().c_str());
    prepare(conn, "karta",
            "INSERT INTO karty (IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES ($1, $2, $3, $4) RETURNING IdKarty",
            4);
    prepare(conn, "wejscie", "INSERT INTO wejscia (IdKarty, Wejscie, Nazwa) VALUES ($1, $2, $3) RETURNING IdWejscia",
            3);
    prepare(conn, "wyjscie",
            "INSERT INTO wyjscia (IdKarty, Wyjscie, Nazwa, IdCentralaZarvoGsm, ImpulsCzasAktywny, "
            "ImpulsCzasNieaktywny) VALUES ($1, $2, $3, 0, 0, 0) RETURNING IdWyjscia",
            3);
    for (auto _ : state) {
        // Emptying the tables is left out of the timed part.
        state.PauseTiming();
        run(conn, Oproznij);
        state.ResumeTiming();
        // All 52,000 inserts share one transaction, as in the desk's step.
        run(conn, "BEGIN");
        for (int adres = opis.PierwszyAdres; adres < opis.PierwszyAdres + opis.Ilosc; ++adres) {
            // The board goes in first because its returned id is the parent key of its twelve
            // element rows.
            const int idKarty = insert(conn, "karta",
                                       {std::to_string(opis.IdRodzajKarty), std::to_string(opis.IdMagistrali),
                                        std::to_string(adres), NazwaZWzoru(opis.WzorKarty, adres)});
            const std::string karta = std::to_string(idKarty);
            for (const int n : opis.Wejscia)
                benchmark::DoNotOptimize(
                    insert(conn, "wejscie", {karta, std::to_string(n), NazwaZWzoru(opis.WzorWejscia, adres, n)}));
            for (const int n : opis.Wyjscia)
                benchmark::DoNotOptimize(
                    insert(conn, "wyjscie", {karta, std::to_string(n), NazwaZWzoru(opis.WzorWyjscia, adres, n)}));
        }
        run(conn, "COMMIT");
    }
    // With three iterations this reports 156,000 rows against the wall-clock time.
    state.SetItemsProcessed(state.iterations() * Wiersze);
    PQfinish(conn);
}
BENCHMARK(BM_PowielKarteBaseline_PreparedLibpq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PowielKarte_TableComponents(benchmark::State& state) {
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    const PowielanieKarty opis = Opis();
    db::Connection connection;
    scratch().configure(connection);
    connection.open();
    db::Table karty(connection, "karty");
    db::Table wejscia(connection, "wejscia");
    db::Table wyjscia(connection, "wyjscia");
    ObiektyUtworz();
    // Adds a bus with id 1, the IdMagistrali that the description copies onto.
    Magistrale->Dodaj(1, 1, 2, 19200, "M");

    for (auto _ : state) {
        state.PauseTiming();
        connection.execute(Oproznij);
        // The containers are emptied along with the truncated tables, so each pass links its
        // elements into empty containers.
        for (Objects* kontener : std::initializer_list<Objects*>{Wyjscia, Wejscia, Karty})
            kontener->Wyczysc();
        // The table components are reopened after the truncate, outside the timed part.
        for (db::Table* tabela : {&karty, &wejscia, &wyjscia}) {
            tabela->close();
            tabela->open();
        }
        state.ResumeTiming();
        // A true result from PowielKarte is treated as a refused copy and ends the run with an
        // exception.
        if (PowielKarte(opis, karty, wejscia, wyjscia))
            throw std::runtime_error("the copies were refused");
    }
    // After the last pass the inputs container should hold 4,000 × 6 = 24,000 elements. Any other
    // count marks the benchmark as an error instead of reporting its rate.
    if (Wejscia->Rozmiar() != Adresy * Elementy)
        state.SkipWithError("the inputs did not all reach their container");
    state.SetItemsProcessed(state.iterations() * Wiersze);
    ObiektyUsun();
}
BENCHMARK(BM_PowielKarte_TableComponents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
