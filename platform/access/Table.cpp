/*
 * Converts a single Value to an integer or to display text, and compares names with ASCII case
 * ignored for tables and columns. Source's default tables() reads several tables by calling
 * table() once per name.
 */
#include "platform/access/Table.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::access {

namespace {

// from_chars accepts a leading '-' but not '+', so a '+' is stripped first. "+12" gives 12, while
// "12a", "", "+" and values outside the int64 range give nullopt.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> Value::toInteger() const {
    switch (type()) {
    case Type::Integer:
        return integer();
    case Type::Real: {
        // 2^63 itself does not fit; every double below it that is whole does.
        const double r = real();
        // Worked cases: 3.0 gives 3, while 3.5, NaN and infinity give nullopt. -2^63 is accepted
        // because it is exactly representable and fits.
        if (std::isfinite(r) && r == std::trunc(r) && r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)
            return static_cast<std::int64_t>(r);
        return std::nullopt;
    }
    case Type::Text:
        return parseInteger(text());
    case Type::Null:
    case Type::Boolean:
        break;
    }
    return std::nullopt;
}

std::string Value::toString() const {
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return std::to_string(integer());
    case Type::Real: {
        char buffer[32];
        // Fifteen significant digits keep the binary noise out, so 0.1 prints as 0.1 and 1e20 as
        // 1e+20; the buffer holds the longest such form.
        const int n = std::snprintf(buffer, sizeof buffer, "%.15g", real());
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    case Type::Boolean:
        return boolean() ? "Tak" : "Nie";
    case Type::Text:
        return text();
    }
    return {};
}

// Unequal lengths fail at once. Only A to Z are folded, so the bytes of multi-byte UTF-8 letters
// must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// When names differ only in case, the first in column order wins.
std::optional<std::size_t> Table::column(std::string_view columnName) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].name, columnName))
            return i;
    return std::nullopt;
}

// A ReadError from any table() propagates and discards the tables already read.
std::vector<Table> Source::tables(const std::vector<std::string>& names) {
    std::vector<Table> read;
    for (const std::string& name : names)
        read.push_back(table(name));
    return read;
}

} // namespace platform::access
