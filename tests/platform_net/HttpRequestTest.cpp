#include "platform/net/HttpRequest.h"
#include "platform/net/TcpServer.h"

#include <httplib.h>

#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

// A resolver that does not answer, for one name only: once held, its lookups
// wait until the test lets them go (or a minute passes, should a test fail
// first).
// curl looks names up on a thread of its own with getaddrinfo, which this
// definition takes the place of in the whole test program.
namespace heldLookup {
constexpr std::string_view Name = "kandor-held-lookup.test";
std::mutex lock;
std::condition_variable changed;
int started = 0;
bool released = true;

void hold()
{
    std::lock_guard guard(lock);
    started = 0;
    released = false;
}

bool waitForStart()
{
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [] { return started > 0; });
}

void release()
{
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
}
}  // namespace heldLookup

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && node == heldLookup::Name) {
        std::unique_lock guard(heldLookup::lock);
        ++heldLookup::started;
        heldLookup::changed.notify_all();
        heldLookup::changed.wait_for(guard, std::chrono::minutes(1), [] { return heldLookup::released; });
        return EAI_AGAIN;
    }
    return real(node, service, hints, result);
}

namespace {

using platform::net::HttpRequest;
using platform::net::Method;
using platform::net::MultipartPart;

const std::string& largeBody()
{
    static const std::string body = [] {
        std::string b(HttpRequest::defaultResponseLimit + 4096, '\0');
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>((i * 2654435761u) >> 13);
        return b;
    }();
    return body;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Requests to "/hold" get no answer until the test lets them go (or ten
// seconds pass, should a test fail before it does).
class HeldAnswers {
public:
    void hold()
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }
    bool waitForArrivals(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool released_ = false;
};

// A certificate for 127.0.0.1, made fresh for the run, and an HTTPS server on
// 127.0.0.1 using it: the client must refuse it until told to trust it.
class HttpsPeer {
public:
    HttpsPeer() : server_([this](httplib::Server& server) { route(server); }) {}
    ~HttpsPeer() { held.release(); }

    bool ready() const { return server_.ready(); }
    const std::string& certFile() const { return server_.certFile(); }
    std::string url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(server_.port()) + path;
    }

    HeldAnswers held;

private:
    void route(httplib::Server& server)
    {
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            held.hold();
            res.set_content("late", "text/plain");
        });
        server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        // The body as it came, with its type first, so tests see the exact
        // encoding and order.
        server.Post("/raw", [](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
            std::string body;
            reader([&](const char* data, size_t size) {
                body.append(data, size);
                return true;
            });
            res.set_content(req.get_header_value("Content-Type") + "\n" + body, "text/plain");
        });
        const auto methodEcho = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        server.Put("/method", methodEcho);
        server.Delete("/method", methodEcho);
        const auto headerEcho = [](const httplib::Request& req, httplib::Response& res) {
            std::string lines;
            for (const auto& [name, value] : req.headers)
                lines += name + ": " + value + "\n";
            res.set_content(lines, "text/plain");
        };
        server.Get("/headers", headerEcho);
        server.Post("/headers", headerEcho);
        server.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc; Path=/");
            res.set_content("set", "text/plain");
        });
        // Larger than the limit of an answer kept in memory.
        server.Get("/download", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"kopia.kobackup\"");
            res.set_content(largeBody(), "application/octet-stream");
        });
        // Some bytes, then silence.
        server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) {
                                             std::this_thread::sleep_for(std::chrono::seconds(4));
                                             return false;
                                         }
                                         sink.write("0123456789", 10);
                                         return true;
                                     });
        });
        server.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // Sends the client on to the address in "to", keeping its method
        // and body.
        server.Post("/redirect", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 307;
            res.set_header("Location", req.get_param_value("to"));
        });
    }

    HttpsTestServer server_;
};

class HttpRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new HttpsPeer; }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(peer_->ready()) << "HTTPS peer did not start (openssl, port)"; }

    // A client that trusts the peer's certificate, as the cloud calls will
    // trust the cloud's through the system's CAs.
    static std::unique_ptr<HttpRequest> client()
    {
        auto request = std::make_unique<HttpRequest>();
        request->setCaFile(peer_->certFile());
        return request;
    }

    static HttpsPeer* peer_;
};

