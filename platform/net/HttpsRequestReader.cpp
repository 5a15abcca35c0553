/*
 * Parses one HTTP request at a time from a connection's raw bytes with Beast's request_parser,
 * then converts the finished message into an HttpsRequest. feed() pushes bytes into the parser
 * and, once the head is complete, runs headAccepted() before any body byte is taken; eager(false)
 * makes put() stop at the end of the head so that check can happen. take() hands over a finished
 * request and replaces the parser with a fresh one carrying the limits, so the next request starts
 * clean. splitTarget decodes the target, and the HttpsRequest lookups are defined here too.
 */
#include "platform/net/HttpsRequestReader.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <iterator>

namespace platform::net {

namespace http = boost::beast::http;

namespace {

// ASCII case-insensitive comparison; the cast to unsigned char keeps tolower defined for bytes
// above 127.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Strips only spaces and tabs, the blanks HTTP allows around a header value.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" without two hexadecimal digits stays as it came.
std::string percentDecoded(std::string_view text, bool plusIsBlank)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "%" needs two characters after it: "a%2Fb" decodes to "a/b", while a trailing "%4" or
        // a non-hex "%zz" is copied byte by byte.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // "+" becomes a blank only in the query; in the path, "a+b" stays as it is.
        decoded += plusIsBlank && c == '+' ? ' ' : c;
    }
    return decoded;
}

}  // namespace

struct HttpsRequestReader::Parser {
    http::request_parser<http::string_body> parser;
};

