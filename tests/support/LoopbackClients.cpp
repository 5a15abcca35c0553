#include "tests/support/LoopbackClients.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// A TCP connection to the port from the address; -1 when it was refused.
// Connecting and sending give up after the time, so that a server that
// takes nobody in holds no client for long.
int connectFrom(int port, const char* from, timeval limit, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Before the connection, so that the window it offers stays small.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int statusOf(std::string_view answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(std::string(answer.substr(9, 3)).c_str()) : 0;
}

} // namespace

TlsTestClient::TlsTestClient(int port, const char* from, int receiveBuffer) {
    socket_ = connectFrom(port, from, timeval{10, 0}, receiveBuffer);
    connected_ = socket_ >= 0;
    timeval limit{10, 0};
    if (connected_)
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

TlsTestClient::~TlsTestClient() {
    if (ssl_)
        SSL_free(ssl_);
    if (ctx_)
        SSL_CTX_free(ctx_);
    if (socket_ >= 0)
        ::close(socket_);
}

bool TlsTestClient::handshake(int maxVersion) {
    if (!connected_)
        return false;
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(ctx_, 0);
    SSL_CTX_set_cipher_list(ctx_, "ALL:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx_, maxVersion);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, socket_);
    return SSL_connect(ssl_) == 1;
}

bool TlsTestClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const int sent = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 16384)));
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

