#pragma once

// Plain, slow definitions of the text rules that the fuzz targets hold the program's fast
// versions to. They share no code with the program.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reference {

// A stored text as characters: each well-formed UTF-8 sequence is its code point; every other
// byte b is the character 0x110000 + b.
inline std::vector<char32_t> characters(std::string_view text)
{
    std::vector<char32_t> result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        const auto cont = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
        std::size_t length = 0;
        // The well-formed byte sequences as Unicode lists them, range by range.
        if (b0 <= 0x7F)
            length = 1;
        else if (b0 >= 0xC2 && b0 <= 0xDF && cont(at(1)))
            length = 2;
        else if (b0 == 0xE0 && at(1) >= 0xA0 && at(1) <= 0xBF && cont(at(2)))
            length = 3;
        else if (((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) && cont(at(1)) && cont(at(2)))
            length = 3;
        else if (b0 == 0xED && at(1) >= 0x80 && at(1) <= 0x9F && cont(at(2)))
            length = 3;
        else if (b0 == 0xF0 && at(1) >= 0x90 && at(1) <= 0xBF && cont(at(2)) && cont(at(3)))
            length = 4;
        else if (b0 >= 0xF1 && b0 <= 0xF3 && cont(at(1)) && cont(at(2)) && cont(at(3)))
            length = 4;
        else if (b0 == 0xF4 && at(1) >= 0x80 && at(1) <= 0x8F && cont(at(2)) && cont(at(3)))
            length = 4;
        if (i + length > text.size())
            length = 0;
        if (length == 0) {
            result.push_back(0x110000 + b0);
            ++i;
            continue;
        }
        char32_t code = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < length; ++k)
            code = code << 6 | (at(k) & 0x3F);
        result.push_back(code);
        i += length;
    }
    return result;
}

// Latin A-Z and the Cyrillic capitals U+0400..U+042F to their small letters.
inline char32_t fold(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 'a';
    if (c >= 0x0410 && c <= 0x042F)
        return c - 0x0410 + 0x0430;
    if (c >= 0x0400 && c <= 0x040F)
        return c - 0x0400 + 0x0450;
    return c;
}

inline std::vector<char32_t> folded(std::string_view text)
{
    std::vector<char32_t> result = characters(text);
    for (char32_t &c : result)
        c = fold(c);
    return result;
}

inline int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Case-folded comparison by code point: -1, 0 or 1.
inline int compareFolded(std::string_view a, std::string_view b)
{
    const std::vector<char32_t> fa = folded(a);
    const std::vector<char32_t> fb = folded(b);
    if (fa == fb)
        return 0;
    return std::lexicographical_compare(fa.begin(), fa.end(), fb.begin(), fb.end()) ? -1 : 1;
}

// The quick filter's value list of the texts: sorted by their case-folded characters, ties by
// bytes, and of the texts equal but for letter case only the first in that order.
inline std::vector<std::string> quickFilterValues(std::vector<std::string> texts)
{
    struct Item
    {
        std::vector<char32_t> key;
        std::string text;
    };
    std::vector<Item> items;
    for (std::string &text : texts)
        items.push_back({folded(text), std::move(text)});
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.key != b.key ? a.key < b.key : a.text < b.text;
    });
    std::vector<std::string> values;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (i == 0 || items[i].key != items[i - 1].key)
            values.push_back(std::move(items[i].text));
    return values;
}

// The filter's wildcard: "*", "?", and "[set]" with ranges and a leading "!" or "^"; a "]"
// first in a set is a member, an unclosed "[" is a literal. Case-folded; matched by trying
// every split, with a memo so that short inputs stay quick.
class Wildcard
{
public:
    explicit Wildcard(std::string_view pattern)
    {
        const std::vector<char32_t> p = characters(pattern);
        std::size_t i = 0;
        while (i < p.size()) {
            if (p[i] == '*') {
                m_tokens.push_back(token(Token::Star));
                ++i;
                continue;
            }
            if (p[i] == '?') {
                m_tokens.push_back(token(Token::Any));
                ++i;
                continue;
            }
            if (p[i] == '[') {
                Token set = token(Token::Set);
                std::size_t k = i + 1;
                if (k < p.size() && (p[k] == '!' || p[k] == '^')) {
                    set.negate = true;
                    ++k;
                }
                bool closed = false;
                for (bool firstMember = true; k < p.size(); firstMember = false) {
                    if (p[k] == ']' && !firstMember) {
                        closed = true;
                        ++k;
                        break;
                    }
                    char32_t low = fold(p[k]);
                    char32_t high = low;
                    if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
                        high = fold(p[k + 2]);
                        k += 3;
                    } else {
                        ++k;
                    }
                    set.ranges.emplace_back(low, high);
                }
                if (closed) {
                    m_tokens.push_back(set);
                    i = k;
                    continue;
                }
            }
            m_tokens.push_back(token(Token::Literal, fold(p[i])));
            ++i;
        }
    }

    [[nodiscard]] bool matches(std::string_view text) const
    {
        const std::vector<char32_t> t = folded(text);
        std::vector<signed char> memo((m_tokens.size() + 1) * (t.size() + 1), -1);
        return matchFrom(0, 0, t, memo);
    }

private:
    struct Token
    {
        enum Kind { Star, Any, Literal, Set } kind = Literal;
        char32_t code = 0;
        bool negate = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };

    static Token token(Token::Kind kind, char32_t code = 0)
    {
        Token t;
        t.kind = kind;
        t.code = code;
        return t;
    }

    bool matchFrom(std::size_t p, std::size_t i, const std::vector<char32_t> &t, std::vector<signed char> &memo) const
    {
        signed char &known = memo[p * (t.size() + 1) + i];
        if (known >= 0)
            return known;
        bool result = false;
        if (p == m_tokens.size()) {
            result = i == t.size();
        } else if (m_tokens[p].kind == Token::Star) {
            for (std::size_t j = i; j <= t.size() && !result; ++j)
                result = matchFrom(p + 1, j, t, memo);
        } else if (i < t.size() && accepts(m_tokens[p], t[i])) {
            result = matchFrom(p + 1, i + 1, t, memo);
        }
        known = result ? 1 : 0;
        return result;
    }

    static bool accepts(const Token &token, char32_t c)
    {
        switch (token.kind) {
        case Token::Any:
            return true;
        case Token::Literal:
            return token.code == c;
        case Token::Set: {
            bool in = false;
            for (const auto &[low, high] : token.ranges)
                in = in || (low <= c && c <= high);
            return in != token.negate;
        }
        case Token::Star:
            break;
        }
        return false;
    }

    std::vector<Token> m_tokens;
};

} // namespace reference
