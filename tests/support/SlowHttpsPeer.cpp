/*
 * A TLS server on loopback that answers one path at a crawl. The constructor loads the certificate
 * into an OpenSSL context, binds an ephemeral port and starts the accepting thread, which starts a
 * thread running serve for each connection. serve completes the handshake, reads the request head,
 * and answers according to the path and the pace. lock_ guards stopping_, underWay_ and
 * connections_, and changed_ wakes both waitUntilUnderWay and every pause when either flag
 * changes. The destructor sets stopping_, then joins the accepting thread and after it every
 * connection thread.
 */
#include "tests/support/SlowHttpsPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A socket wait this short lets a connection notice the peer's end soon.
constexpr auto Slice = 100ms;

// One TLS call, made again while it only ran out of its socket's time and
// the connection may go on; the call's result otherwise.
int Retried(SSL* ssl, const std::function<int()>& call, const std::function<bool()>& goOn) {
    // The socket time-outs that serve sets make a blocking TLS call end with WANT_READ or
    // WANT_WRITE after each 100 ms slice. This loop calls it again until goOn turns false. The
    // error queue is cleared first because SSL_get_error reads it.
    for (;;) {
        ERR_clear_error();
        const int result = call();
        if (result > 0)
            return result;
        const int error = SSL_get_error(ssl, result);
        if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || !goOn())
            return result;
    }
}

bool WriteAll(SSL* ssl, const std::string& bytes, const std::function<bool()>& goOn) {
    std::size_t sent = 0;
    // Each call resumes at the offset already sent. Any failure ends the whole write with false.
    while (sent < bytes.size()) {
        const int n = Retried(
            ssl, [&] { return SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent)); }, goOn);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t ContentLength(const std::string& head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    // The offset 17 is the length of "\r\ncontent-length:", so strtoull starts just after the
    // colon and skips the spaces before the digits. A head with no such header counts as a body of
    // 0.
    return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 17, nullptr, 10);
}

} // namespace

SlowHttpsPeer::SlowHttpsPeer(std::string slowPath, Pace pace, std::map<std::string, std::string> answers)
    : slowPath_(std::move(slowPath)), pace_(pace), answers_(std::move(answers)) {
    // A client that gives up leaves a write to a closed socket behind.
    std::signal(SIGPIPE, SIG_IGN);
    // Each early return leaves acceptThread_ unstarted, so ready() reports false.
    if (!certificate_.ready())
        return;
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ || SSL_CTX_use_certificate_chain_file(context_, certificate_.certFile().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, certificate_.keyFile().c_str(), SSL_FILETYPE_PEM) != 1)
        return;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

SlowHttpsPeer::~SlowHttpsPeer() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (acceptThread_.joinable())
        acceptThread_.join();
    // No connection is added once the accepting thread has ended.
    for (std::thread& connection : connections_)
        connection.join();
    if (listener_ >= 0)
        ::close(listener_);
    if (context_)
        SSL_CTX_free(context_);
}

bool SlowHttpsPeer::stopping() const {
    std::lock_guard guard(lock_);
    return stopping_;
}

void SlowHttpsPeer::markUnderWay() {
    {
        std::lock_guard guard(lock_);
        underWay_ = true;
    }
    changed_.notify_all();
}

bool SlowHttpsPeer::waitUntilUnderWay(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [this] { return underWay_; });
}

bool SlowHttpsPeer::pause(Clock::time_point deadline) {
    std::unique_lock guard(lock_);
    // The wait ends at one Interval or at the deadline, whichever comes first, and earlier if the
    // peer stops. With the deadline 2 s away, it waits 2 s and then returns false.
    const Clock::time_point until = std::min(Clock::now() + Interval, deadline);
    changed_.wait_until(guard, until, [this] { return stopping_; });
    return !stopping_ && Clock::now() < deadline;
}

