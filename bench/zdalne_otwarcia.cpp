// The remote-control endpoint under abuse, on the desk: the main window's
// 10 ms TimerMozg drives the large estate's tick while the cloud link's
// endpoint listens on every address, with its token checks going to a fake
// cloud on 127.0.0.1. Each case measures first, in the same run, the
// timer's ticks per second with the endpoint up and no client (the
// baseline), then for 10 s under its clients: the ticks per second against
// the baseline, and the growth of the process's resident memory from
// before the abuse to its end, and at its peak.
//
// PodNaduzyciem: four slow clients, one each from 127.0.0.2 to 127.0.0.5,
// trickle a request head a byte at a time and come back whenever the server
// cuts them off; one client from 127.0.0.6 sends 1 MB bodies in a loop,
// gzip-coded, chunked and plain over the limit in turn; and from 127.0.0.1
// a resident opens his keypad with correct PUTs, one after another: the
// PUTs sent and answered and the longest of them.
//
// The availability cases, with a resident's PUT from 127.0.0.1 every second
// (each must be answered {"status":1} within 2 s):
// PowracajacyBezczynni: 8 connections from each of 8 addresses that never
// begin their handshake, each opened again as soon as the server closes it.
// ZalewZlychTokenow: 40 addresses, each sending 6 PUTs with guessed tokens
// at once over one connection, 32 such connections at a time, the cloud
// answering at once.
// WolnaChmura: the cloud takes 2.5 s for each check while 32 connections
// from 4 addresses send a guessed token each, again and again, so that the
// requests waiting for a thread are always as many as the endpoint allows:
// 8 at first, the resident's one PUT 0.3 s later, the other 24 behind it.
// The resident's client gives up after 6 s. No open may reach the
// controller's line (a pseudo-terminal) once it has given up.
// ZgadywaniaWolnaChmura/64 and /250: that many addresses (from 127.0.1.2
// on) each send a guessed token, one connection each at a time, again and
// again, while the cloud takes 0.3 s for each check: the resident, whose
// token the cloud accepted at the set-up, must still be answered within
// 2 s each time; the checks the cloud received per second are counted.
// JedenTokenBezPrzerwy: one client whose token the cloud accepts asks for a
// device that opens nothing from 4 addresses (127.0.2.2 to 127.0.2.5), 3
// connections each, every one again as soon as it is answered, while the
// cloud takes 0.3 s for each check and names a user of its own for the
// client's token, the new phones' and the resident's: a resident's PUT
// with a token the cloud has not accepted before (a new phone) every second
// and the PUT of the resident whose token it accepted at the set-up every
// second must each be answered {"status":1} within 2 s; the checks of the
// client's token the cloud received per second are counted.
// SasiadZaRouterem: a phone whose token the cloud accepts asks without pause
// for a device that opens nothing from a household's address (127.0.3.2), 3
// connections, while 3 other accepted tokens, each from an address of its
// own (127.0.3.3 to 127.0.3.5) with 3 connections, keep every thread busy,
// and a neighbour opens his keypad from the household's address every
// second; the cloud takes 0.3 s for each check and names a user of its own
// for each token. Beside them the new phone's PUT and the lately accepted
// resident's every second: every PUT of the resident, the neighbour and
// the new phone must be answered {"status":1} within 2 s.
// JedenUzytkownik32Tokeny: 32 texts the cloud accepts for one user (case
// variants of one token), each asking without pause for a device that
// opens nothing from an address of its own (127.0.4.2 on), one connection
// each, while the cloud takes 0.3 s for each check; beside them the new
// phone's PUT and the lately accepted resident's every second, each to be
// answered {"status":1} within 2 s; the checks of the user's texts the
// cloud received per second are counted.
// TelefonDomownikaBezPrzerwy: a phone of the resident's own account (the
// cloud names the resident's user for its token) asks without pause for a
// device that opens nothing from an address of its own (127.0.5.2), 3
// connections, while the cloud takes 0.3 s for each check; beside it the
// new phone's PUT and the resident's every second, each to be answered
// {"status":1} within 2 s; the checks of the phone's token the cloud
// received per second are counted.
// CzteryTelefonyKonta: four phones of one account (one user the cloud names
// for all four tokens) open their keypad together every second from their
// household's address (127.0.6.2), while the cloud takes 0.3 s for each
// check; each of their PUTs, the new phone's and the resident's every
// second must be answered {"status":1} within 2 s; the checks of the
// account's tokens the cloud received per second are counted.
// CzteryTekstyKontaMieszkanca: four texts of one token of the resident's
// account (the cloud compares it ignoring case and names the resident's
// user for it), each asking without pause for a device that opens nothing
// from an address of its own (127.0.7.2 to 127.0.7.5), 3 connections each,
// while the cloud takes 0.3 s for each check; beside them the new phone's
// PUT and the resident's every second, each to be answered {"status":1}
// within 2 s; the checks of the texts the cloud received per second are
// counted.
// OsiemTekstowKontaMieszkanca: as CzteryTekstyKontaMieszkanca with eight
// texts (127.0.9.2 to 127.0.9.9), twice what fills the account's waiting
// places, while the resident opens his keypad only every 4 s, the first 4 s
// after the texts start, so that each of his PUTs comes from idle among
// texts that have been asking without pause; beside them the new phone's
// PUT every second, each to be answered {"status":1} within 2 s.
// SzesnascieTekstowKontaMieszkanca and
// SzescdziesiatCzteryTekstyKontaMieszkanca: as OsiemTekstowKontaMieszkanca
// with sixteen texts (127.0.10.2 to 127.0.10.17) and sixty-four (127.0.11.2
// to 127.0.11.65), four and sixteen times what fills the account's waiting
// places.
// OsiemTekstowMieszkaniecCoDwieSekundy: as OsiemTekstowKontaMieszkanca
// (127.0.12.2 to 127.0.12.9) with the resident opening every 2 s, the first
// 4 s after the texts start: less time between his PUTs for the texts'
// turns to come round.
// DomyZaRouteremMieszkanca: three other households (an account each) behind
// the resident's router (127.0.8.2) each ask without pause for a device that
// opens nothing over one connection, while 4 accounts elsewhere (127.0.8.3
// to 127.0.8.6, 3 connections each) keep every thread busy, and the
// resident opens his keypad from the router every second; the cloud takes
// 0.3 s for each check. Beside them the new phone's PUT every second: every
// PUT of the resident and the new phone must be answered {"status":1}
// within 2 s.
// In JedenTokenBezPrzerwy, SasiadZaRouterem, JedenUzytkownik32Tokeny,
// TelefonDomownikaBezPrzerwy, CzteryTelefonyKonta,
// CzteryTekstyKontaMieszkanca, the cases of eight texts and more, and
// DomyZaRouteremMieszkanca the cloud has accepted each client's token, and
// each of the account's phones', once before the clients start.
//
// Every client runs on a thread of its own: the main thread only runs the
// event loop, as the desk's does. The fake cloud and the clients live in
// the process too, so the memory they hold (the cloud's record of every
// token check above all) counts in the growth.
#include <benchmark/benchmark.h>

