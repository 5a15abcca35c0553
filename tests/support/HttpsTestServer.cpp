#include "tests/support/HttpsTestServer.h"

#include <chrono>

HttpsTestServer::HttpsTestServer(const std::function<void(httplib::Server&)>& route) {
    if (!certificate_.ready())
        return;
    server_ = std::make_unique<httplib::SSLServer>(certificate_.certFile().c_str(), certificate_.keyFile().c_str());
    if (!server_->is_valid())
        return;
    route(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing until the loop runs, so wait for it.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsTestServer::~HttpsTestServer() {
    stop();
}

void HttpsTestServer::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}
