#pragma once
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