#include <httplib.h>
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/UnitMain.h"
#include "app/UslugiChmuryAplikacji.h"
#include "bench/support/DuzeOsiedle.h"
#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/TCPUMonitor.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/RamkaCentrali.h"
#include "devices/Urzadzenia.h"
#include "tests/support/CloudServices.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/LoopbackClients.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TestCertificate.h"

namespace {

using namespace bench_osiedle;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int IdleSeconds = 5;
constexpr int AbuseSeconds = 10;
constexpr std::size_t BodyBytes = 1024 * 1024;
// The slow clients' head never ends, its last line growing by a byte at a
// time: each connection lasts until the server's whole-request deadline
// cuts it off, long before the head's bound in bytes.
constexpr auto SlowByteInterval = 100ms;
const char* const SlowAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
const char* const BodyAddress = "127.0.0.6";

std::string OpenPath() {
    return "/device/control?idUserDevice=" + std::to_string(Osiedle::UrzadzenieMieszkanca) + "&action=open";
}

// VmRSS, the resident pages of the process, as statm counts them too.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

double Megabytes(std::size_t after, std::size_t before) {
    return (static_cast<double>(after) - static_cast<double>(before)) / (1024.0 * 1024.0);
}

// Runs the event loop for the time and returns the timeouts of the timer
// per second.
double TicksPerSecond(QTimer& timer, const int& ticks, int seconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(seconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    timer.start();
    loop.exec();
    timer.stop();
    return ticks * 1000.0 / static_cast<double>(elapsed.elapsed());
}

// Runs the event loop until the condition holds; false after the limit.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A gzip body of a megabyte that inflates to about a gigabyte of zeros.
std::string GzipBomb() {
    const std::string zeros(64 * 1024, '\0');
    // Room for what deflate still holds when told to finish.
    std::string body(BodyBytes + zeros.size(), '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    z.next_out = reinterpret_cast<Bytef*>(body.data());
    z.avail_out = static_cast<uInt>(body.size());
    for (int done = Z_OK; done == Z_OK;) {
        const bool more = z.total_out < BodyBytes;
        if (more && z.avail_in == 0) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = static_cast<uInt>(zeros.size());
        }
        done = deflate(&z, more ? Z_NO_FLUSH : Z_FINISH);
    }
    body.resize(z.total_out);
    deflateEnd(&z);
    return body;
}

// The three refused requests of the body client, each with its 1 MB body.
std::vector<std::string> OversizedRequests() {
    const std::string head = "PUT " + OpenPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::string gzip = GzipBomb();
    std::string chunked;
    const std::string chunk(16 * 1024, 'x');
    for (std::size_t sent = 0; sent < BodyBytes; sent += chunk.size())
        chunked += "4000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    return {
        head + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(gzip.size()) + "\r\n\r\n" + gzip,
        head + "Transfer-Encoding: chunked\r\n\r\n" + chunked,
        head + "Content-Length: " + std::to_string(BodyBytes) + "\r\n\r\n" + std::string(BodyBytes, 'x'),
    };
}

// What the clients count, read by the main thread once they have ended.
struct Tally {
    std::atomic<int> slowCutOff{0};
    std::atomic<int> oversizedSent{0};
    std::atomic<int> oversizedRefused{0};
    std::atomic<int> putsSent{0};
    std::atomic<int> putsAnswered{0};
    std::atomic<long long> longestPutUs{0};
};

// Trickles a head that never ends, a byte at a time; a connection the
// server cut off is replaced by the next.
void SlowClient(const char* from, int port, const std::atomic<bool>& stop, Tally& tally) {
    const std::string head = "PUT " + OpenPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    while (!stop) {
        TlsTestClient connection(port, from);
        if (!connection.handshake()) {
            std::this_thread::sleep_for(SlowByteInterval);
            continue;
        }
        for (std::size_t i = 0; !stop; ++i) {
            if (!connection.send(std::string_view(i < head.size() ? &head[i] : "a", 1))) {
                ++tally.slowCutOff;
                break;
            }
            std::this_thread::sleep_for(SlowByteInterval);
        }
    }
}

// Sends each request whole whatever the server answers after its head, then
// reads the answer.
void OversizedClient(int port, const std::vector<std::string>& requests, const std::atomic<bool>& stop,
                     Tally& tally) {
    for (std::size_t i = 0; !stop; ++i) {
        TlsTestClient connection(port, BodyAddress);
        if (!connection.handshake()) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        connection.send(requests[i % requests.size()]);
        ++tally.oversizedSent;
        const int status = connection.status();
        if (status >= 400 && status < 500)
            ++tally.oversizedRefused;
    }
}

// One resident's open from 127.0.0.1 on a connection of its own, as a
// phone makes it, waiting for the answer at most the time; whether the
// endpoint said the output was opened.
bool ResidentOpens(int port, std::chrono::seconds patience = 30s,
                   const std::string& token = FakeCloud::ResidentToken) {
    httplib::SSLClient client("127.0.0.1", port);
    client.enable_server_certificate_verification(false);
    client.set_keep_alive(false);
    client.set_connection_timeout(patience);
    client.set_read_timeout(patience);
    client.set_write_timeout(patience);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    const auto answer = client.Put(OpenPath(), headers, std::string(), "application/json");
    return answer && answer->status == 200 && answer->body == R"({"status":1})";
}

// The same from an address of 127.0.0.0/8 (a phone behind a household's
// router), with the token given.
bool OpensFrom(int port, const std::string& from, const std::string& token) {
    TlsTestClient client(port, from.c_str());
    if (!client.handshake())
        return false;
    const std::string answer = client.putAnswer(OpenPath(), token);
    return answer.starts_with("HTTP/1.1 200") && answer.ends_with(R"({"status":1})");
}

void ResidentClient(int port, const std::atomic<bool>& stop, Tally& tally) {
    while (!stop) {
        const auto start = Clock::now();
        const bool opened = ResidentOpens(port);
        const long long took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        ++tally.putsSent;
        if (opened)
            ++tally.putsAnswered;
        if (took > tally.longestPutUs)
            tally.longestPutUs = took;
    }
}

// The open commands (code 8) the desk sends on a controller's line, with
// the time each was read, from a thread of its own.
class OpensOnTheLine {
public:
    OpensOnTheLine() : thread_([this] { Read(); }) {}
    ~OpensOnTheLine() {
        stop_ = true;
        thread_.join();
    }
    int Com() const { return line_.com(); }
    std::vector<Clock::time_point> Times() const {
        std::lock_guard guard(lock_);
        return times_;
    }

private:
    void Read() {
        std::vector<std::uint8_t> pending;
        while (!stop_) {
            const auto bytes = line_.readAll(5ms);
            pending.insert(pending.end(), bytes.begin(), bytes.end());
            // The desk's frames are read as they come; a byte out of step is
            // dropped until they line up again.
            while (pending.size() >= centrala::frameLength) {
                const auto frame = centrala::decodeFrame(pending);
                if (!frame) {
                    pending.erase(pending.begin());
                    continue;
                }
                if (frame->values.code == 8) {
                    std::lock_guard guard(lock_);
                    times_.push_back(Clock::now());
                }
                pending.erase(pending.begin(), pending.begin() + centrala::frameLength);
            }
        }
    }

