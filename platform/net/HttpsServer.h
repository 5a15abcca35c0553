#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// One request as the server read it. Everything in it comes from the
// network: the handler checks what it uses.
struct HttpsRequest {
    std::string method;
    // Percent-decoded, without the query.
    std::string path;
    // The query's parameters, percent-decoded, grouped by name.
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;

    // The first header of that name (any case), or nothing.
    std::optional<std::string> header(std::string_view name) const;
    // The first parameter of that name, or nothing.
    std::optional<std::string> parameter(std::string_view name) const;
};

struct HttpsResponse {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
};

// An HTTPS server over cpp-httplib and OpenSSL for the few requests the desk
// accepts from its network. Each request is handed to one handler on a
// thread of a fixed pool; the handler does its own routing.
//
// What an outside client can take is bounded: TLS 1.2 or later, a pool of
// a few threads with a short queue of accepted connections behind it (the
// rest wait in the kernel's backlog), a request body limit (413 above it),
// and read, write and keep-alive time-outs. stop() does not wait for idle
// clients: it closes every open connection first.
class HttpsServer {
public:
    using Handler = std::function<void(const HttpsRequest&, HttpsResponse&)>;
    using Duration = std::chrono::milliseconds;

    struct Options {
        std::string bindAddress = "0.0.0.0";
        // 0: any free port; port() tells which.
        int port = 443;
        // PEM files: the certificate (with its chain) and its private key.
        std::string certFile;
        std::string keyFile;
        // For an encrypted key; a key without a password ignores it.
        std::string keyPassword;
        std::size_t threads = 4;
        // Accepted connections waiting for a thread; beyond them the
        // server stops accepting until one is taken.
        std::size_t maxQueued = 16;
        std::size_t maxBodyBytes = 64 * 1024;
        Duration readTimeout{5'000};
        Duration writeTimeout{5'000};
        // How long a connection may idle between requests.
        Duration keepAliveTimeout{5'000};
    };

    HttpsServer();
    ~HttpsServer();  // stops
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Loads the certificate and key, binds and starts serving. False with
    // error() when a file cannot be used, the port is taken, or the server
    // runs already.
    bool start(const Options& options, Handler handler);
    // Closes the listener and every connection, then waits for the
    // handlers that run to return. Must not be called from a handler.
    void stop();

    bool isRunning() const;
    int port() const;
    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace platform::net
