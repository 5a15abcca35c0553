#include "platform/net/HttpsServer.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <sched.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "tests/support/LoopbackClients.h"
#include "tests/support/PollUntil.h"
#include "tests/support/TestCertificate.h"

namespace {

using platform::net::HttpRequest;
using platform::net::HttpsRequest;
using platform::net::HttpsResponse;
using platform::net::HttpsServer;
using namespace std::chrono_literals;

// The resident memory of this process, in bytes.
std::size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

std::string gzipped(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string brotli(const std::string& text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

std::string chunked(std::size_t total) {
    std::string body;
    const std::string chunk(4096, 'x');
    for (std::size_t sent = 0; sent < total; sent += chunk.size())
        body += "1000\r\n" + chunk + "\r\n";
    return body + "0\r\n\r\n";
}

const std::string Put = "PUT /device/control?action=open HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\n\r\n";

class HttpsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(certificate.ready()) << "openssl could not make a certificate";
        // A client that goes on writing after the server's refusal must not
        // end the test.
        std::signal(SIGPIPE, SIG_IGN);
    }

    HttpsServer::Options options(const TestCertificate* c = nullptr) const {
        HttpsServer::Options o;
        o.bindAddress = "127.0.0.1";
        o.port = 0;
        o.certFile = (c ? *c : certificate).certFile();
        o.keyFile = (c ? *c : certificate).keyFile();
        return o;
    }
    bool start(HttpsServer::Options o) {
        return server.start(o, [this](const HttpsRequest& request, HttpsResponse& response) {
            {
                std::lock_guard guard(lock);
                seen.push_back(request);
            }
            ++handled;
            response.status = 201;
            response.body = "{\"ok\":1}";
            response.contentType = "application/json";
        });
    }
    std::string url(const std::string& target) const {
        return "https://127.0.0.1:" + std::to_string(server.port()) + target;
    }
    // The status a resident from 127.0.0.10 gets whose request takes a moment
    // on its way (a phone on a slow line): a client comes once the server
    // has read the first part, and comes() returns once it has taken its
    // place. 0 when the resident's connection was closed first.
    int residentWhileAClientComes(std::string_view request, const std::function<bool()>& comes) {
        TlsTestClient resident(server.port(), "127.0.0.10");
        if (!resident.handshake() || !resident.send(request.substr(0, request.size() / 2)))
            return 0;
        // Bytes sent but not yet read are not yet a request under way to
        // the server: on a busy machine it may still be taking the end of
        // the handshake when the client comes.
        EXPECT_TRUE(PollUntil([] {}, [&] { return server.requestsFrom("127.0.0.10") > 0; }, 10s, 1ms))
            << "the server did not read the first part";
        EXPECT_TRUE(comes()) << "the client did not get in";
        resident.send(request.substr(request.size() / 2));
        return resident.status();
    }
    // Answers big enough that a few fill the buffers of a client that reads
    // none; largeAnswers counts them.
    bool startWithLargeAnswers(const HttpsServer::Options& o) {
        return server.start(o, [this](const HttpsRequest&, HttpsResponse& response) {
            ++largeAnswers;
            response.status = 201;
            response.body.assign(256 * 1024, 'x');
        });
    }
    // A client from the address that asks again and again and reads no
    // answer, with a small receive buffer.
    std::unique_ptr<TlsTestClient> readingNothing(const std::string& from) {
        std::string asked;
        for (int i = 0; i < 64; ++i)
            asked += Put;
        auto client = std::make_unique<TlsTestClient>(server.port(), from.c_str(), 4096);
        EXPECT_TRUE(client->handshake() && client->send(asked)) << from;
        return client;
    }
    // Until at least that many large answers have been made and no more
    // come: every write to the clients that read nothing waits.
    void untilEveryWriteWaits(int answers) {
        int seen = -1;
        PollUntil([] {}, [&] {
            const int now = largeAnswers;
            return std::exchange(seen, now) == now && now >= answers;
        }, 10s, 300ms);
    }
    // Whether a connection from the address is held within 10 s.
    bool heldFrom(const std::string& address) {
        return PollUntil([] {}, [&] { return server.connectionsFrom(address) > 0; }, 10s, 5ms);
    }
    void trust(HttpRequest& c) const { c.setCaFile(certificate.certFile()); }

    TestCertificate certificate;
    std::mutex lock;
    std::vector<HttpsRequest> seen;
    std::atomic<int> handled{0};
    std::atomic<int> largeAnswers{0};
    HttpsServer server;
};

TEST_F(HttpsServerTest, EveryRequestReachesTheHandlerWithItsPartsDecoded) {
    ASSERT_TRUE(start(options())) << server.error();
    HttpRequest c;
    trust(c);
    c.addHeader("Authorization", "Bearer abc");
    ASSERT_TRUE(c.put(url("/device/control?idUserDevice=7&action=op%65n"))) << c.error();
    EXPECT_EQ(c.status(), 201);
    EXPECT_EQ(c.responseText(), "{\"ok\":1}");
    for (const auto method : {platform::net::Method::Get, platform::net::Method::Delete, platform::net::Method::Post}) {
        HttpRequest other;
        trust(other);
        ASSERT_TRUE(other.perform(method, url("/elsewhere")));
        EXPECT_EQ(other.status(), 201);
    }

    std::lock_guard guard(lock);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].path, "/device/control");
    EXPECT_EQ(seen[0].parameter("idUserDevice"), "7");
    EXPECT_EQ(seen[0].parameter("action"), "open");
    EXPECT_EQ(seen[0].parameter("missing"), std::nullopt);
    EXPECT_EQ(seen[0].header("AUTHORIZATION"), "Bearer abc");
    EXPECT_EQ(seen[0].remoteAddress, "127.0.0.1");
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[2].method, "DELETE");
    EXPECT_EQ(seen[3].method, "POST");
}

TEST_F(HttpsServerTest, RequestsSentTogetherAreAnsweredInTurn) {
    ASSERT_TRUE(start(options())) << server.error();
    TlsTestClient raw(server.port());
    ASSERT_TRUE(raw.handshake(TLS1_3_VERSION));
    ASSERT_TRUE(raw.send("PUT /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET /b HTTP/1.1\r\n\r\n"));
    const std::string answers = raw.answers(2);
    EXPECT_EQ(answers.rfind("HTTP/1.1 201", 0), 0u) << answers;
    EXPECT_NE(answers.find("HTTP/1.1 201", 1), std::string::npos) << answers;
    std::lock_guard guard(lock);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, "ab");
    EXPECT_EQ(seen[1].path, "/b");
}

