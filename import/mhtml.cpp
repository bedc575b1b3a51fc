/*
 * Finds the web page inside an MHTML file, decodes it, and relates lines of the decoded page to
 * lines of the file. findMhtmlPage takes the boundary from the message's header, walks from one
 * delimiter line to the next and describes the first text/html part as an MhtmlPage. That
 * description holds offsets, not text, so it must be used with the same bytes it was made from.
 * forEachByte decodes a part and gives each byte its line in the file; decodeMhtmlPage collects
 * those bytes (a Plain body is copied directly), and MhtmlLines counts line breaks in them,
 * keeping no table between calls.
 */
#include "import/mhtml.h"

#include "import/sourcetext.h"

#include <algorithm>
#include <array>
#include <cstring>

using sourcetext::lowered;

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips '\r' as well as blanks, so that a line cut at '\n' from a file with "\r\n" breaks
// compares like one without. The result is a view into `text` and lives no longer than its bytes.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A field's name: printable ASCII without the colon.
bool isFieldName(std::string_view name)
{
    // Bytes from 0x80 up fail whether char is signed (they are negative, so below ' ') or unsigned
    // (they are above '\x7F'). The test for an empty name is needed because all_of holds for an
    // empty range.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < '\x7F' && c != ':'; });
}

// The lines of the bytes, counted from the last offset asked for on.
class LineCounter final
{
public:
    explicit LineCounter(std::string_view bytes) : m_bytes(bytes) {}

