/*
 * Wraps the platform HTTP client so that one object can send many requests. DoRequest copies the
 * stored fields, parts and body into the client before each request. The header setters act on the
 * client at once. A guard sets busy_ for the length of a request, and the destructor reads it to
 * cancel and wait for a request that another thread is still running.
 */
#include "devices/THttpRequest.h"

#include <chrono>
#include <thread>

#include "core/ZapiszWyjatek.h"

THttpRequest::THttpRequest() = default;

THttpRequest::~THttpRequest() {
    // cancel() makes the running perform() return. The loop then checks every millisecond until
    // DoRequest's guard clears the flag, so client_ is not destroyed under a call that is still
    // using it.
    if (busy_) {
        client_.cancel();
        while (busy_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void THttpRequest::SetSourceStream(std::string body, std::string contentType) {
    body_ = std::move(body);
    bodyType_ = std::move(contentType);
}

void THttpRequest::SetApiVersion(int n) {
    if (n == 0)
        client_.removeHeader("Api-version");
    else
        client_.addHeader("Api-version", std::to_string(n));
}

void THttpRequest::SetBearerToken(const std::string& token) {
    if (token.empty())
        client_.removeHeader("Authorization");
    else
        client_.addHeader("Authorization", "Bearer " + token);
}

namespace {

// The address without its query: a health check's query carries the
// encoder's token, which has no place in a log.
std::string BezZapytania(const std::string& url) { return url.substr(0, url.find('?')); }

} // namespace

bool THttpRequest::DoRequest(int method, const std::string& url) {
    using platform::net::Method;
    // Cleared on every way out, an exception's too: the destructor waits
    // while it is set, and would wait for ever on a request that ended.
    struct Zajety {
        std::atomic<bool>& flaga;
        explicit Zajety(std::atomic<bool>& f) : flaga(f) { flaga = true; }
        ~Zajety() { flaga = false; }
        Zajety(const Zajety&) = delete;
        Zajety& operator=(const Zajety&) = delete;
    } zajety(busy_);
    // Fields and parts are cleared in the client and added again from params_ and multipart_ on
    // every call. They and the body therefore carry over to each later request on this object
    // until the owner changes them.
    client_.clearFields();
    client_.clearParts();
    for (const auto& [name, value] : params_)
        client_.addField(name, value);
    for (const auto& part : multipart_)
        client_.addPart(part);
    client_.setBody(body_, bodyType_);

    bool wynik = false;
    switch (method) {
    case MetodaGet:
        wynik = client_.perform(Method::Get, url);
        break;
    case MetodaPost:
        wynik = client_.perform(Method::Post, url);
        break;
    case MetodaDelete:
        wynik = client_.perform(Method::Delete, url);
        break;
    case MetodaPut:
        wynik = client_.perform(Method::Put, url);
        break;
    default:
        // An unknown method is logged even when logFailures_ is false, and no request is sent; the
        // guard still clears busy_.
        ZapiszWyjatek("unknown request method " + std::to_string(method), "HttpRequest", __LINE__);
        return false;
    }
    if (!logFailures_)
        return wynik;
    if (!wynik)
        ZapiszWyjatek(BezZapytania(url) + ": " + client_.error(), "HttpRequest", __LINE__);
    else if (client_.status() >= 400)
        ZapiszWyjatek(BezZapytania(url) + ": HTTP " + std::to_string(client_.status()), "HttpRequest", __LINE__);
    return wynik;
}
