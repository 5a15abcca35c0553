#pragma once
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Clients of a TLS server on 127.0.0.1 that a test or a benchmark drives
// byte by byte. Each may come from a chosen address of 127.0.0.0/8: every
// one of them reaches a server listening on 127.0.0.1, and the server
// counts each as a client of its own.

// One TCP connection that may then talk TLS with a chosen highest version.
// The server's certificate goes unchecked.
class TlsTestClient {
public:
    // from: the local address (127.0.0.1 when null); receiveBuffer: the
    // socket's receive buffer in bytes (the system's when 0), small for a
    // client whose unread answers are to fill it soon.
    explicit TlsTestClient(int port, const char* from = nullptr, int receiveBuffer = 0);
    ~TlsTestClient();
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    bool connected() const { return connected_; }

    // The handshake with at most the given version; security level 0, so
    // that only the server can be what refuses an old version.
    bool handshake(int maxVersion = TLS1_3_VERSION);
    // Sends the bytes over TLS; false once the server has closed.
    bool send(std::string_view bytes);
    // The status of the answer, 0 when the connection ended (or 10 s
    // passed) without one.
    int status();
    // Sends the request (head and body, as given) and reads its whole
    // answer, so that the next one can follow on the connection: the
    // status, 0 when no whole answer came.
    int request(std::string_view text);
    // The same, giving the whole answer (head and body); empty when none
    // came.
    std::string exchange(std::string_view text);
    // A PUT with an empty body and the Bearer token.
    int put(const std::string& target, const std::string& bearerToken);
    // The same, giving the whole answer; empty when none came.
    std::string putAnswer(const std::string& target, const std::string& bearerToken);
    // Whether the server ends the connection without an answer, rather
    // than answering or saying nothing for 10 s.
    bool endsWithoutAnswer();
    // Whether the server ends the connection, rather than sending
    // something or saying nothing for 10 s.
    bool closedByServer();
    // What the server sends until it has begun the given number of answers
    // and ended the last one's head, or until it closes.
    std::string answers(int count);
    // Whether the server closed the connection within the time.
    bool closedWithin(std::chrono::milliseconds limit);
    // Whether the server sent something, or closed, within the time; what
    // it sent is left to be read.
    bool heardWithin(std::chrono::milliseconds limit);
    // Ends the connection at once, as a client that gives up does.
    void close();

private:
    int socket_ = -1;
    bool connected_ = false;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

// Connections that never begin their handshake, from each of the given
// addresses, every one opened again as soon as the server closes it: they
// hold every place a server gives them and come back at once for each it
// takes away. From a thread of their own until destroyed.
class ReconnectingIdleClients {
public:
    ReconnectingIdleClients(int port, std::vector<std::string> addresses, int perAddress);
    ~ReconnectingIdleClients();
    ReconnectingIdleClients(const ReconnectingIdleClients&) = delete;
    ReconnectingIdleClients& operator=(const ReconnectingIdleClients&) = delete;

    // Connections the server has closed so far.
    std::size_t closedByServer() const { return closed_; }

private:
    void run(int port, const std::vector<std::string>& addresses, int perAddress);

    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> closed_{0};
    std::thread thread_;
};

// PUTs with tokens the cloud refuses, from many addresses: a connection
// from each address in turn sends its requests at once, one behind the
// other, and reads their answers; a number of such connections at a time,
// each followed by one from the next address, round the addresses again
// and again until destroyed.
class WrongTokenFlood {
public:
    struct Shape {
        std::vector<std::string> addresses;
        int requestsPerConnection = 6;
        int connectionsAtOnce = 32;
        std::string target;
    };
    WrongTokenFlood(int port, Shape shape);
    ~WrongTokenFlood();
    WrongTokenFlood(const WrongTokenFlood&) = delete;
    WrongTokenFlood& operator=(const WrongTokenFlood&) = delete;

    std::size_t sent() const { return sent_; }
    std::size_t answered() const { return answered_; }
    // Of those answered, refused as over a bound (503).
    std::size_t busy() const { return busy_; }

private:
    void connection(int port, std::size_t first);

    const Shape shape_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::atomic<std::size_t> answered_{0};
    std::atomic<std::size_t> busy_{0};
    std::vector<std::thread> threads_;
};

// PUTs with one Bearer token, from each of the given addresses over as many
// connections each, as from a client that holds a token the cloud accepts
// and asks without pause: every connection asks again as soon as it is
// answered 200, and after any other answer, or its close, a new one comes
// at once. From threads of their own until destroyed.
class AskingWithoutPause {
public:
    AskingWithoutPause(int port, const std::vector<std::string>& addresses, int perAddress, const std::string& target,
                       const std::string& token);
    ~AskingWithoutPause();
    AskingWithoutPause(const AskingWithoutPause&) = delete;
    AskingWithoutPause& operator=(const AskingWithoutPause&) = delete;

    // The requests answered 200 so far, and those answered 503 (busy).
    std::size_t answered() const { return answered_; }
    std::size_t busy() const { return busy_; }
    // Asks no more once the requests under way are answered; the
    // destructor waits for those. Many clients told first end together.
    void stop() { stop_ = true; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> answered_{0};
    std::atomic<std::size_t> busy_{0};
    std::vector<std::thread> threads_;
};
