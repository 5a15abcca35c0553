// Lookups by id and walks with the shared cursor over 100,000 elements, each
// against the plain standard-library loop over the same data as its baseline;
// the loader's sorts of 200,000 identifiers and 100,000 residents, against
// std::sort of the same keys as plain strings; and every header sort of the
// residents' and flats' lists, against std::sort of the same elements with
// the container's own compare in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Object.h"
#include "core/Object_Adres.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"

namespace {

// Element count shared by the lookup and walk benchmarks and by the flats of Osiedle, so each
// baseline and its rival work on 100,000 items.
constexpr int N = 100'000;

// Sample element whose stan is the parity of its id: ids 1, 4, 7, 10 give stan 1, 0, 1, 0, so a
// full walk over Identyfikatory sums to 50,000.
class Probka : public Object {
public:
    explicit Probka(int id) : Object(id), stan(id & 1) {}
    int stan;
};

// Utworz hands back a Probka; BM_Spacer_Kursor casts every element back to Probka, so its
// container's elements must come from here.
class Elementy : public Objects {
public:
    Object* Utworz(int id) override { return new Probka(id); }
};

// Ids as a loaded table has them: ascending with gaps.
std::vector<int> Identyfikatory() {
    std::vector<int> ids;
    for (int i = 0; i < N; ++i)
        ids.push_back(1 + i * 3);
    return ids;
}

// A fixed seed gives both lookup benchmarks the same shuffled order each run; every query is an
// existing id, so the map's find never returns end.
std::vector<int> KolejnoscZapytan(const std::vector<int>& ids) {
    std::vector<int> zapytania(ids);
    std::shuffle(zapytania.begin(), zapytania.end(), std::mt19937(42));
    return zapytania;
}

void BM_ZnajdzBaseline_UnorderedMap(benchmark::State& state) {
    const auto ids = Identyfikatory();
    std::unordered_map<int, Probka*> mapa;
    std::vector<std::unique_ptr<Probka>> elementy;
    // Each Probka is owned by the vector; the map only points at it.
    for (int id : ids)
        mapa[id] = elementy.emplace_back(std::make_unique<Probka>(id)).get();
    const auto zapytania = KolejnoscZapytan(ids);
    for (auto _ : state)
        for (int id : zapytania)
            benchmark::DoNotOptimize(mapa.find(id)->second);
    // One item is one lookup, so items per second compare directly with BM_Znajdz_Objects.
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_ZnajdzBaseline_UnorderedMap);

void BM_Znajdz_Objects(benchmark::State& state) {
    const auto ids = Identyfikatory();
    Elementy kontener;
    // Same ids in the same ascending order as the map baseline, looked up in the same shuffled
    // order below.
    for (int id : ids)
        kontener.Nowy(id);
    const auto zapytania = KolejnoscZapytan(ids);
    for (auto _ : state)
        for (int id : zapytania)
            benchmark::DoNotOptimize(kontener.Znajdz(id));
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Znajdz_Objects);

void BM_SpacerBaseline_Vector(benchmark::State& state) {
    std::vector<std::unique_ptr<Probka>> elementy;
    for (int id : Identyfikatory())
        elementy.push_back(std::make_unique<Probka>(id));
    // Baseline walk: a plain vector of owned pointers read in order, with the sum kept alive so
    // the loop is not dropped.
    for (auto _ : state) {
        int suma = 0;
        for (const auto& element : elementy)
            suma += element->stan;
        benchmark::DoNotOptimize(suma);
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_SpacerBaseline_Vector);

void BM_Spacer_Kursor(benchmark::State& state) {
    Elementy kontener;
    for (int id : Identyfikatory())
        kontener.Nowy(id);
    for (auto _ : state) {
        int suma = 0;
        // The cursor's position lives in the container: Pierwszy resets it, Nastepny advances it,
        // and a null ends the walk.
        for (Object* element = kontener.Pierwszy(); element; element = kontener.Nastepny())
            suma += static_cast<Probka*>(element)->stan;
        benchmark::DoNotOptimize(suma);
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Spacer_Kursor);

constexpr int Identyfikatorow = 200'000;
constexpr int Mieszkancow = 100'000;

// Serials as remote controls carry them: 12 lower-case hex characters.
std::vector<std::string> NumerySeryjne() {
    // Masking to 48 bits leaves at most 12 hex digits, and %012llx zero-pads to exactly 12; tekst
    // holds those 12 plus the terminator.
    std::mt19937_64 los(7);
    std::vector<std::string> numery;
    char tekst[16];
    for (int i = 0; i < Identyfikatorow; ++i) {
        std::snprintf(tekst, sizeof tekst, "%012llx", static_cast<unsigned long long>(los() & 0xFFFFFFFFFFFFull));
        numery.emplace_back(tekst);
    }
    return numery;
}

void BM_SortujIdentyfikatoryBaseline_StdSort(benchmark::State& state) {
    const auto numery = NumerySeryjne();
    for (auto _ : state) {
        // The copy is made with timing paused, so each round sorts a fresh unsorted copy and only
        // std::sort is measured.
        state.PauseTiming();
        auto kopia = numery;
        state.ResumeTiming();
        std::sort(kopia.begin(), kopia.end());
        benchmark::DoNotOptimize(kopia.data());
    }
    state.SetItemsProcessed(state.iterations() * Identyfikatorow);
}
BENCHMARK(BM_SortujIdentyfikatoryBaseline_StdSort)->Unit(benchmark::kMillisecond);

// Sortuj shuffles first, so every round sorts a fresh order.
void BM_SortujIdentyfikatory_Sortuj(benchmark::State& state) {
    Objects_Identyfikatory kontener;
    // Room for all 200,000 is reserved before the records go in with ids 1 to 200,000 in serial
    // order.
    kontener.Rezerwuj(Identyfikatorow);
    int id = 0;
    for (const auto& numer : NumerySeryjne())
        kontener.DodajRekord(++id, 0, 0, 1, numer, 0, 0, {}, {}, {});
    for (auto _ : state)
        kontener.Sortuj(0);
    state.SetItemsProcessed(state.iterations() * Identyfikatorow);
}
BENCHMARK(BM_SortujIdentyfikatory_Sortuj)->Unit(benchmark::kMillisecond);

struct Mieszkaniec {
    std::string nazwisko, imie;
};

// Names as a migrated estate has them, loaded in id order, not in name order.
std::vector<Mieszkaniec> Mieszkancy() {
    // Numbers 1 to 100,000 shuffled with seed 11, so names arrive out of order; as strings,
    // "Nazwisko 10" sorts before "Nazwisko 2".
    std::vector<int> numery(Mieszkancow);
    for (int i = 0; i < Mieszkancow; ++i)
        numery[i] = i + 1;
    std::shuffle(numery.begin(), numery.end(), std::mt19937(11));
    std::vector<Mieszkaniec> mieszkancy;
    for (int numer : numery)
        mieszkancy.push_back({"Nazwisko " + std::to_string(numer), "Imię " + std::to_string(numer)});
    return mieszkancy;
}

void BM_SortujMieszkancowBaseline_StdSort(benchmark::State& state) {
    // The baseline sorts surnames alone, as plain strings.
    std::vector<std::string> klucze;
    for (const auto& m : Mieszkancy())
        klucze.push_back(m.nazwisko);
    for (auto _ : state) {
        state.PauseTiming();
        auto kopia = klucze;
        state.ResumeTiming();
        std::sort(kopia.begin(), kopia.end());
        benchmark::DoNotOptimize(kopia.data());
    }
    state.SetItemsProcessed(state.iterations() * Mieszkancow);
}
BENCHMARK(BM_SortujMieszkancowBaseline_StdSort)->Unit(benchmark::kMillisecond);

void BM_SortujMieszkancow_Sortuj(benchmark::State& state) {
    // Same residents in the same order as the baseline's keys, with a fixed address for all.
    Objects_Uzytkownicy kontener;
    kontener.Rezerwuj(Mieszkancow);
    int id = 0;
    for (const auto& m : Mieszkancy())
        kontener.DodajRekord(++id, 0, m.imie, m.nazwisko, "ul. Długa 1", "00-950", "Warszawa", "", 0, false, "");
    for (auto _ : state)
        kontener.Sortuj(0);
    state.SetItemsProcessed(state.iterations() * Mieszkancow);
}
BENCHMARK(BM_SortujMieszkancow_Sortuj)->Unit(benchmark::kMillisecond);

// The residents as an estate has them for every header kind: towns,
// postcodes and streets shared by many, e-mails and comments left empty by
// some, a few identifiers each.
void WypelnijMieszkancow(Objects_Uzytkownicy& kontener) {
    static const char* const miasta[] = {"Warszawa", "Łódź", "Kraków", "Gdańsk", "Poznań", "Lublin", "Opole"};
    kontener.Rezerwuj(Mieszkancow);
    int id = 0;
    for (const auto& m : Mieszkancy()) {
        ++id;
        // Since 7919 shares no factor with 100,000, n runs over every value 0 to 99,999 once. For
        // id 1, n = 7919: street "Długa 419", postcode "00-819", town "Kraków" (7919 % 7 = 2), an
        // e-mail (7919 % 3 = 2), no comment (7919 % 5 = 4), and 3 identifiers.
        const int n = id * 7919 % Mieszkancow;
        auto* u = kontener.DodajRekord(id, 0, m.imie, m.nazwisko, "Długa " + std::to_string(n % 500),
                                       "00-" + std::to_string(100 + n % 800), miasta[n % 7],
                                       n % 3 ? "u" + std::to_string(id) + "@poczta.pl" : "", 0, false,
                                       n % 5 ? "" : "klatka " + std::to_string(n % 40));
        u->LiczbaIdentyfikatorow = static_cast<std::uint16_t>(n % 4);
    }
}

// Flats of 200 houses on 25 streets at 50 controllers, numbered in each.
struct Osiedle {
    // Addresses and controllers are kept alive here because each flat points at them.
    Objects_Adresy adresy;
    std::vector<std::unique_ptr<Object>> centrale;
    Objects_Lokale lokale;

    Osiedle() {
        // Address a gets street a % 25 and number a / 25 + 1: a = 30 gives "Ulica 5", "2".
        for (int a = 1; a <= 200; ++a)
            adresy.DodajRekord(a, "00-950", "Warszawa", "Ulica " + std::to_string(a % 25), std::to_string(a / 25 + 1));
        for (int c = 1; c <= 50; ++c)
            centrale.push_back(std::make_unique<Object>(c));
        // The controller naming function is static for all flats, so the destructor clears it and
        // only one Osiedle may exist at a time.
        Objects_Lokale::UstawNazweCentrali([](const Object* c) { return "Centrala " + std::to_string(c->Id()); });
        std::vector<int> kolejnosc(N);
        for (int i = 0; i < N; ++i)
            kolejnosc[i] = i;
        // Flats are added in a shuffled order, seed 13, not in id order.
        std::shuffle(kolejnosc.begin(), kolejnosc.end(), std::mt19937(13));
        lokale.Rezerwuj(N);
        for (int i : kolejnosc) {
            // Index i makes flat i + 1 with address i % 200 + 1, number i / 200 + 1 and controller
            // i % 50 + 1; i = 0 gives flat 1 at address 1, number "1", controller 1.
            auto* l = lokale.DodajRekord(i + 1, i % 200 + 1, std::to_string(i / 200 + 1), i % 50 + 1,
                                         static_cast<std::uint16_t>(i % 300 + 1), true, i / 50 + 1, false, "", 0,
                                         false, false, 0);
            // Every address id from 1 to 200 exists, and the controller id minus 1 always falls
            // within 0 to 49.
            l->Adres = static_cast<Object_Adres*>(adresy.Znajdz(l->IdAdresu));
            l->Centrala = centrale[static_cast<std::size_t>(l->IdCentralaZarvoGsm - 1)].get();
        }
    }
    ~Osiedle() { Objects_Lokale::UstawNazweCentrali(nullptr); }
};

// std::sort of the elements in their load order, by the container's compare.
void SortujStdSort(benchmark::State& state, const Objects& kontener) {
    // The header kind comes from the benchmark's argument: 0 to 7 for residents, 0 to 5 for flats.
    const int rodzaj = static_cast<int>(state.range(0));
    std::vector<Object*> zaladowane;
    // Pointers taken in the container's current order, which the timed sort starts from each
    // round.
    for (int i = 0; i < kontener.Rozmiar(); ++i)
        zaladowane.push_back(kontener.Element(i));
    for (auto _ : state) {
        state.PauseTiming();
        auto kopia = zaladowane;
        state.ResumeTiming();
        // Porownaj's three-way result becomes the strict less-than std::sort needs.
        std::sort(kopia.begin(), kopia.end(),
                  [&](const Object* a, const Object* b) { return kontener.Porownaj(rodzaj, a, b) < 0; });
        benchmark::DoNotOptimize(kopia.data());
    }
    state.SetItemsProcessed(state.iterations() * kontener.Rozmiar());
}

// Sortuj shuffles first, so every round sorts a fresh order.
void SortujObjects(benchmark::State& state, Objects& kontener) {
    const int rodzaj = static_cast<int>(state.range(0));
    // No copy is made: Sortuj works on the container itself.
    for (auto _ : state)
        kontener.Sortuj(rodzaj);
    state.SetItemsProcessed(state.iterations() * kontener.Rozmiar());
}

// Baseline and Sortuj rows each build the same residents independently, so each kind is compared
// on identical data.
void BM_SortujMieszkancowNaglowkiemBaseline_StdSort(benchmark::State& state) {
    Objects_Uzytkownicy kontener;
    WypelnijMieszkancow(kontener);
    SortujStdSort(state, kontener);
}
BENCHMARK(BM_SortujMieszkancowNaglowkiemBaseline_StdSort)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_SortujMieszkancowNaglowkiem_Sortuj(benchmark::State& state) {
    Objects_Uzytkownicy kontener;
    WypelnijMieszkancow(kontener);
    SortujObjects(state, kontener);
}
BENCHMARK(BM_SortujMieszkancowNaglowkiem_Sortuj)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_SortujLokaleNaglowkiemBaseline_StdSort(benchmark::State& state) {
    // Each row builds its own estate, so both flat rows start from the same shuffled load order.
    Osiedle osiedle;
    SortujStdSort(state, osiedle.lokale);
}
BENCHMARK(BM_SortujLokaleNaglowkiemBaseline_StdSort)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_SortujLokaleNaglowkiem_Sortuj(benchmark::State& state) {
    Osiedle osiedle;
    SortujObjects(state, osiedle.lokale);
}
BENCHMARK(BM_SortujLokaleNaglowkiem_Sortuj)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace
