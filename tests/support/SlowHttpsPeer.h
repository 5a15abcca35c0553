#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestCertificate.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// An HTTPS peer on 127.0.0.1 that drags one path out, for tests of what a
// client does while a transfer crawls: a raw TLS server, so that the pace is
// the test's and not a server library's. The slow path either reads the
// request's body a piece at a time, sends a large answer a piece at a time,
// reads the request and never answers, or writes the answer scripted for it
// as it stands, head and all, and drops the connection without TLS's
// closing alert, as a cut line or a crashed server would. Every other path
// is answered at once with its scripted JSON, "{}" when none is scripted.
//
// Each connection ends by itself after a cap, so a client that would wait
// for ever still lets the test end; the peer's end closes every connection
// and joins its threads. The certificate is for 127.0.0.1: a client trusts
// certFile().
class SlowHttpsPeer {
public:
    enum class Pace { ReadSlowly, SendSlowly, Silent, Verbatim };
    // A piece every Interval, each Piece bytes; a connection lasts at most Cap.
    static constexpr std::size_t Piece = 1024;
    static constexpr std::chrono::seconds Interval{4};
    static constexpr std::chrono::seconds Cap{20};
    // The size of the answer SendSlowly announces.
    static constexpr std::size_t AnswerSize = 30u << 20;

    SlowHttpsPeer(std::string slowPath, Pace pace, std::map<std::string, std::string> answers = {});
    ~SlowHttpsPeer();
    SlowHttpsPeer(const SlowHttpsPeer&) = delete;
    SlowHttpsPeer& operator=(const SlowHttpsPeer&) = delete;

    bool ready() const { return acceptThread_.joinable(); }
    // "127.0.0.1:port", as the cloud address is configured.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& certFile() const { return certificate_.certFile(); }

    // Waits until the slow exchange is under way: the first bytes of its
    // body read, the first piece of its answer sent, or (silent) its request
    // read. False after the time-out.
    bool waitUntilUnderWay(std::chrono::milliseconds timeout);

private:
    void acceptLoop();
    void serve(int socket);
    void markUnderWay();
    // Sleeps for the interval; false once the connection is to end.
    bool pause(std::chrono::steady_clock::time_point deadline);
    bool stopping() const;

    const std::string slowPath_;
    const Pace pace_;
    const std::map<std::string, std::string> answers_;
    TestCertificate certificate_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool underWay_ = false;
    std::vector<std::thread> connections_;
    std::thread acceptThread_;
};
