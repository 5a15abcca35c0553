/*
 * Opens a blocking TCP connection bound to a chosen local address, then a TLS session over it, and
 * speaks HTTP/1.1 one request at a time. request() sends the whole text, reads until the head and
 * its Content-Length body are in, and parses the status. closedByServer() tells a closed
 * connection apart from a timed-out read. Each read is bounded by a 5-second receive timeout set
 * on the socket.
 */
#include "tests/support/TlsTestClient.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

TlsTestClient::TlsTestClient(int port, const std::string& from) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{5, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    context_ = SSL_CTX_new(TLS_client_method());
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_);
    // Each step runs only if the one before succeeded; the local port is left to the kernel, since
    // sin_port is zero.
    ready_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
             ::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 && SSL_connect(ssl_) == 1;
}

TlsTestClient::~TlsTestClient() {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    ::close(socket_);
}

int TlsTestClient::request(const std::string& text) {
    if (!ready_ || SSL_write(ssl_, text.data(), static_cast<int>(text.size())) <= 0)
        return 0;
    std::string answer;
    std::size_t headEnd = std::string::npos, length = 0;
    // Reads until the blank line after the head is found and the buffer holds the head, the 4
    // bytes of "\r\n\r\n" and the body; for example, headEnd 60 and Content-Length 12 need 76
    // bytes.
    while (headEnd == std::string::npos || answer.size() < headEnd + 4 + length) {
        char buffer[4096];
        const int got = SSL_read(ssl_, buffer, sizeof buffer);
        if (got <= 0)
            return 0;
        answer.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
            const auto field = answer.find("Content-Length: ");
            // Without a Content-Length in the head, the body is taken as empty, so the answer ends
            // at the blank line.
            length = field < headEnd ? std::strtoul(answer.c_str() + field + 16, nullptr, 10) : 0;
        }
    }
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

int TlsTestClient::put(const std::string& target, const std::string& bearerToken) {
    return request("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + bearerToken +
                   "\r\nContent-Length: 0\r\n\r\n");
}

bool TlsTestClient::closedByServer() {
    char byte;
    // errno is cleared first, so a value left from an earlier call cannot be read as this read's
    // error.
    errno = 0;
    const int got = SSL_read(ssl_, &byte, 1);
    if (got > 0)
        return false;
    const int error = SSL_get_error(ssl_, got);
    // A read time-out comes back as a failed call with EAGAIN.
    return error == SSL_ERROR_ZERO_RETURN ||
           (error == SSL_ERROR_SYSCALL && errno != EAGAIN && errno != EWOULDBLOCK) || error == SSL_ERROR_SSL;
}
