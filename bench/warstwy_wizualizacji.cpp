// The designer's save of the 3D view's layer tree: 200 layers with 50,000
// footprint vertices, rewritten in one transaction (the layer rows one by
// one for their new ids, the rest by COPY), against the least any save of
// the same rows costs: the five tables emptied and every row sent with
// COPY ... FROM STDIN straight through libpq, in one transaction. Rates are
// of wall-clock time: the server's work is most of the cost.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/ScratchDatabase.h"
#include "database/WarstwyWizualizacji.h"
#include "platform/db/Connection.h"

namespace {

// The layer count is Roots × (1 + ChildrenPerRoot) = 20 × 10 = 200, and times VerticesPerLayer it
// gives 200 × 250 = 50,000 vertices.
constexpr int Roots = 20;
constexpr int ChildrenPerRoot = 9;   // 200 layers
constexpr int VerticesPerLayer = 250; // 50,000 vertices

// A strip of triangles over a row of vertices.
WarstwaWizualizacji layer(int n) {
    WarstwaWizualizacji w;
    w.Nazwa = "Budynek " + std::to_string(n);
    w.KolorDach = 0x0000ff;
    w.Wysokosc = 30;
    w.Poziom = 3.5;
    w.IdPrzyciskow = {n, n + 1};
    w.IdRodzajowZdarzen = {n % 7 + 1};
    // Vertices alternate between z = 0 and z = 7.75, and x advances 1.25 every second vertex: v =
    // 5 gives x = 2 × 1.25 = 2.5 and z = 7.75.
    for (int v = 0; v < VerticesPerLayer; ++v)
        w.Wierzcholki.push_back({static_cast<float>(v / 2) * 1.25f, 3.5f, static_cast<float>(v % 2) * 7.75f, 0, 1, 0});
    // Each run of three consecutive vertices is one triangle, so 250 vertices give 248 triangles
    // and 744 uint16 indices per layer.
    for (int v = 0; v + 2 < VerticesPerLayer; ++v)
        w.Indeksy.insert(w.Indeksy.end(), {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v + 1),
                                           static_cast<std::uint16_t>(v + 2)});
    return w;
}

const std::vector<WarstwaWizualizacji>& tree() {
    // The tree is built once, on the first call, and shared by both benchmarks and every
    // iteration, so each one saves the same rows.
    static const std::vector<WarstwaWizualizacji> roots = [] {
        std::vector<WarstwaWizualizacji> out;
        int n = 0;
        for (int r = 0; r < Roots; ++r) {
            // n is pre-incremented before each layer, so root 1 takes children 2 to 10 and the
            // next root starts at 11; the names run from 1 to 200 with no repeats.
            out.push_back(layer(++n));
            for (int c = 0; c < ChildrenPerRoot; ++c) out.back().Dzieci.push_back(layer(++n));
        }
        return out;
    }();
    return roots;
}

ScratchDatabase& scratch() {
    static ScratchDatabase database("warstwy", ScratchDatabase::Schema::Desk);
    return database;
}

void exec(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    // Any status other than PGRES_COMMAND_OK throws with the statement and the connection's error
    // text, which is still readable after the result is cleared.
    if (!ok) throw std::runtime_error(sql + ": " + PQerrorMessage(conn));
}

// One COPY of rows already formatted.
void copy(PGconn* conn, const std::string& statement, const std::string& rows) {
    // The statement must answer PGRES_COPY_IN before the whole buffer goes in one PQputCopyData
    // call and PQputCopyEnd closes it; the copy's own outcome then comes from PQgetResult.
    PGresult* started = PQexec(conn, statement.c_str());
    const bool in = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!in || PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(conn, nullptr) != 1)
        throw std::runtime_error(statement + ": " + PQerrorMessage(conn));
    PGresult* result = PQgetResult(conn);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    while ((result = PQgetResult(conn))) PQclear(result);
    if (!ok) throw std::runtime_error(statement + ": " + PQerrorMessage(conn));
}

