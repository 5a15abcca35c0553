#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>

#include "platform/net/HttpsServer.h"
#include "platform/net/TcpServer.h"
#include "tests/support/InheritingChild.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/LoopbackClients.h"

namespace {

using platform::net::Connection;
using platform::net::HttpsRequest;
using platform::net::HttpsResponse;
using platform::net::HttpsServer;
using platform::net::ReadResult;
using platform::net::TcpServer;
using namespace std::chrono_literals;

// A plain TCP connection to 127.0.0.1; errno of a refused connect is kept.
class PlainClient {
public:
    explicit PlainClient(int port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{5, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        error_ = connected_ ? 0 : errno;
    }
    ~PlainClient() { ::close(socket_); }

    bool refused() const { return !connected_ && error_ == ECONNREFUSED; }
    // The reply to the text, as much of it as comes in one read.
    std::string roundTrip(const std::string& text) {
        if (::send(socket_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return {};
        char buffer[256];
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }
    // The server has ended the connection, rather than kept silent for 5 s.
    bool closedByServer() {
        char byte;
        const ssize_t got = ::recv(socket_, &byte, 1, 0);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int socket_ = -1;
    bool connected_ = false;
    int error_ = 0;
};

// The sockets a process holds.
std::set<std::string> SocketsOf(pid_t pid) {
    std::set<std::string> sockets;
    for (const auto& [fd, target] : DescriptorsOf(pid))
        if (target.starts_with("socket:"))
            sockets.insert(target);
    return sockets;
}

// A child started while a server runs, by a plain fork and exec that
// closes nothing, holds none of the server's sockets: once the server stops,
// its port refuses connections and a new server listens there at once, and
// the connections the server let go reach their clients as closed.
TEST(ServersAndChildren, AChildHoldsNoneOfTheEncodersServersSockets) {
    const std::set<std::string> before = SocketsOf(::getpid());
    TcpServer server;
    TcpServer::Options options;
    options.bindAddress = "127.0.0.1";
    // Echoes until the peer says "bye", then lets the connection go.
    ASSERT_TRUE(server.start(options, [](Connection& connection) {
        for (;;) {
            const ReadResult got = connection.readSome(64);
            if (!got.ok() || std::string(got.bytes.begin(), got.bytes.end()) == "bye" ||
                !connection.write(got.bytes))
                return;
        }
    })) << server.error();
    const int port = server.port();
    PlainClient kept(port), letGo(port);
    ASSERT_EQ(kept.roundTrip("a"), "a");
    ASSERT_EQ(letGo.roundTrip("b"), "b");

    InheritingChild child;
    ASSERT_GT(child.pid(), 0);
    for (const std::string& socket : SocketsOf(child.pid()))
        EXPECT_TRUE(before.contains(socket)) << "the child holds " << socket;

    EXPECT_EQ(letGo.roundTrip("bye"), "");
    EXPECT_TRUE(letGo.closedByServer()) << "a connection the handler let go";
    server.stop();
    EXPECT_TRUE(kept.closedByServer()) << "a connection the stop closed";
    EXPECT_TRUE(PlainClient(port).refused()) << "nothing listens after the stop";
    TcpServer again;
    options.port = static_cast<std::uint16_t>(port);
    EXPECT_TRUE(again.start(options, [](Connection&) {})) << again.error();
}

TEST(ServersAndChildren, AChildHoldsNoneOfTheEndpointsSockets) {
    std::signal(SIGPIPE, SIG_IGN);
    TestCertificate certificate;
    ASSERT_TRUE(certificate.ready());
    const std::set<std::string> before = SocketsOf(::getpid());
    HttpsServer::Options options;
    options.bindAddress = "127.0.0.1";
    options.port = 0;
    options.certFile = certificate.certFile();
    options.keyFile = certificate.keyFile();
    // A connection idle this long after its request is let go; one in the
    // middle of a request is held until the stop.
    options.keepAliveTimeout = 2s;
    options.requestTimeout = 60s;
    const auto answer = [](const HttpsRequest&, HttpsResponse& response) {
        response.status = 200;
        response.body = "{}";
    };
    HttpsServer server;
    ASSERT_TRUE(server.start(options, answer)) << server.error();
    const int port = server.port();
    TlsTestClient letGo(port), kept(port);
    ASSERT_TRUE(letGo.handshake() && kept.handshake());
    ASSERT_EQ(letGo.put("/", "t"), 200);
    ASSERT_TRUE(kept.send("PUT / HTTP/1.1\r\n"));

    InheritingChild child;
    ASSERT_GT(child.pid(), 0);
    for (const std::string& socket : SocketsOf(child.pid()))
        EXPECT_TRUE(before.contains(socket)) << "the child holds " << socket;

    EXPECT_TRUE(letGo.closedByServer()) << "a connection idle past its time";
    server.stop();
    EXPECT_TRUE(kept.closedByServer()) << "a connection the stop closed";
    EXPECT_TRUE(PlainClient(port).refused()) << "nothing listens after the stop";
    HttpsServer again;
    options.port = port;
    EXPECT_TRUE(again.start(options, answer)) << again.error();
}

} // namespace