// Some clients end a body with an empty line, which HTTP/1.1 asks a server
// to skip before the next request line: that request is answered, however
// the line comes.
TEST_F(HttpsServerTest, AnEmptyLineBeforeARequestIsSkipped) {
    ASSERT_TRUE(start(options())) << server.error();
    const std::string first = "PUT /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nab";
    const std::string next = "GET /b HTTP/1.1\r\n\r\n";
    struct Case {
        const char* name;
        // Each write, and the answers it completes.
        std::vector<std::pair<std::string, int>> writes;
    };
    const Case cases[] = {
        {"in one write with both requests", {{first + "\r\n" + next, 2}}},
        {"with the body", {{first + "\r\n", 1}, {next, 1}}},
        {"with the next request", {{first, 1}, {"\r\n" + next, 1}}},
        {"split between them", {{first + "\r", 1}, {"\n" + next, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestClient raw(server.port());
        ASSERT_TRUE(raw.handshake());
        for (const auto& [bytes, answered] : c.writes) {
            ASSERT_TRUE(raw.send(bytes));
            const std::string answers = raw.answers(answered);
            for (std::size_t at = 0, i = 0; i < static_cast<std::size_t>(answered); ++i, ++at) {
                at = answers.find("HTTP/1.1 ", at);
                ASSERT_NE(at, std::string::npos) << answers;
                EXPECT_EQ(answers.substr(at, 12), "HTTP/1.1 201") << answers;
            }
        }
    }
}

TEST_F(HttpsServerTest, OnlyTls12OrLaterIsSpoken) {
    ASSERT_TRUE(start(options())) << server.error();
    TlsTestClient old(server.port());
    ASSERT_TRUE(old.connected());
    EXPECT_FALSE(old.handshake(TLS1_1_VERSION));
    TlsTestClient current(server.port());
    ASSERT_TRUE(current.connected());
    EXPECT_TRUE(current.handshake(TLS1_2_VERSION));
}

TEST_F(HttpsServerTest, ABodyOverTheLimitIsRefusedBeforeTheHandler) {
    auto o = options();
    o.maxBodyBytes = 64 * 1024;
    ASSERT_TRUE(start(o)) << server.error();
    HttpRequest c;
    trust(c);
    c.setBody(std::string(o.maxBodyBytes, 'x'), "text/plain");
    ASSERT_TRUE(c.put(url("/a")));
    EXPECT_EQ(c.status(), 201);
    ASSERT_EQ(handled, 1);

    // Each is far over the limit once inflated or read whole; the coded
    // ones are small on the wire.
    constexpr std::size_t Inflated = 32 * 1024 * 1024;
    const std::string zeros(Inflated, '\0');
    const std::string gzipBody = gzipped(zeros);
    const std::string brotliBody = brotli(zeros);
    ASSERT_LT(gzipBody.size(), o.maxBodyBytes);
    ASSERT_LT(brotliBody.size(), o.maxBodyBytes);
    struct Case {
        const char* name;
        std::string head;
        std::string body;
        int status;
    };
    const std::string request = "PUT /device/control HTTP/1.1\r\nHost: desk\r\n";
    const Case cases[] = {
        {"plain", request + "Content-Length: " + std::to_string(Inflated) + "\r\n\r\n", std::string(1 << 20, 'x'),
         413},
        {"chunked", request + "Transfer-Encoding: chunked\r\n\r\n", chunked(2 << 20), 411},
        {"without a length", request + "\r\n", std::string(2 << 20, 'x'), 411},
        {"gzip", request + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(gzipBody.size()) + "\r\n\r\n",
         gzipBody, 415},
        {"brotli", request + "Content-Encoding: br\r\nContent-Length: " + std::to_string(brotliBody.size()) + "\r\n\r\n",
         brotliBody, 415},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t before = residentBytes();
        TlsTestClient raw(server.port());
        ASSERT_TRUE(raw.handshake(TLS1_3_VERSION));
        ASSERT_TRUE(raw.send(k.head));
        raw.send(k.body);
        EXPECT_EQ(raw.status(), k.status);
        EXPECT_EQ(handled, 1);
        EXPECT_LT(residentBytes(), before + 8 * 1024 * 1024);
    }
}

TEST_F(HttpsServerTest, AnOversizedHeadIsRefusedBeforeItGrows) {
    auto o = options();
    o.maxHeadBytes = 8 * 1024;
    o.maxHeaderLines = 64;
    ASSERT_TRUE(start(o)) << server.error();
    std::string manyLines = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i)
        manyLines += "X-" + std::to_string(i) + ": 1\r\n";
    // Four times the bound below: a server that kept the line would grow
    // past it, whatever the heap's own growth while the test runs.
    std::string endless = "GET / HTTP/1.1\r\nX-Long: ";
    endless += std::string(32 << 20, 'a');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"more lines than allowed, within the bytes", manyLines + "\r\n"},
        {"one header line that never ends", endless},
        {"a request line past the bytes", "GET /" + std::string(64 * 1024, 'a') + " HTTP/1.1\r\n\r\n"},
        {"header lines past the bytes", "GET / HTTP/1.1\r\n" + std::string(64 * 1024, 'a') + ": 1\r\n\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t before = residentBytes();
        TlsTestClient raw(server.port());
        ASSERT_TRUE(raw.handshake(TLS1_3_VERSION));
        raw.send(k.bytes);
        EXPECT_EQ(raw.status(), 431);
        EXPECT_LT(residentBytes(), before + 8 * 1024 * 1024);
    }
    EXPECT_EQ(handled, 0);
}

// Clients that send their request a byte at a time: each holds a
// connection until the request's deadline, and no handler's thread.
class SlowClient {
public:
    SlowClient(int port, const char* from) : client_(port, from) {
        connected_ = client_.connected() && client_.handshake(TLS1_3_VERSION);
        if (connected_)
            trickle_ = std::thread([this] {
                const std::string head = "PUT /device/control HTTP/1.1\r\nHost: desk\r\nX-Slow: ";
                for (std::size_t i = 0; !done_; ++i) {
                    if (!client_.send(std::string_view(i < head.size() ? &head[i] : "a", 1))) {
                        std::lock_guard guard(lock_);
                        cutOff_ = true;
                        changed_.notify_all();
                        return;
                    }
                    std::this_thread::sleep_for(100ms);
                }
            });
    }
    ~SlowClient() {
        done_ = true;
        if (trickle_.joinable())
            trickle_.join();
    }
    bool handshaken() const { return connected_; }
    // Whether the server ended the connection, as the next byte sent
    // finds, within the time.
    bool cutOffWithin(std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [this] { return cutOff_; });
    }

private:
    TlsTestClient client_;
    bool connected_ = false;
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    bool cutOff_ = false;
    std::thread trickle_;
};