// Example: "/a%20b?x=1&&y&x=2" gives path "/a b" and parameters (x,1), (x,2), (y,""). The stable
// sort groups names while keeping the order of repeats, so parameter("x") returns "1".
void splitTarget(std::string_view target, HttpsRequest& request)
{
    const std::size_t question = target.find('?');
    request.path = percentDecoded(target.substr(0, question), false);
    request.parameters.clear();
    if (question == std::string_view::npos)
        return;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty pairs, from "&&" or a trailing "&", add nothing.
        if (pair.empty())
            continue;
        const std::size_t equals = pair.find('=');
        request.parameters.emplace_back(
            percentDecoded(pair.substr(0, equals), true),
            equals == std::string_view::npos ? std::string() : percentDecoded(pair.substr(equals + 1), true));
    }
    std::stable_sort(request.parameters.begin(), request.parameters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

HttpsRequestReader::HttpsRequestReader(const Limits& limits) : limits_(limits)
{
    // With no parser yet, take() returns an empty request and only installs the first parser with
    // these limits.
    take(std::string());
}

HttpsRequestReader::~HttpsRequestReader() = default;

HttpsRequestReader::State HttpsRequestReader::refuse(int status)
{
    refusal_ = status;
    return State::Refused;
}

bool HttpsRequestReader::headAccepted()
{
    const auto& message = parser_->parser.get();
    // Counted over the fields the parser kept; more lines than allowed is refused as too large a
    // head.
    if (static_cast<std::size_t>(std::distance(message.begin(), message.end())) > limits_.maxHeaderLines) {
        refuse(431);
        return false;
    }
    for (const auto& field : message) {
        const std::string_view name(field.name_string().data(), field.name_string().size());
        const std::string_view value(field.value().data(), field.value().size());
        // The endpoint's clients never compress; a coded body is refused
        // before it is read, so none is ever inflated.
        if (sameName(name, "Content-Encoding") && !sameName(trimmed(value), "identity")) {
            refuse(415);
            return false;
        }
        // Any Transfer-Encoding, chunked included, is refused, since its body's length cannot be
        // checked before it is read.
        if (sameName(name, "Transfer-Encoding")) {
            refuse(411);
            return false;
        }
    }
    // A method that carries a body without saying how long it is would be
    // read until the client closes.
    const auto method = message.method();
    if ((method == http::verb::put || method == http::verb::post || method == http::verb::patch) &&
        !parser_->parser.content_length()) {
        refuse(411);
        return false;
    }
    return true;
}

HttpsRequestReader::State HttpsRequestReader::feed(std::string_view bytes, std::size_t& used)
{
    used = 0;
    if (refusal_)
        return State::Refused;
    // Only the first call of a request skips one leading empty line, either "\r\n" or a bare "\n".
    if (!begun_ && !bytes.empty()) {
        // The line's end may come in the next piece.
        if (bytes == "\r")
            return State::NeedMore;
        used = bytes.starts_with("\r\n") ? 2 : bytes.starts_with('\n') ? 1 : 0;
        begun_ = true;
    }
    auto& parser = parser_->parser;
    while (!parser.is_done()) {
        boost::beast::error_code error;
        // Feeds only the bytes not yet used. Because eager is off, put() returns at the end of the
        // head and the next turn of the loop takes the body.
        const std::size_t taken = parser.put(boost::asio::const_buffer(bytes.data() + used, bytes.size() - used), error);
        used += taken;
        if (error == http::error::need_more)
            return State::NeedMore;
        if (error == http::error::header_limit)
            return refuse(431);
        if (error == http::error::body_limit)
            return refuse(413);
        if (error)
            return refuse(400);
        // Runs once per request, as soon as the head is complete and before any body bytes are
        // passed on.
        if (parser.is_header_done() && !headChecked_) {
            headChecked_ = true;
            if (!headAccepted())
                return State::Refused;
        }
        // No progress and not done: the bytes given cannot advance the parser, so more must come.
        if (taken == 0 && !parser.is_done())
            return State::NeedMore;
    }
    return State::Complete;
}

bool HttpsRequestReader::expectsContinue() const
{
    const auto& parser = parser_->parser;
    // False before the head is accepted, after a refusal, and once the body has arrived, since
    // nothing waits for a continue then.
    if (!headChecked_ || refusal_ || parser.is_done())
        return false;
    const auto expect = parser.get().find(http::field::expect);
    return expect != parser.get().end() &&
           sameName(trimmed(std::string_view(expect->value().data(), expect->value().size())), "100-continue");
}

bool HttpsRequestReader::keepAlive() const
{
    return !refusal_ && parser_->parser.is_done() && parser_->parser.keep_alive();
}

HttpsRequest HttpsRequestReader::take(const std::string& remoteAddress)
{
    HttpsRequest request;
    // The finished message is moved out, so it is converted only while the old parser still holds
    // it.
    if (parser_ && parser_->parser.is_done()) {
        auto message = parser_->parser.release();
        request.method = std::string(message.method_string());
        splitTarget(std::string_view(message.target().data(), message.target().size()), request);
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());
        request.remoteAddress = remoteAddress;
    }
    parser_ = std::make_unique<Parser>();
    // header_limit takes a 32-bit count, so a larger bound is clamped.
    parser_->parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits_.maxHeadBytes, UINT32_MAX)));
    parser_->parser.body_limit(limits_.maxBodyBytes);
    // The head is checked before any byte of the body is taken.
    parser_->parser.eager(false);
    // Clears the per-request flags so the next feed() starts a new request, its leading empty line
    // included.
    headChecked_ = false;
    begun_ = false;
    refusal_ = 0;
    return request;
}

bool HttpsRequestReader::beginsRequest(std::string_view bytes)
{
    // Empty input or one empty line (or a lone "\r" still waiting for its "\n") is not yet a
    // request.
    return !(bytes.empty() || bytes == "\r" || bytes == "\n" || bytes == "\r\n");
}

std::optional<std::string> HttpsRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

bool HttpsRequest::clientWaits() const
{
    // With no closed flag the connection counts as open; with the default deadline only the flag
    // decides.
    return !(connectionClosed && connectionClosed->load()) && std::chrono::steady_clock::now() < deadline;
}

std::optional<std::string> HttpsRequest::parameter(std::string_view name) const
{
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return std::nullopt;
}

}  // namespace platform::net