void SlowHttpsPeer::acceptLoop() {
    while (!stopping()) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 100 ms poll lets the loop see stopping_ soon, without a blocking accept.
        if (::poll(&waiting, 1, static_cast<int>(Slice.count())) <= 0)
            continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // The lock is needed because the destructor walks connections_ once this thread has ended.
        std::lock_guard guard(lock_);
        connections_.emplace_back([this, socket] { serve(socket); });
    }
}

void SlowHttpsPeer::serve(int socket) {
    // Cap is 20 s from accepting, and it bounds every retry and pause on this connection.
    const Clock::time_point deadline = Clock::now() + Cap;
    const auto goOn = [&] { return !stopping() && Clock::now() < deadline; };
    timeval slice{0, static_cast<suseconds_t>(std::chrono::microseconds(Slice).count())};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, socket);
    char buffer[Piece];
    const auto readPiece = [&] {
        return Retried(ssl, [&] { return SSL_read(ssl, buffer, sizeof buffer); }, goOn);
    };

    std::string request;
    std::size_t headEnd = std::string::npos;
    if (Retried(ssl, [&] { return SSL_accept(ssl); }, goOn) == 1) {
        // The head is read until the blank line, up to 64 KiB. A failed handshake or read leaves
        // headEnd unset, and the socket is then just closed.
        while (headEnd == std::string::npos && request.size() < 64 * 1024) {
            const int n = readPiece();
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
            headEnd = request.find("\r\n\r\n");
        }
    }
    if (headEnd != std::string::npos) {
        // The head keeps the last header's "\r\n", so ContentLength finds the last header too.
        // bodyRead counts the bytes already received past "\r\n\r\n".
        const std::string head = request.substr(0, headEnd + 2);
        const std::size_t pathStart = head.find(' ') + 1;
        // The path runs from after the first space to the next space or '?': "POST /up?x=1
        // HTTP/1.1" gives "/up".
        const std::string path = head.substr(pathStart, head.find_first_of(" ?", pathStart) - pathStart);
        std::size_t bodyRead = request.size() - headEnd - 4;
        if (path != slowPath_ || pace_ == Pace::Verbatim) {
            // The whole request is read: a socket closed on unread bytes
            // would be reset, which no client takes for an answer's end.
            const std::size_t length = ContentLength(head);
            while (bodyRead < length) {
                const int n = readPiece();
                if (n <= 0)
                    break;
                bodyRead += static_cast<std::size_t>(n);
            }
            const auto answer = answers_.find(path);
            // A Verbatim answer is written exactly as scripted. The connection is then freed and
            // closed without SSL_shutdown, so no closing alert is sent.
            if (path == slowPath_) {
                if (answer != answers_.end())
                    WriteAll(ssl, answer->second, goOn);
                markUnderWay();
            } else {
                const std::string body = answer == answers_.end() ? "{}" : answer->second;
                WriteAll(ssl,
                         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body,
                         goOn);
            }
        } else if (pace_ == Pace::Silent) {
            markUnderWay();
            // The body is never read, and the answer never comes, until the deadline or the peer's
            // end.
            while (pause(deadline)) {
            }
        } else if (pace_ == Pace::ReadSlowly) {
            // One read takes up to Piece bytes, then a pause follows, so the body drains at about
            // 1 KiB every 4 s.
            do {
                const int n = readPiece();
                if (n <= 0)
                    break;
                markUnderWay();
            } while (pause(deadline));
        } else {
            bool going = WriteAll(ssl,
                                  "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Disposition: attachment; filename=\"kopia.kobackup\"\r\n"
                                  "Content-Length: " +
                                      std::to_string(AnswerSize) + "\r\n\r\n",
                                  goOn);
            // The 30 MiB announced would take 30720 pieces. With pieces at 0, 4, 8, 12 and 16 s,
            // the pause at 16 s reaches the 20 s deadline, so 5 pieces go out before the
            // connection closes short of its length.
            for (std::size_t sent = 0; going && sent < AnswerSize; sent += Piece) {
                going = WriteAll(ssl, std::string(Piece, 'x'), goOn);
                if (going)
                    markUnderWay();
                going = going && pause(deadline);
            }
        }
    }
    SSL_free(ssl);
    ::close(socket);
}
