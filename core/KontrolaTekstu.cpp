/*
 * Checks and converts typed text. PodzielTekst splits a line at the delimiter while tracking
 * double quotes. SprawdzEmail matches a PCRE2 pattern that is compiled once and reused. The digit,
 * hexadecimal and range conversions rely on std::from_chars, which reads no surrounding
 * whitespace. The list checks trim each line and keep only lines made wholly of one character
 * class.
 */
#include "core/KontrolaTekstu.h"

// Must come before the include to select PCRE2's 8-bit functions, which the UTF-8 texts need.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

namespace {

bool Cyfra(char c) {
    return c >= '0' && c <= '9';
}

bool Litera(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only space, tab, CR and LF count as white.
std::string_view Przytnij(std::string_view tekst) {
    const auto bialy = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!tekst.empty() && bialy(tekst.front()))
        tekst.remove_prefix(1);
    while (!tekst.empty() && bialy(tekst.back()))
        tekst.remove_suffix(1);
    return tekst;
}

struct KodWzorca {
    void operator()(pcre2_code* kod) const { pcre2_code_free(kod); }
};

// The character set of the name is \w, '-' and '.'; the older pattern wrote
// it as [\w-\.], a range PCRE2 refuses. DOLLAR_ENDONLY keeps a trailing line
// end out of an address.
pcre2_code* WzorzecEmail() {
    // The static local is initialised once. If compiling fails it holds null, and SprawdzEmail
    // then answers false.
    static const std::unique_ptr<pcre2_code, KodWzorca> wzorzec = [] {
        static constexpr char zrodlo[] = R"(^[\w.-]+@([\w-]+\.)+[\w-]{2,4}$)";
        int blad = 0;
        PCRE2_SIZE miejsce = 0;
        return std::unique_ptr<pcre2_code, KodWzorca>(pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(zrodlo), PCRE2_ZERO_TERMINATED, PCRE2_DOLLAR_ENDONLY, &blad, &miejsce,
            nullptr));
    }();
    return wzorzec.get();
}

// Appends to lista without clearing it, so the caller's earlier entries stay.
template <typename Warunek>
bool SprawdzListe(const std::vector<std::string>& linie, std::vector<std::string>& lista, Warunek dozwolony) {
    bool wszystkie = true;
    for (const std::string& linia : linie) {
        const std::string_view tekst = Przytnij(linia);
        if (tekst.empty())
            continue;
        if (std::all_of(tekst.begin(), tekst.end(), dozwolony))
            lista.emplace_back(tekst);
        else
            wszystkie = false;
    }
    return wszystkie;
}

} // namespace

// With ',' as delimiter, a,"b,c",d gives a, b,c and d when unquoting, or a, "b,c" and d otherwise.
// A doubled quote is tested before the toggle, so x,"",y yields the middle field as a single quote
// character, not an empty field.
void PodzielTekst(std::string_view tekst, char separator, std::vector<std::string>& lista, bool bezCudzyslowow) {
    lista.clear();
    std::string pole;
    bool wCudzyslowie = false;
    for (std::size_t i = 0; i < tekst.size(); ++i) {
        const char c = tekst[i];
        if (c == '"' && i + 1 < tekst.size() && tekst[i + 1] == '"') {
            pole += bezCudzyslowow ? "\"" : "\"\"";
            ++i;
        } else if (c == '"') {
            wCudzyslowie = !wCudzyslowie;
            if (!bezCudzyslowow)
                pole += c;
        } else if (c == separator && !wCudzyslowie) {
            // An empty field between two delimiters is kept (a,,b gives three fields); only a
            // trailing empty one is dropped below.
            lista.push_back(std::move(pole));
            pole.clear();
        } else {
            pole += c;
        }
    }
    if (!pole.empty())
        lista.push_back(std::move(pole));
}

// The length is passed, so the text need not end in a null. The match data lives for one call; a
// negative result means no match or an error, and both read as false.
bool SprawdzEmail(std::string_view tekst) {
    pcre2_code* wzorzec = WzorzecEmail();
    if (wzorzec == nullptr)
        return false;
    pcre2_match_data* dane = pcre2_match_data_create_from_pattern(wzorzec, nullptr);
    if (dane == nullptr)
        return false;
    const int wynik =
        pcre2_match(wzorzec, reinterpret_cast<PCRE2_SPTR>(tekst.data()), tekst.size(), 0, 0, dane, nullptr);
    pcre2_match_data_free(dane);
    return wynik >= 0;
}

