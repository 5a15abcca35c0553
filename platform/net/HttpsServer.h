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
// threads and its time, and serves the other clients. One thread reads and
// writes every connection without blocking, so a client that trickles holds no
// handler's thread and an idle connection costs little: the table holds
// hundreds, within half of the descriptors the process may open, and a client
// address at most a few. A full table takes a new client in all the same, in
// place of a connection of the address that holds the most: the one of them
// that has got least far. Connections that wait for their client (no byte yet
// of a handshake or of the next request) and those whose answer is being
// written go first, the one whose last byte moved longest ago first, since a
// client that reads nothing of its answer is making no progress either; then
// handshakes under way, then requests under way, the oldest first; then
// requests read whole that wait for a thread, the one waiting behind the
// most of its own first. A request with a thread is never shed before its
// answer, unless its client sent more behind that request before having its
// answer: a client that reads none of its answers goes with the idle ones,
// whether its request is with a handler or its answer is ready and waits for
// the I/O thread. One empty line before a request is skipped. Before any
// handler runs, a request must fit its bounds: TLS 1.2 or later; its head in bytes and lines
// (431); a body only with a Content-Length (chunked, or a PUT without one:
// 411) within the limit (413) and without a content coding (415); the
// handshake, and each request's head and body, whole within a deadline from
// its first byte, however slowly the bytes come and wherever they waited.
// Requests read whole are handed to the threads as HandlerSchedule (in
// HandlerPool.h) says: in turn across the addresses, within an address across
// the owners (the owner option), within an owner across the tokens (the token
// option), a token that comes from idle before those that kept theirs
// waiting; an owner has one thread at a time; those the urgent option
// names go first, and the others never hold the last thread, nor do the
// urgent ones while others wait; every waiting place is capped at the level
// that fills it (503 beyond), but at an owner's full places the token that
// stands last (holding the most of them, then having asked in the most of
// the owner's turns, refused or not, then with its turn to come last) gives
// its newest up to a token that would stand before it.
// Nothing is done for a client that has gone: the connection is read on while
// its request waits or runs, a request whose client has closed never reaches
// its handler, one still waiting when its time from its first byte has passed
// is answered 503 without it, and a handler that runs can ask whether its
// client still waits (HttpsRequest::clientWaits). stop() does not wait for idle
// clients: it closes every connection first.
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
        // Requests read whole and waiting for a thread, in all and from one
        // client address; beyond either a request is answered 503 at once.
        // One a free thread takes at once waits for nothing and counts in
        // neither. A known owner's (ownerKnown, below) count in maxQueued
        // and his own places, never in their address's share: the
        // households behind one router never turn each other away, and a
        // free thread takes the addresses in turn whatever each holds. A
        // connection has one waiting at most, so the table, and its cap by
        // address, bound them too.
        std::size_t maxQueued = 512;
        std::size_t maxQueuedPerAddress = 2;
        // Requests waiting behind their owner's (below): of one token, and
        // of one owner in all (with the one that has taken his turn, or a
        // known owner's that came in his turn, and waits for a thread).
        // Beyond the token's a request is answered 503 at once; at the
        // owner's, the token that stands last gives way: the one holding
        // the most of his places, of those the one that asked (taken,
        // refused or displaced) in the most of his turns since its own, then
        // the one whose turn comes last. A request takes the place of that
        // token's newest, which is answered 503, if its own token, holding
        // one more, would stand before it; else it is answered 503. They
        // count in maxQueued too, never in their address's share: one
        // token, or one phone's many texts, asking without pause fill only
        // their own places.
        std::size_t maxQueuedPerToken = 2;
        std::size_t maxQueuedPerOwner = 8;
        // Connections held at once (at most half of the process's
        // descriptors), and from one client address; one beyond the cap of
        // its address is closed at once.
        std::size_t maxConnections = 512;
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
        // How long from its first byte a request is acted on: its
        // HttpsRequest::deadline.
        Duration handlingTimeout{15'000};
        // Names the requests read whole that go before every other waiting
        // one, taken in turn as the others are, across the addresses and
        // within an address across the owners (below); when set, the
        // others may hold all threads but one, so such a request finds a
        // thread however many others wait, and while others wait the urgent
        // ones too hold all threads but one, so that however many owners ask
        // urgently the others are still taken. Called on the server's I/O
        // thread for every request, and again for one that waited behind its
        // owner's as it takes its owner's turn, then on any of the server's
        // threads with the pool's lock held: it must answer at once and call
        // nothing of the server.
        std::function<bool(const HttpsRequest&)> urgent;
        // Names whose a request is (a client's credential, say; empty for
        // nobody's). The requests of one owner are handed to the handler one
        // at a time, in either lane: while one of them waits for a thread or
        // runs, the others wait behind it, taken in turn across his tokens
        // (below), each token's in the order they were read whole, each
        // within its time, so that one owner asking without pause holds
        // one thread, not every one. Those behind wait for their owner, not
        // for a thread: they count against their token's and owner's caps
        // and maxQueued, and take none of their address's waiting places
        // from the other owners there. Called on the I/O thread for every
        // request, like urgent.
        std::function<std::string(const HttpsRequest&)> owner;
        // Says the owner of a request is one the caller knows (the user a
        // credential was found to be), not a name made of the credential
        // alone: a known owner's requests take no place of their
        // address's share (maxQueuedPerAddress). Unset: no owner is known.
        // Called on the I/O thread for a request with an owner.
        std::function<bool(const HttpsRequest&)> ownerKnown;
        // Names the credential of an owner's request (a phone's token, when
        // the owner is the user the cloud named for it): an owner's requests
        // waiting behind him are taken in turn across his tokens, one from
        // idle before those that kept theirs waiting, and each token has
        // maxQueuedPerToken places of its own, so one phone of an account
        // asking without pause never turns the account's other phones away.
        // Unset or empty: the owner is his only token. Called on the I/O
        // thread for a request with an owner.
        std::function<std::string(const HttpsRequest&)> token;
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
    // The connections held now, a client's close counted once the server
    // has seen it; 0 while the server does not run.
    std::size_t connections() const;
    // Of those, the connections from the client address.
    std::size_t connectionsFrom(const std::string& address) const;
    // Of those, the connections from the client address whose request the
    // server has begun to read and not yet answered.
    std::size_t requestsFrom(const std::string& address) const;
    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace platform::net
