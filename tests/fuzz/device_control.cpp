// A request of the local remote-control endpoint (TDMCloud::
// OdpowiedzSterowania): the method, path, Authorization header and query
// parameters come from the network. Input: lines "method", "path",
// "Authorization value" (an empty line: none), then "name=value" lines of
// parameters; the first byte chooses the cloud's verdict on the token
// (0: no answer, else the user id byte - 128) and, by its lowest bit,
// whether the main thread carries an open out (odd) or not. The estate: device 1 on
// keypad 10 (number 3 of controller 5), device 2 gone, device 3 on keypad
// 11 without a controller, device 4 on keypad 12 numbered 9.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/TDMCloud.h"
#include "devices/MigawkaEnkoderow.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::shared_ptr<const MigawkaEnkoderow> Estate() {
    auto m = std::make_shared<MigawkaEnkoderow>();
    m->UrzadzeniaUzytkownikow = {{1, {1, true, 10}}, {2, {2, false, 10}}, {3, {3, true, 11}}, {4, {4, true, 12}}};
    m->Klawiatury = {{10, {10, 5, 3}}, {11, {11, 0, 2}}, {12, {12, 5, 9}}};
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int verdict = data[0];
    std::string_view rest = fuzz::text(std::span(data + 1, size - 1));
    const auto line = [&rest] {
        const std::size_t end = rest.find('\n');
        const std::string_view taken = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return std::string(taken);
    };
    platform::net::HttpsRequest request;
    request.method = line();
    request.path = line();
    if (const std::string authorization = line(); !authorization.empty())
        request.headers.emplace_back("Authorization", authorization);
    while (!rest.empty()) {
        const std::string parameter = line();
        const std::size_t equals = parameter.find('=');
        request.parameters.emplace_back(parameter.substr(0, equals),
                                        equals == std::string::npos ? std::string() : parameter.substr(equals + 1));
    }

    static const auto estate = Estate();
    bool asked = false;
    int opened = 0;
    const bool carriedOut = verdict % 2 == 1;
    platform::net::HttpsResponse response;
    TDMCloud::OdpowiedzSterowania(
        request, response,
        [&](const std::string& bearer) -> std::optional<int> {
            asked = true;
            fuzz::check(!bearer.empty());
            if (verdict == 0)
                return std::nullopt;
            return verdict - 128;
        },
        [] { return estate; },
        [&](int controller, int number, std::uint64_t) {
            fuzz::check(controller == 5 && number == 3);
            ++opened;
            return carriedOut;
        });

    // Nothing opens without a named user, and only a PUT on the one path
    // asks the cloud at all.
    const bool put = request.method == "PUT" && request.path == "/device/control";
    fuzz::check(!asked || put);
    fuzz::check(opened <= 1);
    fuzz::check(opened == 0 || (asked && verdict > 128));
    fuzz::check(response.status == 200 || response.status == 401 || response.status == 404 ||
                response.status == 405 || (response.status == 503 && opened == 1 && !carriedOut));
    const auto body = nlohmann::json::parse(response.body, nullptr, false);
    fuzz::check(!body.is_discarded());
    // Only an open carried out is answered as one.
    fuzz::check((opened == 1 && carriedOut) == (body.is_object() && body.contains("status")));
    return 0;
}