    PtyPeer line_{41};
    mutable std::mutex lock_;
    std::vector<Clock::time_point> times_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What a case's clients reach of the desk.
struct Desk {
    int port;
    FakeCloud& cloud;
    // The controller's line, in the cases that watch it.
    const OpensOnTheLine* opens;
};

// The clients of a case: made ready before the memory is first read, they
// start on threads of their own in Start() and end in Stop(); Counters()
// writes what they counted.
class Abuse {
public:
    virtual ~Abuse() = default;
    virtual void Start(const Desk& desk) = 0;
    virtual void Stop() = 0;
    virtual void Counters(benchmark::State& state) const = 0;
};

// A new phone's token: this and the number of its PUT.
constexpr std::string_view NewPhoneToken = "token-nowego-telefonu-";

// What PUTs every second counted, under names that begin with the prefix.
void PutCounters(benchmark::State& state, const std::string& prefix, int sent, int inTime, long long longestUs) {
    state.counters[prefix + "put_wyslane"] = sent;
    state.counters[prefix + "put_otwarte_w_2s"] = inTime;
    state.counters[prefix + "najdluzszy_put_ms"] = static_cast<double>(longestUs) / 1000.0;
}

// The resident's PUT every second; with a prefix, the counters' names
// begin with it and each PUT has a token of its own that the cloud has not
// been asked about before, as from a new phone; with an address too, the
// PUTs come from there with the token given. Phones given the same first
// second open together. Given a longer period than a second, each PUT
// comes from idle.
class ResidentEverySecond {
public:
    explicit ResidentEverySecond(int port, std::string newPhone = {}, std::string from = {}, std::string token = {},
                                 Clock::time_point first = Clock::now(), std::chrono::seconds period = 1s)
        : newPhone_(std::move(newPhone)),
          from_(std::move(from)),
          token_(std::move(token)),
          thread_([this, port, first, period] { Run(port, first, period); }) {}
    ResidentEverySecond(const ResidentEverySecond&) = delete;
    ResidentEverySecond& operator=(const ResidentEverySecond&) = delete;
    ~ResidentEverySecond() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    void Counters(benchmark::State& state) const { PutCounters(state, newPhone_, sent_, inTime_, longestUs_); }
    int sent() const { return sent_; }
    int inTime() const { return inTime_; }
    long long longestUs() const { return longestUs_; }

private:
    void Run(int port, Clock::time_point first, std::chrono::seconds period) {
        for (auto next = first; !stop_; next += period) {
            std::this_thread::sleep_until(next);
            const auto start = Clock::now();
            const std::string newPhoneToken = std::string(NewPhoneToken) + std::to_string(sent_);
            const bool opened = !from_.empty()      ? OpensFrom(port, from_, token_)
                                : newPhone_.empty() ? ResidentOpens(port)
                                                    : ResidentOpens(port, 30s, newPhoneToken);
            const long long took =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            ++sent_;
            if (opened && took < 2'000'000)
                ++inTime_;
            longestUs_ = std::max<long long>(longestUs_, took);
        }
    }

