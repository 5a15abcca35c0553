#include "dbsetup/ScramVerifier.h"

#include <QString>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

std::string Base64(const unsigned char* data, size_t size) {
    std::vector<unsigned char> text(4 * ((size + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(text.data(), data, static_cast<int>(size));
    return std::string(reinterpret_cast<const char*>(text.data()), length);
}

Digest Hmac(const Digest& key, std::string_view message) {
    Digest out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &length);
    return out;
}

// The server normalises a password that is not plain ASCII the way
// SASLprep does before it hashes; a plain ASCII one it takes as it is.
std::string Prepared(std::string_view password) {
    if (std::all_of(password.begin(), password.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(password);
    QString text = QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size()));
    for (QChar& c : text)
        if (c.category() == QChar::Separator_Space)
            c = u' ';
    return text.normalized(QString::NormalizationForm_KC).toStdString();
}

} // namespace

std::string ScramSha256Verifier(std::string_view password, std::string_view salt, int iterations) {
    const std::string prepared = Prepared(password);
    Digest salted{};
    if (PKCS5_PBKDF2_HMAC(prepared.data(), static_cast<int>(prepared.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                          EVP_sha256(), static_cast<int>(salted.size()), salted.data()) != 1)
        return {};
    const Digest clientKey = Hmac(salted, "Client Key");
    Digest storedKey{};
    SHA256(clientKey.data(), clientKey.size(), storedKey.data());
    const Digest serverKey = Hmac(salted, "Server Key");
    return "SCRAM-SHA-256$" + std::to_string(iterations) + ":" +
           Base64(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" +
           Base64(storedKey.data(), storedKey.size()) + ":" + Base64(serverKey.data(), serverKey.size());
}

std::string ScramSha256Verifier(std::string_view password) {
    std::array<unsigned char, 16> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        return {};
    return ScramSha256Verifier(password, std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()),
                               4096);
}