int TlsTestClient::status() {
    std::string answer;
    char buffer[4096];
    while (answer.find("\r\n") == std::string::npos) {
        const int got = SSL_read(ssl_, buffer, sizeof buffer);
        if (got <= 0)
            return 0;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return statusOf(answer);
}

int TlsTestClient::request(std::string_view text) {
    return statusOf(exchange(text));
}

std::string TlsTestClient::exchange(std::string_view text) {
    if (!ssl_ || !send(text))
        return {};
    std::string answer;
    std::size_t headEnd = std::string::npos, length = 0;
    while (headEnd == std::string::npos || answer.size() < headEnd + 4 + length) {
        char buffer[4096];
        const int got = SSL_read(ssl_, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        answer.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
            const auto field = answer.find("Content-Length: ");
            length = field < headEnd ? std::strtoul(answer.c_str() + field + 16, nullptr, 10) : 0;
        }
    }
    return answer;
}

int TlsTestClient::put(const std::string& target, const std::string& bearerToken) {
    return statusOf(putAnswer(target, bearerToken));
}

std::string TlsTestClient::putAnswer(const std::string& target, const std::string& bearerToken) {
    return exchange("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + bearerToken +
                    "\r\nContent-Length: 0\r\n\r\n");
}

bool TlsTestClient::closedByServer() {
    if (!ssl_)
        return false;
    char byte;
    errno = 0;
    const int got = SSL_read(ssl_, &byte, 1);
    if (got > 0)
        return false;
    const int error = SSL_get_error(ssl_, got);
    // A read time-out comes back as a failed call with EAGAIN.
    return error == SSL_ERROR_ZERO_RETURN ||
           (error == SSL_ERROR_SYSCALL && errno != EAGAIN && errno != EWOULDBLOCK) || error == SSL_ERROR_SSL;
}

bool TlsTestClient::endsWithoutAnswer() {
    char buffer[4096];
    const int got = SSL_read(ssl_, buffer, sizeof buffer);
    const int lastErrno = errno;
    if (got > 0)
        return false;
    const int error = SSL_get_error(ssl_, got);
    return error != SSL_ERROR_WANT_READ &&
           !(error == SSL_ERROR_SYSCALL && (lastErrno == EAGAIN || lastErrno == EWOULDBLOCK));
}

std::string TlsTestClient::answers(int count) {
    std::string text;
    char buffer[4096];
    const auto begun = [&] {
        int n = 0;
        for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos; at = text.find("HTTP/1.1 ", at + 1))
            ++n;
        return n;
    };
    while (begun() < count || text.find("\r\n\r\n", text.rfind("HTTP/1.1 ")) == std::string::npos) {
        const int got = SSL_read(ssl_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

bool TlsTestClient::closedWithin(std::chrono::milliseconds limit) {
    timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte = 0;
    return ::recv(socket_, &byte, 1, 0) == 0;
}

bool TlsTestClient::heardWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (SSL_pending(ssl_) > 0)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd watched{socket_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
            return false;
        // What came may be only the session tickets a TLS 1.3 server sends
        // after the handshake: looked at without waiting for more.
        const int flags = ::fcntl(socket_, F_GETFL);
        ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
        char byte = 0;
        const int got = SSL_peek(ssl_, &byte, 1);
        const int error = got > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, got);
        ::fcntl(socket_, F_SETFL, flags);
        if (error != SSL_ERROR_WANT_READ)
            return true;
    }
}

void TlsTestClient::close() {
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    connected_ = false;
}

ReconnectingIdleClients::ReconnectingIdleClients(int port, std::vector<std::string> addresses, int perAddress)
    : thread_([this, port, addresses = std::move(addresses), perAddress] { run(port, addresses, perAddress); }) {}

ReconnectingIdleClients::~ReconnectingIdleClients() {
    stop_ = true;
    thread_.join();
}

void ReconnectingIdleClients::run(int port, const std::vector<std::string>& addresses, int perAddress) {
    // A connection the server refuses outright is tried again at the next
    // round rather than in a loop that would take the whole processor.
    const timeval connectLimit{0, 200'000};
    struct Held {
        const char* from;
        int fd;
    };
    std::vector<Held> held;
    for (const std::string& address : addresses)
        for (int i = 0; i < perAddress; ++i)
            held.push_back({address.c_str(), connectFrom(port, address.c_str(), connectLimit)});
    std::vector<pollfd> watched(held.size());
    while (!stop_) {
        for (std::size_t i = 0; i < held.size(); ++i)
            watched[i] = {held[i].fd, POLLIN, 0};
        ::poll(watched.data(), watched.size(), 20);
        for (std::size_t i = 0; i < held.size() && !stop_; ++i) {
            Held& h = held[i];
            if (h.fd >= 0 && watched[i].revents == 0)
                continue;
            if (h.fd >= 0) {
                // They never send, so anything readable is the server's
                // close (or the bytes of an alert before it).
                char buffer[256];
                if (::recv(h.fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
                    continue;
                ::close(h.fd);
                ++closed_;
            }
            h.fd = connectFrom(port, h.from, connectLimit);
        }
    }
    for (const Held& h : held)
        if (h.fd >= 0)
            ::close(h.fd);
}

WrongTokenFlood::WrongTokenFlood(int port, Shape shape) : shape_(std::move(shape)) {
    for (int i = 0; i < shape_.connectionsAtOnce; ++i)
        threads_.emplace_back([this, port, i] { connection(port, static_cast<std::size_t>(i)); });
}

WrongTokenFlood::~WrongTokenFlood() {
    stop_ = true;
    for (std::thread& thread : threads_)
        thread.join();
}

void WrongTokenFlood::connection(int port, std::size_t first) {
    const std::size_t count = shape_.addresses.size();
    const auto step = static_cast<std::size_t>(shape_.connectionsAtOnce);
    std::string requests;
    for (std::size_t at = first % count, round = 0; !stop_; at = (at + step) % count, ++round) {
        TlsTestClient client(port, shape_.addresses[at].c_str());
        if (!client.handshake()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A token of its own for every request: each is a guess.
        requests.clear();
        for (int i = 0; i < shape_.requestsPerConnection; ++i)
            requests += "PUT " + shape_.target + " HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\n" +
                        "Authorization: Bearer zgadywany-" + std::to_string(first) + "-" + std::to_string(round) +
                        "-" + std::to_string(i) + "\r\n\r\n";
        if (!client.send(requests))
            continue;
        sent_ += static_cast<std::size_t>(shape_.requestsPerConnection);
        const std::string answers = client.answers(shape_.requestsPerConnection);
        for (std::size_t answer = answers.find("HTTP/1.1 "); answer != std::string::npos;
             answer = answers.find("HTTP/1.1 ", answer + 1)) {
            ++answered_;
            if (statusOf(std::string_view(answers).substr(answer)) == 503)
                ++busy_;
        }
    }
}

AskingWithoutPause::AskingWithoutPause(int port, const std::vector<std::string>& addresses, int perAddress,
                                       const std::string& target, const std::string& token) {
    for (const std::string& from : addresses)
        for (int i = 0; i < perAddress; ++i)
            threads_.emplace_back([this, port, from, target, token] {
                while (!stop_) {
                    TlsTestClient client(port, from.c_str());
                    if (!client.handshake()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        continue;
                    }
                    for (int status = 200; !stop_ && status == 200;) {
                        status = client.put(target, token);
                        if (status == 200)
                            ++answered_;
                        else if (status == 503)
                            ++busy_;
                    }
                }
            });
}

AskingWithoutPause::~AskingWithoutPause() {
    stop_ = true;
    for (std::thread& thread : threads_)
        thread.join();
}
