#include "platform/net/HttpsServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/net/CloseOnExec.h"
#include "platform/net/HttpsRequestReader.h"

namespace platform::net {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// After a refusal the client may still be sending the body it was refused:
// closing at once would reset the connection and could lose the answer on
// its way, so what comes is read and dropped for a while, within a bound.
constexpr std::chrono::seconds LingerTime{1};
constexpr std::size_t LingerBytes = 1024 * 1024;

std::string opensslError()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? std::string("unknown TLS error") : text;
}

int givePassword(char* buffer, int size, int, void* password)
{
    const auto* text = static_cast<const std::string*>(password);
    if (!text || text->size() > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, text->data(), text->size());
    return static_cast<int>(text->size());
}

bool setUpContext(SSL_CTX& ctx, const HttpsServer::Options& options, std::string& error)
{
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(&ctx, options.certFile.c_str()) != 1) {
        error = "certificate \"" + options.certFile + "\": " + opensslError();
        return false;
    }
    SSL_CTX_set_default_passwd_cb(&ctx, &givePassword);
    SSL_CTX_set_default_passwd_cb_userdata(&ctx, const_cast<std::string*>(&options.keyPassword));
    const bool keyLoaded = SSL_CTX_use_PrivateKey_file(&ctx, options.keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
    // The options go away after the start; the key is loaded by then.
    SSL_CTX_set_default_passwd_cb_userdata(&ctx, nullptr);
    if (!keyLoaded) {
        error = "private key \"" + options.keyFile + "\": " + opensslError();
        return false;
    }
    if (SSL_CTX_check_private_key(&ctx) != 1) {
        error = "the private key does not match the certificate: " + opensslError();
        return false;
    }
    return true;
}

// A fixed pool of threads with a short queue of requests read whole; a
// request that finds the queue full is refused rather than kept in memory.
class HandlerPool {
public:
    HandlerPool(std::size_t threads, std::size_t maxQueued) : maxQueued_(std::max<std::size_t>(maxQueued, 1))
    {
        for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~HandlerPool() { shutdown(); }

    bool submit(std::function<void()> job)
    {
        {
            std::lock_guard guard(lock_);
            if (shutdown_ || jobs_.size() >= maxQueued_)
                return false;
            jobs_.push_back(std::move(job));
        }
        work_.notify_one();
        return true;
    }

    // Drops the jobs not begun and waits for those that run.
    void shutdown()
    {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard guard(lock_);
            shutdown_ = true;
            dropped.swap(jobs_);
        }
        work_.notify_all();
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock_);
                work_.wait(guard, [&] { return !jobs_.empty() || shutdown_; });
                if (shutdown_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    const std::size_t maxQueued_;
    std::mutex lock_;
    std::condition_variable work_;
    std::deque<std::function<void()>> jobs_;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

std::string addressText(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

}  // namespace

class HttpsSession;

// What the sessions share with the server.
struct ServerState {
    HttpsServer::Options options;
    HttpsServer::Handler handler;
    std::atomic<bool> stopping{false};
    // The open sessions, by address too. A session is mostly released on
    // the I/O thread, but may be on a handler's thread, or on the stopping
    // one with the requests a stop drops.
    std::mutex registryLock;
    std::map<std::string, std::size_t> perAddress;
    std::set<HttpsSession*> sessions;
    std::unique_ptr<HandlerPool> pool;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<asio::ssl::context> tls;
};

// One connection, from its handshake to its close; only the I/O thread
// touches it, but for the answer a handler posts back.
class HttpsSession : public std::enable_shared_from_this<HttpsSession> {
public:
    HttpsSession(ServerState& server, tcp::socket socket, std::string address)
        : server_(server),
          stream_(std::move(socket), *server.tls),
          deadline_(stream_.get_executor()),
          address_(std::move(address)),
          reader_({server.options.maxHeadBytes, server.options.maxHeaderLines, server.options.maxBodyBytes})
    {
        std::lock_guard guard(server_.registryLock);
        server_.sessions.insert(this);
        ++server_.perAddress[address_];
    }

    ~HttpsSession()
    {
        std::lock_guard guard(server_.registryLock);
        server_.sessions.erase(this);
        if (auto it = server_.perAddress.find(address_); it != server_.perAddress.end() && --it->second == 0)
            server_.perAddress.erase(it);
    }

    void start()
    {
        expireAfter(server_.options.requestTimeout);
        stream_.async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](const error_code& error) {
            if (error)
                return self->close();
            self->waitForRequest();
        });
    }

