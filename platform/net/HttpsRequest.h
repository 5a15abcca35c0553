#pragma once
#include <atomic>
#include <chrono>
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
    // Past it the request is no longer acted on: the server sets it from
    // the request's first byte. A request made elsewhere has none.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Set by the server once the connection the request came on has
    // closed: its client no longer waits for the answer.
    std::shared_ptr<const std::atomic<bool>> connectionClosed;

    // Whether anyone still waits for what the request asked: its
    // connection is open and its deadline has not passed.
    bool clientWaits() const;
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

}  // namespace platform::net
