#include "platform/net/HttpsServer.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/HttpRequest.h"
#include "tests/support/TestCertificate.h"

namespace {

using platform::net::HttpRequest;
using platform::net::HttpsRequest;
using platform::net::HttpsResponse;
using platform::net::HttpsServer;
using namespace std::chrono_literals;

// A TCP connection to 127.0.0.1 that may then talk TLS with a chosen
// highest version.
class RawClient {
public:
    explicit RawClient(int port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval limit{10, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawClient() {
        if (ssl_)
            SSL_free(ssl_);
        if (ctx_)
            SSL_CTX_free(ctx_);
        ::close(socket_);
    }

    bool connected() const { return connected_; }

    // The handshake with at most the given version; security level 0, so
    // that only the server can be what refuses an old version.
    bool handshake(int maxVersion) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_security_level(ctx_, 0);
        SSL_CTX_set_cipher_list(ctx_, "ALL:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, socket_);
        return SSL_connect(ssl_) == 1;
    }

    // Whether the server closed the connection within the time.
    bool closedWithin(std::chrono::milliseconds limit) {
        timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char byte = 0;
        return ::recv(socket_, &byte, 1, 0) == 0;
    }

private:
    int socket_ = -1;
    bool connected_ = false;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

class HttpsServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(certificate.ready()) << "openssl could not make a certificate"; }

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
    void trust(HttpRequest& c) const { c.setCaFile(certificate.certFile()); }

    TestCertificate certificate;
    std::mutex lock;
    std::vector<HttpsRequest> seen;
    std::atomic<int> handled{0};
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

TEST_F(HttpsServerTest, OnlyTls12OrLaterIsSpoken) {
    ASSERT_TRUE(start(options())) << server.error();
    RawClient old(server.port());
    ASSERT_TRUE(old.connected());
    EXPECT_FALSE(old.handshake(TLS1_1_VERSION));
    RawClient current(server.port());
    ASSERT_TRUE(current.connected());
    EXPECT_TRUE(current.handshake(TLS1_2_VERSION));
}

TEST_F(HttpsServerTest, ABodyOverTheLimitIsRefusedBeforeTheHandler) {
    auto o = options();
    o.maxBodyBytes = 1000;
    ASSERT_TRUE(start(o)) << server.error();
    HttpRequest c;
    trust(c);
    c.setBody(std::string(999, 'x'), "text/plain");
    ASSERT_TRUE(c.put(url("/a")));
    EXPECT_EQ(c.status(), 201);
    c.setBody(std::string(100'000, 'x'), "text/plain");
    c.put(url("/a"));
    EXPECT_EQ(c.status(), 413);
    EXPECT_EQ(handled, 1);
}

TEST_F(HttpsServerTest, AStopDoesNotWaitForIdleClients) {
    auto o = options();
    o.readTimeout = 30s;
    o.keepAliveTimeout = 30s;
    ASSERT_TRUE(start(o)) << server.error();
    // One says nothing after connecting; one has finished its handshake and
    // says nothing more.
    RawClient silent(server.port());
    RawClient handshaken(server.port());
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(handshaken.handshake(TLS1_3_VERSION));
    std::this_thread::sleep_for(100ms);

    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE(server.isRunning());
    EXPECT_TRUE(silent.closedWithin(1s));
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
