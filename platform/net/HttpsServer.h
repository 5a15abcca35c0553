#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpsRequest.h"

namespace platform::net {

// An HTTPS server over Boost.Beast and Boost.Asio with OpenSSL, for the few
// requests the desk accepts from its network. Each request is handed to one
// handler on a thread of a fixed pool; the handler does its own routing.
//
// Whatever a client on the network sends, the server keeps its memory, its
// threads and its time. One thread reads and writes every connection
// without blocking, so a client that trickles holds no handler's thread.
// Before any handler runs, a request must fit its bounds: TLS 1.2 or later;
// its head in bytes and lines (431); a body only with a Content-Length
// (chunked, or a PUT without one: 411) within the limit (413) and without
// a content coding (415); the handshake, and each request's head and body,
// whole within a deadline, however slowly the bytes come. Connections are
// capped in all and per client address: those beyond are closed at once.
// stop() does not wait for idle clients: it closes every connection first.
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
        // Requests read whole and waiting for a thread; beyond them a
        // request is answered 503 at once.
        std::size_t maxQueued = 16;
        std::size_t maxConnections = 64;
        std::size_t maxConnectionsPerAddress = 8;
        // The request line and the header lines together.
        std::size_t maxHeadBytes = 8 * 1024;
        std::size_t maxHeaderLines = 64;
        std::size_t maxBodyBytes = 64 * 1024;
        // The TLS handshake, and a request from its first byte to its last.
        Duration requestTimeout{5'000};
        Duration writeTimeout{5'000};
        // How long a connection may idle before its next request.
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
    // handlers that run to return; requests still waiting for a thread are
    // dropped. Must not be called from a handler.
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