TEST_F(HttpsServerTest, SlowClientsHoldNoOpenAndAreCutOffAtTheirDeadline) {
    auto o = options();
    o.threads = 4;
    o.requestTimeout = 3s;
    o.maxConnectionsPerAddress = 4;
    ASSERT_TRUE(start(o)) << server.error();
    struct Case {
        const char* name;
        std::vector<const char*> from;
        // Those beyond the cap of their address, closed at once.
        std::size_t refused;
    };
    const Case cases[] = {
        {"six from one address", {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2"}, 2},
        {"one from each of four addresses", {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::unique_ptr<SlowClient>> slow;
        std::size_t refused = 0;
        for (const char* from : k.from) {
            slow.push_back(std::make_unique<SlowClient>(server.port(), from));
            refused += slow.back()->handshaken() ? 0 : 1;
        }
        EXPECT_EQ(refused, k.refused);

        HttpRequest c;
        trust(c);
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(c.put(url("/device/control?action=open"))) << c.error();
        EXPECT_EQ(c.status(), 201);
        EXPECT_LT(std::chrono::steady_clock::now() - before, o.requestTimeout + 1s);
        // Trickling never stretches a request past its deadline.
        for (auto& s : slow)
            if (s->handshaken())
                EXPECT_TRUE(s->cutOffWithin(o.requestTimeout + 1s));
    }
}

// An idle connection costs the one reading thread little, so the server
// holds many; once its table is full, a new client takes the place of the
// connection that has got least far. Clients that never begin their
// handshake and come back as soon as they are closed, 8 from each of 8
// addresses, four times what the table holds, keep no other client from
// its handshake and its answer.
TEST_F(HttpsServerTest, IdleClientsThatComeBackAtOnceKeepNoOtherClientOut) {
    auto o = options();
    o.maxConnections = 16;
    o.maxConnectionsPerAddress = 8;
    o.requestTimeout = o.keepAliveTimeout = 2s;
    ASSERT_TRUE(start(o)) << server.error();
    std::vector<std::string> addresses;
    for (int i = 2; i <= 9; ++i)
        addresses.push_back("127.0.0." + std::to_string(i));
    ReconnectingIdleClients idle(server.port(), addresses, 8);
    // Over more than the idle clients' deadline, so that they are cut off
    // by it as well as shed.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::size_t closed = idle.closedByServer();
        const auto next = std::chrono::steady_clock::now() + 500ms;
        PollUntil(
            [] {}, [&] { return idle.closedByServer() >= closed + 16 && std::chrono::steady_clock::now() > next; },
            10s, 10ms);
        // How soon it is answered is the benchmark's to measure.
        TlsTestClient resident(server.port(), "127.0.0.10");
        ASSERT_TRUE(resident.handshake()) << "the handshake was cut off";
        ASSERT_TRUE(resident.send(Put));
        EXPECT_EQ(resident.status(), 201);
    }
}

// Clients that ask and never read the answers hold their connections only
// as long as nobody else needs the place: once their unread answers fill
// what the network buffers, every write to them waits out its deadline, and
// a new client still gets its handshake and its answer meanwhile.
TEST_F(HttpsServerTest, ClientsThatReadNoAnswerKeepNoOtherClientOut) {
    auto o = options();
    o.maxConnections = 8;
    o.maxConnectionsPerAddress = 2;
    o.requestTimeout = o.keepAliveTimeout = 2s;
    o.writeTimeout = 10s;
    ASSERT_TRUE(startWithLargeAnswers(o)) << server.error();
    std::vector<std::unique_ptr<TlsTestClient>> unread;
    for (int a = 2; a <= 5; ++a)
        for (int c = 0; c < 2; ++c)
            unread.push_back(readingNothing("127.0.0." + std::to_string(a)));
    untilEveryWriteWaits(8);
    const auto before = std::chrono::steady_clock::now();
    TlsTestClient resident(server.port(), "127.0.0.10");
    ASSERT_TRUE(resident.handshake()) << "the handshake was cut off";
    EXPECT_EQ(resident.request(Put), 201);
    EXPECT_LT(std::chrono::steady_clock::now() - before, o.writeTimeout) << "it waited for a stuck write";
}

// A connection whose answers wait unread gets nowhere: once the table is
// full, its place goes to a new client before that of a resident whose
// request is under way. Clients that read nothing, one from each address,
// hold every place but the resident's; one more client, idle and coming
// back at once whenever it is closed, leaves the resident its connection.
TEST_F(HttpsServerTest, AResidentWhoseRequestIsUnderWayKeepsItsPlaceBeforeClientsThatReadNoAnswer) {
    auto o = options();
    o.maxConnections = 8;
    o.maxConnectionsPerAddress = 8;
    o.writeTimeout = 60s;
    ASSERT_TRUE(startWithLargeAnswers(o)) << server.error();
    std::vector<std::unique_ptr<TlsTestClient>> unread;
    for (int a = 2; a <= 8; ++a)
        unread.push_back(readingNothing("127.0.0." + std::to_string(a)));
    untilEveryWriteWaits(7);
    std::optional<ReconnectingIdleClients> idle;
    EXPECT_EQ(residentWhileAClientComes(Put, [&] {
        idle.emplace(server.port(), std::vector<std::string>{"127.0.0.9"}, 1);
        return heldFrom("127.0.0.9");
    }), 201);
}

// A client that sends its requests one behind the other and reads no answer
// gets nowhere either while one of its requests is with the handler, or
// its answer is ready and waits for the I/O thread on a busy machine: its
// place still goes to a new client before that of a resident whose request
// is under way. Here every such client has its first request held by the
// handler, or waiting for a thread, while the new client comes.
TEST_F(HttpsServerTest, AResidentWhoseRequestIsUnderWayKeepsItsPlaceBeforeClientsWhoseRequestsAreWithTheHandler) {
    auto o = options();
    o.maxConnections = 8;
    o.maxConnectionsPerAddress = 8;
    // Shared with the server, which the clients that read nothing keep
    // busy until the fixture stops it.
    struct Gate {
        std::atomic<std::size_t> readWhole{0};
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
    };
    const auto gate = std::make_shared<Gate>();
    // Asked of every request read whole.
    o.owner = [gate](const HttpsRequest&) {
        ++gate->readWhole;
        return std::string();
    };
    ASSERT_TRUE(server.start(o, [gate](const HttpsRequest& request, HttpsResponse& response) {
        std::unique_lock guard(gate->lock);
        if (request.remoteAddress != "127.0.0.10")
            gate->changed.wait_for(guard, 20s, [&] { return gate->released; });
        response.status = 201;
    })) << server.error();
    std::vector<std::unique_ptr<TlsTestClient>> unread;
    for (int a = 2; a <= 8; ++a)
        unread.push_back(readingNothing("127.0.0." + std::to_string(a)));
    ASSERT_TRUE(PollUntil([] {}, [&] { return gate->readWhole >= unread.size(); }, 10s, 5ms));
    std::optional<ReconnectingIdleClients> idle;
    EXPECT_EQ(residentWhileAClientComes(Put, [&] {
        idle.emplace(server.port(), std::vector<std::string>{"127.0.0.9"}, 1);
        const bool held = heldFrom("127.0.0.9");
        std::lock_guard guard(gate->lock);
        gate->released = true;
        gate->changed.notify_all();
        return held;
    }), 201);
}

// A client whose request is with the handler goes with the idle ones when a
// new client needs its place only if it sent more behind that request
// before having its answer. Two clients in the middle of a request hold the
// rest of a full table; the resident's request is held by the handler while
// the new client comes. A client that sends its body in a second write,
// waits for 100 Continue, or sends its next request once the one before is
// answered keeps its place, and so does one whose two requests came
// together once the first is answered: nothing came behind the second.
TEST_F(HttpsServerTest, AClientWhoseRequestIsAnsweredIsShedOnlyForWhatItSentBehindThatRequest) {
    const std::string held = "PUT /held HTTP/1.1\r\nHost: desk\r\nContent-Length: 5\r\n\r\nabcde";
    const std::string answered = "PUT /answered HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\n\r\n";
    struct Case {
        const char* name;
        // What the resident's client sends, the held request among it.
        std::function<bool(TlsTestClient&)> sends;
        bool shed;
    };
    const Case cases[] = {
        {"its next request sent behind the held one", [&](TlsTestClient& c) { return c.send(held + answered); },
         true},
        {"an empty line after the held request's body", [&](TlsTestClient& c) { return c.send(held + "\r\n"); },
         false},
        {"the body in a second write",
         [&](TlsTestClient& c) {
             const std::size_t head = held.find("abcde");
             return c.send(held.substr(0, head)) &&
                    PollUntil([] {}, [&] { return server.requestsFrom("127.0.0.10") > 0; }, 10s, 1ms) &&
                    c.send(held.substr(head));
         },
         false},
        {"the body after 100 Continue",
         [&](TlsTestClient& c) {
             return c.send("PUT /held HTTP/1.1\r\nHost: desk\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n") &&
                    c.status() == 100 && c.send("abcde");
         },
         false},
        {"the held request once the one before was answered",
         [&](TlsTestClient& c) { return c.request(answered) == 201 && c.send(held); }, false},
        {"the held request sent together with the one before, that one answered",
         [&](TlsTestClient& c) { return c.send(answered + held) && c.status() == 201; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options();
        o.maxConnections = 3;
        o.maxConnectionsPerAddress = 8;
        struct Gate {
            std::mutex lock;
            std::condition_variable changed;
            int held = 0;
            bool released = false;
        };
        const auto gate = std::make_shared<Gate>();
        ASSERT_TRUE(server.start(o, [gate](const HttpsRequest& request, HttpsResponse& response) {
            std::unique_lock guard(gate->lock);
            if (request.path == "/held") {
                ++gate->held;
                gate->changed.notify_all();
                gate->changed.wait_for(guard, 20s, [&] { return gate->released; });
            }
            response.status = 201;
        })) << server.error();
        std::vector<std::unique_ptr<TlsTestClient>> asking;
        for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
            asking.push_back(std::make_unique<TlsTestClient>(server.port(), from));
            ASSERT_TRUE(asking.back()->handshake() && asking.back()->send("PUT /device/control HTTP/1.1\r\n"));
            ASSERT_TRUE(PollUntil([] {}, [&] { return server.requestsFrom(from) > 0; }, 10s, 1ms)) << from;
        }
        TlsTestClient resident(server.port(), "127.0.0.10");
        ASSERT_TRUE(resident.handshake());
        ASSERT_TRUE(c.sends(resident));
        {
            std::unique_lock guard(gate->lock);
            ASSERT_TRUE(gate->changed.wait_for(guard, 10s, [&] { return gate->held > 0; }));
        }
        TlsTestClient newcomer(server.port(), "127.0.0.4");
        ASSERT_TRUE(heldFrom("127.0.0.4"));
        EXPECT_EQ(server.connectionsFrom("127.0.0.10") == 0, c.shed)
            << (c.shed ? "the resident kept his place" : "the resident was shed");
        {
            std::lock_guard guard(gate->lock);
            gate->released = true;
            gate->changed.notify_all();
        }
        if (!c.shed)
            EXPECT_EQ(resident.status(), 201);
        server.stop();
    }
}

// Connections from each of the given addresses that begin a handshake and
// send a byte of it every second, each opened again and begun at once when
// the server closes it. From a thread of their own until destroyed.
class TricklingHandshakes {
public:
    TricklingHandshakes(int port, std::vector<std::string> addresses)
        : thread_([this, port, addresses = std::move(addresses)] { run(port, addresses); }) {}
    ~TricklingHandshakes() {
        stop_ = true;
        thread_.join();
    }
    // Connections the server has closed so far.
    std::size_t closed() const { return closed_; }

private:
    static int begin(int port, const std::string& from) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{}, server{};
        local.sin_family = server.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        server.sin_port = htons(static_cast<std::uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const char first = 0x16; // a handshake record
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
            ::send(fd, &first, 1, MSG_NOSIGNAL) != 1) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }
    void run(int port, const std::vector<std::string>& addresses) {
        const unsigned char record[] = {0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03};
        std::vector<int> fds(addresses.size(), -1);
        std::vector<std::size_t> sent(addresses.size(), 0);
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i] < 0) {
                    fds[i] = begin(port, addresses[i]);
                    sent[i] = 0;
                }
            std::vector<pollfd> watched;
            for (const int fd : fds)
                watched.push_back({fd, POLLIN, 0});
            ::poll(watched.data(), watched.size(), 20);
            const bool tick = std::chrono::steady_clock::now() >= next;
            if (tick)
                next += 1s;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                const char byte = static_cast<char>(record[sent[i] % sizeof record]);
                const bool closed = watched[i].revents != 0 ||
                                    (tick && fds[i] >= 0 && ::send(fds[i], &byte, 1, MSG_NOSIGNAL) != 1);
                if (fds[i] >= 0 && closed) {
                    ::close(fds[i]);
                    fds[i] = -1;
                    ++closed_;
                } else if (tick) {
                    ++sent[i];
                }
            }
        }
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> closed_{0};
    std::thread thread_;
};

