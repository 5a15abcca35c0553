/*
 * Rewrites :name placeholders in SQL into the server's $1, $2, ... form and returns the rewritten
 * text with the names in number order. The scan copies quoted strings, quoted identifiers,
 * comments and dollar-quoted bodies through whole, so a colon inside them is never read as a
 * placeholder. A :: cast is also copied whole. Names match case-insensitively, and each distinct
 * name takes the next number at its first appearance.
 */
#include "platform/db/NamedParameters.h"

#include <cctype>

#include "platform/db/SqlTokens.h"

namespace platform::db {

namespace {

bool isAsciiNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isAsciiNameChar(char c)
{
    return isAsciiNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

RewrittenSql rewriteNamedParameters(std::string_view sql)
{
    RewrittenSql out;
    out.sql.reserve(sql.size());
    std::vector<std::string> lowerNames;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        // A dollar sign directly after an identifier character is part of that identifier, as in
        // a$b, not the start of a dollar quote.
        const bool afterIdentifier = i > 0 && isIdentifierChar(sql[i - 1]);
        std::size_t end = i + 1;
        if (c == '\'') {
            // E'..' (or e'..') is the one form where a backslash escapes.
            const bool escaped = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                 !(i > 1 && isIdentifierChar(sql[i - 2]));
            end = skipQuoted(sql, i, '\'', escaped);
        } else if (c == '"') {
            end = skipQuoted(sql, i, '"', false);
        } else if (c == '-' && sql.compare(i, 2, "--") == 0) {
            // The line feed is not part of the comment; it is copied on the next pass.
            end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && sql.compare(i, 2, "/*") == 0) {
            end = skipBlockComment(sql, i);
        } else if (c == '$' && !afterIdentifier) {
            // A zero tag means the dollar sign opens no quote, and it is copied as a single
            // character.
            if (const std::size_t tag = dollarTag(sql, i)) {
                // The body runs to the next copy of the same tag; an unclosed one runs to the end
                // of the text.
                const std::size_t close = sql.find(sql.substr(i, tag), i + tag);
                end = close == std::string_view::npos ? sql.size() : close + tag;
            }
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            end = i + 2;
        } else if (c == ':' && i + 1 < sql.size() && isAsciiNameStart(sql[i + 1])) {
            end = i + 2;
            while (end < sql.size() && isAsciiNameChar(sql[end]))
                ++end;
            const std::string_view name = sql.substr(i + 1, end - i - 1);
            const std::string lower = lowered(name);
            std::size_t number = 0;
            // A linear search over the names seen so far: :Id and later :id both become $1.
            while (number < lowerNames.size() && lowerNames[number] != lower)
                ++number;
            if (number == lowerNames.size()) {
                lowerNames.push_back(lower);
                // The name is kept as first spelled, while the lowered copy is used only for
                // matching.
                out.names.emplace_back(name);
            }
            out.sql += '$';
            out.sql += std::to_string(number + 1);
            i = end;
            // Skips the plain copy below, since the placeholder has already been written as its
            // number.
            continue;
        }
        out.sql.append(sql, i, end - i);
        i = end;
    }
    return out;
}

} // namespace platform::db
