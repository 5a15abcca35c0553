#include "platform/net/TcpServer.h"

#include <asio.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::net::Connection;
using platform::net::IoStatus;
using platform::net::ReadResult;
using platform::net::TcpServer;
using namespace std::chrono_literals;

// Sends back whatever comes until the connection ends.
void echo(Connection& connection)
{
    for (;;) {
        ReadResult got = connection.readSome(4096);
        if (!got.ok() || !connection.write(got.bytes))
            return;
    }
}

// A blocking client on 127.0.0.1. Its reads give up after a while so a
// server fault fails the test instead of hanging it.
class Client {
public:
    explicit Client(std::uint16_t port) : socket_(io_)
    {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        timeval limit{10, 0};
        ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }

    void send(const std::string& text) { asio::write(socket_, asio::buffer(text)); }

    // n bytes, or nothing when the server closed (or went silent) first.
    std::optional<std::string> receive(std::size_t n)
    {
        std::string text(n, '\0');
        asio::error_code ec;
        asio::read(socket_, asio::buffer(text), ec);
        if (ec)
            return std::nullopt;
        return text;
    }

    std::optional<std::string> roundTrip(const std::string& text)
    {
        send(text);
        return receive(text.size());
    }

    // True when the server has closed this connection.
    bool closedByServer()
    {
        char byte;
        asio::error_code ec;
        socket_.read_some(asio::buffer(&byte, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }

    void close() { socket_.close(); }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

TcpServer::Options localOptions()
{
    TcpServer::Options options;
    options.bindAddress = "127.0.0.1";
    return options;
}

void waitForCount(const TcpServer& server, std::size_t count)
{
    while (server.connectionCount() != count)
        std::this_thread::sleep_for(1ms);
}

TEST(TcpServer, EchoesOnAnyFreePort)
{
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), echo)) << server.error();
    ASSERT_NE(server.port(), 0);
    Client client(server.port());
    EXPECT_EQ(client.roundTrip("hello"), "hello");
    EXPECT_EQ(client.roundTrip(std::string(10000, 'x')), std::string(10000, 'x'));
}

TEST(TcpServer, ServesTwoConnectionsAtOnce)
{
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), echo)) << server.error();
    Client first(server.port());
    ASSERT_EQ(first.roundTrip("one"), "one");
    // The first handler is still blocked in its read; the second gets its
    // own thread.
    Client second(server.port());
    EXPECT_EQ(second.roundTrip("two"), "two");
    EXPECT_EQ(first.roundTrip("again"), "again");
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST(TcpServer, ConnectionsOverTheBoundAreClosedAtOnce)
{
    auto options = localOptions();
    options.maxConnections = 1;
    TcpServer server;
    ASSERT_TRUE(server.start(options, echo)) << server.error();

    auto first = std::make_unique<Client>(server.port());
    ASSERT_EQ(first->roundTrip("in"), "in");
    Client refused(server.port());
    EXPECT_TRUE(refused.closedByServer());
    EXPECT_EQ(first->roundTrip("still"), "still");

    // A place freed is a place for the next.
    first.reset();
    waitForCount(server, 0);
    Client next(server.port());
    EXPECT_EQ(next.roundTrip("next"), "next");
}

TEST(TcpServer, ReportsThePeersIPv4)
{
    std::promise<std::uint32_t> peer;
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), [&](Connection& connection) { peer.set_value(connection.peerIPv4()); }))
        << server.error();
    Client client(server.port());
    EXPECT_EQ(peer.get_future().get(), 0x7f000001u);
}

TEST(TcpServer, AReadThatTimesOutKeepsWhatCameForTheNext)
{
    std::promise<IoStatus> firstRead;
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), [&](Connection& connection) {
        firstRead.set_value(connection.read(4, 50ms).status);
        ReadResult whole = connection.read(4);
        if (whole.ok())
            connection.write(whole.bytes);
    })) << server.error();
    Client client(server.port());
    client.send("ab");
    EXPECT_EQ(firstRead.get_future().get(), IoStatus::Timeout);
    client.send("cd");
    EXPECT_EQ(client.receive(4), "abcd");
}

