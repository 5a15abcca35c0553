#pragma once
#include <filesystem>
#include <string>

// A self-signed certificate for 127.0.0.1 and its private key, made by
// openssl in a folder of their own for the life of the object. With a
// password the key file is encrypted with it. ready() is false when openssl
// could not make them.
class TestCertificate {
public:
    explicit TestCertificate(const std::string& password = {});
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    bool ready() const { return ready_; }
    const std::string& certFile() const { return cert_; }
    const std::string& keyFile() const { return key_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string cert_;
    std::string key_;
    bool ready_ = false;
};
