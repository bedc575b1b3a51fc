/*
 * Scans the input by pointer pairs without copying: comments and blanks are skipped to a
 * statement's first byte, from which the first word is read or, for an error message, a shortened
 * quotation built.
 */
#include "import/sqllexer.h"

#include <algorithm>

namespace sqllexer {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

} // namespace

const char *statementStart(const char *at, const char *end)
{
    for (;;) {
        while (at < end && blank(*at))
            ++at;
        if (end - at >= 2 && at[0] == '-' && at[1] == '-') {
            at = std::find(at, end, '\n');
        } else if (end - at >= 2 && at[0] == '/' && at[1] == '*') {
            const std::string_view rest(at + 2, static_cast<std::size_t>(end - at - 2));
            const std::size_t close = rest.find("*/");
            at = close == std::string_view::npos ? end : at + 2 + close + 2;
        } else {
            return at;
        }
    }
}

std::string_view leadingWord(const char *at, const char *end)
{
    const char *word = at;
    while (word < end && ((*word >= 'A' && *word <= 'Z') || (*word >= 'a' && *word <= 'z')))
        ++word;
    return {at, static_cast<std::size_t>(word - at)};
}

std::string quoted(const char *at, const char *end)
{
    constexpr std::size_t most = 80;
    std::string text;
    bool space = false;
    for (; at < end; ++at) {
        if (blank(*at)) {
            // Held back until a non-blank byte follows, so blanks at either end leave no space.
            space = !text.empty();
            continue;
        }
        if (space)
            text += ' ';
        space = false;
        // Continuation bytes (10xxxxxx) still pass at the limit, so a character begun at byte 79
        // is completed.
        if (text.size() >= most && (static_cast<unsigned char>(*at) & 0xC0) != 0x80)
            return '"' + text + "...\"";
        text += *at;
    }
    while (!text.empty() && text.back() == ';')
        text.pop_back();
    return '"' + text + '"';
}

} // namespace sqllexer