    // The line of `offset`, which is not before the last one asked for.
    std::size_t lineAt(std::size_t offset)
    {
        // Counts just the stretch since the last call, so that all the calls together cost one
        // pass at most. An offset before m_at would hand std::count a reversed range.
        m_line += static_cast<std::size_t>(std::count(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                                                      m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        m_at = offset;
        return m_line;
    }

private:
    std::string_view m_bytes;
    // m_line is the 1-based line of m_at: one more than the number of '\n' before it. Both must
    // move together.
    std::size_t m_at = 0;
    std::size_t m_line = 1;
};

struct Field
{
    std::string name; // in small letters
    std::string value;
    // The line where the field begins; folded lines added to the value later leave it alone, so
    // errors point at the field's name.
    std::size_t line = 0;
};

// The fields stand in the file's order with duplicates kept; fieldNamed takes the first of them.
struct HeaderBlock
{
    std::vector<Field> fields;
    std::size_t bodyAt = 0; // after the blank line that ends the block
};

// The header block at `from` (a line's start, on line `line`): its fields, unfolded, and where
// its body begins. nullopt when no blank line ends it within mhtmlHeaderBytes (nor the bytes'
// end), and, when `strict`, at a line that is no field. A part's header (not strict) also ends at
// a line that begins with `delimiter`, which then begins the next part.
std::optional<HeaderBlock> readHeader(std::string_view bytes, std::size_t from, std::size_t line, bool strict,
                                      std::string_view delimiter = {})
{
    HeaderBlock block;
    // The limit counts from `from`, not from the start of the file, so each part's header has the
    // whole allowance to itself.
    const std::size_t limit = std::min(bytes.size(), from + mhtmlHeaderBytes);
    for (std::size_t at = from;; ++line) {
        // Reached when the bytes end inside the header: the header counts as ended and its body is
        // empty.
        if (at >= bytes.size()) {
            block.bodyAt = bytes.size();
            return block;
        }
        if (at >= limit)
            return std::nullopt;
        const void *const found = std::memchr(bytes.data() + at, '\n', limit - at);
        // No '\n' before the limit, with bytes still beyond it, means that the line runs over the
        // limit. Where the limit is the end of the bytes, it is just a last line without a break,
        // and is read as such.
        if (!found && limit < bytes.size())
            return std::nullopt;
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char *>(found) - bytes.data()) : bytes.size();
        std::string_view text = bytes.substr(at, end - at);
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        const std::size_t next = std::min(end + 1, bytes.size());
        // Must come before text.front() below, which needs a line that is not empty. A line of
        // nothing but blanks ends the header too, rather than counting as a folded one.
        if (trimmed(text).empty()) {
            block.bodyAt = next;
            return block;
        }
        // The body is put at the delimiter line itself, not after it: findMhtmlPage searches on
        // from bodyAt and so meets this line as the next delimiter. Stepping past it would swallow
        // the part that it begins.
        if (!delimiter.empty() && text.starts_with(delimiter)) {
            block.bodyAt = at;
            return block;
        }
        // A line that begins with a blank continues the field before it: "Content-Type:
        // multipart/related;" followed by a line "  boundary=x" gives the one value
        // "multipart/related; boundary=x". With no field before it, it is dropped, or refused when
        // strict.
        if (isBlank(text.front())) {
            if (!block.fields.empty()) {
                block.fields.back().value += ' ';
                block.fields.back().value += trimmed(text);
            } else if (strict) {
                return std::nullopt;
            }
        } else {
            const std::size_t colon = text.find(':');
            if (colon != std::string_view::npos && isFieldName(text.substr(0, colon)))
                block.fields.push_back({lowered(text.substr(0, colon)), std::string(trimmed(text.substr(colon + 1))), line});
            else if (strict)
                return std::nullopt;
        }
        at = next;
    }
}

// `name` must be in small letters, as the stored names are. The pointer leads into `block`, so it
// is good only while the block lives and its fields are unchanged; nullptr when no field has the
// name.
const Field *fieldNamed(const HeaderBlock &block, std::string_view name)
{
    for (const Field &field : block.fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

// An empty boundary or charset stands for one that was not given. Their case is kept, since the
// boundary is later compared byte for byte with the file's lines.
struct ContentType
{
    std::string type; // type/subtype, in small letters
    std::string boundary;
    std::string charset;
};

// "type/subtype; name=value; name=\"quoted \\\"value\\\"\"", the parameters' names in any case.
ContentType parseContentType(std::string_view value)
{
    ContentType parsed;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < value.size() && isBlank(value[i]))
            ++i;
    };
    skipBlanks();
    const std::size_t typeFrom = i;
    while (i < value.size() && value[i] != ';' && !isBlank(value[i]))
        ++i;
    parsed.type = lowered(value.substr(typeFrom, i - typeFrom));
    while (i < value.size()) {
        // Passes over whatever stands between a value and the next ';', such as blanks or stray
        // text after a closing quote.
        if (value[i] != ';') {
            ++i;
            continue;
        }
        ++i;
        skipBlanks();
        const std::size_t nameFrom = i;
        while (i < value.size() && value[i] != '=' && value[i] != ';')
            ++i;
        const std::string name = lowered(trimmed(value.substr(nameFrom, i - nameFrom)));
        // A parameter without '=' is dropped. The index then rests on the next ';' or at the end,
        // where the outer loop takes it up again.
        if (i >= value.size() || value[i] != '=')
            continue;
        ++i;
        skipBlanks();
        std::string text;
        if (i < value.size() && value[i] == '"') {
            // Inside quotes ';' and blanks belong to the value, and a backslash makes the next
            // character stand for itself; one that ends the text is kept as a backslash.
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                text += value[i];
            }
            // Steps over the closing quote. When the quote is not closed, the index ends one past
            // the size, which the outer loop's `<` takes as the end.
            ++i;
        } else {
            const std::size_t from = i;
            while (i < value.size() && value[i] != ';' && !isBlank(value[i]))
                ++i;
            text = value.substr(from, i - from);
        }
        // The first non-empty boundary or charset wins over later ones. Other parameters are still
        // parsed in full, so that a ';' within their quotes is not taken for the start of a
        // parameter.
        std::string *const kept = name == "boundary" ? &parsed.boundary : name == "charset" ? &parsed.charset : nullptr;
        if (kept && kept->empty())
            *kept = std::move(text);
    }
    return parsed;
}

struct Delimiter
{
    std::size_t at = 0;    // where its line begins
    std::size_t after = 0; // where the line after it begins
    bool closing = false;  // "--boundary--": the parts end
};

// The first line from `from` (a line's start) on that is the delimiter: "--boundary", then only
// blanks; the closing one "--boundary--", then anything. Only lines' starts are compared, each no
// further than its own length, so that looking costs one pass through the bytes.
std::optional<Delimiter> nextDelimiter(std::string_view bytes, std::size_t from, std::string_view delimiter)
{
    for (std::size_t at = from; at < bytes.size();) {
        const void *const found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char *>(found) - bytes.data()) : bytes.size();
        const std::string_view line = bytes.substr(at, end - at);
        // The boundary must be followed by "--" or by blanks alone: with the delimiter "--ab", the
        // line "--abc" is text of the part. The '\r' of a "\r\n" break counts as blank here,
        // through trimmed.
        if (line.starts_with(delimiter)) {
            std::string_view rest = line.substr(delimiter.size());
            const bool closing = rest.starts_with("--");
            if (closing || trimmed(rest).empty())
                return Delimiter{at, std::min(end + 1, bytes.size()), closing};
        }
        at = end + 1;
    }
    return std::nullopt;
}

