// Exchanges per second of the real bus poll loop against one I/O board, over
// the most the line can carry: at 19200 8E1 every byte takes 11 bits of line
// time, and one exchange is a two-byte poll frame and a two-byte reply. The
// board sits on a pseudo-terminal, which moves bytes at once, so it keeps the
// line's pace itself: it answers only when the frame would have arrived, and
// sends each reply byte a byte's time after the one before. The ratio is what
// the poll loop's own costs (frame building, drain, reply deadline, image,
// sweep over the empty addresses) and the pseudo-terminal's delivery of the
// bytes between two threads leave of the line. The rows of the bare loop
// measure the second alone: the same board polled by a loop that does nothing
// else, which no poll loop can outrun on the same machine.
//
// Measured twice in one run: on an idle machine, and with every core kept
// busy by a spinning thread of ordinary priority, as a desk PC running other
// programs is. The board stands for hardware, which no load on the PC slows:
// it keeps one core to itself, at a real-time priority where the system
// allows it, and the desk runs on the other cores.
//
// The rows without a suffix leave the poll thread the priority it takes for
// itself; the rows "nice" and "realtime" set the one named once it runs
// (which takes root), so that both are measured side by side in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Object_Magistrala.h"
#include "devices/PetlaMagistrali.h"
#include "devices/RamkaMagistrali.h"
#include "platform/serial/PollPriority.h"
#include "tests/support/ThreadIds.h"

namespace {

using namespace std::chrono;

// The board keeps core 0 to itself (a real board is hardware of its own);
// the desk, its poll thread included, runs on the other cores.
constexpr int BoardCore = 0;

void RunOn(std::thread::native_handle_type thread, int core) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(core, &cores);
    ::pthread_setaffinity_np(thread, sizeof cores, &cores);
}

void KeepOffTheBoardsCore() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const unsigned count = std::thread::hardware_concurrency();
    for (unsigned core = 0; core < count; ++core)
        if (count == 1 || core != BoardCore)
            CPU_SET(core, &cores);
    ::pthread_setaffinity_np(::pthread_self(), sizeof cores, &cores);
}

constexpr int Com = 61;
constexpr std::uint16_t Address = 1;
constexpr unsigned Baud = 19200;
constexpr int BitsPerByte = 11; // start, 8 data, even parity, stop
constexpr auto ByteTime = duration_cast<nanoseconds>(duration<double>(double(BitsPerByte) / Baud));
constexpr int FrameBytes = 2; // version-1 address and check byte
constexpr int ReplyBytes = 2; // inputs and check byte
constexpr double LineLimit = double(Baud) / (BitsPerByte * (FrameBytes + ReplyBytes));

// One kind-1 board at the far end of a pseudo-terminal that COM number Com
// names, answering at the pace of a real line.
class PacedBoard {
public:
    PacedBoard() {
        char folder[] = "/tmp/kandor-bench-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("mkdtemp");
        folder_ = folder;
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) < 0 || ::unlockpt(master_) < 0)
            throw std::runtime_error("posix_openpt");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0)
            throw std::runtime_error("ptsname");
        // Held open so that the master never sees the line closed while the
        // port opens and configures it.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        link_ = folder_ + "/COM" + std::to_string(Com);
        if (slave_ < 0 || ::symlink(name, link_.c_str()) < 0)
            throw std::runtime_error("linking the pseudo-terminal");
        ::setenv("KANDOR_COM_DIR", folder_.c_str(), 1);
        thread_ = std::thread([this] { run(); });
        RunOn(thread_.native_handle(), BoardCore);
    }

    ~PacedBoard() {
        stop_ = true;
        thread_.join();
        ::close(slave_);
        ::close(master_);
        ::unlink(link_.c_str());
        ::rmdir(folder_.c_str());
    }

    std::uint64_t answers() const { return answers_; }
    // The name the desk opens the line by.
    const std::string& port() const { return link_; }

