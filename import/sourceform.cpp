/*
 * Tells what form a classifier's text is in by sampling its start. recognise() does the work for
 * both entry points: it tests for a web page first, then lets the first row with content show SQL
 * or a titled delimited file, and otherwise looks through up to 400 rows for borders and six-digit
 * codes. Some rows settle the form at once, others only set flags that are weighed after the loop.
 * The page functions work on bytes and find the charset a page names for itself.
 */
#include "import/sourceform.h"

#include "import/mhtml.h"
#include "import/sourcetext.h"

#include <string>

using namespace sourcetext;

const char *sourceFormName(SourceForm form)
{
    switch (form) {
    case SourceForm::Sql:
        return "SQL statements";
    case SourceForm::PublishedText:
        return "published text";
    case SourceForm::Delimited:
        return "delimited file";
    case SourceForm::Page:
        return "a web page";
    }
    return "?";
}

namespace {

// Only `text` is folded, so `prefix` must be given in lower case or it cannot match.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != prefix[i])
            return false;
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The charset a tag's text names: charset=NAME, the name in quotes or not.
std::optional<TextEncoding> charsetIn(std::string_view tag)
{
    // Expects a tag already in lower case, as pageEncoding() hands it over. In content="text/html;
    // charset=utf-8" the seven letters and the '=' are passed, and the name runs up to the closing
    // quote: utf-8.
    const std::size_t at = tag.find("charset");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t i = at + 7;
    while (i < tag.size() && isSpace(tag[i]))
        ++i;
    if (i >= tag.size() || tag[i] != '=')
        return std::nullopt;
    ++i;
    while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '"' || tag[i] == '\''))
        ++i;
    std::size_t end = i;
    while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '"' && tag[end] != '\'' && tag[end] != ';' && tag[end] != '>'
           && tag[end] != '/')
        ++end;
    return encodingByName(tag.substr(i, end - i));
}

// The form, and whether the text ran out before the lines looked at could tell it.
std::optional<RecognisedForm> recognise(std::string_view text, bool &ranOut)
{
    ranOut = false;
    // Tested before the byte order mark is dropped, as looksLikePage() skips one itself.
    if (looksLikePage(text) || looksLikeMhtml(text))
        return RecognisedForm{SourceForm::Page};
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    bool quotedFields = false;
    bool tabbedCodes = false;
    bool spacedCodes = false;
    constexpr int linesLooked = 400;
    int looked = 0;
    std::size_t start = 0;
    while (start < text.size() && looked < linesLooked) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // The cut bounds the work on an overlong line; `start` still moves past the whole of it.
        const std::string_view raw = text.substr(start, std::min(end - start, maxLineBytes));
        start = end + 1;
        const std::string_view line = trim(raw);
        if (line.empty() || shapeOf(line) != LineShape::Cells)
            continue;
        if (looked == 0 && (line.starts_with("--") || line.starts_with("/*")))
            continue; // an SQL comment: the statements follow
        // Blank rows, rules and leading SQL comments use up none of the 400. Eight bytes hold the
        // longest keyword, REPLACE, and the character after it, which tells whether the word ends
        // there.
        if (++looked == 1) {
            std::string upper;
            for (std::size_t i = 0; i < line.size() && i < 8; ++i)
                upper += line[i] >= 'a' && line[i] <= 'z' ? static_cast<char>(line[i] - 'a' + 'A') : line[i];
            for (const std::string_view keyword : {"BEGIN", "CREATE", "INSERT", "PRAGMA", "DROP", "DELETE", "REPLACE"}) {
                if (startsWithWord(upper, keyword) || upper.starts_with(std::string(keyword) + ";"))
                    return RecognisedForm{SourceForm::Sql};
            }
        }
        if (looked == 1) {
            if (const std::optional<char> separator = headerSeparator(line))
                return RecognisedForm{SourceForm::Delimited, *separator};
        }
        std::size_t verticals = 0;
        // A border of three bytes counts once, since verticalAt() matches only at its first byte.
        for (std::size_t i = 0; i < line.size(); ++i)
            verticals += verticalAt(line, i) ? 1 : 0;
        if (verticals >= 2)
            return RecognisedForm{SourceForm::PublishedText};
        std::size_t i = line.starts_with('"') ? 1 : 0;
        const std::size_t digitsFrom = i;
        while (i < line.size() && isDigit(line[i]))
            ++i;
        // Only exactly six digits count as evidence: 061306 does, 0613061 does not. Preamble lines
        // are passed over here too, and the search goes on.
        if (i - digitsFrom != 6)
            continue;
        if (digitsFrom == 1 && i < line.size() && line[i] == '"')
            ++i;
        while (i < line.size() && line[i] == ' ')
            ++i;
        // This settles a delimited file that has no titles: 061306;7 gives ';' as the separator.
        if (i < line.size() && (line[i] == ',' || line[i] == ';'))
            return RecognisedForm{SourceForm::Delimited, line[i]};
        if (digitsFrom == 1)
            quotedFields = true;
        // A tab alone settles nothing, as published text may have tabbed columns too, so the row
        // only sets flags. A code with nothing after it sets neither of the two.
        if (i < line.size() && raw.find('\t') != std::string_view::npos) {
            tabbedCodes = true;
            if (raw.find("\t\"") != std::string_view::npos)
                quotedFields = true;
        } else if (i < line.size()) {
            spacedCodes = true;
        }
    }
    // No row settled the form, so the flags decide, and with fewer than 400 rows seen, more text
    // could still change the answer.
    ranOut = looked < linesLooked;
    if (tabbedCodes && quotedFields)
        return RecognisedForm{SourceForm::Delimited, '\t'};
    if (tabbedCodes || spacedCodes)
        return RecognisedForm{SourceForm::PublishedText};
    return std::nullopt;
}

} // namespace

