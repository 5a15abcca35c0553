#include "tests/support/FakeCloud.h"

#include <httplib.h>

#include <algorithm>

namespace {

// The fields of an URL-encoded form in the order they came; the server's
// own parser keeps a map, which loses it.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        fields.emplace_back(httplib::detail::decode_url(pair.substr(0, equals), true),
                            equals == std::string::npos ? std::string()
                                                        : httplib::detail::decode_url(pair.substr(equals + 1), true));
        start = end + 1;
    }
    return fields;
}

} // namespace

FakeCloud::FakeCloud()
    : server_(std::make_unique<HttpsTestServer>([this](httplib::Server& server) { route(server); })) {}

FakeCloud::~FakeCloud() {
    release();
    stop();
}

void FakeCloud::stop() { server_->stop(); }

void FakeCloud::answer(const std::string& path, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[path] = std::make_shared<const Answer>(std::move(answer));
}

void FakeCloud::nameUsers(std::function<int(const std::string& token)> user) {
    std::lock_guard guard(lock_);
    users_ = std::move(user);
}

void FakeCloud::hold() {
    std::lock_guard guard(lock_);
    held_ = true;
}

void FakeCloud::release() {
    std::lock_guard guard(lock_);
    held_ = false;
    changed_.notify_all();
}

void FakeCloud::delay(std::chrono::milliseconds time) {
    std::lock_guard guard(lock_);
    delay_ = time;
}

std::vector<FakeCloud::Request> FakeCloud::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<FakeCloud::Request> FakeCloud::requests(const std::string& path) const {
    // Picked under the lock, not from a copy of the whole record: that would
    // copy every upload in it, and a test polling for one path would hold,
    // for seconds on a loaded machine, the lock every answer waits for.
    std::lock_guard guard(lock_);
    std::vector<Request> found;
    for (const Request& r : requests_)
        if (r.path == path)
            found.push_back(r);
    return found;
}

std::size_t FakeCloud::count() const {
    std::lock_guard guard(lock_);
    return requests_.size();
}

std::size_t FakeCloud::count(const std::string& path) const {
    std::lock_guard guard(lock_);
    return std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.path == path; });
}

bool FakeCloud::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return requests_.size() >= n; });
}

std::shared_ptr<const FakeCloud::Answer> FakeCloud::scripted(const Request& request) const {
    std::function<int(const std::string&)> users;
    {
        std::lock_guard guard(lock_);
        const auto it = answers_.find(request.path);
        if (it != answers_.end())
            return it->second;
        users = users_;
    }
    const auto made = [](Answer answer) { return std::make_shared<const Answer>(std::move(answer)); };
    if (request.path == "/facility/getUserFromToken" && users) {
        std::string token;
        for (const auto& [name, value] : request.fields)
            if (name == "token")
                token = value;
        return made({200, "{\"idUser\":" + std::to_string(users(token)) + "}"});
    }
    if (request.path == "/facility/login")
        return made({200, std::string(R"({"token":")") + FacilityToken + R"(","expire":"2030-01-01 00:00:00"})"});
    if (request.path == "/facility/integration")
        return made({200, R"({"error":""})"});
    if (request.path == "/facility/getUserFromToken") {
        const bool resident = std::find(request.fields.begin(), request.fields.end(),
                                        std::pair<std::string, std::string>("token", ResidentToken)) !=
                              request.fields.end();
        return made({200, "{\"idUser\":" + std::to_string(resident ? ResidentUser : 0) + "}"});
    }
    return made({});
}

void FakeCloud::waitWhileHeld() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return !held_; });
    const auto delay = delay_;
    guard.unlock();
    std::this_thread::sleep_for(delay);
}

void FakeCloud::route(httplib::Server& server) {
    const auto serve = [this](const httplib::Request& req, httplib::Response& res, Request recorded) {
        recorded.method = req.method;
        recorded.path = req.path;
        recorded.target = req.target;
        for (const auto& [name, value] : req.headers)
            recorded.headers.emplace(name, value);
        // The answer depends on these only; the request goes into the record
        // without a copy, which for an upload of tens of megabytes takes
        // seconds on a loaded machine while its client waits for the answer.
        Request asked;
        asked.path = recorded.path;
        asked.fields = recorded.fields;
        {
            std::lock_guard guard(lock_);
            requests_.push_back(std::move(recorded));
            changed_.notify_all();
        }
        waitWhileHeld();
        const std::shared_ptr<const Answer> answer = scripted(asked);
        res.status = answer->status;
        for (const auto& [name, value] : answer->headers)
            res.set_header(name, value);
        // The body goes out from the scripted answer itself: a download of
        // tens of megabytes copied before its first byte would cost seconds
        // on a loaded machine, against the client's limit on a stalled
        // transfer. The server sends no length for an empty provided body.
        if (answer->body.empty())
            res.set_content("", answer->contentType.c_str());
        else
            res.set_content_provider(answer->body.size(), answer->contentType,
                                     [answer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(answer->body.data() + offset,
                                                           std::min(length, answer->body.size() - offset));
                                     });
    };
    const auto withBody = [serve](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        Request recorded;
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& header) {
                    recorded.parts.push_back({header.name, header.filename, header.content_type, ""});
                    return true;
                },
                [&](const char* data, std::size_t size) {
                    recorded.parts.back().data.append(data, size);
                    return true;
                });
        } else {
            std::string body;
            reader([&](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            });
            if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
                recorded.fields = formFields(body);
        }
        serve(req, res, std::move(recorded));
    };
    const auto withoutBody = [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, {}); };
    server.Get(".*", withoutBody);
    server.Delete(".*", withoutBody);
    server.Post(".*", withBody);
    server.Put(".*", withBody);
}