// A resident whose handshake is over and whose request is under way has got
// further than clients still trickling their handshakes, a byte a second:
// once they hold every other place, one more of them, and each that comes
// back at once when it is closed, takes the place of another, not the
// resident's.
TEST_F(HttpsServerTest, AResidentWhoseRequestIsUnderWayKeepsItsPlaceBeforeTricklingHandshakes) {
    auto o = options();
    o.maxConnections = 8;
    o.maxConnectionsPerAddress = 8;
    ASSERT_TRUE(start(o)) << server.error();
    std::vector<std::string> seven;
    for (int i = 2; i <= 8; ++i)
        seven.push_back("127.0.0." + std::to_string(i));
    TricklingHandshakes trickling(server.port(), seven);
    ASSERT_TRUE(PollUntil([] {}, [&] { return server.connections() == 7; }, 10s, 5ms));
    std::optional<TricklingHandshakes> more;
    // Each trickling client shed comes back and sheds another: once as many
    // have been shed as the table has places, every place but the
    // resident's has been taken away once.
    EXPECT_EQ(residentWhileAClientComes(Put, [&] {
        more.emplace(server.port(), std::vector<std::string>{"127.0.0.9"});
        return heldFrom("127.0.0.9") &&
               PollUntil([] {}, [&] { return trickling.closed() + more->closed() >= o.maxConnections; }, 10s, 5ms);
    }), 201);
}

// A handler that notes each request's address and holds the first until
// released, so that the others wait for the one thread of a server; what
// the first does before it waits to be released is the test's.
class HoldingHandler {
public:
    HttpsServer::Handler handler(std::function<void(const HttpsRequest&)> whileHeld = {}) {
        return [this, whileHeld](const HttpsRequest& request, HttpsResponse& response) {
            std::unique_lock guard(lock_);
            addresses_.push_back(request.remoteAddress);
            if (addresses_.size() == 1) {
                held_ = true;
                changed_.notify_all();
                if (whileHeld) {
                    guard.unlock();
                    whileHeld(request);
                    guard.lock();
                }
                changed_.wait_for(guard, 20s, [&] { return released_; });
            }
            response.status = 201;
        };
    }
    bool waitUntilHeld() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] { return held_; });
    }
    void release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> addresses() {
        std::lock_guard guard(lock_);
        return addresses_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    std::vector<std::string> addresses_;
};

// A client from the address that has sent the PUT, or the request given.
std::unique_ptr<TlsTestClient> PutFrom(int port, const char* from, const std::string& request = Put) {
    auto client = std::make_unique<TlsTestClient>(port, from);
    EXPECT_TRUE(client->handshake() && client->send(request)) << from;
    return client;
}