private:
    void run() {
        // The default 50 us of timer slack per sleep would be charged to the
        // poll loop as if the line were slower.
        ::prctl(PR_SET_TIMERSLACK, 1UL);
        sched_param param{};
        param.sched_priority = 10;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
        std::vector<std::uint8_t> frame;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            std::array<std::uint8_t, 64> buffer;
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0)
                continue;
            // The frame reached the board when its last byte would have.
            auto due = steady_clock::now() + ByteTime * n;
            for (ssize_t i = 0; i < n; ++i) {
                frame.push_back(buffer[i]);
                if (buffer[i] >= 0x40 && frame.size() < 8)
                    continue;
                const bool forUs = frame.size() >= 2 && frame[0] == 0x80 + Address &&
                                   frame.back() == bus::checkByte(std::span(frame).first(frame.size() - 1));
                frame.clear();
                if (forUs)
                    answer(due);
            }
        }
    }

    void answer(steady_clock::time_point start) {
        const auto reply = bus::encodeReply(bus::ioBoardKind, 0x05, std::nullopt);
        auto due = start;
        for (std::uint8_t byte : reply->bytes()) {
            due += ByteTime;
            // A sleep wakes late by tens of microseconds; the last stretch is
            // spun so the board keeps the line's own pace, not the timer's.
            std::this_thread::sleep_until(due - 150us);
            while (steady_clock::now() < due) {
            }
            if (::write(master_, &byte, 1) != 1)
                return;
        }
        ++answers_;
    }

    std::string folder_;
    std::string link_;
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> answers_{0};
    std::thread thread_;
};

// One spinning thread per core, at the ordinary priority of other programs.
class CpuHogs {
public:
    explicit CpuHogs(bool start) {
        const unsigned cores = start ? std::max(1u, std::thread::hardware_concurrency()) : 0;
        for (unsigned i = 0; i < cores; ++i) {
            threads_.emplace_back([this] {
                std::uint64_t n = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++n);
            });
            RunOn(threads_.back().native_handle(), static_cast<int>(i));
        }
    }
    ~CpuHogs() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Waits until the board has answered count polls, or until the warm-up ends.
void AwaitAnswers(const PacedBoard& board, std::uint64_t count, steady_clock::time_point warmUpEnd) {
    while (board.answers() < count && steady_clock::now() < warmUpEnd)
        std::this_thread::sleep_for(1ms);
}

// The board's answers per second over the benchmark's iterations of one
// second each, with every core kept busy meanwhile when loaded.
double AnswersPerSecond(benchmark::State& state, const PacedBoard& board, bool loaded,
                        steady_clock::time_point warmUpEnd) {
    const CpuHogs hogs(loaded);
    AwaitAnswers(board, 20, warmUpEnd);
    std::uint64_t exchanges = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto before = board.answers();
        const auto start = steady_clock::now();
        std::this_thread::sleep_for(1s);
        const auto after = board.answers();
        const double elapsed = duration<double>(steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        exchanges += after - before;
        seconds += elapsed;
    }
    return seconds > 0 ? exchanges / seconds : 0;
}

// The poll thread's priority for the rows that set it, in place of what the
// thread took for itself: the raised nice value of a "nice -10" line in
// limits.d, or the lowest real-time level of an "rtprio 1" line.
enum class Priority { Nice, RealTime };

bool Give(int thread, Priority priority) {
    sched_param param{};
    if (priority == Priority::Nice)
        return ::sched_setscheduler(thread, SCHED_OTHER, &param) == 0 &&
               ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), -10) == 0;
    param.sched_priority = 1;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 0) == 0 &&
           ::sched_setscheduler(thread, SCHED_FIFO, &param) == 0;
}