// The 6-bit value of each base64 character by its byte, -1 for the other bytes; worked out at
// compile time. Look it up through unsigned char, as a negative char would index outside the
// table.
constexpr std::array<signed char, 256> base64Values = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return values;
}();

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Calls visit(byte, line) for each byte of the page decoded from its part, with the file's line
// where the byte is encoded, until visit returns false. Throws SourceError for damaged base64.
template <typename Visit>
void forEachByte(std::string_view bytes, const MhtmlPage &page, Visit &&visit)
{
    // Needs begin <= end, both within the bytes, as findMhtmlPage leaves them.
    const std::string_view body = bytes.substr(page.begin, page.end - page.begin);
    std::size_t line = page.line;
    switch (page.transfer) {
    case TransferEncoding::Plain:
        for (const char c : body) {
            if (!visit(c, line))
                return;
            line += c == '\n' ? 1 : 0;
        }
        return;
    case TransferEncoding::QuotedPrintable:
        for (std::size_t i = 0; i < body.size();) {
            const char c = body[i];
            if (c != '=') {
                if (!visit(c, line))
                    return;
                line += c == '\n' ? 1 : 0;
                ++i;
                continue;
            }
            // A soft line break: '=' at the end of a line (blanks after it allowed).
            std::size_t j = i + 1;
            // Looks ahead without moving `i`: if text follows the blanks, the '=' is no line break
            // and the blanks are still to be visited. '\r' is no blank here, so it is passed over
            // just when '\n' follows it.
            while (j < body.size() && isBlank(body[j]))
                ++j;
            if (j + 1 < body.size() && body[j] == '\r' && body[j + 1] == '\n')
                ++j;
            // Nothing is visited for a soft break, but the file's line goes up, so a long page
            // line spreads over several file lines. '=' at the very end of the body counts as one
            // too, as findMhtmlPage has cut off the last line break.
            if (j == body.size() || body[j] == '\n') {
                line += j < body.size() ? 1 : 0;
                i = j + 1;
                continue;
            }
            const int high = i + 1 < body.size() ? hexValue(body[i + 1]) : -1;
            const int low = i + 2 < body.size() ? hexValue(body[i + 2]) : -1;
            // "=D0" gives 13 * 16 + 0 = 208 as one byte. A decoded "=0A" does not raise `line`:
            // the page begins a new line there, the file does not.
            if (high >= 0 && low >= 0) {
                if (!visit(static_cast<char>(high * 16 + low), line))
                    return;
                i += 3;
            } else {
                if (!visit('=', line)) // not an escape: the sign stands for itself
                    return;
                ++i;
            }
        }
        return;
    case TransferEncoding::Base64: {
        unsigned quad = 0;
        int held = 0;
        // The line of the group's first character, given to all the bytes of that group even when
        // its four characters run over a line break.
        std::size_t quadLine = line;
        bool ended = false;
        // Hands out the top bytes of the 24 bits in `quad`, highest first. "TWFu" has the values
        // 19, 22, 5 and 46, which make 0x4D616E, so the bytes are 4D, 61 and 6E ("Man"). False
        // means that visit asked to stop.
        const auto flush = [&](int bytesOut) {
            for (int k = 0; k < bytesOut; ++k) {
                if (!visit(static_cast<char>((quad >> (16 - 8 * k)) & 0xFF), quadLine))
                    return false;
            }
            return true;
        };
        for (const char c : body) {
            if (c == '\n') {
                ++line;
                continue;
            }
            if (isBlank(c) || c == '\r' || c == '\f')
                continue;
            if (c == '=') {
                if (!ended) {
                    // One character holds 6 bits, less than a byte, so padding needs at least two
                    // before it. "TQ==" has held = 2: the 12 bits 0x4D0 are moved up by 12 to
                    // 0x4D0000, and held - 1 = 1 byte, 4D, goes out. The second '=' finds `ended`
                    // set and is passed over.
                    if (held < 2)
                        throw SourceError(line, "the page's base64 in the MHTML file has '=' where no byte ends; the file is damaged");
                    quad <<= 6 * (4 - held);
                    ended = true;
                    if (!flush(held - 1))
                        return;
                }
                continue;
            }
            const int value = base64Values[static_cast<unsigned char>(c)];
            if (value < 0)
                throw SourceError(line, "byte " + hexByte(c) + " is no base64 character; the page in the MHTML file is damaged");
            if (ended)
                throw SourceError(line, "the page's base64 in the MHTML file goes on after its end ('='); the file is damaged");
            if (held == 0)
                quadLine = line;
            quad = (quad << 6) | static_cast<unsigned>(value);
            if (++held == 4) {
                if (!flush(3))
                    return;
                quad = 0;
                held = 0;
            }
        }
        // After padding the last bytes are already out, and with held == 0 the data ended on a
        // full group.
        if (ended || held == 0)
            return;
        if (held == 1)
            throw SourceError(line, "the page's base64 in the MHTML file ends inside a byte; the file is damaged");
        // Without its padding: the bytes that the characters there make.
        quad <<= 6 * (4 - held);
        (void)flush(held - 1);
        return;
    }
    }
}

} // namespace