// Requests read whole wait for a handler's thread by address: one address
// holds at most its share of the waiting places, beyond which it alone gets
// 503, and the waiting requests are taken in turn across the addresses, so
// that a client with nothing waiting waits behind one request of each other
// address, not behind all of them.
TEST_F(HttpsServerTest, EachAddressHoldsItsShareOfTheWaitingRequestsAndAddressesAreServedInTurn) {
    auto o = options();
    o.threads = 1;
    o.maxQueuedPerAddress = 2;
    HoldingHandler holding;
    ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
    const auto first = PutFrom(server.port(), "127.0.0.2");
    ASSERT_TRUE(holding.waitUntilHeld());
    // Three from each address: two wait, the third is refused at once.
    std::vector<std::unique_ptr<TlsTestClient>> waiting;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        SCOPED_TRACE(from);
        std::vector<std::unique_ptr<TlsTestClient>> three;
        for (int i = 0; i < 3; ++i)
            three.push_back(PutFrom(server.port(), from));
        std::size_t refused = three.size();
        PollUntil([] {}, [&] {
            for (std::size_t i = 0; i < three.size() && refused == three.size(); ++i)
                if (three[i]->heardWithin(0ms))
                    refused = i;
            return refused < three.size();
        }, 10s, 5ms);
        ASSERT_LT(refused, three.size()) << "none of the three was refused";
        EXPECT_EQ(three[refused]->status(), 503);
        for (std::size_t i = 0; i < three.size(); ++i)
            if (i != refused)
                waiting.push_back(std::move(three[i]));
    }
    holding.release();
    for (auto& client : waiting)
        EXPECT_EQ(client->status(), 201);
    EXPECT_EQ(holding.addresses(),
              (std::vector<std::string>{"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.2", "127.0.0.3"}));
}

// The share of the waiting places bounds what waits for a busy pool: a
// request that a free thread takes at once waits for nothing, however many
// come from its address at that moment. A phone that sends a few requests
// together to an idle endpoint gets every one answered. The server's
// threads share one processor here, so the I/O thread hands the requests on
// before any free thread has woken to take the first.
TEST_F(HttpsServerTest, RequestsThatFreeThreadsTakeAtOnceAreNotRefusedForTheirAddress) {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    // The server's threads, made by the start, take this thread's processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    auto o = options();
    o.threads = 4;
    o.maxQueuedPerAddress = 2;
    const bool started = start(o);
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_TRUE(started) << server.error();
    std::vector<std::unique_ptr<TlsTestClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<TlsTestClient>(server.port(), "127.0.0.2"));
        ASSERT_TRUE(clients.back()->handshake());
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (auto& client : clients)
            ASSERT_TRUE(client->send(Put));
        for (auto& client : clients)
            EXPECT_EQ(client->status(), 201);
    }
}

// Requests the urgent option names (a resident the cloud knows) go before
// the others: however many ordinary ones wait or run, they never hold the
// last thread, so an urgent one is answered while they are still held.
TEST_F(HttpsServerTest, AnUrgentRequestFindsAThreadHoweverManyOthersWaitOrRun) {
    auto o = options();
    o.threads = 2;
    o.urgent = [](const HttpsRequest& request) { return request.header("X-Urgent").has_value(); };
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::string> handled;
    ASSERT_TRUE(server.start(o, [&](const HttpsRequest& request, HttpsResponse& response) {
        std::unique_lock guard(lock);
        handled.push_back(request.remoteAddress);
        changed.notify_all();
        if (!request.header("X-Urgent"))
            changed.wait_for(guard, 20s, [&] { return released; });
        response.status = 201;
    })) << server.error();
    const auto held = [&](std::size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, [&] { return handled.size() >= count; });
    };
    const auto first = PutFrom(server.port(), "127.0.0.2");
    ASSERT_TRUE(held(1));
    const auto second = PutFrom(server.port(), "127.0.0.3");
    const auto third = PutFrom(server.port(), "127.0.0.4");
    TlsTestClient resident(server.port(), "127.0.0.5");
    ASSERT_TRUE(resident.handshake());
    ASSERT_TRUE(resident.send("PUT /device/control?action=open HTTP/1.1\r\nHost: desk\r\nX-Urgent: 1\r\n"
                              "Content-Length: 0\r\n\r\n"));
    // Answered while the first still holds its thread and the others wait.
    EXPECT_EQ(resident.status(), 201);
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    for (const auto* client : {&first, &second, &third})
        EXPECT_EQ((*client)->status(), 201);
    std::lock_guard guard(lock);
    ASSERT_EQ(handled.size(), 4u);
    std::sort(handled.begin() + 2, handled.end());
    EXPECT_EQ(handled, (std::vector<std::string>{"127.0.0.2", "127.0.0.5", "127.0.0.3", "127.0.0.4"}));
}

// Whose a request is, for the owner option: its X-Owner header. The server
// asks on its I/O thread as it hands a request read whole on, so a test
// that has waited for a request to be read knows that the next it sends
// comes behind it.
class OwnerOfRequests {
public:
    std::function<std::string(const HttpsRequest&)> option() {
        return [this](const HttpsRequest& request) {
            std::lock_guard guard(lock_);
            ++read_;
            changed_.notify_all();
            return request.header("X-Owner").value_or("");
        };
    }
    // Until that many requests in all have been read whole.
    bool read(std::size_t count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] { return read_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t read_ = 0;
};

// A handler that notes each request's address, counts the requests of each
// owner that run at once, and holds those of the owners it is given until
// each is released.
class HoldingOwners {
public:
    explicit HoldingOwners(std::set<std::string> held) : held_(std::move(held)) {}
    HttpsServer::Handler handler() {
        return [this](const HttpsRequest& request, HttpsResponse& response) {
            const std::string owner = request.header("X-Owner").value_or("");
            std::unique_lock guard(lock_);
            addresses_.push_back(request.remoteAddress);
            most_[owner] = std::max(most_[owner], ++running_[owner]);
            changed_.notify_all();
            changed_.wait_for(guard, 20s, [&] { return !held_.contains(owner); });
            --running_[owner];
            response.status = 201;
        };
    }
    bool running(const std::string& owner) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] { return running_[owner] > 0; });
    }
    void release(const std::string& owner) {
        std::lock_guard guard(lock_);
        held_.erase(owner);
        changed_.notify_all();
    }
    int mostAtOnce(const std::string& owner) {
        std::lock_guard guard(lock_);
        return most_[owner];
    }
    std::vector<std::string> addresses() {
        std::lock_guard guard(lock_);
        return addresses_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    std::map<std::string, int> running_;
    std::map<std::string, int> most_;
    std::vector<std::string> addresses_;
};

// A client from the address that has sent a PUT of the owner, urgent or
// not.
std::unique_ptr<TlsTestClient> PutOf(int port, const char* from, const std::string& owner, bool urgent = false) {
    return PutFrom(port, from,
                   "PUT /device/control?action=open HTTP/1.1\r\nHost: desk\r\nX-Owner: " + owner +
                       (urgent ? "\r\nX-Urgent: 1" : "") + "\r\nContent-Length: 0\r\n\r\n");
}

// Once the requests read whole so far are with the handlers' pool: a request
// refused before any handler is answered by the I/O thread only after it
// has handed on those it had begun to.
bool PoolHasWhatWasRead(int port) {
    TlsTestClient refused(port, "127.0.0.99");
    return refused.handshake() && refused.send("PUT /x HTTP/1.1\r\nHost: desk\r\n\r\n") && refused.status() == 411;
}

// The requests of one owner (a token asking without pause, from several
// addresses) have one thread at a time, in either lane: its further ones
// wait behind the one that runs, in the order they came, and the threads it
// leaves serve the others meanwhile.
TEST_F(HttpsServerTest, OneOwnersRequestsHoldOneThreadAtATimeInEitherLane) {
    for (const bool urgent : {false, true}) {
        SCOPED_TRACE(urgent ? "urgent" : "ordinary");
        auto o = options();
        o.threads = 4;
        o.urgent = [](const HttpsRequest& request) { return request.header("X-Urgent").has_value(); };
        OwnerOfRequests owners;
        o.owner = owners.option();
        HoldingOwners holding({"a"});
        ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
        std::vector<std::unique_ptr<TlsTestClient>> asking;
        for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
            asking.push_back(PutOf(server.port(), from, "a", urgent));
            ASSERT_TRUE(owners.read(asking.size()));
        }
        ASSERT_TRUE(holding.running("a"));
        // Another owner is answered while the first of them is held.
        EXPECT_EQ(PutOf(server.port(), "127.0.0.5", "b", urgent)->status(), 201);
        holding.release("a");
        for (auto& client : asking)
            EXPECT_EQ(client->status(), 201);
        EXPECT_EQ(holding.mostAtOnce("a"), 1);
        EXPECT_EQ(holding.addresses(),
                  (std::vector<std::string>{"127.0.0.2", "127.0.0.5", "127.0.0.3", "127.0.0.4"}));
        server.stop();
    }
}