    const std::string newPhone_;
    const std::string from_;
    const std::string token_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::atomic<int> inTime_{0};
    std::atomic<long long> longestUs_{0};
    std::thread thread_;
};

void MemoryWatch(const std::atomic<bool>& stop, std::atomic<std::size_t>& peak) {
    while (!stop) {
        peak = std::max<std::size_t>(peak, ResidentBytes());
        std::this_thread::sleep_for(20ms);
    }
}

// The desk with the large estate and the cloud link's endpoint: the
// baseline, then the case's clients for AbuseSeconds, and the figures.
void OnTheDesk(benchmark::State& state, const std::function<std::unique_ptr<Abuse>()>& abuse,
               bool watchTheLine = false) {
    TestApplication();
    InicjujGlobalne();
    RejestrujUrzadzenia();
    // A client whose peer has gone must see an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    for (auto _ : state) {
        // Before the system opens its ports.
        std::unique_ptr<OpensOnTheLine> line = watchTheLine ? std::make_unique<OpensOnTheLine>() : nullptr;
        Osiedle osiedle;
        osiedle.DodajUrzadzenieNaKlawiaturze(line ? line->Com() : 2);
        TFormMain okno;
        okno.Pokazane = true; // no connection: the estate is in memory
        UstawDaneModelu(&osiedle.dane);
        MozgStart();
        OpublikujMigawkeEnkoderow();

        FakeCloud service;
        TestCertificate certificate(TDMCloud::HasloKlucza);
        FixedCloudSettings options;
        WatekGlownyAplikacji mainThread;
        TDMCloud cloud;
        const auto fail = [&](const char* why) {
            cloud.Stop();
            MozgStop();
            OpublikujMigawkeEnkoderow(nullptr);
            state.SkipWithError(why);
        };
        if (!service.ready() || !certificate.ready()) {
            fail("no certificate (is openssl there?) or no fake cloud");
            break;
        }
        cloud.SetCaFile(service.certFile());
        options.settings = {service.host(), "F1", "K1", "", 0, certificate.certFile(), certificate.keyFile()};
        cloud.UstawUslugi(&options, &mainThread);
        cloud.Start();
        const int port = cloud.PortSerwera();
        if (port == 0 || !PumpUntil([&] { return !cloud.Token().empty(); }, 30s)) {
            fail("the endpoint does not listen or the facility did not log in");
            break;
        }
        std::atomic<int> firstOpen{-1};
        std::thread first([&] { firstOpen = ResidentOpens(port) ? 1 : 0; });
        PumpUntil([&] { return firstOpen >= 0; }, 60s);
        first.join();
        if (firstOpen != 1) {
            fail("a resident's open was not answered {\"status\":1}");
            break;
        }

        QObject::disconnect(okno.TimerMozg, &QTimer::timeout, nullptr, nullptr);
        int ticks = 0;
        QObject::connect(okno.TimerMozg, &QTimer::timeout, &okno, [&] {
            okno.TimerMozgTimer();
            ++ticks;
            osiedle.NoweKody();
        });
        // A first second unmeasured: the first passages and events fill
        // the containers and the caches.
        TicksPerSecond(*okno.TimerMozg, ticks, 1);
        ticks = 0;
        const double idle = TicksPerSecond(*okno.TimerMozg, ticks, IdleSeconds);

        const std::unique_ptr<Abuse> clients = abuse();
        std::atomic<bool> stop{false};
        const std::size_t before = ResidentBytes();
        std::atomic<std::size_t> peak{before};
        std::thread memory(MemoryWatch, std::cref(stop), std::ref(peak));
        clients->Start(Desk{port, service, line.get()});
        ticks = 0;
        const double abused = TicksPerSecond(*okno.TimerMozg, ticks, AbuseSeconds);
        const std::size_t after = ResidentBytes();
        stop = true;
        memory.join();
        // A resident's open under way waits for the main thread's word, so
        // the event loop turns while the clients end.
        std::atomic<bool> ended{false};
        std::thread ending([&] {
            clients->Stop();
            ended = true;
        });
        PumpUntil([&] { return ended.load(); }, 60s);
        ending.join();

        cloud.Stop();
        MozgStop();
        OpublikujMigawkeEnkoderow(nullptr);
        state.counters["takty_bezczynnie_na_s"] = idle;
        state.counters["takty_naduzycie_na_s"] = abused;
        state.counters["stosunek"] = abused / idle;
        state.counters["przyrost_pamieci_mb"] = Megabytes(after, before);
        state.counters["szczyt_pamieci_mb"] = Megabytes(peak, before);
        clients->Counters(state);
        state.SetIterationTime(IdleSeconds + AbuseSeconds);
    }
}

class SlowAndOversized : public Abuse {
public:
    void Start(const Desk& desk) override {
        const int port = desk.port;
        for (const char* from : SlowAddresses)
            clients_.emplace_back(SlowClient, from, port, std::cref(stop_), std::ref(tally_));
        clients_.emplace_back(OversizedClient, port, std::cref(oversized_), std::cref(stop_), std::ref(tally_));
        clients_.emplace_back(ResidentClient, port, std::cref(stop_), std::ref(tally_));
    }
    ~SlowAndOversized() override { Stop(); }
    void Stop() override {
        stop_ = true;
        for (std::thread& client : clients_)
            if (client.joinable())
                client.join();
    }
    void Counters(benchmark::State& state) const override {
        state.counters["put_wyslane"] = tally_.putsSent.load();
        state.counters["put_odpowiedziane"] = tally_.putsAnswered.load();
        state.counters["najdluzszy_put_ms"] = static_cast<double>(tally_.longestPutUs) / 1000.0;
        state.counters["powolne_odciete"] = tally_.slowCutOff.load();
        state.counters["ciala_wyslane"] = tally_.oversizedSent.load();
        state.counters["ciala_odmowione"] = tally_.oversizedRefused.load();
    }

private:
    const std::vector<std::string> oversized_ = OversizedRequests();
    Tally tally_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> clients_;
};

void BM_ZdalneOtwarcia_PodNaduzyciem(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<SlowAndOversized>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_PodNaduzyciem)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::vector<std::string> Addresses(int first, int count) {
    std::vector<std::string> addresses;
    for (int i = first; i < first + count; ++i)
        addresses.push_back("127.0.0." + std::to_string(i));
    return addresses;
}

// The clients of a case beside the resident's PUT every second.
template <typename Clients>
class BesideTheResident : public Abuse {
public:
    using Make = std::function<std::unique_ptr<Clients>(int port)>;
    using Count = std::function<void(const Clients&, benchmark::State&)>;
    BesideTheResident(Make make, Count count) : make_(std::move(make)), count_(std::move(count)) {}
    void Start(const Desk& desk) override {
        clients_ = make_(desk.port);
        resident_ = std::make_unique<ResidentEverySecond>(desk.port);
    }
    void Stop() override { resident_->Stop(); }
    void Counters(benchmark::State& state) const override {
        resident_->Counters(state);
        count_(*clients_, state);
    }

private:
    const Make make_;
    const Count count_;
    std::unique_ptr<Clients> clients_;
    std::unique_ptr<ResidentEverySecond> resident_;
};

void BM_ZdalneOtwarcia_PowracajacyBezczynni(benchmark::State& state) {
    OnTheDesk(state, [] {
        return std::make_unique<BesideTheResident<ReconnectingIdleClients>>(
            [](int port) { return std::make_unique<ReconnectingIdleClients>(port, Addresses(2, 8), 8); },
            [](const ReconnectingIdleClients& idle, benchmark::State& state) {
                state.counters["bezczynne_zamkniete"] = static_cast<double>(idle.closedByServer());
            });
    });
}
BENCHMARK(BM_ZdalneOtwarcia_PowracajacyBezczynni)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ZdalneOtwarcia_ZalewZlychTokenow(benchmark::State& state) {
    OnTheDesk(state, [] {
        return std::make_unique<BesideTheResident<WrongTokenFlood>>(
            [](int port) {
                return std::make_unique<WrongTokenFlood>(port,
                                                         WrongTokenFlood::Shape{Addresses(2, 40), 6, 32, OpenPath()});
            },
            [](const WrongTokenFlood& flood, benchmark::State& state) {
                state.counters["zgadywania_wyslane"] = static_cast<double>(flood.sent());
                state.counters["zgadywania_503"] = static_cast<double>(flood.busy());
            });
    });
}
BENCHMARK(BM_ZdalneOtwarcia_ZalewZlychTokenow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The guesses keep every waiting place the endpoint gives their addresses;
// the resident's one PUT comes among them and is given up after 6 s.
class SlowCloud : public Abuse {
public:
    ~SlowCloud() override { Stop(); }
    void Start(const Desk& desk) override {
        desk_ = std::make_unique<Desk>(desk);
        desk.cloud.delay(2500ms);
        first_ =
            std::make_unique<WrongTokenFlood>(desk.port, WrongTokenFlood::Shape{Addresses(2, 4), 1, 8, OpenPath()});
        resident_ = std::thread([this, port = desk.port] {
            std::this_thread::sleep_for(300ms);
            std::thread put([this, port] {
                opened_ = ResidentOpens(port, 6s);
                gaveUp_ = Clock::now();
                answered_ = true;
            });
            std::this_thread::sleep_for(100ms);
            rest_ = std::make_unique<WrongTokenFlood>(port, WrongTokenFlood::Shape{Addresses(2, 4), 1, 24, OpenPath()});
            put.join();
        });
    }
    void Stop() override {
        if (resident_.joinable())
            resident_.join();
        first_.reset();
        rest_.reset();
        if (desk_)
            desk_->cloud.delay(0ms);
    }
    void Counters(benchmark::State& state) const override {
        // An open answered in time reaches the line after its answer; one
        // the client gave up on must never reach it.
        int late = 0;
        for (const Clock::time_point open : desk_->opens->Times())
            late += answered_ && !opened_ && open >= gaveUp_ ? 1 : 0;
        int checked = 0;
        for (const FakeCloud::Request& r : desk_->cloud.requests("/facility/getUserFromToken"))
            for (const auto& [name, value] : r.fields)
                checked += name == "token" && value == FakeCloud::ResidentToken ? 1 : 0;
        // The first open of the set-up, before the case, is one check too.
        state.counters["sprawdzenia_mieszkanca"] = checked - 1;
        state.counters["mieszkaniec_otworzyl"] = opened_ ? 1 : 0;
        state.counters["spoznione_otwarcia"] = late;
        // The set-up's open among them: the line is watched.
        state.counters["otwarcia_na_linii"] = static_cast<double>(desk_->opens->Times().size());
    }

private:
    std::unique_ptr<Desk> desk_;
    std::unique_ptr<WrongTokenFlood> first_;
    std::unique_ptr<WrongTokenFlood> rest_;
    std::thread resident_;
    std::atomic<bool> opened_{false};
    std::atomic<bool> answered_{false};
    Clock::time_point gaveUp_;
};

void BM_ZdalneOtwarcia_WolnaChmura(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<SlowCloud>(); }, true);
}
BENCHMARK(BM_ZdalneOtwarcia_WolnaChmura)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Guesses from many addresses, one at a time from each, against a cloud
// that takes 0.3 s for every check, beside the resident's PUT every second.
class GuessesAgainstASlowCloud : public Abuse {
public:
    explicit GuessesAgainstASlowCloud(int addresses) : addresses_(addresses) {}
    ~GuessesAgainstASlowCloud() override { Stop(); }
    void Start(const Desk& desk) override {
        desk_ = std::make_unique<Desk>(desk);
        desk.cloud.delay(300ms);
        checksBefore_ = desk.cloud.requests("/facility/getUserFromToken").size();
        began_ = Clock::now();
        std::vector<std::string> addresses;
        for (int i = 0; i < addresses_; ++i)
            addresses.push_back("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250));
        flood_ = std::make_unique<WrongTokenFlood>(desk.port,
                                                   WrongTokenFlood::Shape{std::move(addresses), 1, addresses_, OpenPath()});
        resident_ = std::make_unique<ResidentEverySecond>(desk.port);
    }
    void Stop() override {
        if (!desk_ || stopped_)
            return;
        stopped_ = true;
        resident_->Stop();
        checks_ = desk_->cloud.requests("/facility/getUserFromToken").size() - checksBefore_;
        seconds_ = std::chrono::duration<double>(Clock::now() - began_).count();
        flood_.reset();
        desk_->cloud.delay(0ms);
    }
    void Counters(benchmark::State& state) const override {
        resident_->Counters(state);
        state.counters["sprawdzenia_chmury_na_s"] = static_cast<double>(checks_) / seconds_;
    }

private:
    const int addresses_;
    std::unique_ptr<Desk> desk_;
    std::unique_ptr<WrongTokenFlood> flood_;
    std::unique_ptr<ResidentEverySecond> resident_;
    std::size_t checksBefore_ = 0;
    std::size_t checks_ = 0;
    double seconds_ = 1;
    bool stopped_ = false;
    Clock::time_point began_;
};

void BM_ZdalneOtwarcia_ZgadywaniaWolnaChmura(benchmark::State& state) {
    const int addresses = static_cast<int>(state.range(0));
    OnTheDesk(state, [addresses] { return std::make_unique<GuessesAgainstASlowCloud>(addresses); });
}
BENCHMARK(BM_ZdalneOtwarcia_ZgadywaniaWolnaChmura)
    ->Arg(64)
    ->Arg(250)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The user the fake cloud names for each token of the cases of clients
// with accepted tokens: a user of its own for each client, the resident's
// as at the set-up, and one for all the phones of one account. The
// client's and the resident's household phone's tokens it compares
// ignoring case, as a cloud may: each is then one token in many texts.
constexpr int ClientUser = 8;
constexpr int PhoneUser = 11;
constexpr int AccountUser = 12;
constexpr const char* HouseholdPhoneToken = "token-telefonu-domownika";
constexpr std::string_view AccountPhoneToken = "token-konta-";
// Accounts of their own, numbered: those keeping the threads busy, and
// other households behind the resident's router.
constexpr std::string_view BusyToken = "token-zajety-";
constexpr std::string_view HouseholdToken = "token-domu-";

int Numbered(const std::string& token, std::string_view prefix) {
    return std::atoi(token.c_str() + prefix.size());
}

int UserOfToken(const std::string& token) {
    std::string lower = token;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (token == FakeCloud::ResidentToken || lower == HouseholdPhoneToken)
        return FakeCloud::ResidentUser;
    if (token.starts_with(AccountPhoneToken))
        return AccountUser;
    if (token.starts_with(NewPhoneToken))
        return 9;
    if (token == "token-sasiada")
        return 10;
    if (token == "token-telefonu")
        return PhoneUser;
    if (token.starts_with(BusyToken))
        return 20 + Numbered(token, BusyToken);
    if (token.starts_with(HouseholdToken))
        return 40 + Numbered(token, HouseholdToken);
    return lower == "token-klienta" ? ClientUser : 0;
}

// The text with the letters the variant's bits name in capitals: variants
// 0 to 2^letters - 1 are as many texts of one token for a cloud that
// ignores case.
std::string CaseVariant(std::string text, unsigned variant) {
    for (std::size_t i = 0, letter = 0; i < text.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(text[i])) && (variant >> letter++ & 1u))
            text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return text;
}

