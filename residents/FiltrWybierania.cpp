/*
 * Splits a picker's filter into tokens and tests them. TokenyFiltru trims the text, reads quoted
 * and plain tokens in turn, and files each through DodajToken into a list sorted and deduplicated
 * without regard to case. NazwaZawieraToken then reads those tokens as substrings of a name, and
 * ZakresTokenu reads one as a range of flat numbers.
 */
#include "residents/FiltrWybierania.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "core/KontrolaTekstu.h"

namespace {

// Counts the space and every control character as a blank.
bool Odstep(QChar znak) { return znak.unicode() < 33; }

QString Przytnij(const QString& tekst) {
    qsizetype poczatek = 0;
    qsizetype koniec = tekst.size();
    while (poczatek < koniec && Odstep(tekst[poczatek]))
        ++poczatek;
    while (koniec > poczatek && Odstep(tekst[koniec - 1]))
        --koniec;
    return tekst.mid(poczatek, koniec - poczatek);
}

// Sorted without regard to letter case; the first of equal tokens stays.
void DodajToken(QStringList& tokeny, const QString& token) {
    const auto mniejszy = [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    // Binary search keeps the list sorted: after "abc", a later "ABC" finds its equal and is
    // dropped.
    const auto miejsce = std::lower_bound(tokeny.begin(), tokeny.end(), token, mniejszy);
    if (miejsce != tokeny.end() && QString::compare(*miejsce, token, Qt::CaseInsensitive) == 0)
        return;
    tokeny.insert(miejsce, token);
}

// The quoted token starting at the quote at i; i ends past its closing
// quote, or at the end when there is none.
QString TokenWCudzyslowie(const QString& tekst, qsizetype& i) {
    QString token;
    for (++i; i < tekst.size(); ++i) {
        if (tekst[i] != u'"') {
            token += tekst[i];
        } else if (i + 1 < tekst.size() && tekst[i + 1] == u'"') {
            token += u'"';
            ++i;
        } else {
            ++i;
            break;
        }
    }
    return token;
}

// Digits only, up to the largest 32-bit number.
std::optional<std::int64_t> Liczba(std::string_view cyfry) {
    std::int64_t wartosc = 0;
    for (char c : cyfry) {
        // The check after each digit stops before the 64-bit value could overflow, since it never
        // exceeds INT_MAX·10 + 9. Each char is taken to be a digit.
        wartosc = wartosc * 10 + (c - '0');
        if (wartosc > INT_MAX)
            return std::nullopt;
    }
    return wartosc;
}

} // namespace

QStringList TokenyFiltru(const QString& filtr) {
    const QString tekst = Przytnij(filtr);
    const qsizetype n = tekst.size();
    QStringList tokeny;
    qsizetype i = 0;
    while (i < n) {
        if (tekst[i] == u'"') {
            DodajToken(tokeny, TokenWCudzyslowie(tekst, i));
        } else {
            const qsizetype poczatek = i;
            // A plain token ends at a blank or a comma; at a comma it is empty, which gives "a,,b"
            // its empty middle token.
            while (i < n && !Odstep(tekst[i]) && tekst[i] != u',')
                ++i;
            DodajToken(tokeny, tekst.mid(poczatek, i - poczatek));
        }
        while (i < n && Odstep(tekst[i]))
            ++i;
        if (i < n && tekst[i] == u',') {
            // A comma ending the text gives one more, empty token.
            if (i + 1 == n)
                DodajToken(tokeny, QString());
            for (++i; i < n && Odstep(tekst[i]);)
                ++i;
        }
    }
    return tokeny;
}

bool NazwaZawieraToken(const QStringList& tokeny, std::string_view nazwa) {
    return std::any_of(tokeny.begin(), tokeny.end(), [nazwa](const QString& token) {
        // A case-sensitive search; an empty token is found at position 0 of any name.
        return nazwa.find(Przytnij(token).toStdString()) != std::string_view::npos;
    });
}

std::optional<ZakresNumerow> ZakresTokenu(const QString& token) {
    const std::string tekst = Przytnij(token).toStdString();
    if (!SprawdzCyfry(tekst))
        return std::nullopt;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::size_t minus = tekst.find('-');
    const std::string_view t = tekst;
    if (minus == std::string::npos) {
        const auto n = Liczba(t);
        // "12" gives 12 to 12; "3000000000" does not fit and gives nothing.
        return n ? std::optional(ZakresNumerow{*n, *n}) : std::nullopt;
    }
    const std::string_view przed = t.substr(0, minus);
    const std::string_view po = t.substr(minus + 1);
    // An empty side leaves that end open: "-5" runs from the smallest 64-bit value to 5, and "7-"
    // from 7 to the largest. "9-3" is kept as it is and contains no number.
    const auto od = przed.empty() ? std::optional(kMin) : Liczba(przed);
    const auto doLiczby = po.empty() ? std::optional(kMax) : Liczba(po);
    if (!od || !doLiczby)
        return std::nullopt;
    return ZakresNumerow{*od, *doLiczby};
}