// The urgent lane is taken in turn across the owners: one owner's requests,
// however many wait, let another's go before all but the first.
TEST_F(HttpsServerTest, TheUrgentLaneIsTakenInTurnAcrossOwners) {
    auto o = options();
    o.threads = 1;
    o.urgent = [](const HttpsRequest& request) { return request.header("X-Urgent").has_value(); };
    OwnerOfRequests owners;
    o.owner = owners.option();
    HoldingOwners holding({"x"});
    ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
    std::vector<std::unique_ptr<TlsTestClient>> clients;
    clients.push_back(PutOf(server.port(), "127.0.0.2", "x"));
    ASSERT_TRUE(holding.running("x"));
    const std::pair<const char*, const char*> urgent[] = {
        {"127.0.0.3", "a"}, {"127.0.0.4", "a"}, {"127.0.0.5", "a"}, {"127.0.0.6", "b"}};
    for (const auto& [from, owner] : urgent) {
        clients.push_back(PutOf(server.port(), from, owner, true));
        ASSERT_TRUE(owners.read(clients.size()));
    }
    ASSERT_TRUE(PoolHasWhatWasRead(server.port()));
    holding.release("x");
    for (auto& client : clients)
        EXPECT_EQ(client->status(), 201);
    EXPECT_EQ(holding.addresses(),
              (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.6", "127.0.0.4", "127.0.0.5"}));
}

// Urgent requests of many owners take every thread only while nothing else
// waits: once an ordinary one waits, they hold all threads but one, as the
// ordinary ones always do, so that the ordinary ones are still taken.
TEST_F(HttpsServerTest, UrgentRequestsLeaveAThreadToTheOthersThatWait) {
    auto o = options();
    o.threads = 2;
    o.urgent = [](const HttpsRequest& request) { return request.header("X-Urgent").has_value(); };
    OwnerOfRequests owners;
    o.owner = owners.option();
    HoldingOwners holding({"a", "b"});
    ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
    const auto a = PutOf(server.port(), "127.0.0.2", "a", true);
    ASSERT_TRUE(holding.running("a"));
    const auto b = PutOf(server.port(), "127.0.0.3", "b", true);
    ASSERT_TRUE(holding.running("b"));
    std::vector<std::unique_ptr<TlsTestClient>> waiting;
    waiting.push_back(PutOf(server.port(), "127.0.0.4", "c", true));
    ASSERT_TRUE(owners.read(3));
    waiting.push_back(PutOf(server.port(), "127.0.0.5", "o1"));
    ASSERT_TRUE(owners.read(4));
    waiting.push_back(PutOf(server.port(), "127.0.0.6", "o2"));
    ASSERT_TRUE(owners.read(5));
    ASSERT_TRUE(PoolHasWhatWasRead(server.port()));
    // The thread b leaves takes the ordinary ones first, while a holds the
    // other; the urgent one then.
    holding.release("b");
    for (auto& client : waiting)
        EXPECT_EQ(client->status(), 201);
    EXPECT_EQ(holding.addresses(),
              (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.5", "127.0.0.6", "127.0.0.4"}));
    holding.release("a");
    EXPECT_EQ(a->status(), 201);
    EXPECT_EQ(b->status(), 201);
}

// A request waiting behind its owner's is a waiting request as any other:
// dropped when its client goes, answered 503 without its handler once its
// time from its first byte is over; and when the one in front of it is
// dropped, it takes that one's place.
TEST_F(HttpsServerTest, ARequestBehindItsOwnersGoesWithItsClientOrItsTime) {
    auto o = options();
    o.threads = 1;
    o.handlingTimeout = 2s;
    OwnerOfRequests owners;
    o.owner = owners.option();
    HoldingOwners holding({"a"});
    ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
    const auto running = PutOf(server.port(), "127.0.0.2", "a");
    ASSERT_TRUE(holding.running("a"));
    {
        SCOPED_TRACE("its time passed");
        const auto sent = std::chrono::steady_clock::now();
        const auto late = PutOf(server.port(), "127.0.0.3", "a");
        EXPECT_EQ(late->status(), 503);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, o.handlingTimeout + 1s);
    }
    {
        SCOPED_TRACE("its client went, and the one in front of another");
        const auto gone = PutOf(server.port(), "127.0.0.4", "a");
        ASSERT_TRUE(owners.read(3));
        gone->close();
        ASSERT_TRUE(PollUntil([] {}, [&] { return server.connectionsFrom("127.0.0.4") == 0; }, 10s, 5ms));
        // b's first waits for the thread, its second behind it.
        auto first = PutOf(server.port(), "127.0.0.5", "b");
        ASSERT_TRUE(owners.read(4));
        const auto second = PutOf(server.port(), "127.0.0.6", "b");
        ASSERT_TRUE(owners.read(5));
        first->close();
        ASSERT_TRUE(PollUntil([] {}, [&] { return server.connectionsFrom("127.0.0.5") == 0; }, 10s, 5ms));
        holding.release("a");
        EXPECT_EQ(running->status(), 201);
        EXPECT_EQ(second->status(), 201);
    }
    EXPECT_EQ(holding.addresses(), (std::vector<std::string>{"127.0.0.2", "127.0.0.6"}));
}

// A request waiting behind its owner's waits for that owner, not for a
// thread: it takes no waiting place from the other clients of its address
// (the phones behind one router). One owner asking without pause from an
// address, while every thread is busy, still lets another owner's request
// from there wait for a thread and be answered, in either lane.
TEST_F(HttpsServerTest, ARequestBehindItsOwnersTakesNoWaitingPlaceFromAnotherOwnerOfItsAddress) {
    for (const bool urgent : {false, true}) {
        SCOPED_TRACE(urgent ? "urgent" : "ordinary");
        auto o = options();
        o.threads = 2;
        o.maxQueuedPerAddress = 2;
        // Without the urgent option the ordinary requests may hold both
        // threads.
        if (urgent)
            o.urgent = [](const HttpsRequest& request) { return request.header("X-Urgent").has_value(); };
        OwnerOfRequests owners;
        o.owner = owners.option();
        HoldingOwners holding({"h", "g"});
        ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
        // h asks without pause from 127.0.0.2: one of its requests runs, two
        // wait behind it.
        std::vector<std::unique_ptr<TlsTestClient>> h;
        for (int i = 0; i < 3; ++i) {
            h.push_back(PutOf(server.port(), "127.0.0.2", "h", urgent));
            ASSERT_TRUE(owners.read(h.size()));
        }
        ASSERT_TRUE(holding.running("h"));
        // g, from elsewhere, holds the other thread.
        const auto g = PutOf(server.port(), "127.0.0.3", "g", urgent);
        ASSERT_TRUE(holding.running("g"));
        // What waits behind h is bounded by a cap of h's own: its fourth is
        // refused at once.
        EXPECT_EQ(PutOf(server.port(), "127.0.0.4", "h", urgent)->status(), 503);
        // r shares h's address and nothing else.
        const auto r = PutOf(server.port(), "127.0.0.2", "r", urgent);
        ASSERT_TRUE(owners.read(6));
        ASSERT_TRUE(PoolHasWhatWasRead(server.port()));
        holding.release("g");
        EXPECT_EQ(r->status(), 201) << "r was refused for the requests waiting behind h";
        EXPECT_EQ(g->status(), 201);
        holding.release("h");
        for (auto& client : h)
            EXPECT_EQ(client->status(), 201);
        server.stop();
    }
}

// A request waiting behind its owner's has no thread and nothing done for
// it: it waits for its owner, not for a thread. Two addresses, each asking
// for two owners without pause while the one thread is held, fill the
// table with requests read whole, most of them behind their owners; a new
// client still gets its handshake in place of one of those, as it would in
// place of a request still being read.
TEST_F(HttpsServerTest, RequestsWaitingBehindTheirOwnersLeaveAFullTableRoomForANewClient) {
    auto o = options();
    o.threads = 1;
    o.maxConnections = 12;
    o.maxConnectionsPerAddress = 8;
    OwnerOfRequests owners;
    o.owner = owners.option();
    const std::pair<const char*, const char*> asking[] = {
        {"127.0.0.2", "a1"}, {"127.0.0.2", "a2"}, {"127.0.0.3", "b1"}, {"127.0.0.3", "b2"}};
    HoldingOwners holding({"a1", "a2", "b1", "b2"});
    ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
    std::vector<std::unique_ptr<TlsTestClient>> clients;
    for (const auto& [from, owner] : asking)
        for (int i = 0; i < 3; ++i) {
            clients.push_back(PutOf(server.port(), from, owner));
            ASSERT_TRUE(owners.read(clients.size()));
        }
    TlsTestClient resident(server.port(), "127.0.0.10");
    EXPECT_TRUE(resident.handshake()) << "the full table took no new client in";
    EXPECT_TRUE(resident.send("PUT /device/control?action=open HTTP/1.1\r\nHost: desk\r\nX-Owner: r\r\n"
                              "Content-Length: 0\r\n\r\n"));
    for (const auto& a : asking)
        holding.release(a.second);
    EXPECT_EQ(resident.status(), 201);
    server.stop();
}

// A request behind its owner's has its lane judged again when it leaves the
// owner's backlog: one read while its owner was nobody the urgent option
// knew (the desk just started, no token accepted yet) goes in the urgent
// lane if its owner has become urgent meanwhile, before the ordinary
// requests that came earlier, and the other way round.
TEST_F(HttpsServerTest, ARequestLeavingItsOwnersBacklogHasItsLaneJudgedAgain) {
    struct Case {
        const char* name;
        bool urgentWhenRead;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"became urgent", false, {"127.0.0.2", "127.0.0.4", "127.0.0.3"}},
        {"no longer urgent", true, {"127.0.0.2", "127.0.0.3", "127.0.0.4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options();
        o.threads = 1;
        std::mutex lock;
        std::set<std::string> urgentOwners;
        if (c.urgentWhenRead)
            urgentOwners.insert("a");
        o.urgent = [&](const HttpsRequest& request) {
            std::lock_guard guard(lock);
            return urgentOwners.contains(request.header("X-Owner").value_or(""));
        };
        OwnerOfRequests owners;
        o.owner = owners.option();
        HoldingOwners holding({"a"});
        ASSERT_TRUE(server.start(o, holding.handler())) << server.error();
        // a's first holds the thread, its second waits behind it; o's waits
        // in the ordinary lane (urgent ones of a: in the urgent lane after
        // its first).
        const auto first = PutOf(server.port(), "127.0.0.2", "a");
        ASSERT_TRUE(holding.running("a"));
        const auto second = PutOf(server.port(), "127.0.0.4", "a");
        ASSERT_TRUE(owners.read(2));
        const auto other = PutOf(server.port(), "127.0.0.3", "o");
        ASSERT_TRUE(owners.read(3));
        ASSERT_TRUE(PoolHasWhatWasRead(server.port()));
        {
            std::lock_guard guard(lock);
            if (c.urgentWhenRead)
                urgentOwners.clear();
            else
                urgentOwners.insert("a");
        }
        holding.release("a");
        for (const auto* client : {&first, &second, &other})
            EXPECT_EQ((*client)->status(), 201);
        EXPECT_EQ(holding.addresses(), c.order);
        server.stop();
    }
}

// A request's time runs from its first byte, wherever it waits: one sent
// behind another on the same connection has no more time for having waited
// for the first's answer. Its handler asks once the second's time is over.
TEST_F(HttpsServerTest, ARequestSentBehindAnotherHasItsTimeFromItsFirstByte) {
    auto o = options();
    o.handlingTimeout = 2s;
    ASSERT_TRUE(server.start(o, [](const HttpsRequest& request, HttpsResponse& response) {
        // The first is answered within its time, the second asks 2.8 s after
        // both were sent.
        std::this_thread::sleep_for(request.path == "/first" ? 1600ms : 1200ms);
        response.status = request.clientWaits() ? 201 : 504;
    })) << server.error();
    TlsTestClient client(server.port());
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.send("PUT /first HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\n\r\n"
                            "PUT /second HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\n\r\n"));
    const std::string answers = client.answers(2);
    EXPECT_EQ(answers.rfind("HTTP/1.1 201", 0), 0u) << answers;
    const auto second = answers.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos) << answers;
    EXPECT_NE(answers.substr(second, 12), "HTTP/1.1 201") << "the second was acted on past its time";
}

// Nothing is done for a client that has gone: a handler that runs sees its
// client close, a request whose client closes while it waits for a thread
// never reaches its handler, and one that waits past its time is answered
// 503 without it.
TEST_F(HttpsServerTest, NothingIsDoneForAClientThatHasGone) {
    auto o = options();
    o.threads = 1;
    o.handlingTimeout = 2s;
    HoldingHandler holding;
    std::atomic<bool> closeSeenInTime{false};
    ASSERT_TRUE(server.start(o, holding.handler([&](const HttpsRequest& request) {
        PollUntil([] {}, [&] { return !request.clientWaits(); }, 10s, 5ms);
        closeSeenInTime = !request.clientWaits() && std::chrono::steady_clock::now() < request.deadline;
    }))) << server.error();
    const auto running = PutFrom(server.port(), "127.0.0.2");
    ASSERT_TRUE(holding.waitUntilHeld());
    running->close();
    // Closed as soon as its request is sent.
    PutFrom(server.port(), "127.0.0.3");
    const auto late = PutFrom(server.port(), "127.0.0.4");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(late->status(), 503);
    EXPECT_LT(std::chrono::steady_clock::now() - before, o.handlingTimeout + 1s);
    holding.release();
    // Served after whatever still waited.
    EXPECT_EQ(PutFrom(server.port(), "127.0.0.5")->status(), 201);
    EXPECT_TRUE(closeSeenInTime) << "the running handler did not see its client close";
    EXPECT_EQ(holding.addresses(), (std::vector<std::string>{"127.0.0.2", "127.0.0.5"}));
}

TEST_F(HttpsServerTest, AStopDoesNotWaitForIdleClients) {
    auto o = options();
    o.requestTimeout = 30s;
    o.keepAliveTimeout = 30s;
    ASSERT_TRUE(start(o)) << server.error();
    // One says nothing after connecting; one has finished its handshake and
    // says nothing more.
    TlsTestClient silent(server.port());
    TlsTestClient handshaken(server.port());
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(handshaken.handshake(TLS1_3_VERSION));
    std::this_thread::sleep_for(100ms);

    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE(server.isRunning());
    EXPECT_TRUE(silent.closedWithin(1s));
}

// A stop meets every state a connection can be in: a request whose handler
// runs (its answer comes after the stop has closed the connection), one
// read whole and waiting for a thread (dropped, its handler never runs), a
// head read half-way. Each connection is closed, the running handler is
// waited for, and nothing is touched after it is freed.
TEST_F(HttpsServerTest, AStopClosesConnectionsInEveryStateAndWaitsForTheRunningHandler) {
    auto o = options();
    o.threads = 1;
    // Only the stop may close them.
    o.requestTimeout = o.keepAliveTimeout = o.writeTimeout = 60s;
    std::mutex gate;
    std::condition_variable changed;
    bool running = false, released = false;
    std::atomic<int> calls{0};
    ASSERT_TRUE(server.start(o, [&](const HttpsRequest&, HttpsResponse& response) {
        ++calls;
        std::unique_lock guard(gate);
        running = true;
        changed.notify_all();
        changed.wait_for(guard, 20s, [&] { return released; });
        response.body = "late";
    })) << server.error();
    const std::string request = "PUT /device/control HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\n\r\n";
    TlsTestClient handled(server.port()), queued(server.port()), halfHead(server.port());
    ASSERT_TRUE(handled.handshake(TLS1_3_VERSION));
    ASSERT_TRUE(handled.send(request));
    {
        std::unique_lock guard(gate);
        ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return running; }));
    }
    ASSERT_TRUE(queued.handshake(TLS1_3_VERSION));
    ASSERT_TRUE(queued.send(request));
    ASSERT_TRUE(halfHead.handshake(TLS1_3_VERSION));
    ASSERT_TRUE(halfHead.send("PUT /device/control HTTP/1.1\r\nHost: de"));

    std::atomic<bool> stopped{false};
    std::thread stopping([&] {
        server.stop();
        stopped = true;
    });
    // The connections close while the handler still runs.
    EXPECT_TRUE(halfHead.endsWithoutAnswer());
    EXPECT_TRUE(queued.endsWithoutAnswer());
    EXPECT_TRUE(handled.endsWithoutAnswer());
    EXPECT_FALSE(stopped) << "the stop did not wait for the running handler";
    {
        std::lock_guard guard(gate);
        released = true;
        changed.notify_all();
    }
    stopping.join();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(calls, 1) << "the request waiting for a thread was dropped";
}

