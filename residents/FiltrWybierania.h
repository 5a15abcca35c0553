#pragma once
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

// The filter the multi-select pickers narrow their lists by.

// The filter's tokens: the text without characters below 33 at both ends,
// split at commas and at runs of blanks. A token in double quotes is taken
// whole (a doubled quote inside is one quote); a comma at the start, right
// after another comma or at the end yields an empty token. The list is
// sorted without regard to letter case and keeps only the first of tokens
// equal without regard to it.
QStringList TokenyFiltru(const QString& filtr);

// Whether one of the tokens (trimmed) occurs in the name, letter case
// counting; an empty token occurs in every name.
bool NazwaZawieraToken(const QStringList& tokeny, std::string_view nazwa);

// The flat numbers a token stands for: -N up to N, N- from N, A-B from A to
// B (none when A > B), N just N.
struct ZakresNumerow {
    std::int64_t od;
    std::int64_t doLiczby;
    bool Zawiera(std::int64_t n) const { return n >= od && n <= doLiczby; }
};

// The range of a token (trimmed first); nothing for a token that is not
// digits with at most one '-' (SprawdzCyfry), nor for one whose number does
// not fit 32 bits: no flat number lies beyond, and wrapping it would match
// flats the operator never meant.
std::optional<ZakresNumerow> ZakresTokenu(const QString& token);