    // Ends the connection at once; what is pending completes with an error.
    void close()
    {
        deadline_.cancel();
        error_code ignored;
        stream_.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.lowest_layer().close(ignored);
    }

private:
    void expireAfter(std::chrono::steady_clock::duration time)
    {
        deadline_.expires_after(time);
        deadline_.async_wait([weak = weak_from_this()](const error_code& error) {
            if (error)
                return;
            if (auto self = weak.lock())
                self->close();
        });
    }

    // Between requests the connection may idle for the keep-alive time; a
    // request's deadline runs from its first byte.
    void waitForRequest()
    {
        if (!pending_.empty()) {
            // The client sent its next request before this answer.
            expireAfter(server_.options.requestTimeout);
            return process();
        }
        expireAfter(server_.options.keepAliveTimeout);
        readMore(true);
    }

    void readMore(bool idle)
    {
        stream_.async_read_some(asio::buffer(chunk_), [self = shared_from_this(), idle](const error_code& error,
                                                                                        std::size_t size) {
            if (error || self->server_.stopping)
                return self->close();
            if (idle)
                self->expireAfter(self->server_.options.requestTimeout);
            self->pending_.append(self->chunk_.data(), size);
            self->process();
        });
    }

    void process()
    {
        std::size_t used = 0;
        const auto state = reader_.feed(pending_, used);
        pending_.erase(0, used);
        switch (state) {
        case HttpsRequestReader::State::NeedMore:
            if (reader_.expectsContinue() && !continueSent_) {
                continueSent_ = true;
                static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
                return asio::async_write(stream_, asio::buffer(Continue.data(), Continue.size()),
                                         [self = shared_from_this()](const error_code& error, std::size_t) {
                                             if (error)
                                                 return self->close();
                                             self->readMore(false);
                                         });
            }
            return readMore(false);
        case HttpsRequestReader::State::Refused:
            return respond(reader_.refusal(), std::string(), "text/plain", false, true);
        case HttpsRequestReader::State::Complete:
            break;
        }
        const bool keepAlive = reader_.keepAlive();
        auto request = std::make_shared<HttpsRequest>(reader_.take(address_));
        continueSent_ = false;
        // No deadline while the handler runs: it may wait for a peer of its
        // own, within that peer's time-outs.
        deadline_.cancel();
        const bool queued = server_.pool->submit([self = shared_from_this(), request, keepAlive]() mutable {
            // A request whose turn comes after the stop began is dropped, as
            // those still waiting when the stop reaches the pool are: its
            // connection is closed already, so nobody would hear what it did.
            if (self->server_.stopping)
                return;
            HttpsResponse response;
            try {
                self->server_.handler(*request, response);
            } catch (...) {
                // No exception text goes back to the client.
                response = HttpsResponse();
                response.status = 500;
            }
            auto executor = self->stream_.get_executor();
            // The session goes back to the I/O thread with the answer.
            asio::post(executor, [self = std::move(self), response = std::move(response),
                                  head = request->method == "HEAD", keepAlive]() mutable {
                           self->respond(response.status, std::move(response.body), response.contentType, head,
                                         !keepAlive);
                       });
        });
        if (!queued)
            respond(503, std::string(), "text/plain", false, true);
    }

    void respond(int status, std::string body, const std::string& contentType, bool head, bool last)
    {
        if (server_.stopping)
            return close();
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(status >= 100 && status <= 999 ? status : 500));
        response_.set(http::field::content_type, contentType);
        response_.keep_alive(!last);
        response_.content_length(body.size());
        if (!head)
            response_.body() = std::move(body);
        expireAfter(server_.options.writeTimeout);
        http::async_write(stream_, response_, [self = shared_from_this(), last](const error_code& error, std::size_t) {
            if (error || self->server_.stopping)
                return self->close();
            if (last)
                return self->linger();
            self->waitForRequest();
        });
    }

    // Says the last word, then reads and drops what the client still sends,
    // for a bounded time and amount, before the connection closes.
    void linger()
    {
        error_code ignored;
        stream_.lowest_layer().shutdown(tcp::socket::shutdown_send, ignored);
        expireAfter(LingerTime);
        drain(0);
    }

    void drain(std::size_t drained)
    {
        stream_.next_layer().async_read_some(
            asio::buffer(chunk_), [self = shared_from_this(), drained](const error_code& error, std::size_t size) {
                if (error || drained + size > LingerBytes || self->server_.stopping)
                    return self->close();
                self->drain(drained + size);
            });
    }

    ServerState& server_;
    asio::ssl::stream<tcp::socket> stream_;
    asio::steady_timer deadline_;
    const std::string address_;
    HttpsRequestReader reader_;
    std::array<char, 4096> chunk_{};
    // Bytes read and not yet taken by the reader: a head still incomplete,
    // or the start of the next request.
    std::string pending_;
    bool continueSent_ = false;
    http::response<http::string_body> response_;
};

