#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace platform::db {

// SQL text read as the server reads it with standard_conforming_strings on
// (which this layer's sessions keep): text in quotes, dollar quotes and
// comments is passed over, so a ';', a ':' or "--" inside it counts for
// nothing.

// Bytes of a multi-byte UTF-8 character count as letters, as the server
// takes them.
bool isIdentifierStart(char c);
bool isIdentifierChar(char c);
// End of a quoted run starting at the opening quote sql[i]; the doubled quote
// stays inside. With backslashes, a backslash takes the next byte with it.
std::size_t skipQuoted(std::string_view sql, std::size_t i, char quote, bool backslashes);
// End of the block comment starting at sql[i]; they nest.
std::size_t skipBlockComment(std::string_view sql, std::size_t i);
// The length of the dollar-quote tag ("$$", "$body$") at sql[i], or 0 when
// the '$' opens none ("$1" is a positional parameter).
std::size_t dollarTag(std::string_view sql, std::size_t i);

// A token of the text: a word (a keyword or a name), a ';', or another (a
// literal, a quoted name, a number, an operator, a bracket). Blanks and
// comments are none.
struct SqlToken {
    enum class Kind { Word, Semicolon, Other };
    Kind kind;
    std::size_t begin, end; // in the text
};

// Hands each token of the text to token, in order.
void forEachSqlToken(std::string_view sql, const std::function<void(const SqlToken&)>& token);

} // namespace platform::db
