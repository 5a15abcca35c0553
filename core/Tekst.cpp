/*
 * Turns Windows-1250 text into UTF-8 through a 128-entry table that iconv fills once, and checks
 * or repairs UTF-8. DlugoscZnakuUtf8 decodes one character and rejects overlong forms, surrogates
 * and values past U+10FFFF. PoprawnyUtf8 walks the text with it, and Utf8BezBledow replaces each
 * rejected byte and each NUL with U+FFFD.
 */
#include "core/Tekst.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr std::string_view kZnakZastepczy = "\xEF\xBF\xBD"; // U+FFFD

using Tablica = std::array<std::string, 128>;

// The upper half of the code page, asked of iconv once: a line of a file is
// then converted by lookup, with no converter opened per line.
Tablica ZbudujTablice() {
    const iconv_t cd = iconv_open("UTF-8", "WINDOWS-1250");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no WINDOWS-1250 converter");
    Tablica tablica;
    for (int i = 0; i < 128; ++i) {
        char bajt = static_cast<char>(0x80 + i);
        char wynik[8];
        char* in = &bajt;
        std::size_t inLeft = 1;
        char* out = wynik;
        std::size_t outLeft = sizeof wynik;
        // The shift state is reset before each byte, so one byte's failure cannot change how the
        // next byte converts.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        // A byte that iconv rejects, leaves unread or turns into nothing gets U+FFFD.
        if (rc == static_cast<std::size_t>(-1) || inLeft != 0 || out == wynik)
            tablica[i] = kZnakZastepczy;
        else
            tablica[i].assign(wynik, out);
    }
    iconv_close(cd);
    return tablica;
}

} // namespace

std::string Cp1250NaUtf8(std::string_view tekst) {
    // The table is built on the first call; if ZbudujTablice throws, the next call tries again.
    static const Tablica tablica = ZbudujTablice();
    std::string wynik;
    wynik.reserve(tekst.size() + tekst.size() / 4);
    for (const char c : tekst) {
        const auto bajt = static_cast<unsigned char>(c);
        if (bajt < 0x80)
            wynik += c;
        else
            wynik += tablica[bajt - 0x80];
    }
    return wynik;
}

std::string MaleLitery(std::string tekst) {
    for (char& c : tekst)
        c = MalaLitera(c);
    return tekst;
}

bool PoprawnyUtf8(std::string_view tekst) {
    for (std::size_t i = 0; i < tekst.size();) {
        const std::size_t dlugosc = DlugoscZnakuUtf8(tekst.substr(i));
        if (dlugosc == 0)
            return false;
        i += dlugosc;
    }
    return true;
}

std::size_t DlugoscZnakuUtf8(std::string_view tekst) {
    if (tekst.empty())
        return 0;
    const auto bajt = static_cast<unsigned char>(tekst[0]);
    if (bajt < 0x80)
        return 1;
    // Lead bytes 0xC0, 0xC1 and above 0xF4 only begin overlong or
    // out-of-range forms.
    const std::size_t dlugosc = bajt >= 0xC2 && bajt <= 0xDF ? 2 : bajt >= 0xE0 && bajt <= 0xEF ? 3
                                : bajt >= 0xF0 && bajt <= 0xF4 ? 4 : 0;
    if (dlugosc == 0 || tekst.size() < dlugosc)
        return 0;
    // The lead byte keeps only its payload bits. For example, 0xC5 starts a 2-byte form, 0x7F >> 2
    // is 0x1F, and 0xC5 & 0x1F is 0x05.
    std::uint32_t kod = bajt & (0x7F >> dlugosc);
    for (std::size_t k = 1; k < dlugosc; ++k) {
        const auto dalszy = static_cast<unsigned char>(tekst[k]);
        if ((dalszy & 0xC0) != 0x80)
            return 0;
        kod = kod << 6 | (dalszy & 0x3F);
    }
    // These are the smallest code points for each length. For example, E0 80 80 decodes to 0,
    // which is below 0x800, so it is refused as overlong.
    static constexpr std::uint32_t najmniejszy[] = {0, 0, 0x80, 0x800, 0x10000};
    if (kod < najmniejszy[dlugosc] || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF))
        return 0;
    return dlugosc;
}

std::string Utf8BezBledow(std::string_view tekst) {
    std::string wynik;
    wynik.reserve(tekst.size());
    while (!tekst.empty()) {
        const std::size_t dlugosc = tekst[0] == '\0' ? 0 : DlugoscZnakuUtf8(tekst);
        wynik += dlugosc == 0 ? kZnakZastepczy : tekst.substr(0, dlugosc);
        // After a bad byte only that byte is skipped. For example, "\xC3" followed by "A" gives
        // U+FFFD and then "A".
        tekst.remove_prefix(dlugosc == 0 ? 1 : dlugosc);
    }
    return wynik;
}