// Clients with tokens the cloud has accepted, asking without pause for a
// device that opens nothing (each request a check and an answer), and
// phones opening together every second, beside a new phone's PUT every
// second and the lately accepted resident's, against a cloud that takes
// 0.3 s a check; the checks of the tokens of the counted user, if any,
// the cloud received per second are counted, the resident's own PUTs
// apart.
class AskingBesideTheResidents : public Abuse {
public:
    explicit AskingBesideTheResidents(std::optional<int> countedUser) : countedUser_(countedUser) {}
    ~AskingBesideTheResidents() override { Stop(); }
    void Start(const Desk& desk) override {
        desk_ = std::make_unique<Desk>(desk);
        desk.cloud.nameUsers(UserOfToken);
        const std::vector<Asking> asking = Clients();
        const std::optional<Phones> together = Together();
        std::vector<std::string> accepted;
        for (const Asking& a : asking)
            accepted.push_back(a.token);
        if (together && together->openedBefore)
            accepted.insert(accepted.end(), together->tokens.begin(), together->tokens.end());
        // Each token once, before the cloud slows down; the device the
        // estate does not have is an error only an accepted token is told.
        for (const std::string& token : accepted) {
            TlsTestClient client(desk.port);
            if (client.handshake())
                client.put(NothingOpens, token);
        }
        desk.cloud.delay(300ms);
        checksBefore_ = CountedChecks();
        began_ = Clock::now();
        for (const Asking& a : asking)
            clients_.push_back(std::make_unique<AskingWithoutPause>(desk.port, a.addresses, a.perAddress, NothingOpens,
                                                                    a.token));
        asking_ = !asking.empty();
        if (together) {
            togetherPrefix_ = together->prefix;
            const Clock::time_point first = Clock::now();
            for (const std::string& token : together->tokens)
                together_.push_back(
                    std::make_unique<ResidentEverySecond>(desk.port, together->prefix, together->from, token, first));
        }
        newPhone_ = std::make_unique<ResidentEverySecond>(desk.port, "nowy_");
        resident_ = std::make_unique<ResidentEverySecond>(desk.port, std::string(), ResidentFrom(),
                                                          FakeCloud::ResidentToken, Clock::now() + ResidentFirst(),
                                                          ResidentPeriod());
    }
    void Stop() override {
        if (!desk_ || stopped_)
            return;
        stopped_ = true;
        newPhone_->Stop();
        resident_->Stop();
        for (const auto& phone : together_)
            phone->Stop();
        checks_ = CountedChecks() - checksBefore_;
        seconds_ = std::chrono::duration<double>(Clock::now() - began_).count();
        // Told together, they end together.
        for (const auto& client : clients_) {
            client->stop();
            answered_ += client->answered();
            busy_ += client->busy();
        }
        clients_.clear();
        desk_->cloud.delay(0ms);
    }
    void Counters(benchmark::State& state) const override {
        newPhone_->Counters(state);
        resident_->Counters(state);
        if (asking_) {
            state.counters["klient_odpowiedzi"] = static_cast<double>(answered_);
            state.counters["klient_503"] = static_cast<double>(busy_);
        }
        if (countedUser_)
            state.counters["sprawdzenia_klienta_na_s"] = static_cast<double>(checks_) / seconds_;
        // The phones together as one: each PUT of each counts, and the
        // longest of all.
        if (!together_.empty()) {
            int sent = 0;
            int inTime = 0;
            long long longestUs = 0;
            for (const auto& phone : together_) {
                sent += phone->sent();
                inTime += phone->inTime();
                longestUs = std::max(longestUs, phone->longestUs());
            }
            PutCounters(state, togetherPrefix_, sent, inTime, longestUs);
        }
    }

protected:
    // Connections from each address, all asking with the token.
    struct Asking {
        std::vector<std::string> addresses;
        int perAddress;
        std::string token;
    };
    // Phones opening every second on the same seconds from one address,
    // each with its token; counted under the prefix.
    struct Phones {
        std::string prefix;
        std::string from;
        std::vector<std::string> tokens;
        // Whether the cloud has accepted their tokens before the case, as
        // it has the clients'.
        bool openedBefore;
    };
    virtual std::vector<Asking> Clients() const { return {}; }
    virtual std::optional<Phones> Together() const { return std::nullopt; }
    // The address the resident opens from (a household's router); empty:
    // 127.0.0.1, as a phone of his own.
    virtual std::string ResidentFrom() const { return {}; }
    // How often the resident opens, and how long after the clients start
    // his first PUT comes.
    virtual std::chrono::seconds ResidentPeriod() const { return 1s; }
    virtual std::chrono::seconds ResidentFirst() const { return 0s; }

