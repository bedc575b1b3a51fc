// Any bytes read as the published text and as a delimited file: the readers never fail but for
// a line too long or, when asked, bytes that are not UTF-8; what they keep is trimmed, on one
// line, and comes in line order; the checks report only lines that hold an entry.
#include "import/classifiersource.h"
#include "import/delimited.h"
#include "import/entrychecks.h"
#include "import/publishedtext.h"
#include "import/sourceform.h"
#include "import/textencoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool trimmed(const std::string &s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    return s.empty() || (!blank(s.front()) && !blank(s.back()));
}

void checkParsed(const ParsedSource &parsed, std::string_view text, bool utf8)
{
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::size_t previous = 0;
    for (const SourceEntry &e : parsed.entries) {
        check(e.line >= 1 && e.line <= lines && e.line > previous);
        previous = e.line;
        check(e.name.find('\n') == std::string::npos);
        check(trimmed(e.code) && trimmed(e.contr) && trimmed(e.name));
        check(e.name.find("  ") == std::string::npos);
        if (utf8)
            check(invalidUtf8At(e.code) == std::string::npos && invalidUtf8At(e.contr) == std::string::npos
                  && invalidUtf8At(e.name) == std::string::npos);
    }
    for (const SourceProblem &p : parsed.problems)
        check(p.line >= 1 && p.line <= lines);
    for (const SourceProblem &p : checkEntries(parsed.entries)) {
        check(std::any_of(parsed.entries.begin(), parsed.entries.end(), [&p](const SourceEntry &e) { return e.line == p.line; }));
        check(!p.message.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const bool utf8 = invalidUtf8At(text) == std::string_view::npos;
    try {
        checkParsed(parsePublishedText(text, true), text, true);
    } catch (const SourceError &error) {
        check(!utf8 || std::string_view(error.what()).starts_with("the line is longer"));
    }
    try {
        checkParsed(parsePublishedText(text), text, utf8);
    } catch (const SourceError &error) {
        check(std::string_view(error.what()).starts_with("the line is longer"));
    }
    for (const char separator : {',', ';', '\t'}) {
        try {
            checkParsed(parseDelimited(text, separator), text, utf8);
        } catch (const SourceError &error) {
            check(std::string_view(error.what()).starts_with("the line is longer"));
        }
    }
    (void)recogniseForm(text);
    return 0;
}