// Text for the five COPY statements, one tab-separated line per row; id numbers the layers in the
// order they are met.
struct Rows {
    std::string layers, vertices, indices, buttons, kinds;
    int id = 0;

    void add(const std::vector<WarstwaWizualizacji>& list, int parent) {
        char line[256];
        for (const auto& w : list) {
            // Ids follow the tree depth-first: root 1, its children 2 to 10, the next root 11.
            // This matches the numbering in tree(), and 0 is the roots' parent.
            const int self = ++id;
            std::snprintf(line, sizeof line, "%d\t%d\t%d\t%s\t%d\t%d\t%d\t%g\t%g\t%g\t%g\t%g\t%d\t%d\n", self, parent,
                          w.Rodzaj, w.Nazwa.c_str(), w.KolorDach, w.KolorSciany, w.KolorPodloga, w.X, w.Y, w.Z,
                          w.Wysokosc, w.Poziom, w.Widok, w.NazwaPolozenie);
            layers += line;
            for (const auto& v : w.Wierzcholki) {
                std::snprintf(line, sizeof line, "%d\t%g\t%g\t%g\t%g\t%g\t%g\n", self, v.PosX, v.PosY, v.PosZ,
                              v.NormalX, v.NormalY, v.NormalZ);
                vertices += line;
            }
            for (auto i : w.Indeksy) indices += std::to_string(self) + '\t' + std::to_string(i) + '\n';
            for (int b : w.IdPrzyciskow) buttons += std::to_string(self) + '\t' + std::to_string(b) + '\n';
            for (int k : w.IdRodzajowZdarzen) kinds += std::to_string(self) + '\t' + std::to_string(k) + '\n';
            // Children are written right after their parent and before its next sibling, which is
            // what keeps that order.
            add(w.Dzieci, self);
        }
    }
};

void CopyOfTheSameRows(benchmark::State& state) {
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set");
        return;
    }
    PGconn* conn = PQconnectdb(scratch().conninfo().c_str());
    for (auto _ : state) {
        // The rows are formatted inside the timed loop, so the formatting counts in each save's
        // time.
        Rows rows;
        rows.add(tree(), 0);
        exec(conn, "BEGIN");
        // RESTART IDENTITY resets the tables' sequences, so each iteration starts from the same
        // empty state.
        for (const char* table : {"obiekty", "obiekty_vertices", "obiekty_indices", "obiekty_przyciski",
                                  "obiekty_rodzaje_zdarzen"})
            exec(conn, std::string("TRUNCATE TABLE ") + table + " RESTART IDENTITY CASCADE");
        // The layers go in first, then the four tables whose rows carry a layer's IdObiekt.
        copy(conn,
             "COPY obiekty (IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, KolorPodloga, X, Y, Z, "
             "Wysokosc, Poziom, Widok, NazwaPolozenie) FROM STDIN",
             rows.layers);
        copy(conn, "COPY obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) FROM STDIN",
             rows.vertices);
        copy(conn, "COPY obiekty_indices (IdObiekt, Index) FROM STDIN", rows.indices);
        copy(conn, "COPY obiekty_przyciski (IdObiekt, IdPrzycisku) FROM STDIN", rows.buttons);
        copy(conn, "COPY obiekty_rodzaje_zdarzen (IdObiekt, IdRodzajZdarzenia) FROM STDIN", rows.kinds);
        exec(conn, "COMMIT");
    }
    PQfinish(conn);
}
BENCHMARK(CopyOfTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void ZapiszWarstwyDrzewa(benchmark::State& state) {
    if (!scratch().ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set");
        return;
    }
    platform::db::Connection connection;
    scratch().configure(connection);
    connection.open();
    for (auto _ : state) ZapiszWarstwy(connection, tree());
    // These counters are set once, after the loop, from the constants: 200 layers and 50,000
    // vertices per save.
    state.counters["layers"] = Roots * (1 + ChildrenPerRoot);
    state.counters["vertices"] = Roots * (1 + ChildrenPerRoot) * VerticesPerLayer;
}
BENCHMARK(ZapiszWarstwyDrzewa)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