    // Accounts of their own asking without pause, each from an address of
    // its own (the subnet's .3 on) over 3 connections: as many as the
    // endpoint has threads keep every thread busy.
    static std::vector<Asking> BusyAccounts(int count, const std::string& subnet) {
        std::vector<Asking> asking;
        for (int i = 1; i <= count; ++i)
            asking.push_back({{subnet + std::to_string(2 + i)}, 3, std::string(BusyToken) + std::to_string(i)});
        return asking;
    }
    // The token's first case variants, each asking from an address of its
    // own (the subnet's .2 on).
    static std::vector<Asking> TextsOfOneToken(const std::string& token, unsigned texts, const std::string& subnet,
                                               int perAddress) {
        std::vector<Asking> asking;
        for (unsigned variant = 0; variant < texts; ++variant)
            asking.push_back({{subnet + std::to_string(2 + variant)}, perAddress, CaseVariant(token, variant)});
        return asking;
    }

private:
    static constexpr const char* NothingOpens = "/device/control?idUserDevice=999999&action=open";

    std::size_t CountedChecks() const {
        std::size_t checks = 0;
        for (const FakeCloud::Request& r : desk_->cloud.requests("/facility/getUserFromToken"))
            for (const auto& [name, value] : r.fields)
                if (name == "token" && value != FakeCloud::ResidentToken && UserOfToken(value) == countedUser_)
                    ++checks;
        return checks;
    }