// A client that stops half-way holds its connection only until the
// deadline of the step it stopped at, whatever the other deadlines are: its
// address's only place is free again after it, for a client that asks
// whole.
TEST_F(HttpsServerTest, AClientThatStopsHalfWayLosesItsConnectionAtThatStepsDeadline) {
    struct Case {
        const char* name;
        std::chrono::milliseconds HttpsServer::Options::*deadline;
        // What the client does before it stops; the answers are never read.
        bool handshake;
        int requests;
    };
    const Case cases[] = {
        {"says nothing after connecting", &HttpsServer::Options::requestTimeout, false, 0},
        {"asks nothing after the handshake", &HttpsServer::Options::keepAliveTimeout, true, 0},
        {"never reads its answers", &HttpsServer::Options::writeTimeout, true, 32},
    };
    const std::string big(1 << 20, 'x');
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto o = options();
        o.maxConnectionsPerAddress = 1;
        o.requestTimeout = o.keepAliveTimeout = o.writeTimeout = 60s;
        o.*k.deadline = 2s;
        ASSERT_TRUE(server.start(o, [&big](const HttpsRequest&, HttpsResponse& response) { response.body = big; }))
            << server.error();
        const auto served = [&] {
            HttpRequest c;
            trust(c);
            return c.get(url("/")) && c.status() == 200;
        };
        {
            TlsTestClient stuck(server.port());
            ASSERT_TRUE(stuck.connected());
            if (k.handshake)
                ASSERT_TRUE(stuck.handshake(TLS1_3_VERSION));
            std::string requests;
            for (int i = 0; i < k.requests; ++i)
                requests += "GET / HTTP/1.1\r\nHost: desk\r\n\r\n";
            ASSERT_TRUE(stuck.send(requests));
            EXPECT_FALSE(served()) << "the stuck client does not hold its address's place";
            bool freed = false;
            const auto cap = std::chrono::steady_clock::now() + 20s;
            while (!freed && std::chrono::steady_clock::now() < cap)
                if (!(freed = served()))
                    std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(freed);
        }
        server.stop();
    }
}