TEST(TcpServer, AReadTakesWhatItAsksAndLeavesTheRestForTheNext)
{
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), [](Connection& connection) {
        for (std::size_t n : {3, 5, 2}) {
            ReadResult got = connection.read(n);
            if (!got.ok() || !connection.write(got.bytes) || !connection.write(std::vector<std::uint8_t>{'|'}))
                return;
        }
    })) << server.error();
    Client client(server.port());
    client.send("abcdefgh");  // one segment for the first two reads
    EXPECT_EQ(client.receive(10), "abc|defgh|");
    client.send("ij");
    EXPECT_EQ(client.receive(3), "ij|");
}

TEST(TcpServer, AReadWithNoTimeLeftTakesWhatHasCome)
{
    std::promise<void> firstTaken;
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), [&](Connection& connection) {
        ReadResult first = connection.read(1);
        firstTaken.set_value();
        // The second byte is sent only now, so it waits in the socket, not
        // in what the first read took.
        const auto cap = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < cap) {
            ReadResult second = connection.read(1, 0ms);
            if (second.ok()) {
                first.bytes.insert(first.bytes.end(), second.bytes.begin(), second.bytes.end());
                connection.write(first.bytes);
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    })) << server.error();
    Client client(server.port());
    client.send("a");
    firstTaken.get_future().get();
    client.send("b");
    EXPECT_EQ(client.receive(2), "ab");
}

TEST(TcpServer, StopClosesOpenConnectionsAndJoinsTheirThreads)
{
    std::promise<IoStatus> ended;
    std::atomic<bool> returned{false};
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), [&](Connection& connection) {
        ReadResult hello = connection.readSome(16);
        connection.write(hello.bytes);
        // Waits far longer than any test: only stop() can end it.
        ended.set_value(connection.read(1, std::chrono::hours(1)).status);
        returned = true;
    })) << server.error();
    Client client(server.port());
    ASSERT_EQ(client.roundTrip("hi"), "hi");

    server.stop();
    EXPECT_TRUE(returned);  // stop() came back only after the handler did
    EXPECT_EQ(ended.get_future().get(), IoStatus::Closed);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.connectionCount(), 0u);
    EXPECT_TRUE(client.closedByServer());
    EXPECT_THROW(Client{server.port()}, asio::system_error);  // nothing listens any more
}

// The process's CPU time, user and system, so far.
std::chrono::microseconds cpuTime()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto of = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// A connection waiting while the process has no descriptor left cannot be
// accepted: the accepting thread tries again only after a pause rather
// than spinning on a core, and takes it once descriptors are back.
TEST(TcpServer, OutOfDescriptorsTheAcceptWaitsWithoutSpinningAndThenServes)
{
    TcpServer server;
    ASSERT_TRUE(server.start(localOptions(), echo)) << server.error();
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    timeval limit{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // The undefined-behaviour sanitizer's first check of a call on an error
    // category needs descriptors of its own: it is made here, while there
    // are some.
    volatile bool warm = std::error_code(EMFILE, std::system_category()) == asio::error::operation_aborted;
    (void)warm;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    int highest = client;
    for (int fd = 0; fd < 65536; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            highest = std::max(highest, fd);
    rlimit low = before;
    low.rlim_cur = static_cast<rlim_t>(highest + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(client)) >= 0;)
        fillers.push_back(fd);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // The accepting thread meets the connection and no descriptor for it.
    const auto spent = cpuTime();
    std::this_thread::sleep_for(500ms);
    const auto used = cpuTime() - spent;

    for (const int fd : fillers)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(connected);
    EXPECT_LT(used, 250ms) << "the accepting thread spun while no descriptor was left";
    ASSERT_EQ(::send(client, "hi", 2, MSG_NOSIGNAL), 2);
    char answer[2] = {};
    EXPECT_EQ(::recv(client, answer, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(answer, 2), "hi");
    ::close(client);
}

TEST(TcpServer, StartRefusesWhatCannotBeListenedOn)
{
    TcpServer holder;
    ASSERT_TRUE(holder.start(localOptions(), echo)) << holder.error();

    struct Case {
        const char* name;
        std::string address;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"not an address", "127.0.0", 0},
        {"port taken", "127.0.0.1", holder.port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpServer server;
        TcpServer::Options options;
        options.bindAddress = c.address;
        options.port = c.port;
        EXPECT_FALSE(server.start(options, echo));
        EXPECT_FALSE(server.error().empty());
        EXPECT_FALSE(server.isRunning());
    }
    EXPECT_FALSE(holder.start(localOptions(), echo));  // already running
}

}  // namespace
