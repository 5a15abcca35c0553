// What one ask costs the remote-control endpoint's schedule, which runs
// under the pool's lock on the server's I/O thread for every request read
// whole, while many texts of one account ask without pause.
//
// Pytanie/n: one resident's check runs; n texts of his account, each its own
// token, ask in turn, as each of their connections gets its answer (a
// place, a refusal, or a place given up to a later ask); every 64 asks the
// check ends and his next is taken, so the turns go round as they do under
// a siege. The asks per second, and the time of one. The baseline is n = 8,
// the account's waiting places: an ask at 128 or 1024 texts should cost
// about as much.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/net/HandlerPool.h"

namespace {

using platform::net::HandlerSchedule;

void BM_KolejkaOtwarc_Pytanie(benchmark::State& state) {
    const auto texts = static_cast<std::size_t>(state.range(0));
    HandlerSchedule::Limits limits;
    limits.reserve = true;
    HandlerSchedule schedule(limits);
    // Three connections a text, and the check under way.
    std::vector<char> slots(3 * texts + 1);
    std::vector<HandlerSchedule::Request> requests;
    for (std::size_t t = 0; t < texts; ++t)
        requests.push_back({"t" + std::to_string(t), "resident", "text-" + std::to_string(t), true, {}, true});
    const auto index = [&](HandlerSchedule::Key key) {
        return static_cast<std::size_t>(static_cast<const char*>(key) - slots.data());
    };
    std::vector<bool> waiting(slots.size(), false);
    schedule.submit(&slots.back(), requests.front());
    HandlerSchedule::Ticket running = schedule.take()->ticket;
    std::size_t next = 0;
    std::size_t asks = 0;
    const auto ask = [&] {
        // The next connection without a request waiting.
        while (waiting[next])
            next = (next + 1) % (slots.size() - 1);
        const std::size_t c = next;
        next = (next + 1) % (slots.size() - 1);
        const HandlerSchedule::Submitted submitted = schedule.submit(&slots[c], requests[c / 3]);
        waiting[c] = submitted.accepted;
        if (submitted.displaced)
            waiting[index(*submitted.displaced)] = false;
    };
    const auto turn = [&] {
        schedule.finished(running);
        const auto taken = schedule.take();
        running = taken->ticket;
        waiting[index(taken->key)] = false;
    };
    // Every text on the lists, the places full.
    for (std::size_t i = 0; i < 3 * texts; ++i)
        ask();
    for (auto _ : state) {
        ask();
        if (++asks % 64 == 0)
            turn();
    }
    state.counters["pytania_na_s"] = benchmark::Counter(static_cast<double>(asks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KolejkaOtwarc_Pytanie)->Arg(8)->Arg(128)->Arg(1024);

}  // namespace