HttpsPeer* HttpRequestTest::peer_ = nullptr;

// A TCP listener that accepts at the kernel level and never says a word: the
// TLS handshake waits for ever.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (accepted_ >= 0)
            ::close(accepted_);
        ::close(fd_);
    }
    // Returns once a client has connected: its request is then under way.
    void acceptOne() { accepted_ = ::accept(fd_, nullptr, nullptr); }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_ = -1;
    int accepted_ = -1;
    int port_ = 0;
};

TEST_F(HttpRequestTest, EveryCompletedExchangeIsTrueAndTheStatusTellsTheOutcome)
{
    auto request = client();
    ASSERT_TRUE(request->get(peer_->url("/ok"))) << request->error();
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->responseText(), "hello");
    EXPECT_TRUE(request->error().empty());

    // A second request on the same object: only its own answer is kept.
    ASSERT_TRUE(request->get(peer_->url("/missing"))) << request->error();
    EXPECT_EQ(request->status(), 404);
    EXPECT_EQ(request->responseText(), "nope");
}

TEST_F(HttpRequestTest, FormFieldsGoUrlEncodedInOrderAndWinOverParts)
{
    auto request = client();
    request->addField("token", "a b&c");
    request->addField("mail", "x@y.pl");
    request->addField("token", "zażółć");
    // Fields and parts both set: the fields are sent, the parts are not.
    request->addPart({"ignored", "data", "", "", {}});
    ASSERT_TRUE(request->post(peer_->url("/raw"))) << request->error();
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->responseText(), "application/x-www-form-urlencoded\n"
                                       "token=a%20b%26c&mail=x%40y.pl&token=za%C5%BC%C3%B3%C5%82%C4%87");
}

