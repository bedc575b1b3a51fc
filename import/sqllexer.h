#pragma once

// The little of SQL's text that the import reads itself: where the next statement begins, its
// first word, and the statement as a message quotes it. The engine parses the rest.
#include <string>
#include <string_view>

namespace sqllexer {

// Past blanks and comments to where the next statement begins; `end` when none does.
[[nodiscard]] const char *statementStart(const char *at, const char *end);

// The letters that the text at `at` begins with.
[[nodiscard]] std::string_view leadingWord(const char *at, const char *end);

// The statement [at, end) in double quotes: blanks folded, cut after some eighty bytes at a
// character's boundary, without its closing semicolons.
[[nodiscard]] std::string quoted(const char *at, const char *end);

} // namespace sqllexer
