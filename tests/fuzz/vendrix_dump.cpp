// The Vendrix parking system's dump (database/VendrixImport): statements,
// COPY headers, rows with their escapes, client encodings, line endings.
// Input: a byte choosing the longest line (bit 7 clear: 1 + the low 7 bits
// bytes, so lines overflow; set: 64 KiB), then the file's bytes.
#include <stdio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/Tekst.h"
#include "database/VendrixImport.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::size_t Characters(std::string_view text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

template <std::size_t N>
void CheckText(const TekstStaly<N>& text) {
    fuzz::check(PoprawnyUtf8(text.str()) && text.str().find('\0') == std::string::npos &&
                Characters(text.str()) <= N);
}

// As a board reports a code: no capitals, and hexadecimal without leading
// zeros.
void CheckSerial(const TekstStaly<32>& serial) {
    CheckText(serial);
    const std::string& s = serial.str();
    fuzz::check(std::none_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    const bool hex = !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
    fuzz::check(!hex || s.size() == 1 || s[0] != '0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t maxLine = (data[0] & 0x80) ? 64 * 1024 : 1 + (data[0] & 0x7F);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::string_view file = fuzz::text(bytes);

    std::size_t lines = 0;
    std::size_t longest = 0;
    for (std::size_t at = 0; at < file.size(); ++lines) {
        const std::size_t end = std::min(file.find('\n', at), file.size());
        longest = std::max(longest, end - at);
        at = end + 1;
    }

    VendrixImport reader;
    // fmemopen refuses an empty buffer.
    FILE* f = file.empty() ? fopen("/dev/null", "rb")
                           : fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (!f)
        return 0;
    const bool loaded = reader.LoadStream(f, maxLine);
    fclose(f);

    if (!loaded) {
        fuzz::check(!reader.Error().empty());
        fuzz::check(reader.identifiers.empty() && reader.users.empty() && reader.groups.empty());
        return 0;
    }
    fuzz::check(longest <= maxLine);
    fuzz::check(reader.identifiers.size() + reader.users.size() + reader.groups.size() <= lines);
    for (const IDENTIFIER& r : reader.identifiers)
        CheckSerial(r.serial);
    for (const USER& r : reader.users) {
        CheckText(r.nazwa);
        CheckText(r.imie);
        CheckText(r.nazwisko);
        CheckText(r.adres);
        CheckText(r.kod);
        CheckText(r.miejscowosc);
        CheckText(r.wojewodztwo);
    }
    for (const USER_GROUP& r : reader.groups)
        CheckText(r.nazwa);
    return 0;
}