// 12-34 passes; a lone '-' fails for lack of a digit; 1--2 fails on the second '-'.
bool SprawdzCyfry(std::string_view tekst) {
    int cyfry = 0;
    int minusy = 0;
    for (char c : tekst) {
        if (Cyfra(c))
            ++cyfry;
        else if (c == '-')
            ++minusy;
        else
            return false;
    }
    return cyfry > 0 && minusy <= 1;
}

std::optional<std::uint32_t> LiczbaHex32(std::string_view tekst) {
    // At most eight digits keeps the value within 32 bits. FFFFFFFF gives 4294967295; in 0x1 the
    // reading stops at 'x' and the end check refuses it.
    if (tekst.empty() || tekst.size() > 8)
        return std::nullopt;
    std::uint32_t wartosc = 0;
    const auto [koniec, blad] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), wartosc, 16);
    if (blad != std::errc() || koniec != tekst.data() + tekst.size())
        return std::nullopt;
    return wartosc;
}

std::string UsunZnakiZPoczatku(std::string_view tekst, std::string_view znaki) {
    const std::size_t poczatek = tekst.find_first_not_of(znaki);
    return poczatek == std::string_view::npos ? std::string() : std::string(tekst.substr(poczatek));
}

int TekstNaLiczbeWZakresie(std::string_view tekst, int minimum, int maksimum, int domyslna) {
    // A sign must be followed by a digit, so "+", "-" and "+-5" all give the default. from_chars
    // does not read '+', so that sign is stripped first; '-' is kept for from_chars to read.
    const std::size_t znak = !tekst.empty() && (tekst.front() == '+' || tekst.front() == '-') ? 1 : 0;
    if (tekst.size() <= znak || !Cyfra(tekst[znak]))
        return domyslna;
    if (tekst.front() == '+')
        tekst.remove_prefix(1);
    int wartosc = 0;
    const auto [koniec, blad] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), wartosc);
    // An out-of-range value or a stray character after the digits also gives the default. For
    // example, "-5" with a range of 0..10 gives the default, while "+7" gives 7.
    if (blad != std::errc() || koniec != tekst.data() + tekst.size())
        return domyslna;
    return wartosc < minimum || wartosc > maksimum ? domyslna : wartosc;
}

// Negative numbers pass the test, so -5 gives "-5".
std::string NumerNaTekst(int n) {
    return n < 10000 ? std::to_string(n) : std::string();
}

std::string NumerNaTekst04(int n) {
    if (n >= 10000)
        return {};
    char tekst[16];
    // The width includes the sign, so -5 becomes "-005" and 42 becomes "0042".
    std::snprintf(tekst, sizeof tekst, "%04d", n);
    return tekst;
}

bool SprawdzIPv4(std::string_view tekst) {
    int czesci = 0;
    std::size_t poczatek = 0;
    while (true) {
        const std::size_t kropka = tekst.find('.', poczatek);
        const std::string_view czesc =
            tekst.substr(poczatek, kropka == std::string_view::npos ? std::string_view::npos : kropka - poczatek);
        // An empty part refuses both "1..2.3" and a trailing dot. Leading zeros within three
        // digits are accepted, so 010 reads as 10.
        if (czesc.empty() || czesc.size() > 3 || !std::all_of(czesc.begin(), czesc.end(), Cyfra))
            return false;
        int wartosc = 0;
        // The part is one to three checked digits, so the read cannot fail and its result is not
        // inspected.
        std::from_chars(czesc.data(), czesc.data() + czesc.size(), wartosc);
        // The count stops 1.2.3.4.5 at its fifth part.
        if (wartosc > 255 || ++czesci > 4)
            return false;
        if (kropka == std::string_view::npos)
            break;
        poczatek = kropka + 1;
    }
    return czesci == 4;
}

bool SprawdzListeAlfanumeryczna(const std::vector<std::string>& linie, std::vector<std::string>& lista) {
    // Only ASCII letters and digits are accepted, so a line with Polish letters makes the result
    // false.
    return SprawdzListe(linie, lista, [](char c) { return Litera(c) || Cyfra(c); });
}

bool SprawdzListeCyfr(const std::vector<std::string>& linie, std::vector<std::string>& lista) {
    return SprawdzListe(linie, lista, Cyfra);
}