bool looksLikeMhtml(std::string_view bytes)
{
    // Without this the mark's bytes would stand in the first field's name, which isFieldName would
    // refuse, and the strict reading would fail.
    const std::size_t from = bytes.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    // Strict, so that ordinary text is turned down at its first line that is neither a field nor a
    // folded line.
    const std::optional<HeaderBlock> header = readHeader(bytes, from, 1, true);
    if (!header || header->fields.empty())
        return false;
    const Field *const type = fieldNamed(*header, "content-type");
    return type && parseContentType(type->value).type == "multipart/related";
}

MhtmlPage findMhtmlPage(std::string_view bytes)
{
    const std::size_t from = bytes.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    const std::optional<HeaderBlock> header = readHeader(bytes, from, 1, true);
    const Field *const typeField = header ? fieldNamed(*header, "content-type") : nullptr;
    if (!typeField)
        throw SourceError(1, "the MHTML file's header names no Content-Type within its first "
                                 + std::to_string(mhtmlHeaderBytes / 1024) + " KiB; this is no page saved as one file");
    const std::size_t typeLine = typeField->line;
    const ContentType type = parseContentType(typeField->value);
    if (type.boundary.empty())
        throw SourceError(typeLine, "the MHTML file's Content-Type names no boundary between its parts; the file is damaged");
    if (type.boundary.size() > maxMhtmlBoundary)
        throw SourceError(typeLine, "the MHTML file's boundary is longer than " + std::to_string(maxMhtmlBoundary)
                                        + " characters; the file is damaged");
    const std::string delimiter = "--" + type.boundary;
    LineCounter lines(bytes);
    // The search starts after the message's header, so any text before the first delimiter is
    // passed over.
    std::optional<Delimiter> next = nextDelimiter(bytes, header->bodyAt, delimiter);
    if (!next)
        throw SourceError(typeLine, "no part of the MHTML file begins with its boundary \"" + type.boundary + "\"; the file is damaged");
    while (next && !next->closing) {
        const std::size_t partLine = lines.lineAt(next->after);
        const std::optional<HeaderBlock> part = readHeader(bytes, next->after, partLine, false, delimiter);
        if (!part)
            throw SourceError(partLine, "the header of a part of the MHTML file does not end within "
                                            + std::to_string(mhtmlHeaderBytes / 1024) + " KiB; the file is damaged");
        // Moved on before the part's type is looked at, because both outcomes need it: `continue`
        // goes on from there, and the page ends there.
        next = nextDelimiter(bytes, part->bodyAt, delimiter);
        const Field *const partType = fieldNamed(*part, "content-type");
        // A part that names no type counts as plain text, so it is not taken for the page.
        const ContentType parsed = parseContentType(partType ? std::string_view(partType->value) : std::string_view("text/plain"));
        if (parsed.type != "text/html")
            continue;
        MhtmlPage page;
        page.begin = part->bodyAt;
        // Without a further delimiter the page runs to the end of the bytes, so a file cut short
        // still gives what it holds.
        page.end = next ? next->at : bytes.size();
        // The line break before the delimiter is the delimiter's.
        if (page.end > page.begin && bytes[page.end - 1] == '\n')
            --page.end;
        if (page.end > page.begin && bytes[page.end - 1] == '\r')
            --page.end;
        // Asked before any offset of the new `next`, which lies at or after the page: LineCounter
        // cannot go back.
        page.line = lines.lineAt(page.begin);
        if (!parsed.charset.empty())
            page.charset = encodingByName(parsed.charset);
        // Without this field, or with 7bit, 8bit, binary or an empty name, the transfer stays
        // Plain and the body is taken as it stands.
        if (const Field *const transfer = fieldNamed(*part, "content-transfer-encoding")) {
            const std::string name = lowered(transfer->value);
            if (name == "quoted-printable")
                page.transfer = TransferEncoding::QuotedPrintable;
            else if (name == "base64")
                page.transfer = TransferEncoding::Base64;
            else if (name != "7bit" && name != "8bit" && name != "binary" && !name.empty())
                throw SourceError(transfer->line, "the page in the MHTML file is in the transfer encoding \"" + transfer->value
                                                      + "\"; only quoted-printable, base64, 7bit and 8bit are read");
        }
        return page;
    }
    throw SourceError(typeLine, "no part of the MHTML file is a web page (text/html)");
}

