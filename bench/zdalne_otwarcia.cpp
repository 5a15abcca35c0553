// The remote-control endpoint under abuse, on the desk: the main window's
// 10 ms TimerMozg drives the large estate's tick while the cloud link's
// endpoint listens on every address, with its token checks going to a fake
// cloud on 127.0.0.1.
//
// Idle: the timer's ticks per second with the endpoint up and no client.
// Abuse, for 10 s: four slow clients, one each from 127.0.0.2 to 127.0.0.5,
// trickle a request head a byte at a time and come back whenever the server
// cuts them off; one client from 127.0.0.6 sends 1 MB bodies in a loop,
// gzip-coded, chunked and plain over the limit in turn; and from 127.0.0.1
// a resident opens his keypad with correct PUTs, one after another. The
// ticks per second then, against the idle rate; the PUTs sent and answered
// and the longest of them; the growth of the process's resident memory
// from before the abuse to its end, and at its peak.
//
// Every client runs on a thread of its own: the main thread only runs the
// event loop, as the desk's does. The fake cloud and the clients live in
// the process too, so the memory they hold (the cloud's record of every
// token check above all) counts in the growth.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
#include "devices/Urzadzenia.h"
#include "tests/support/CloudServices.h"
#include "tests/support/FakeCloud.h"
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

// A TLS connection to the endpoint from a chosen local address: every
// address of 127.0.0.0/8 reaches a server listening on all of them, and the
// server counts each as a client of its own. The certificate is the run's
// own and goes unchecked.
class TlsConnection {
public:
    TlsConnection(SSL_CTX* ctx, const char* from, int port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<std::uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The server's deadlines end every exchange well within this.
        const timeval limit{10, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            return;
        ssl_ = SSL_new(ctx);
        SSL_set_fd(ssl_, socket_);
        open_ = SSL_connect(ssl_) == 1;
    }
    ~TlsConnection() {
        if (ssl_)
            SSL_free(ssl_);
        ::close(socket_);
    }
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    bool open() const { return open_; }

    // False once the server has ended the connection. The socket blocks and
    // partial writes are off, so a write sends everything or fails.
    bool send(std::string_view bytes) {
        open_ = open_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
        return open_;
    }

    // The status of the answer; 0 when the connection ended without one.
    int status() {
        char line[64] = {};
        for (std::size_t got = 0; got < std::strlen("HTTP/1.1 200");) {
            const int read = SSL_read(ssl_, line + got, static_cast<int>(sizeof line - 1 - got));
            if (read <= 0)
                return 0;
            got += static_cast<std::size_t>(read);
        }
        int code = 0;
        return std::sscanf(line, "HTTP/1.1 %3d", &code) == 1 ? code : 0;
    }

private:
    int socket_ = -1;
    SSL* ssl_ = nullptr;
    bool open_ = false;
};

// What the clients count, read by the main thread once they have ended.
struct Tally {
    std::atomic<int> slowCutOff{0};
    std::atomic<int> oversizedSent{0};
    std::atomic<int> oversizedRefused{0};
    std::atomic<int> putsSent{0};
    std::atomic<int> putsAnswered{0};
    std::atomic<long long> longestPutUs{0};
    std::atomic<std::size_t> peakResident{0};
};

// Trickles a head that never ends, a byte at a time; a connection the
// server cut off is replaced by the next.
void SlowClient(SSL_CTX* ctx, const char* from, int port, const std::atomic<bool>& stop, Tally& tally) {
    const std::string head = "PUT " + OpenPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    while (!stop) {
        TlsConnection connection(ctx, from, port);
        if (!connection.open())
            std::this_thread::sleep_for(SlowByteInterval);
        for (std::size_t i = 0; connection.open() && !stop; ++i) {
            if (!connection.send(std::string_view(i < head.size() ? &head[i] : "a", 1)))
                ++tally.slowCutOff;
            else
                std::this_thread::sleep_for(SlowByteInterval);
        }
    }
}

// Sends each request whole whatever the server answers after its head, then
// reads the answer.
void OversizedClient(SSL_CTX* ctx, int port, const std::vector<std::string>& requests, const std::atomic<bool>& stop,
                     Tally& tally) {
    for (std::size_t i = 0; !stop; ++i) {
        TlsConnection connection(ctx, BodyAddress, port);
        if (!connection.open()) {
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
// phone makes it; whether the endpoint said the output was opened.
bool ResidentOpens(int port) {
    httplib::SSLClient client("127.0.0.1", port);
    client.enable_server_certificate_verification(false);
    client.set_keep_alive(false);
    client.set_connection_timeout(30);
    client.set_read_timeout(30);
    client.set_write_timeout(30);
    const httplib::Headers headers = {{"Authorization", std::string("Bearer ") + FakeCloud::ResidentToken}};
    const auto answer = client.Put(OpenPath(), headers, std::string(), "application/json");
    return answer && answer->status == 200 && answer->body == R"({"status":1})";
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

void MemoryWatch(const std::atomic<bool>& stop, Tally& tally) {
    while (!stop) {
        tally.peakResident = std::max<std::size_t>(tally.peakResident, ResidentBytes());
        std::this_thread::sleep_for(20ms);
    }
}

void BM_ZdalneOtwarcia_PodNaduzyciem(benchmark::State& state) {
    TestApplication();
    InicjujGlobalne();
    RejestrujUrzadzenia();
    // A client whose peer has gone must see an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    for (auto _ : state) {
        Osiedle osiedle;
        osiedle.DodajUrzadzenieNaKlawiaturze();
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

        // Made before the memory is first read, as the clients' own.
        const std::vector<std::string> oversized = OversizedRequests();
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        Tally tally;
        std::atomic<bool> stop{false};
        const std::size_t before = ResidentBytes();
        tally.peakResident = before;
        std::vector<std::thread> clients;
        for (const char* from : SlowAddresses)
            clients.emplace_back(SlowClient, ctx, from, port, std::cref(stop), std::ref(tally));
        clients.emplace_back(OversizedClient, ctx, port, std::cref(oversized), std::cref(stop), std::ref(tally));
        clients.emplace_back(ResidentClient, port, std::cref(stop), std::ref(tally));
        clients.emplace_back(MemoryWatch, std::cref(stop), std::ref(tally));
        ticks = 0;
        const double abused = TicksPerSecond(*okno.TimerMozg, ticks, AbuseSeconds);
        const std::size_t after = ResidentBytes();
        stop = true;
        for (std::thread& client : clients)
            client.join();
        SSL_CTX_free(ctx);

        cloud.Stop();
        MozgStop();
        OpublikujMigawkeEnkoderow(nullptr);
        state.counters["takty_bezczynnie_na_s"] = idle;
        state.counters["takty_naduzycie_na_s"] = abused;
        state.counters["stosunek"] = abused / idle;
        state.counters["put_wyslane"] = tally.putsSent.load();
        state.counters["put_odpowiedziane"] = tally.putsAnswered.load();
        state.counters["najdluzszy_put_ms"] = static_cast<double>(tally.longestPutUs) / 1000.0;
        state.counters["przyrost_pamieci_mb"] = Megabytes(after, before);
        state.counters["szczyt_pamieci_mb"] = Megabytes(tally.peakResident, before);
        state.counters["powolne_odciete"] = tally.slowCutOff.load();
        state.counters["ciala_wyslane"] = tally.oversizedSent.load();
        state.counters["ciala_odmowione"] = tally.oversizedRefused.load();
        state.SetIterationTime(IdleSeconds + AbuseSeconds);
    }
}
BENCHMARK(BM_ZdalneOtwarcia_PodNaduzyciem)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
