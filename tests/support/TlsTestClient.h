#pragma once
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// A TLS client of a server on 127.0.0.1, connecting from a chosen address
// of 127/8, for requests one after another on one connection. The server's
// certificate is not checked. A read gives up after 5 s, so a server that
// neither answers nor closes fails the test rather than hanging it.
class TlsTestClient {
public:
    explicit TlsTestClient(int port, const std::string& from = "127.0.0.1");
    ~TlsTestClient();
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    // Connected, and the handshake done.
    bool ready() const { return ready_; }
    // Sends the request (head and body, as given) and reads its answer:
    // the status, 0 when no whole answer came.
    int request(const std::string& text);
    // A PUT with an empty body.
    int put(const std::string& target, const std::string& bearerToken);
    // The server has ended the connection, rather than sent something or
    // kept silent for the read's time-out.
    bool closedByServer();

private:
    int socket_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool ready_ = false;
};