std::string decodeMhtmlPage(std::string_view bytes, const MhtmlPage &page)
{
    std::string decoded;
    if (page.transfer == TransferEncoding::Plain)
        return std::string(bytes.substr(page.begin, page.end - page.begin));
    // Enough for the whole result: three characters of an escape make one byte, and four of base64
    // at most three.
    decoded.reserve(page.end - page.begin);
    forEachByte(bytes, page, [&decoded](char c, std::size_t) {
        decoded += c;
        return true;
    });
    return decoded;
}

// m_owner is held but not read; it is there to keep alive the bytes that m_bytes merely views.
MhtmlLines::MhtmlLines(std::shared_ptr<const void> owner, std::string_view bytes, const MhtmlPage &page)
    : m_owner(std::move(owner)), m_bytes(bytes), m_page(page)
{
}

std::size_t MhtmlLines::fileLine(std::size_t line) const
{
    // fileLines gives one result for each line asked for, so front() has an element.
    return fileLines({line}).front();
}

std::vector<std::size_t> MhtmlLines::fileLines(const std::vector<std::size_t> &lines) const
{
    if (m_page.transfer == TransferEncoding::Base64)
        return lines;
    // Sorted and without duplicates, the lines can be met in one pass: {5, 2, 5} becomes {2, 5},
    // and the answers are put back in the asked order, with the repeats, at the end.
    std::vector<std::size_t> wanted = lines;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Lines below 1 are skipped next and keep this value, the file's line where the body begins.
    std::vector<std::size_t> found(wanted.size(), m_page.line);
    std::size_t next = 0; // the first of `wanted` not found yet
    while (next < wanted.size() && wanted[next] < 1)
        ++next;
    std::size_t pageLine = 1;
    bool lineBegins = true;
    std::size_t last = m_page.line;
    // The callback reads wanted[next] at the page's first byte, so it must not run with nothing
    // left to find.
    if (next < wanted.size()) {
        forEachByte(m_bytes, m_page, [&](char c, std::size_t fileLine) {
            last = fileLine;
            if (lineBegins) {
                lineBegins = false;
                // Equality is enough: pageLine goes up by one and `wanted` ascends without
                // repeats, so no wanted line is stepped over.
                if (wanted[next] == pageLine) {
                    found[next] = fileLine;
                    if (++next == wanted.size())
                        return false;
                }
            }
            if (c == '\n') {
                ++pageLine;
                lineBegins = true;
            }
            return true;
        });
    }
    // What is left lies past the page's end and gets the file's line of the last byte, or of the
    // body's start when the page is empty.
    for (; next < wanted.size(); ++next)
        found[next] = last;
    std::vector<std::size_t> mapped;
    mapped.reserve(lines.size());
    for (const std::size_t line : lines)
        mapped.push_back(found[static_cast<std::size_t>(std::lower_bound(wanted.begin(), wanted.end(), line) - wanted.begin())]);
    return mapped;
}

std::size_t MhtmlLines::fileLineOfByte(std::size_t offset) const
{
    // For base64 the file's lines are not used; the page's own are counted from 1 by the '\n'
    // visited.
    const bool pageLines = m_page.transfer == TransferEncoding::Base64;
    std::size_t at = 0;
    std::size_t line = pageLines ? 1 : m_page.line;
    forEachByte(m_bytes, m_page, [&](char c, std::size_t fileLine) {
        if (!pageLines)
            line = fileLine;
        if (at++ == offset)
            return false;
        // Raised after the offset is compared, so that a '\n' belongs to the line it ends.
        line += pageLines && c == '\n' ? 1 : 0;
        return true;
    });
    return line;
}

std::size_t MhtmlLines::pageLine(std::size_t fileLine) const
{
    if (m_page.transfer == TransferEncoding::Base64)
        return fileLine;
    std::size_t pageLine = 1;
    bool lineBegins = true;
    std::size_t found = 0;
    forEachByte(m_bytes, m_page, [&](char c, std::size_t line) {
        if (lineBegins) {
            lineBegins = false;
            if (line >= fileLine) {
                found = line == fileLine ? pageLine : 0;
                return false;
            }
        }
        if (c == '\n') {
            ++pageLine;
            lineBegins = true;
        }
        return true;
    });
    return found;
}
