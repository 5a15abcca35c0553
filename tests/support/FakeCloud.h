#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/HttpsTestServer.h"

// An HTTPS service on 127.0.0.1 standing in for the cloud service and for
// the encoders' health endpoint: a certificate for 127.0.0.1 made by openssl
// for the run, scripted answers per path, and a record of every request
// with its method, path, query, headers, form fields in order and multipart
// parts.
//
// Unless scripted otherwise, "/facility/login" gives FacilityToken,
// "/facility/integration" accepts the facility ({"error":""}), and
// "/facility/getUserFromToken" names user ResidentUser for the token
// ResidentToken and nobody ({"idUser":0}) for any other.
class FakeCloud {
public:
    static constexpr const char* FacilityToken = "token-obiektu";
    static constexpr const char* ResidentToken = "token-mieszkanca";
    static constexpr int ResidentUser = 7;

    struct Answer {
        int status = 200;
        std::string body = "{}";
        std::string contentType = "application/json";
        // Further header lines of the answer.
        std::vector<std::pair<std::string, std::string>> headers = {};
    };
    struct Part {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string data;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string target; // path and query as sent
        std::multimap<std::string, std::string> headers;
        std::vector<std::pair<std::string, std::string>> fields;
        std::vector<Part> parts;
    };

    FakeCloud();
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    bool ready() const { return server_->ready(); }
    // Stops listening: the port then refuses connections.
    void stop();

    int port() const { return server_->port(); }
    // "127.0.0.1:port", as the cloud address is configured.
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    std::string url(const std::string& path) const { return "https://" + host() + path; }
    const std::string& certFile() const { return server_->certFile(); }

    // The answer to every method on the path; unscripted paths get {}.
    void answer(const std::string& path, Answer answer);
    // "/facility/getUserFromToken" names the user this gives for the token
    // asked about (0: nobody), in place of the defaults; an answer scripted
    // for the path goes before it.
    void nameUsers(std::function<int(const std::string& token)> user);
    // While held, requests are recorded at once but answered only after
    // release(): a test can act while a caller waits for the service.
    void hold();
    void release();
    // Every answer from now on comes that much after its request, as from
    // a cloud under load.
    void delay(std::chrono::milliseconds time);

    std::vector<Request> requests() const;
    // Those to the path, in order.
    std::vector<Request> requests(const std::string& path) const;
    // How many have come, in all or to the path. A test that polls asks
    // this: it copies nothing, so it holds the lock every answer waits for
    // only for a moment, whatever uploads the record holds.
    std::size_t count() const;
    std::size_t count(const std::string& path) const;
    // Waits until at least n requests have come; false after the time-out.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

private:
    void route(httplib::Server& server);
    std::shared_ptr<const Answer> scripted(const Request& request) const;
    void waitWhileHeld();

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    // Shared with the answers under way: a body of tens of megabytes goes
    // out from here, never copied.
    std::map<std::string, std::shared_ptr<const Answer>> answers_;
    std::vector<Request> requests_;
    std::function<int(const std::string&)> users_;
    bool held_ = false;
    std::chrono::milliseconds delay_{0};
    // Last: it answers from its own thread with the members above.
    std::unique_ptr<HttpsTestServer> server_;
};
