#include "platform/net/HttpsServer.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform::net {

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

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

// The sockets of the TLS sessions that are open, so that stop() can close
// them: a client that connects and says nothing would otherwise hold its
// thread, and the stop, for the whole read time-out. A session registers
// when its handshake starts and leaves when OpenSSL frees it, which the
// server does before it closes the socket, so a closed socket's number,
// which the system may hand out again, is never shut here.
class OpenSessions {
public:
    void add(const SSL* ssl, int socket)
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            ::shutdown(socket, SHUT_RDWR);
        else
            open_[ssl] = socket;
    }

    void remove(const SSL* ssl)
    {
        std::lock_guard guard(lock_);
        open_.erase(ssl);
    }

    void closeAll()
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        for (const auto& [ssl, socket] : open_)
            ::shutdown(socket, SHUT_RDWR);
    }

private:
    std::mutex lock_;
    std::map<const SSL*, int> open_;
    bool stopping_ = false;
};

void onSessionFreed(void* parent, void* sessions, CRYPTO_EX_DATA*, int, long, void*)
{
    if (sessions)
        static_cast<OpenSessions*>(sessions)->remove(static_cast<const SSL*>(parent));
}

int sessionIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &onSessionFreed);
    return index;
}

void onTlsEvent(const SSL* ssl, int where, int)
{
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    auto* sessions = static_cast<OpenSessions*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (!sessions || SSL_get_ex_data(ssl, sessionIndex()))
        return;
    SSL_set_ex_data(const_cast<SSL*>(ssl), sessionIndex(), sessions);
    sessions->add(ssl, SSL_get_fd(ssl));
}

int givePassword(char* buffer, int size, int, void* password)
{
    const auto* text = static_cast<const std::string*>(password);
    if (!text || text->size() > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, text->data(), text->size());
    return static_cast<int>(text->size());
}

bool setUpContext(SSL_CTX& ctx, const HttpsServer::Options& options, OpenSessions& sessions, std::string& error)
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
    SSL_CTX_set_app_data(&ctx, &sessions);
    SSL_CTX_set_info_callback(&ctx, &onTlsEvent);
    return true;
}

// A fixed pool of threads with a short queue: while the queue is full the
// accept loop waits here, and further clients wait in the kernel's backlog
// instead of in memory.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(std::size_t threads, std::size_t maxQueued, const std::atomic<bool>& stopping)
        : maxQueued_(std::max<std::size_t>(maxQueued, 1)), stopping_(stopping)
    {
        for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
            threads_.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> job) override
    {
        std::unique_lock guard(lock_);
        // The stop does not know this pool: it is seen within 10 ms.
        while (jobs_.size() >= maxQueued_ && !stopping_)
            room_.wait_for(guard, std::chrono::milliseconds(10));
        jobs_.push_back(std::move(job));
        work_.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard guard(lock_);
            shutdown_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_)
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
                // Queued connections are still served, so each is closed.
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            room_.notify_one();
            job();
        }
    }

    const std::size_t maxQueued_;
    const std::atomic<bool>& stopping_;
    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<std::function<void()>> jobs_;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

HttpsRequest toRequest(const httplib::Request& req)
{
    HttpsRequest request;
    request.method = req.method;
    request.path = req.path;
    request.parameters.assign(req.params.begin(), req.params.end());
    request.headers.assign(req.headers.begin(), req.headers.end());
    request.body = req.body;
    request.remoteAddress = req.remote_addr;
    return request;
}

}  // namespace

std::optional<std::string> HttpsRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

std::optional<std::string> HttpsRequest::parameter(std::string_view name) const
{
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return std::nullopt;
}

struct HttpsServer::Impl {
    OpenSessions sessions;
    std::atomic<bool> stopping{false};
    Handler handler;
    int boundPort = 0;
    // After the members it uses.
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
};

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
    impl->handler = std::move(handler);
    std::string contextError;
    impl->server = std::make_unique<httplib::SSLServer>(
        [&](SSL_CTX& ctx) { return setUpContext(ctx, options, impl->sessions, contextError); });
    if (!impl->server->is_valid()) {
        error_ = contextError.empty() ? "no TLS context (out of memory)" : contextError;
        return false;
    }
    httplib::SSLServer& server = *impl->server;
    server.set_read_timeout(options.readTimeout);
    server.set_write_timeout(options.writeTimeout);
    server.set_keep_alive_timeout(
        std::max<time_t>(1, std::chrono::ceil<std::chrono::seconds>(options.keepAliveTimeout).count()));
    server.set_payload_max_length(options.maxBodyBytes);
    // The library's default adds SO_REUSEPORT, which would let a second
    // server share the port unnoticed; a restart still rebinds at once.
    server.set_socket_options([](socket_t socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    const std::size_t threads = options.threads;
    const std::size_t maxQueued = options.maxQueued;
    const std::atomic<bool>& stopping = impl->stopping;
    server.new_task_queue = [threads, maxQueued, &stopping] { return new BoundedPool(threads, maxQueued, stopping); };

    Impl& self = *impl;
    const auto serve = [&self](const httplib::Request& req, httplib::Response& res) {
        HttpsResponse response;
        self.handler(toRequest(req), response);
        res.status = response.status;
        res.set_content(response.body, response.contentType.c_str());
    };
    const httplib::Server::Handler route = serve;
    server.Get(".*", route);
    server.Post(".*", route);
    server.Put(".*", route);
    server.Patch(".*", route);
    server.Delete(".*", route);
    server.Options(".*", route);
    // The methods without a route of their own (TRACE, CONNECT) reach the
    // handler too, so it answers every request alike.
    server.set_pre_routing_handler([serve](const httplib::Request& req, httplib::Response& res) {
        for (const char* routed : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
            if (req.method == routed)
                return httplib::Server::HandlerResponse::Unhandled;
        serve(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // No exception text goes back to the client.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.body.clear();
    });

    errno = 0;
    if (options.port == 0)
        impl->boundPort = server.bind_to_any_port(options.bindAddress);
    else if (server.bind_to_port(options.bindAddress, options.port))
        impl->boundPort = options.port;
    if (impl->boundPort <= 0) {
        error_ = "cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) +
                 (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    impl->listener = std::thread([&server] { server.listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so it must run first.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_ = std::move(impl);
    return true;
}

void HttpsServer::stop()
{
    if (!impl_)
        return;
    impl_->stopping = true;
    impl_->server->stop();
    impl_->sessions.closeAll();
    if (impl_->listener.joinable())
        impl_->listener.join();
    impl_.reset();
}

bool HttpsServer::isRunning() const
{
    return impl_ && impl_->server->is_running();
}

int HttpsServer::port() const
{
    if (!impl_)
        return 0;
    return impl_->boundPort;
}

}  // namespace platform::net
