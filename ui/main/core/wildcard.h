#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// A wildcard pattern matched against a whole text, ignoring letter case (textfold's folding):
// "*" any run of characters, "?" any single character, "[set]" one character of the set,
// with ranges such as "a-z" and negation by a leading "!" or "^"; a "]" first in a set is a
// member, and a "[" that no "]" closes is a literal "[". Characters are UTF-8 characters, an
// invalid byte counting as one; sets and ranges compare folded characters by code point.
// There is no escape character.
//
// Matching takes at most (text length) x (pattern length) steps: a star remembers one
// restart point, and a later star replaces it.
class Wildcard final
{
public:
    explicit Wildcard(std::string_view pattern);

    [[nodiscard]] bool matches(std::string_view text) const;

private:
    enum class Kind : std::uint8_t { Star, Any, Literal, Set };
    struct Token
    {
        Kind kind = Kind::Literal;
        char32_t code = 0;       // Literal: the folded character
        std::uint32_t first = 0; // Set: its ranges are m_ranges[first, last)
        std::uint32_t last = 0;
        bool negate = false;
    };

    [[nodiscard]] bool inSet(const Token &token, char32_t folded) const;

    std::vector<Token> m_tokens;
    std::vector<std::pair<char32_t, char32_t>> m_ranges; // folded bounds, inclusive
};

[[nodiscard]] bool wildcardMatch(std::string_view pattern, std::string_view text);
