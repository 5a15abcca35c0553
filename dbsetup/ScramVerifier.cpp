#include "dbsetup/ScramVerifier.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <iterator>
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

struct Range {
    char32_t first, last;
};

template <std::size_t N>
bool In(char32_t c, const Range (&ranges)[N]) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const Range& r) { return r.first <= c && c <= r.last; });
}

// Stringprep's tables (RFC 3454) that SASLprep (RFC 4013) uses.
// C.1.2: spaces other than ASCII's, each mapped to a space.
constexpr Range NonAsciiSpaces[] = {{0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200B},
                                    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
// B.1: mapped to nothing.
constexpr Range MappedToNothing[] = {{0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x1806, 0x1806}, {0x180B, 0x180D},
                                     {0x200B, 0x200D}, {0x2060, 0x2060}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}};
// C.1.2 and C.2 to C.9: never in a prepared password.
constexpr Range Prohibited[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x0340, 0x0341},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2063},
    {0x206A, 0x206F},   {0x2FF0, 0x2FFB},   {0x3000, 0x3000},   {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFF},   {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0x10FFFF}};

// C.4: the last two code points of every plane.
bool NonCharacter(char32_t c) {
    return (c & 0xFFFE) == 0xFFFE;
}

// A.1: what Unicode 3.2 had not assigned is forbidden too.
bool UnassignedIn32(char32_t c) {
    const QChar::UnicodeVersion version = QChar::unicodeVersion(c);
    return version == QChar::Unicode_Unassigned || version > QChar::Unicode_3_2;
}

// The password as the server and every client prepare it (SASLprep)
// before they hash it: plain ASCII as it is; otherwise spaces mapped,
// invisible characters dropped and compatible forms folded (NFKC). A
// password that is no UTF-8, maps to nothing, holds a forbidden character
// or mixes right-to-left with left-to-right text is taken as it is. The
// checks look at the mapped password before it is folded, as the server's
// do.
std::string Prepared(std::string_view password) {
    const std::string raw(password);
    if (std::all_of(password.begin(), password.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return raw;
    const QString text = QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size()));
    if (text.toUtf8() != QByteArray::fromRawData(password.data(), static_cast<qsizetype>(password.size())))
        return raw;
    QList<char32_t> mapped;
    for (const char32_t c : text.toUcs4()) {
        if (In(c, NonAsciiSpaces))
            mapped.push_back(U' ');
        else if (!In(c, MappedToNothing))
            mapped.push_back(c);
    }
    if (mapped.isEmpty())
        return raw;
    const auto forbidden = [](char32_t c) { return In(c, Prohibited) || NonCharacter(c) || UnassignedIn32(c); };
    const auto rightToLeft = [](char32_t c) {
        const QChar::Direction direction = QChar::direction(c);
        return direction == QChar::DirR || direction == QChar::DirAL;
    };
    const auto leftToRight = [](char32_t c) { return QChar::direction(c) == QChar::DirL; };
    if (std::any_of(mapped.begin(), mapped.end(), forbidden))
        return raw;
    // Right-to-left text holds no left-to-right letter and starts and ends right-to-left.
    if (std::any_of(mapped.begin(), mapped.end(), rightToLeft) &&
        (std::any_of(mapped.begin(), mapped.end(), leftToRight) || !rightToLeft(mapped.front()) ||
         !rightToLeft(mapped.back())))
        return raw;
    return QString::fromUcs4(mapped.constData(), mapped.size()).normalized(QString::NormalizationForm_KC).toStdString();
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