// A plain-HTTP peer that writes its answers byte by byte, so a test chooses
// how a body is framed, and counts the requests that reached it. The HTTPS
// peer's parser keeps no header of a part beyond its type, so the multipart
// tests read the parts on the wire from its echo:
//   /redirect?to=URL  307 to URL
//   /body/FORM/SIZE   SIZE bytes framed by FORM: "length" (Content-Length),
//                     "chunked", "close" (no length, the end of the
//                     connection ends the body), or "gzip" (with a length,
//                     said to be compressed: the client, asking for no
//                     coding, keeps and counts it as it came)
//   anything else     the request exactly as it came
class WirePeer {
public:
    WirePeer()
    {
        platform::net::TcpServer::Options options;
        options.bindAddress = "127.0.0.1";
        started_ = server_.start(options, [this](platform::net::Connection& connection) { serve(connection); });
    }
    bool ready() const { return started_; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    int arrivals() const { return arrivals_; }
    static std::string body(std::size_t size)
    {
        std::string b(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            b[i] = static_cast<char>('a' + i % 26);
        return b;
    }

private:
    void serve(platform::net::Connection& connection)
    {
        std::string request;
        std::size_t headEnd;
        while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
            auto got = connection.readSome(4096);
            if (!got.ok())
                return;
            request.append(got.bytes.begin(), got.bytes.end());
        }
        const std::string head = request.substr(0, headEnd);
        const auto at = head.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        const std::size_t total = headEnd + 4 + length;
        if (request.size() < total) {
            auto rest = connection.read(total - request.size());
            if (!rest.ok())
                return;
            request.append(rest.bytes.begin(), rest.bytes.end());
        }
        ++arrivals_;
        const std::size_t pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        std::string answer;
        if (path.rfind("/redirect?to=", 0) == 0) {
            answer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + path.substr(13) +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else if (path.rfind("/redirect-chunked?to=", 0) == 0) {
            answer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + path.substr(21) +
                     "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n0\r\n\r\n";
        } else if (path.rfind("/body/", 0) == 0) {
            const std::size_t slash = path.find('/', 6);
            const std::string form = path.substr(6, slash - 6);
            const std::string content = body(std::stoul(path.substr(slash + 1)));
            answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            if (form == "length" || form == "gzip") {
                if (form == "gzip")
                    answer += "Content-Encoding: gzip\r\n";
                answer += "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
            } else if (form == "chunked") {
                answer += "Transfer-Encoding: chunked\r\n\r\n";
                for (std::size_t offset = 0; offset < content.size(); offset += 1000) {
                    const std::string chunk = content.substr(offset, 1000);
                    std::ostringstream size;
                    size << std::hex << chunk.size();
                    answer += size.str() + "\r\n" + chunk + "\r\n";
                }
                answer += "0\r\n\r\n";
            } else {
                answer += "\r\n" + content;
            }
        } else {
            answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(request.size()) +
                     "\r\n\r\n" + request;
        }
        connection.write({reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()});
    }

    platform::net::TcpServer server_;
    std::atomic<int> arrivals_{0};
    bool started_ = false;
};

// Every framing of a body meets the limit of where it goes: a faulty or
// hostile cloud can neither fill the memory nor the disk. A body over the
// limit fails the request and leaves no file behind.
TEST(HttpRequestLimits, EveryFramingOfABodyMeetsTheLimitOfWhereItGoes)
{
    WirePeer peer;
    ASSERT_TRUE(peer.ready());
    const auto folder = std::filesystem::temp_directory_path() / ("granice-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "plik";
    constexpr std::size_t size = 40'000;
    for (const char* form : {"length", "chunked", "close", "gzip"}) {
        for (const bool toFile : {false, true}) {
            for (const std::size_t limit : {size, size - 1}) {
                SCOPED_TRACE(std::string(form) + (toFile ? ", into a file" : ", in memory") + ", limit " +
                             std::to_string(limit));
                HttpRequest request;
                if (toFile) {
                    request.setResponseFile(file.string());
                    request.setResponseFileLimit(limit);
                } else {
                    request.setResponseLimit(limit);
                }
                const bool fits = limit >= size;
                EXPECT_EQ(request.get(peer.url("/body/" + std::string(form) + "/" + std::to_string(size))), fits)
                    << request.error();
                EXPECT_TRUE(request.response().empty() || !toFile);
                if (fits) {
                    EXPECT_EQ(request.status(), 200);
                    EXPECT_TRUE((toFile ? readAll(file) : request.responseText()) == WirePeer::body(size));
                    // Only the length-less body ends where the connection
                    // does, as one cut short would.
                    EXPECT_EQ(request.bodyEndDeclared(), std::string_view(form) != "close");
                } else {
                    EXPECT_NE(request.error().find("larger than " + std::to_string(limit)), std::string::npos)
                        << request.error();
                    EXPECT_TRUE(request.response().empty());
                    EXPECT_FALSE(std::filesystem::exists(file));
                }
                std::filesystem::remove(file);
            }
        }
    }
    std::filesystem::remove_all(folder);
}

// After a redirect the last answer's own framing tells where its body
// ends: the redirect's length or chunks say nothing of a length-less answer
// behind it.
TEST(HttpRequestLimits, TheEndOfABodyIsTheLastAnswersNotTheRedirects)
{
    WirePeer peer;
    ASSERT_TRUE(peer.ready());
    for (const char* redirect : {"/redirect?to=", "/redirect-chunked?to="}) {
        for (const char* form : {"length", "chunked", "close"}) {
            SCOPED_TRACE(std::string(redirect) + form);
            HttpRequest request;
            ASSERT_TRUE(request.get(peer.url(redirect + ("/body/" + std::string(form) + "/3000"))))
                << request.error();
            EXPECT_EQ(request.status(), 200);
            EXPECT_TRUE(request.responseText() == WirePeer::body(3000));
            EXPECT_EQ(request.bodyEndDeclared(), std::string_view(form) != "close");
        }
    }
}

TEST(HttpRequestMultipart, PartsCarryTheirOwnHeadersInOrder)
{
    WirePeer peer;
    ASSERT_TRUE(peer.ready());
    HttpRequest request;
    request.addPart({"note", "first", "", "", {}});
    request.addPart({"photo", std::string("\x00\xff\x01", 3), "a.jpg", "image/jpeg", {"X-Part: 7"}});
    ASSERT_TRUE(request.post(peer.url("/parts"))) << request.error();
    const std::string wire = request.responseText();
    ASSERT_NE(wire.find("Content-Type: multipart/form-data; boundary="), std::string::npos) << wire;
    for (const char* expected :
         {"Content-Disposition: form-data; name=\"note\"\r\n\r\nfirst\r\n",
          "Content-Disposition: form-data; name=\"photo\"; filename=\"a.jpg\"\r\n", "Content-Type: image/jpeg\r\n",
          "X-Part: 7\r\n"}) {
        EXPECT_NE(wire.find(expected), std::string::npos) << expected << "\nin\n" << wire;
    }
    EXPECT_NE(wire.find(std::string("\r\n\r\n\x00\xff\x01\r\n", 9)), std::string::npos) << wire;
    EXPECT_LT(wire.find("name=\"note\""), wire.find("name=\"photo\""));
}

TEST_F(HttpRequestTest, PutAndDeleteSendTheirMethodAndBody)
{
    struct Case {
        const char* name;
        Method method;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"put with body", Method::Put, "{\"a\":1}", "PUT:{\"a\":1}"},
        {"put empty", Method::Put, "", "PUT:"},
        {"delete", Method::Delete, "", "DELETE:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = client();
        request->setBody(c.body, "application/json");
        ASSERT_TRUE(request->perform(c.method, peer_->url("/method"))) << request->error();
        EXPECT_EQ(request->status(), 200);
        EXPECT_EQ(request->responseText(), c.expected);
    }
}

TEST_F(HttpRequestTest, HeaderLinesFollowAddsAndRemoves)
{
    auto request = client();
    request->addHeader("Api-version", "2");
    request->addHeader("Authorization", "Bearer one");
    request->addHeader("Authorization", "Bearer two");
    request->setHeader("X-Desk", "first");
    request->setHeader("X-Desk", "second");
    request->removeHeader("api-version");
    request->removeHeader("X-Absent");
    ASSERT_TRUE(request->get(peer_->url("/headers"))) << request->error();
    const std::string lines = request->responseText();

    struct Case {
        const char* line;
        bool present;
    };
    const Case cases[] = {
        {"Api-version: 2\n", false},       {"Authorization: Bearer one\n", true},
        {"Authorization: Bearer two\n", true}, {"X-Desk: first\n", false},
        {"X-Desk: second\n", true},        {"User-Agent: Kandor\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lines.find(c.line) != std::string::npos, c.present) << lines;
    }
}

TEST_F(HttpRequestTest, CookiesStayWithTheirClient)
{
    auto first = client();
    auto second = client();
    ASSERT_TRUE(first->get(peer_->url("/set-cookie"))) << first->error();
    ASSERT_TRUE(first->get(peer_->url("/cookie"))) << first->error();
    EXPECT_EQ(first->responseText(), "session=abc");
    ASSERT_TRUE(second->get(peer_->url("/cookie"))) << second->error();
    EXPECT_EQ(second->responseText(), "");
}

TEST_F(HttpRequestTest, AnUntrustedCertificateIsRefusedUnlessTrustedOrSelfSignedIsAccepted)
{
    // The same peer under a name its certificate does not carry.
    std::string otherName = peer_->url("/ok");
    otherName.replace(otherName.find("127.0.0.1"), 9, "localhost");
    struct Case {
        const char* name;
        bool caFile;
        bool acceptSelfSigned;
        bool completes;
        std::string url = peer_->url("/ok");
    };
    const Case cases[] = {
        {"system CAs only", false, false, false},
        {"the certificate as CA file", true, false, true},
        {"the certificate as CA file, for another name", true, false, false, otherName},
        {"self-signed accepted", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        if (c.caFile)
            request.setCaFile(peer_->certFile());
        request.setAcceptSelfSigned(c.acceptSelfSigned);
        EXPECT_EQ(request.get(c.url), c.completes) << request.error();
        EXPECT_EQ(request.status(), c.completes ? 200 : 0);
        EXPECT_EQ(request.error().empty(), c.completes) << request.error();
    }
}

TEST_F(HttpRequestTest, AnAnswerOverTheLimitFails)
{
    auto request = client();
    request->setResponseLimit(4);
    EXPECT_FALSE(request->get(peer_->url("/ok")));
    EXPECT_TRUE(request->response().empty());
    EXPECT_NE(request->error().find("larger than 4"), std::string::npos) << request->error();
}

TEST(HttpRequestFailure, ARefusedConnectionIsFalseWithTheSocketError)
{
    // A port that was free a moment ago: nothing listens there now.
    int port = 0;
    {
        SilentListener listener;
        port = std::stoi(listener.url().substr(std::string("https://127.0.0.1:").size()));
    }
    HttpRequest request;
    EXPECT_FALSE(request.get("https://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(request.status(), 0);
    EXPECT_EQ(request.osError(), ECONNREFUSED);
    EXPECT_FALSE(request.error().empty());
}

TEST(HttpRequestFailure, ASilentServerRunsIntoTheTransferTimeout)
{
    SilentListener listener;
    HttpRequest request;
    request.setTransferTimeout(std::chrono::milliseconds(300));
    EXPECT_FALSE(request.get(listener.url()));
    EXPECT_NE(request.error().find("Timeout"), std::string::npos) << request.error();
}

// A listener whose queue of connections not yet accepted is full (one, for
// a backlog of 0): the kernel drops the next client's SYN, so that client
// stays in connect.
class FullListener {
public:
    FullListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 0) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~FullListener()
    {
        ::close(filler_);
        ::close(fd_);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Returns once a client's SYN to this port waits unanswered.
    bool waitForConnectingClient() const
    {
        for (int i = 0; i < 1000; ++i) {
            std::ifstream table("/proc/net/tcp");
            std::string line;
            std::getline(table, line);  // the column names
            while (std::getline(table, line)) {
                std::istringstream fields(line);
                std::string slot, local, remote, state;
                fields >> slot >> local >> remote >> state;
                const auto colon = remote.find(':');
                if (state == "02" /* SYN_SENT */ && colon != std::string::npos &&
                    std::stoi(remote.substr(colon + 1), nullptr, 16) == port_)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    int fd_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// An owner that stops cancels its requests and then joins their threads,
// often on the main thread: the cancel must end a request at once, whatever
// it is waiting for, not at curl's next look at it.
TEST_F(HttpRequestTest, CancelEndsARequestAtOnceWhateverItWaitsFor)
{
    FullListener fullQueue;
    SilentListener silent;
    heldLookup::hold();
    struct Phase {
        const char* name;
        std::string url;
        std::function<bool()> underWay;
    };
    const Phase phases[] = {
        {"connecting", fullQueue.url(), [&] { return fullQueue.waitForConnectingClient(); }},
        {"in the TLS handshake", silent.url(),
         [&] {
             silent.acceptOne();
             return true;
         }},
        {"waiting for the answer", peer_->url("/hold"), [] { return peer_->held.waitForArrivals(1); }},
        {"looking the name up", "https://" + std::string(heldLookup::Name) + "/",
         [] { return heldLookup::waitForStart(); }},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        auto request = client();
        request->setConnectTimeout(std::chrono::minutes(10));
        request->setTransferTimeout(std::chrono::minutes(10));
        bool result = true;
        std::thread worker([&] { result = request->get(phase.url); });
        EXPECT_TRUE(phase.underWay());
        // curl looks at a new transfer often in its first 200 ms, then about
        // once a second: a stop meets requests that have waited a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto cancelled = std::chrono::steady_clock::now();
        request->cancel();
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(250));
        EXPECT_FALSE(result);
        EXPECT_EQ(request->error(), "cancelled");
        // And every later request of the object fails before it starts.
        EXPECT_FALSE(request->get(peer_->url("/ok")));
        EXPECT_EQ(request->error(), "cancelled");
    }
    peer_->held.release();
    heldLookup::release();
}

}  // namespace

TEST_F(HttpRequestTest, ADownloadGoesIntoANewFileWithoutTheMemoryLimit)
{
    const auto folder = std::filesystem::temp_directory_path() / ("pobieranie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "plik";
    auto request = client();
    request->setResponseFile(file.string());
    ASSERT_TRUE(request->get(peer_->url("/download"))) << request->error();
    EXPECT_TRUE(request->response().empty());
    EXPECT_TRUE(readAll(file) == largeBody());
    EXPECT_EQ(request->responseHeader("content-disposition"), "attachment; filename=\"kopia.kobackup\"");
    EXPECT_EQ(request->responseHeader("X-None"), std::nullopt);

    // A file already there is neither followed nor replaced.
    std::filesystem::resize_file(file, 3);
    EXPECT_FALSE(request->get(peer_->url("/download")));
    EXPECT_EQ(std::filesystem::file_size(file), 3u);
    std::filesystem::remove(file);

    // A failed transfer leaves no file behind.
    request->setIdleTimeout(std::chrono::seconds(1));
    request->setTransferTimeout(std::chrono::milliseconds(0));
    EXPECT_FALSE(request->get(peer_->url("/stall")));
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove_all(folder);
}

// A redirect is followed, its fields resent on a 307, but an https request
// is never sent on over plain http, where its fields (the facility's key
// among them) would cross the network in clear.
TEST_F(HttpRequestTest, ARedirectNeverTakesAnHttpsRequestToPlainHttp)
{
    WirePeer plain;
    ASSERT_TRUE(plain.ready());
    struct Case {
        const char* name;
        std::string url;
        bool followed;
    };
    const Case cases[] = {
        {"https to https", peer_->url("/redirect?to=" + peer_->url("/raw")), true},
        {"https to http", peer_->url("/redirect?to=" + plain.url("/echo")), false},
        {"http to http", plain.url("/redirect?to=" + plain.url("/echo")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = client();
        request->addField("facilityKey", "sekret");
        const int before = plain.arrivals();
        const bool plainStart = c.url.rfind("http:", 0) == 0;
        EXPECT_EQ(request->post(c.url), c.followed) << request->error();
        if (c.followed) {
            EXPECT_EQ(request->status(), 200);
            EXPECT_NE(request->responseText().find("facilityKey=sekret"), std::string::npos)
                << request->responseText();
        } else {
            // Refused at the redirect, not on the way to it.
            EXPECT_EQ(request->status(), 307) << request->error();
            EXPECT_FALSE(request->error().empty());
            EXPECT_EQ(request->responseText().find("sekret"), std::string::npos);
        }
        // The plain peer saw only the requests that started there, and the
        // one each was sent on to.
        EXPECT_EQ(plain.arrivals() - before, plainStart ? 2 : 0);
    }
}

// The facility's token in a header line goes with a redirect only to the
// host and port it was meant for, never to another that the redirect names.
TEST_F(HttpRequestTest, ARedirectCarriesNoTokenToAnotherHost)
{
    HttpsPeer other;
    ASSERT_TRUE(other.ready());
    // The two peers' certificates, one file.
    const auto both = std::filesystem::temp_directory_path() / ("oba-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(both) << readAll(peer_->certFile()) << readAll(other.certFile());
    struct Case {
        const char* name;
        std::string target;
        bool carried;
    };
    const Case cases[] = {
        {"the same host", peer_->url("/headers"), true},
        {"another port", other.url("/headers"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.setCaFile(both.string());
        request.addHeader("Authorization", "Bearer token-obiektu");
        EXPECT_TRUE(request.post(peer_->url("/redirect?to=" + c.target))) << request.error();
        EXPECT_EQ(request.status(), 200);
        EXPECT_EQ(request.responseText().find("token-obiektu") != std::string::npos, c.carried)
            << request.responseText();
    }
    std::filesystem::remove(both);
}

TEST_F(HttpRequestTest, TheIdleLimitEndsAStalledTransferNotALongOne)
{
    auto request = client();
    request->setTransferTimeout(std::chrono::milliseconds(0));
    request->setIdleTimeout(std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(request->get(peer_->url("/stall")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(request->get(peer_->url("/ok"))) << request->error();
}

TEST(HttpRequestMultipart, AFilePartIsReadFromDiskUnderItsName)
{
    WirePeer peer;
    ASSERT_TRUE(peer.ready());
    const auto file = std::filesystem::temp_directory_path() / ("czesc-" + std::to_string(::getpid()) + ".kobackup");
    std::ofstream(file, std::ios::binary) << std::string("PGDMP\0\1", 7);
    HttpRequest request;
    MultipartPart part;
    part.name = "backup";
    part.filePath = file.string();
    request.addPart(part);
    ASSERT_TRUE(request.post(peer.url("/parts"))) << request.error();
    const std::string wire = request.responseText();
    EXPECT_NE(wire.find("name=\"backup\"; filename=\"" + file.filename().string() + "\""), std::string::npos) << wire;
    EXPECT_NE(wire.find(std::string("\r\n\r\nPGDMP\0\1\r\n", 11)), std::string::npos) << wire;
    std::filesystem::remove(file);
    HttpRequest missing;
    missing.addPart(part);
    EXPECT_FALSE(missing.post(peer.url("/parts")));
}
