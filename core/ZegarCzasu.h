#pragma once
#include <cstdint>

// The source of the logic clock's snapshots (Czas) read now, without taking
// a snapshot: for windows that measure ages and waits while the tick may not
// run. A test's settable source moves it as it moves the snapshots.
std::uint64_t OdczytajZegarCzasu();
