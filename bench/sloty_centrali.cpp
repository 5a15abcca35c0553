// The slot rows of a full controller (15,000 transponders, the largest
// standard layout) rewritten from its memory image: through ZapiszSloty, as
// the programming run and the configuration editor store them on the main
// thread, and as the baseline the same rows sent with COPY through libpq in
// one transaction. Both delete the old rows first. Wall-clock time: the
// round trips are most of the cost.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <stdexcept>
#include <string>

#include "bench/support/ScratchDatabase.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/PamiecCentrali.h"
#include "devices/SlotyCentrali.h"
#include "platform/db/Connection.h"

namespace {

constexpr int NumerSeryjny = 4660;

ScratchDatabase& scratch()
{
    static ScratchDatabase database("sloty", ScratchDatabase::Schema::Desk);
    return database;
}

// Type 2, version 113: 15,000 slots, every one holding a fob.
const KonfiguracjaPamieciCentrali& pelnaCentrala()
{
    static const KonfiguracjaPamieciCentrali pamiec = [] {
        KonfiguracjaPamieciCentrali p(2, 113, NumerSeryjny);
        for (int i = 0; i < p.Mapa->Pojemnosc(); ++i)
            p.Mapa->UstawIdSlotu(i, static_cast<std::uint32_t>(1000 + i));
        return p;
    }();
    return pamiec;
}

void BM_ZapiszSlotyBaseline_Copy(benchmark::State& state)
{
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    const MapaPamieciCentraliInterface& mapa = *pelnaCentrala().Mapa;
    PGconn* conn = PQconnectdb(scratch().conninfo().c_str());
    for (auto _ : state) {
        std::string wiersze;
        for (int i = 0; i < mapa.Pojemnosc(); ++i) {
            const BRELOK slot = SlotZObrazu(mapa, i);
            if (!slot.Uzywany())
                continue;
            wiersze += std::to_string(NumerSeryjny) + '\t' + std::to_string(i) + '\t' + std::to_string(DaneSlotu(slot)) + '\n';
        }
        run(conn, "BEGIN");
        run(conn, "DELETE FROM centrala_zarvo_gsm_pamiec WHERE CentralaZarvoNumerSeryjny=4660");
        PGresult* copy = PQexec(conn, "COPY centrala_zarvo_gsm_pamiec (CentralaZarvoNumerSeryjny, adres, dane) FROM STDIN");
        if (PQresultStatus(copy) != PGRES_COPY_IN)
            throw std::runtime_error(PQerrorMessage(conn));
        PQclear(copy);
        if (PQputCopyData(conn, wiersze.data(), static_cast<int>(wiersze.size())) != 1 || PQputCopyEnd(conn, nullptr) != 1)
            throw std::runtime_error(PQerrorMessage(conn));
        PGresult* end = PQgetResult(conn);
        const bool ok = PQresultStatus(end) == PGRES_COMMAND_OK;
        PQclear(end);
        while (PGresult* more = PQgetResult(conn))
            PQclear(more);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(conn));
        run(conn, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * mapa.Pojemnosc());
    PQfinish(conn);
}
BENCHMARK(BM_ZapiszSlotyBaseline_Copy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ZapiszSloty(benchmark::State& state)
{
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    const MapaPamieciCentraliInterface& mapa = *pelnaCentrala().Mapa;
    platform::db::Connection connection;
    scratch().configure(connection);
    connection.open();
    for (auto _ : state)
        ZapiszSloty(connection, NumerSeryjny, mapa);
    state.SetItemsProcessed(state.iterations() * mapa.Pojemnosc());
}
BENCHMARK(BM_ZapiszSloty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
