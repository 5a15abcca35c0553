#include "tests/support/TestCertificate.h"

#include <cstdlib>

TestCertificate::TestCertificate(const std::string& password) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kandor-cert-XXXXXX").string();
    // When mkdtemp fails, folder_ stays empty, so ready_ stays false and the destructor removes
    // nothing.
    if (!mkdtemp(pattern.data()))
        return;
    folder_ = pattern;
    cert_ = (folder_ / "cert.pem").string();
    key_ = (folder_ / "key.pem").string();
    const std::string encryption = password.empty() ? " -nodes" : " -passout 'pass:" + password + "'";
    const std::string command = "openssl req -x509 -newkey rsa:2048" + encryption +
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 1 -keyout '" + key_ +
                                "' -out '" + cert_ + "' >/dev/null 2>&1";
    // openssl's output is discarded, so a failure shows only as ready() being false.
    ready_ = std::system(command.c_str()) == 0;
}

TestCertificate::~TestCertificate() {
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}