struct HttpsServer::Impl : ServerState {
    std::unique_ptr<tcp::acceptor> acceptor;
    // Keeps the I/O thread running until the stop ends it: an accept that
    // completes once the stop has begun arms no further one, and without
    // other work the thread would leave before the stop's request to close
    // everything, which the stop waits for.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    int boundPort = 0;

    ~Impl()
    {
        // The sessions still queued in the I/O context leave the register
        // as they are destroyed, so it must still be there.
        work.reset();
        acceptor.reset();
        io.reset();
    }

    void accept();
    void closeAll();
};

void HttpsServer::Impl::accept()
{
    acceptor->async_accept([this](const error_code& error, tcp::socket socket) {
        setCloseOnExec(socket.native_handle());
        if (stopping || !acceptor->is_open())
            return;
        if (error) {
            // Out of descriptors, say: try again shortly instead of spinning.
            auto pause = std::make_shared<asio::steady_timer>(*io, std::chrono::milliseconds(50));
            pause->async_wait([this, pause](const error_code&) {
                if (!stopping)
                    accept();
            });
            return;
        }
        error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        const std::string address = peerError ? std::string() : addressText(peer.address());
        bool room = false;
        {
            std::lock_guard guard(registryLock);
            const auto known = perAddress.find(address);
            const std::size_t fromAddress = known == perAddress.end() ? 0 : known->second;
            room = sessions.size() < options.maxConnections && fromAddress < options.maxConnectionsPerAddress;
        }
        if (peerError || !room) {
            error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<HttpsSession>(*this, std::move(socket), address)->start();
        }
        accept();
    });
}

void HttpsServer::Impl::closeAll()
{
    error_code ignored;
    acceptor->close(ignored);
    // A session whose last holder is releasing it waits for the lock with
    // its members whole, so closing it here is safe.
    std::lock_guard guard(registryLock);
    for (HttpsSession* session : sessions)
        session->close();
}

HttpsServer::HttpsServer() = default;

HttpsServer::~HttpsServer()
{
    stop();
}

bool HttpsServer::start(const Options& options, Handler handler)
{
    if (impl_) {
        error_ = "the server runs already";
        return false;
    }
    error_.clear();
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->handler = std::move(handler);
    impl->io = std::make_unique<asio::io_context>(1);
    impl->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    if (!setUpContext(*impl->tls->native_handle(), options, error_))
        return false;

    error_code error;
    const auto address = asio::ip::make_address(options.bindAddress, error);
    if (error) {
        error_ = "cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) + ": " + error.message();
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(options.port));
    impl->acceptor = std::make_unique<tcp::acceptor>(*impl->io);
    // No SO_REUSEPORT, which would let a second server share the port
    // unnoticed; a restart still rebinds at once.
    impl->acceptor->open(endpoint.protocol(), error);
    setCloseOnExec(impl->acceptor->native_handle());
    if (!error)
        impl->acceptor->set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        impl->acceptor->bind(endpoint, error);
    if (!error)
        impl->acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (!error)
        impl->boundPort = impl->acceptor->local_endpoint(error).port();
    if (error || impl->boundPort <= 0) {
        error_ = "cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) + ": " +
                 (error ? error.message() : std::string("no port"));
        return false;
    }
    impl->pool = std::make_unique<HandlerPool>(options.threads, options.maxQueued);
    impl->work.emplace(impl->io->get_executor());
    impl->accept();
    impl->thread = std::thread([io = impl->io.get()] { io->run(); });
    impl_ = std::move(impl);
    return true;
}

void HttpsServer::stop()
{
    if (!impl_)
        return;
    Impl& self = *impl_;
    self.stopping = true;
    // The I/O thread waits for nobody, so waiting for it here is safe.
    std::promise<void> closed;
    asio::post(*self.io, [&self, &closed] {
        self.closeAll();
        closed.set_value();
    });
    closed.get_future().wait();
    // The handlers that run may still post their answers: they find the
    // server stopping and close.
    self.pool->shutdown();
    self.io->stop();
    if (self.thread.joinable())
        self.thread.join();
    impl_.reset();
}

bool HttpsServer::isRunning() const
{
    return impl_ && !impl_->stopping;
}

int HttpsServer::port() const
{
    if (!impl_)
        return 0;
    return impl_->boundPort;
}

}  // namespace platform::net