    const std::optional<int> countedUser_;
    std::vector<std::unique_ptr<AskingWithoutPause>> clients_;
    bool asking_ = false;
    std::vector<std::unique_ptr<ResidentEverySecond>> together_;
    std::string togetherPrefix_;
    std::unique_ptr<Desk> desk_;
    std::unique_ptr<ResidentEverySecond> newPhone_;
    std::unique_ptr<ResidentEverySecond> resident_;
    std::size_t checksBefore_ = 0;
    std::size_t checks_ = 0;
    std::size_t answered_ = 0;
    std::size_t busy_ = 0;
    double seconds_ = 1;
    bool stopped_ = false;
    Clock::time_point began_;
};

// One client asking without pause with a token the cloud accepts, from 4
// addresses, 3 connections each.
class OneTokenWithoutPause : public AskingBesideTheResidents {
public:
    OneTokenWithoutPause() : AskingBesideTheResidents(ClientUser) {}

private:
    std::vector<Asking> Clients() const override {
        return {{{"127.0.2.2", "127.0.2.3", "127.0.2.4", "127.0.2.5"}, 3, "token-klienta"}};
    }
};

void BM_ZdalneOtwarcia_JedenTokenBezPrzerwy(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<OneTokenWithoutPause>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_JedenTokenBezPrzerwy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A phone asking without pause behind a household's router, 3 other
// accepted tokens keeping every thread busy, and a neighbour behind the
// same router opening his keypad every second.
class NeighbourBehindTheRouter : public AskingBesideTheResidents {
public:
    NeighbourBehindTheRouter() : AskingBesideTheResidents(PhoneUser) {}

private:
    static constexpr const char* Household = "127.0.3.2";

    std::vector<Asking> Clients() const override {
        std::vector<Asking> asking = {{{Household}, 3, "token-telefonu"}};
        for (Asking& busy : BusyAccounts(3, "127.0.3."))
            asking.push_back(std::move(busy));
        return asking;
    }
    std::optional<Phones> Together() const override { return Phones{"sasiad_", Household, {"token-sasiada"}, false}; }
};

void BM_ZdalneOtwarcia_SasiadZaRouterem(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<NeighbourBehindTheRouter>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_SasiadZaRouterem)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One user's 32 tokens (case variants of one), each asking without pause
// from an address of its own.
class OneUsersTokens : public AskingBesideTheResidents {
public:
    OneUsersTokens() : AskingBesideTheResidents(ClientUser) {}

private:
    std::vector<Asking> Clients() const override { return TextsOfOneToken("token-klienta", 32, "127.0.4.", 1); }
};

void BM_ZdalneOtwarcia_JedenUzytkownik32Tokeny(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<OneUsersTokens>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_JedenUzytkownik32Tokeny)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A phone of the resident's own account asking without pause from an
// address of its own, 3 connections.
class HouseholdPhoneWithoutPause : public AskingBesideTheResidents {
public:
    HouseholdPhoneWithoutPause() : AskingBesideTheResidents(FakeCloud::ResidentUser) {}

private:
    std::vector<Asking> Clients() const override { return {{{"127.0.5.2"}, 3, HouseholdPhoneToken}}; }
};

void BM_ZdalneOtwarcia_TelefonDomownikaBezPrzerwy(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<HouseholdPhoneWithoutPause>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_TelefonDomownikaBezPrzerwy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Four phones of one account opening together every second behind their
// household's router.
class FourPhonesOfOneAccount : public AskingBesideTheResidents {
public:
    FourPhonesOfOneAccount() : AskingBesideTheResidents(AccountUser) {}

private:
    std::optional<Phones> Together() const override {
        Phones phones{"telefony_konta_", "127.0.6.2", {}, true};
        for (int i = 1; i <= 4; ++i)
            phones.tokens.push_back(std::string(AccountPhoneToken) + std::to_string(i));
        return phones;
    }
};

void BM_ZdalneOtwarcia_CzteryTelefonyKonta(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<FourPhonesOfOneAccount>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_CzteryTelefonyKonta)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Four texts of one token of the resident's account asking without pause,
// each from an address of its own, 3 connections each: enough to keep
// every waiting place its token has.
class FourTextsOfTheResidentsAccount : public AskingBesideTheResidents {
public:
    FourTextsOfTheResidentsAccount() : AskingBesideTheResidents(FakeCloud::ResidentUser) {}

private:
    std::vector<Asking> Clients() const override { return TextsOfOneToken(HouseholdPhoneToken, 4, "127.0.7.", 3); }
};

void BM_ZdalneOtwarcia_CzteryTekstyKontaMieszkanca(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<FourTextsOfTheResidentsAccount>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_CzteryTekstyKontaMieszkanca)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Eight or more texts of the same token, each from an address of its own
// (the subnet's .2 on), 3 connections each: more than its account's
// waiting places hold, so each of the resident's rare PUTs finds them full
// and must take the place of a text that asks without pause. His first PUT
// waits 4 s: at the texts' very start he would be one more token, none yet
// served, for the eight places, and as the last of them to come, the one
// to give way.
class TextsOfTheResidentsAccount : public AskingBesideTheResidents {
public:
    TextsOfTheResidentsAccount(unsigned texts, std::string subnet, std::chrono::seconds period)
        : AskingBesideTheResidents(FakeCloud::ResidentUser), texts_(texts), subnet_(std::move(subnet)), period_(period) {}

private:
    std::vector<Asking> Clients() const override { return TextsOfOneToken(HouseholdPhoneToken, texts_, subnet_, 3); }
    std::chrono::seconds ResidentPeriod() const override { return period_; }
    std::chrono::seconds ResidentFirst() const override { return 4s; }

    const unsigned texts_;
    const std::string subnet_;
    const std::chrono::seconds period_;
};

void BM_ZdalneOtwarcia_OsiemTekstowKontaMieszkanca(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<TextsOfTheResidentsAccount>(8, "127.0.9.", 4s); });
}
BENCHMARK(BM_ZdalneOtwarcia_OsiemTekstowKontaMieszkanca)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ZdalneOtwarcia_SzesnascieTekstowKontaMieszkanca(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<TextsOfTheResidentsAccount>(16, "127.0.10.", 4s); });
}
BENCHMARK(BM_ZdalneOtwarcia_SzesnascieTekstowKontaMieszkanca)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ZdalneOtwarcia_SzescdziesiatCzteryTekstyKontaMieszkanca(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<TextsOfTheResidentsAccount>(64, "127.0.11.", 4s); });
}
BENCHMARK(BM_ZdalneOtwarcia_SzescdziesiatCzteryTekstyKontaMieszkanca)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ZdalneOtwarcia_OsiemTekstowMieszkaniecCoDwieSekundy(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<TextsOfTheResidentsAccount>(8, "127.0.12.", 2s); });
}
BENCHMARK(BM_ZdalneOtwarcia_OsiemTekstowMieszkaniecCoDwieSekundy)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Three other households behind the resident's router, each asking without
// pause over one connection, while as many accounts elsewhere as the
// endpoint has threads keep every thread busy; the resident opens his
// keypad from the router every second.
class HouseholdsBehindTheResidentsRouter : public AskingBesideTheResidents {
public:
    HouseholdsBehindTheResidentsRouter() : AskingBesideTheResidents(std::nullopt) {}

private:
    static constexpr const char* Router = "127.0.8.2";

    std::vector<Asking> Clients() const override {
        std::vector<Asking> asking = BusyAccounts(4, "127.0.8.");
        for (int i = 1; i <= 3; ++i)
            asking.push_back({{Router}, 1, std::string(HouseholdToken) + std::to_string(i)});
        return asking;
    }
    std::string ResidentFrom() const override { return Router; }
};

void BM_ZdalneOtwarcia_DomyZaRouteremMieszkanca(benchmark::State& state) {
    OnTheDesk(state, [] { return std::make_unique<HouseholdsBehindTheResidentsRouter>(); });
}
BENCHMARK(BM_ZdalneOtwarcia_DomyZaRouteremMieszkanca)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