void ExchangesOverLineLimit(benchmark::State& state, bool loaded, std::optional<Priority> priority = std::nullopt) {
    PacedBoard board;
    KeepOffTheBoardsCore(); // the poll thread takes this thread's cores
    UstawFabrykePetliMagistrali(UtworzPetleMagistrali);
    Object_Magistrala magistrala(1);
    magistrala.Com = Com;
    magistrala.Wersja = 1;
    magistrala.Predkosc = Baud;
    magistrala.DodajKarte(Address, bus::ioBoardKind);
    const std::vector<int> before = threadIds();
    if (!magistrala.Otworz(false)) {
        state.SkipWithError("the bus did not open");
        return;
    }
    std::vector<int> started;
    std::ranges::set_difference(threadIds(), before, std::back_inserter(started));
    const auto warmUp = steady_clock::now() + 5s;
    AwaitAnswers(board, 10, warmUp);
    // By now the poll thread has taken its own priority, which this replaces.
    if (priority && (started.size() != 1 || !Give(started.front(), *priority))) {
        magistrala.Zamknij(false);
        state.SkipWithError("the poll thread's priority cannot be set");
        return;
    }
    const double perSecond = AnswersPerSecond(state, board, loaded, warmUp);
    const bool answered = magistrala.Status(Address) == StatusOk && magistrala.StanWejscia(Address, 1);
    magistrala.Zamknij(false);
    if (!answered) {
        state.SkipWithError("the board's answers did not reach the image");
        return;
    }
    state.counters["exchanges_per_s"] = perSecond;
    state.counters["line_limit_per_s"] = LineLimit;
    state.counters["ratio"] = perSecond / LineLimit;
}

// The floor the pseudo-terminal itself sets. The same board is polled by a
// bare loop that only writes the frame and waits for the reply's last byte,
// at the poll thread's own priority, with none of the desk's work between two
// exchanges. What it leaves of the line is what the platform's delivery of
// bytes between two sleeping threads allows; the desk's rows above are read
// against it.
void BareLoopOverLineLimit(benchmark::State& state, bool loaded) {
    PacedBoard board;
    KeepOffTheBoardsCore();
    const int fd = ::open(board.port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios line{};
    if (fd < 0 || ::tcgetattr(fd, &line) != 0) {
        if (fd >= 0)
            ::close(fd);
        state.SkipWithError("the pseudo-terminal did not open");
        return;
    }
    ::cfmakeraw(&line);
    ::tcsetattr(fd, TCSANOW, &line);
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        platform::serial::raisePollThreadPriority();
        const auto frame = bus::encodePollFrame(Address, 1, std::nullopt);
        while (!stop.load(std::memory_order_relaxed)) {
            if (::write(fd, frame.bytes().data(), frame.bytes().size()) < 0)
                return;
            std::uint8_t byte = 0x40;
            while (byte >= 0x40 && !stop.load(std::memory_order_relaxed)) {
                if (::read(fd, &byte, 1) == 1)
                    continue;
                byte = 0x40;
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 20);
            }
        }
    });
    const auto warmUp = steady_clock::now() + 5s;
    AwaitAnswers(board, 10, warmUp);
    const double perSecond = AnswersPerSecond(state, board, loaded, warmUp);
    stop = true;
    loop.join();
    ::close(fd);
    if (perSecond == 0) {
        state.SkipWithError("the board did not answer the bare loop");
        return;
    }
    state.counters["ratio"] = perSecond / LineLimit;
}
BENCHMARK_CAPTURE(BareLoopOverLineLimit, idle, false)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareLoopOverLineLimit, every_core_busy, true)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(ExchangesOverLineLimit, idle, false)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExchangesOverLineLimit, every_core_busy, true)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExchangesOverLineLimit, idle_nice, false, Priority::Nice)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExchangesOverLineLimit, idle_realtime, false, Priority::RealTime)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExchangesOverLineLimit, every_core_busy_nice, true, Priority::Nice)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExchangesOverLineLimit, every_core_busy_realtime, true, Priority::RealTime)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
