/*
 * Compiles a pattern once into a flat list of tokens, with the ranges of its sets pooled in one
 * vector, and then tests texts against that list. The constructor folds the pattern's characters
 * and matches() folds the text's, so both sides are compared in the same form. Matching walks
 * tokens and text side by side without recursion; on a mismatch it goes back to the last star
 * only. A text matches when it is used up and nothing but stars is left of the pattern.
 */
#include "ui/main/core/wildcard.h"

#include "ui/main/core/textfold.h"

Wildcard::Wildcard(std::string_view pattern)
{
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const char c = pattern[pos];
        if (c == '*') {
            // A run of stars becomes one token, so "a**b" compiles to Literal, Star, Literal.
            if (m_tokens.empty() || m_tokens.back().kind != Kind::Star)
                m_tokens.push_back({Kind::Star});
            ++pos;
            continue;
        }
        if (c == '?') {
            m_tokens.push_back({Kind::Any});
            ++pos;
            continue;
        }
        if (c == '[') {
            // A "]" right after "[" or "[!" is a member of the set. A "[" that no "]" closes is
            // taken as a literal "[", and the characters after it as ordinary pattern text.
            std::size_t q = pos + 1;
            Token set{Kind::Set};
            if (q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^')) {
                set.negate = true;
                ++q;
            }
            set.first = static_cast<std::uint32_t>(m_ranges.size());
            bool closed = false;
            bool firstMember = true;
            while (q < pattern.size()) {
                if (pattern[q] == ']' && !firstMember) {
                    closed = true;
                    ++q;
                    break;
                }
                firstMember = false;
                const textfold::Char low = textfold::decodeFolded(pattern, q);
                q += low.length;
                char32_t high = low.code;
                // A "-" makes a range only if a character other than "]" follows it, so "[a-]"
                // holds "a" and "-". Bounds in falling order, as in "[z-a]", give a range that
                // holds nothing.
                if (q + 1 < pattern.size() && pattern[q] == '-' && pattern[q + 1] != ']') {
                    const textfold::Char end = textfold::decodeFolded(pattern, q + 1);
                    high = end.code;
                    q += 1 + end.length;
                }
                m_ranges.emplace_back(low.code, high);
            }
            if (closed) {
                set.last = static_cast<std::uint32_t>(m_ranges.size());
                m_tokens.push_back(set);
                pos = q;
                continue;
            }
            // The ranges gathered for the unclosed set are dropped. pos still stands on the "[",
            // which the code below takes as a literal.
            m_ranges.resize(set.first);
        }
        const textfold::Char literal = textfold::decodeFolded(pattern, pos);
        m_tokens.push_back({Kind::Literal, literal.code});
        pos += literal.length;
    }
}

bool Wildcard::inSet(const Token &token, char32_t folded) const
{
    bool found = false;
    for (std::uint32_t i = token.first; i < token.last && !found; ++i)
        found = m_ranges[i].first <= folded && folded <= m_ranges[i].second;
    return found != token.negate;
}

bool Wildcard::matches(std::string_view text) const
{
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    const std::size_t count = m_tokens.size();
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starToken = none; // the token after the last star seen
    std::size_t starText = 0;     // where that star's run currently ends in the text

    while (t < text.size()) {
        textfold::Char c; // the character at t, once decoded
        if (p < count) {
            const Token &token = m_tokens[p];
            if (token.kind == Kind::Star) {
                // The star takes nothing at first. With "*ab" on "aab", "a" matches at 0 and "b"
                // fails at 1, so the star takes one character and "ab" is tried again from 1,
                // where it fits.
                starToken = ++p;
                starText = t;
                continue;
            }
            c = textfold::decodeFolded(text, t);
            const bool ok = token.kind == Kind::Any || (token.kind == Kind::Literal && token.code == c.code)
                || (token.kind == Kind::Set && inSet(token, c.code));
            if (ok) {
                ++p;
                t += c.length;
                continue;
            }
        }
        if (starToken == none)
            return false;
        // Let the last star take one more character and try again from there.
        starText += t == starText && c.length > 0 ? c.length : textfold::decodeFolded(text, starText).length;
        t = starText;
        p = starToken;
    }
    // Stars at the end may stand for nothing: "a*" matches "a".
    while (p < count && m_tokens[p].kind == Kind::Star)
        ++p;
    return p == count;
}

bool wildcardMatch(std::string_view pattern, std::string_view text)
{
    return Wildcard(pattern).matches(text);
}
