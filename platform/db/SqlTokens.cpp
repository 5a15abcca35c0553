/*
 * Lexical helpers for the server's SQL. They classify identifier characters, skip past quoted
 * text, nested block comments and dollar-quote tags, and split a statement into Semicolon, Word
 * and Other tokens. Whitespace and comments are dropped from the token stream. Each skip function
 * returns the index just past what it skipped, or the text's size when the construct is unclosed.
 */
#include "platform/db/SqlTokens.h"

#include <cctype>

namespace platform::db {

bool isIdentifierStart(char c)
{
    // Bytes at or above 0x80 count as identifier characters, so a UTF-8 name stays whole.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool isIdentifierChar(char c)
{
    // A dollar sign may continue an identifier but never start one.
    return isIdentifierStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

std::size_t skipQuoted(std::string_view sql, std::size_t i, char quote, bool backslashes)
{
    ++i;
    while (i < sql.size()) {
        if (backslashes && sql[i] == '\\') {
            // With backslashes on, the character after one is taken as escaped, so an escaped
            // quote never closes the text.
            i += 2;
        } else if (sql[i] == quote) {
            // A doubled quote stands for one quote inside the text and does not close it.
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                i += 2;
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return sql.size();
}

std::size_t skipBlockComment(std::string_view sql, std::size_t i)
{
    int depth = 0;
    while (i < sql.size()) {
        if (sql.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (sql.compare(i, 2, "*/") == 0) {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return sql.size();
}

// Returns the tag's length counting both dollar signs, or 0 when none starts here: $$ gives 2 and
// $tag$ gives 5, while $1 gives 0 because a digit cannot start a tag.
std::size_t dollarTag(std::string_view sql, std::size_t i)
{
    std::size_t j = i + 1;
    if (j < sql.size() && sql[j] == '$')
        return 2;
    if (j >= sql.size() || !isIdentifierStart(sql[j]))
        return 0;
    // The tag stops at the first dollar sign even though one may otherwise continue an identifier.
    while (j < sql.size() && isIdentifierChar(sql[j]) && sql[j] != '$')
        ++j;
    return j < sql.size() && sql[j] == '$' ? j + 1 - i : 0;
}

void forEachSqlToken(std::string_view sql, const std::function<void(const SqlToken&)>& token)
{
    using Kind = SqlToken::Kind;
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t begin = i;
        const char c = sql[i];
        Kind kind = Kind::Other;
        // Spaces and all control characters, including line breaks, separate tokens and produce
        // none.
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
            continue;
        }
        if (sql.compare(i, 2, "--") == 0) {
            // The server ends it at a carriage return as at a line feed.
            const std::size_t lineEnd = sql.find_first_of("\n\r", i);
            i = lineEnd == std::string_view::npos ? sql.size() : lineEnd;
            continue;
        }
        if (sql.compare(i, 2, "/*") == 0) {
            i = skipBlockComment(sql, i);
            continue;
        }
        if (c == ';') {
            kind = Kind::Semicolon;
            ++i;
        } else if (c == '\'' || c == '"') {
            i = skipQuoted(sql, i, c, false);
        } else if (const std::size_t tag = c == '$' ? dollarTag(sql, i) : 0) {
            const std::size_t close = sql.find(sql.substr(i, tag), i + tag);
            i = close == std::string_view::npos ? sql.size() : close + tag;
        } else if (isIdentifierStart(c)) {
            std::size_t j = i;
            while (j < sql.size() && isIdentifierChar(sql[j]))
                ++j;
            // E'..' (or e'..') is the one form where a backslash escapes.
            if (j == i + 1 && (c == 'E' || c == 'e') && j < sql.size() && sql[j] == '\'') {
                i = skipQuoted(sql, j, '\'', true);
            } else {
                i = j;
                kind = Kind::Word;
            }
        } else {
            // Any other character is a one-character Other token, so :: yields two tokens.
            ++i;
        }
        // The token spans the half-open range from begin to i.
        token({kind, begin, i});
    }
}

} // namespace platform::db
