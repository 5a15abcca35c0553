#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/HttpsRequest.h"

namespace platform::net {

// Reads one request from the bytes of a connection, as they come, and
// refuses it as soon as it oversteps a bound: the head (request line and
// header lines) in bytes and in lines, the body by its Content-Length. A
// body is taken only with a Content-Length and without a content or
// transfer coding, so that what is read is what is kept: a compressed body
// would inflate past any limit, a chunked one has no length to check first.
// PUT, POST and PATCH need a Content-Length; any other request without one
// has no body, as HTTP/1.1 says, and bytes after it are the next request.
// One empty line before a request line is skipped, as HTTP/1.1 asks of a
// server: some clients end a body with one.
class HttpsRequestReader {
public:
    struct Limits {
        std::size_t maxHeadBytes = 8 * 1024;
        std::size_t maxHeaderLines = 64;
        std::size_t maxBodyBytes = 64 * 1024;
    };

    enum class State {
        // Give it more bytes.
        NeedMore,
        // take() hands the request over; bytes past it stay unused.
        Complete,
        // refusal() is the status to answer with; the connection ends.
        Refused,
    };

    explicit HttpsRequestReader(const Limits& limits);
    ~HttpsRequestReader();
    HttpsRequestReader(const HttpsRequestReader&) = delete;
    HttpsRequestReader& operator=(const HttpsRequestReader&) = delete;

    // Reads from the front of bytes, the earlier bytes not used included:
    // used says how many it took, which the caller drops before the next
    // call. Only a refusal or the end of the request stops it.
    State feed(std::string_view bytes, std::size_t& used);

    // The head has been read and accepted, a body follows, and the client
    // waits for "100 Continue" before it sends it. Once true, stays true.
    bool expectsContinue() const;
    // The status a refused request is answered with.
    int refusal() const { return refusal_; }
    // Whether the client keeps the connection for another request.
    bool keepAlive() const;
    // The complete request; the reader starts afresh for the next one.
    HttpsRequest take(const std::string& remoteAddress);

    // Whether bytes read past a request hold the start of another: more
    // than the one empty line a request may have before it.
    static bool beginsRequest(std::string_view bytes);

private:
    State refuse(int status);
    // Checks of the head, before any byte of the body is read.
    bool headAccepted();

    struct Parser;
    Limits limits_;
    std::unique_ptr<Parser> parser_;
    bool headChecked_ = false;
    // Bytes of this request taken: the empty line before it is skipped
    // only until then.
    bool begun_ = false;
    int refusal_ = 0;
};

// The parts of a request target: the path up to "?", percent-decoded, and
// the query's parameters, percent-decoded with "+" as a blank, grouped by
// name in the order they came.
void splitTarget(std::string_view target, HttpsRequest& request);

}  // namespace platform::net
