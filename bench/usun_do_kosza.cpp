// An area of 300 flats saved again in the large estate of the tick
// benchmarks: its old members leave for the trash all at once, in one walk
// of the model, against the baseline of one walk per member.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/DuzeOsiedle.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Objects_Trash.h"
#include "core/UsunDoKosza.h"

namespace {

constexpr int CzlonkowieN = 300;

bench_osiedle::Osiedle& Model() {
    static bench_osiedle::Osiedle osiedle;
    return osiedle;
}

// The area's members, linked, as a load leaves them.
std::vector<int> Czlonkowie() {
    std::vector<int> ids;
    for (int i = 1; i <= CzlonkowieN; ++i) {
        ObszaryObiekty->DodajRekord(i, 1, 0, 0, i)->Polacz();
        ids.push_back(i);
    }
    return ids;
}

template <class Usun>
void Zapisz(benchmark::State& state, Usun usun) {
    Model();
    for (auto _ : state) {
        state.PauseTiming();
        Kosz->Oproznij();
        const std::vector<int> ids = Czlonkowie();
        state.ResumeTiming();
        usun(ids);
    }
    state.SetItemsProcessed(state.iterations() * CzlonkowieN);
}

void BM_UsunDoKoszaBaseline_PoJednym(benchmark::State& state) {
    Zapisz(state, [](const std::vector<int>& ids) {
        for (int id : ids)
            UsunDoKosza(*ObszaryObiekty, id);
    });
}
BENCHMARK(BM_UsunDoKoszaBaseline_PoJednym)->Unit(benchmark::kMillisecond);

void BM_UsunDoKosza_Razem(benchmark::State& state) {
    Zapisz(state, [](const std::vector<int>& ids) { UsunDoKosza(*ObszaryObiekty, ids); });
}
BENCHMARK(BM_UsunDoKosza_Razem)->Unit(benchmark::kMillisecond);

} // namespace
