/*
 * Keeps time in 100 ns units counted from 1601-01-01. Migawka takes one snapshot per tick, from a
 * source set through UstawZrodlo or else from the monotonic clock. Teraz, Za and Minal all read
 * that snapshot, so everything within a tick sees one time. OdczytajZegarCzasu and TickMs read the
 * live clock instead. One mutex guards both the snapshot and the source.
 */
#include "core/Czas.h"
#include "core/ZegarCzasu.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>

namespace {

constexpr std::uint64_t JednostekNaSekunde = 10'000'000;
// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t Epoka1601 = 116'444'736'000'000'000ull;

std::mutex straz;
// Set at static initialisation, so Teraz already gives the start time before the first Migawka.
std::uint64_t migawka = Czas::ZegarMonotoniczny();
Czas::Zrodlo zrodlo = nullptr;

std::uint64_t Jednostki(std::chrono::nanoseconds ns) { return static_cast<std::uint64_t>(ns.count() / 100); }

} // namespace

std::uint64_t Czas::ZegarMonotoniczny() {
    using namespace std::chrono;
    // Taken once, at the first call: the wall clock minus the steady clock, moved to the 1601
    // base. Later readings advance only with the steady clock, so setting the wall clock does not
    // move them.
    static const std::uint64_t przesuniecie =
        Epoka1601 + Jednostki(system_clock::now().time_since_epoch()) - Jednostki(steady_clock::now().time_since_epoch());
    return przesuniecie + Jednostki(steady_clock::now().time_since_epoch());
}

void Czas::UstawZrodlo(Zrodlo nowe) {
    std::lock_guard blokada(straz);
    zrodlo = nowe;
}

void Czas::Migawka() {
    std::lock_guard blokada(straz);
    migawka = zrodlo ? zrodlo() : ZegarMonotoniczny();
}

std::uint64_t Czas::Teraz() {
    std::lock_guard blokada(straz);
    return migawka;
}

std::uint64_t Czas::Za(double sekundy) {
    // Exactly 4294967295 seconds gives the largest int64 value as the deadline instead of the
    // snapshot plus the interval.
    if (sekundy == 4294967295.0)
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // 1.5 s gives 15,000,000 units. A negative interval wraps in the unsigned add and gives a
    // deadline before the snapshot.
    const auto przyrost = static_cast<std::int64_t>(sekundy * static_cast<double>(JednostekNaSekunde));
    std::lock_guard blokada(straz);
    return migawka + static_cast<std::uint64_t>(przyrost);
}

std::uint64_t OdczytajZegarCzasu() {
    std::lock_guard blokada(straz);
    return zrodlo ? zrodlo() : Czas::ZegarMonotoniczny();
}

// 10,000 units make one millisecond, so one second of clock advances this by 1000; the cast to 32
// bits wraps.
std::uint32_t Czas::TickMs() { return static_cast<std::uint32_t>(OdczytajZegarCzasu() / 10'000); }

// A deadline equal to the snapshot counts as already passed.
bool Czas::Minal(std::uint64_t termin) { return termin <= Teraz(); }