std::optional<RecognisedForm> recogniseForm(std::string_view text)
{
    bool ranOut = false;
    return recognise(text, ranOut);
}

std::optional<RecognisedForm> recogniseFormFromHead(std::string_view head)
{
    bool ranOut = false;
    const std::optional<RecognisedForm> form = recognise(head, ranOut);
    // An early return from recognise() leaves ranOut false, so a form settled by a single row
    // stands even for a short head.
    return ranOut ? std::nullopt : form;
}

bool looksLikePage(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // Blank lines, and the comment a browser may put first («saved from url=...»), a few at most.
    for (int comments = 0;; ++comments) {
        std::size_t i = 0;
        while (i < bytes.size() && isSpace(bytes[i]))
            ++i;
        bytes.remove_prefix(i);
        if (comments == 4 || !bytes.starts_with("<!--"))
            break;
        const std::size_t end = bytes.substr(0, pageMetaBytes).find("-->");
        // A comment that is not closed within the first pageMetaBytes makes the bytes no page.
        if (end == std::string_view::npos)
            return false;
        bytes.remove_prefix(end + 3);
    }
    if (startsWithNoCase(bytes, "<!doctype html") || startsWithNoCase(bytes, "<head>"))
        return true;
    for (const std::string_view tag : {"<html", "<table", "<meta"}) {
        // The tag name must end here, so that a longer name that merely begins with "table" does
        // not match.
        if (startsWithNoCase(bytes, tag)
            && (bytes.size() == tag.size() || isSpace(bytes[tag.size()]) || bytes[tag.size()] == '>' || bytes[tag.size()] == '/'))
            return true;
    }
    return false;
}

std::optional<TextEncoding> pageEncoding(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    const std::string head = lowered(bytes.substr(0, pageMetaBytes));
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const std::size_t end = head.find('>', at);
        const std::string_view tag = std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A tag with no charset, or with a name that is not known, does not end the search: the
        // next one is tried.
        if (const std::optional<TextEncoding> encoding = charsetIn(tag))
            return encoding;
    }
    return std::nullopt;
}