// The server's I/O thread must not run out of work before a stop asks it to
// close everything: a connection accepted just after the stop began leaves
// no new accept behind it, and with no other connection the thread would
// end, leaving the stop waiting for good. Each connection here is over the
// cap and closed at once, so none keeps the thread busy.
TEST_F(HttpsServerTest, AStopWhileClientsConnectEnds) {
    auto o = options();
    o.maxConnectionsPerAddress = 0;
    std::atomic<int> port{0};
    std::atomic<bool> done{false};
    std::thread connecting([&] {
        while (!done)
            if (const int p = port)
                TlsTestClient c(p);
    });
    bool stuck = false;
    for (int cycle = 0; cycle < 200 && !stuck; ++cycle) {
        auto* s = new HttpsServer;
        ASSERT_TRUE(s->start(o, [](const HttpsRequest&, HttpsResponse&) {})) << s->error();
        port = s->port();
        std::this_thread::sleep_for(1ms);
        auto stopped = std::make_shared<std::promise<void>>();
        auto ended = stopped->get_future();
        std::thread([s, stopped] {
            s->stop();
            delete s;
            stopped->set_value();
        }).detach();
        // A stuck stop keeps its server and thread: they cannot be ended.
        stuck = ended.wait_for(20s) != std::future_status::ready;
        EXPECT_FALSE(stuck) << "the stop of cycle " << cycle << " never ended";
    }
    done = true;
    connecting.join();
}

TEST_F(HttpsServerTest, AKeyWithItsPasswordServesAndUnusableFilesAreRefused) {
    TestCertificate locked("vemtis");
    ASSERT_TRUE(locked.ready());
    auto o = options(&locked);
    o.keyPassword = "vemtis";
    ASSERT_TRUE(start(o)) << server.error();
    HttpRequest c;
    c.setCaFile(locked.certFile());
    ASSERT_TRUE(c.get(url("/"))) << c.error();
    EXPECT_EQ(c.status(), 201);
    const int taken = server.port();

    struct Case {
        const char* name;
        std::string cert, key, password;
        int port;
    };
    const Case cases[] = {
        {"missing certificate", locked.folder().string() + "/none.pem", locked.keyFile(), "vemtis", 0},
        {"wrong password", locked.certFile(), locked.keyFile(), "other", 0},
        {"key of another certificate", locked.certFile(), certificate.keyFile(), "", 0},
        {"port taken", locked.certFile(), locked.keyFile(), "vemtis", taken},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HttpsServer other;
        auto bad = options();
        bad.certFile = k.cert;
        bad.keyFile = k.key;
        bad.keyPassword = k.password;
        bad.port = k.port;
        EXPECT_FALSE(other.start(bad, [](const HttpsRequest&, HttpsResponse&) {}));
        EXPECT_FALSE(other.error().empty());
        EXPECT_FALSE(other.isRunning());
    }
}

}  // namespace
