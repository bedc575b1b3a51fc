#include "import/publishedtext.h"

#include "import/bytescan.h"
#include "import/sourcetext.h"
#include "import/textencoding.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

using namespace sourcetext;

namespace {

// Whether the page breaks within the next few lines (blank ones allowed between): a rule or a
// form feed, the column titles or their numbers again, or the end of the text. Nothing when
// `rest` stops before that is known and is not the end of the text.
std::optional<bool> breakFollows(std::string_view rest, bool last)
{
    constexpr int linesLooked = 4;
    std::string joined;
    for (int looked = 0; looked < linesLooked; ++looked) {
        if (rest.empty())
            return last ? std::optional<bool>(true) : std::nullopt;
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            if (!last && rest.size() <= maxLineBytes)
                return std::nullopt;
            end = rest.size();
        }
        if (end > maxLineBytes)
            return false;
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        switch (shapeOf(line)) {
        case LineShape::Rule:
            return true;
        case LineShape::Blank:
            continue;
        case LineShape::Cells:
            return headingOf(splitCells(line), joined) != Heading::None;
        }
    }
    return false;
}

// A row of a table drawn in box characters with no other box character in it, │code│number│name│,
// as most of such a text is: its shape and its cells as shapeOf() and splitCells() give them,
// found in one look through the line. False for any other line, and for the rare row whose
// first character is one that shapeOf() could take for part of a rule.
bool simpleBoxRow(std::string_view line, LineShape &shape, Cells &cells)
{
    constexpr std::string_view vertical = "\xE2\x94\x82"; // │
    if (!line.starts_with(vertical) || !line.ends_with(vertical))
        return false;
    std::size_t at[4];
    if (bytescan::findAllEither(line, '|', '\xE2', at, 4) != 4 || line[at[1]] == '|' || line[at[2]] == '|'
        || verticalAt(line, at[1]) != 3 || verticalAt(line, at[2]) != 3 || at[3] + 3 != line.size())
        return false;
    cells = {trim(line.substr(3, at[1] - 3)), trim(line.substr(at[1] + 3, at[2] - at[1] - 3)),
             trim(line.substr(at[2] + 3, at[3] - at[2] - 3))};
    const std::string_view first = !cells.code.empty() ? cells.code : !cells.contr.empty() ? cells.contr : cells.name;
    if (first.empty()) {
        // Blanks, no-break spaces and borders only.
        shape = line.find('\f') == std::string_view::npos ? LineShape::Blank : LineShape::Rule;
        return true;
    }
    if (first.front() == '-' || first.front() == '+' || first.front() == '=' || first.front() == '_')
        return false;
    shape = LineShape::Cells;
    return true;
}

} // namespace

PublishedTextReader::PublishedTextReader(bool checkUtf8, Deliver deliver, std::size_t batch)
    : m_deliver(std::move(deliver)), m_batch(batch), m_checkUtf8(checkUtf8)
{
}

std::size_t PublishedTextReader::read(std::string_view text, bool last)
{
    std::size_t start = 0;
    if (!m_begun) {
        constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        if (!last && text.size() < byteOrderMark.size() && byteOrderMark.starts_with(text))
            return 0;
        if (text.starts_with(byteOrderMark))
            start = byteOrderMark.size();
        m_begun = true;
    }
    while (start < text.size()) {
        const std::size_t number = m_line + 1;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (!last && text.size() - start <= maxLineBytes)
                return start;
            end = text.size();
        }
        if (end - start > maxLineBytes)
            throw lineTooLong(number);
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view();
        if (!readLine(number, line, rest, last))
            return start;
        m_line = number;
        start = end + 1;
    }
    return text.size();
}

SourceEntry &PublishedTextReader::newEntry()
{
    // Called when a row starts a new entry: no later line can change the ones read so far.
    if (m_held >= m_batch)
        handOver();
    if (m_held == m_entries.size())
        m_entries.emplace_back();
    return m_entries[m_held++];
}

void PublishedTextReader::handOver()
{
    m_entries.resize(m_held);
    m_deliver(m_entries);
    m_held = 0;
}

std::vector<SourceProblem> PublishedTextReader::finish()
{
    if (m_held > 0)
        handOver();
    return std::move(m_problems);
}

bool PublishedTextReader::readLine(std::size_t number, std::string_view line, std::string_view rest, bool last)
{
    LineShape shape = LineShape::Cells;
    Cells cells;
    const bool boxRow = simpleBoxRow(line, shape, cells);
    switch (boxRow ? shape : shapeOf(line)) {
    case LineShape::Rule:
        m_afterBreak = true;
        return true;
    case LineShape::Blank:
        (void)m_rows.next(Cells{});
        return true;
    case LineShape::Cells:
        break;
    }
    // A page number between two parts of the table belongs to the page break, as the
    // repeated titles do: it neither ends an entry's name nor continues it. (A row that begins
    // with a border is none.)
    if (!boxRow && m_rows.started() && isPageNumber(line)) {
        if (m_afterBreak || line.find('\f') != std::string_view::npos)
            return true;
        const std::optional<bool> pageBreak = breakFollows(rest, last);
        if (!pageBreak)
            return false;
        if (*pageBreak)
            return true;
    }
    m_afterBreak = false;
    if (!boxRow)
        cells = splitCells(line);
    const auto kept = [this, number](std::string_view cell) {
        if (m_checkUtf8 && !bytescan::ascii(cell)) {
            if (const std::size_t bad = invalidUtf8At(cell); bad != std::string_view::npos)
                throw SourceError(number, notUtf8Message(cell[bad]));
        }
        return cell;
    };
    switch (m_rows.next(cells)) {
    case RowRole::Heading:
        m_afterBreak = true;
        return true;
    case RowRole::Entry: {
        SourceEntry &entry = newEntry();
        entry.line = number;
        entry.code.assign(kept(cells.code));
        entry.contr.assign(kept(cells.contr));
        entry.name.clear();
        appendCollapsed(entry.name, kept(cells.name));
        return true;
    }
    case RowRole::Continuation:
        appendCollapsed(m_entries[m_held - 1].name, kept(cells.name));
        return true;
    case RowRole::ControlNumberWithoutCode:
        m_problems.push_back(controlNumberWithoutCode(number, cells.contr));
        return true;
    case RowRole::Text:
        if (m_rows.started())
            m_problems.push_back(textOutsideEntries(number, cells.name));
        return true;
    case RowRole::Blank:
    case RowRole::Passed:
        return true;
    }
    return true;
}

ParsedSource parsePublishedText(std::string_view text, bool checkUtf8)
{
    ParsedSource result;
    result.entries.reserve(text.size() / publishedTextBytesPerEntry);
    PublishedTextReader reader(checkUtf8, [&result](std::vector<SourceEntry> &entries) {
        std::move(entries.begin(), entries.end(), std::back_inserter(result.entries));
        entries.clear();
    });
    (void)reader.read(text, true);
    result.problems = reader.finish();
    return result;
}
