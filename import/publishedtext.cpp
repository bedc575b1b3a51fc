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

bool isTitles(std::string_view joined)
{
    return (startsWithWord(joined, "Код") || startsWithWord(joined, "КОД"))
        && (joined.size() == 6 || joined.find("КЧ") != std::string_view::npos
            || joined.find("аименование") != std::string_view::npos
            || joined.find("АИМЕНОВАНИЕ") != std::string_view::npos);
}

// "Исключен", "Исключена", "Исключены", "Исключено" as a word, in any of the usual cases; not
// "Исключение", which may begin a name.
bool startsWithWithdrawn(std::string_view text)
{
    for (const std::string_view w : {"Исключен", "исключен", "ИСКЛЮЧЕН"}) {
        if (!text.starts_with(w))
            continue;
        std::string_view rest = text.substr(w.size());
        for (const std::string_view ending : {"а", "ы", "о", "А", "Ы", "О"}) {
            if (rest.starts_with(ending)) {
                rest.remove_prefix(ending.size());
                break;
            }
        }
        // A letter after it makes another word; Cyrillic letters start with 0xD0 or 0xD1.
        return rest.empty() || (rest.front() != '\xD0' && rest.front() != '\xD1'
                                && !((rest.front() >= 'a' && rest.front() <= 'z') || (rest.front() >= 'A' && rest.front() <= 'Z')));
    }
    return false;
}

std::string_view skipDash(std::string_view s)
{
    for (;;) {
        s = trim(s);
        if (s.starts_with('-') || s.starts_with('.') || s.starts_with(','))
            s.remove_prefix(1);
        else if (s.starts_with("\xE2\x80\x93") || s.starts_with("\xE2\x80\x94")) // – —
            s.remove_prefix(3);
        else
            return s;
    }
}

// "061306 - 061308. Исключены. - ..." or "061309. Исключена. - ...": a code or a range that
// is no longer in the classifier.
bool isWithdrawal(std::string_view joined)
{
    if (joined.size() < 6 || !allDigits(joined.substr(0, 6)))
        return false;
    const std::string_view rest = trim(joined.substr(6));
    const std::string_view afterDash = skipDash(rest);
    const bool dashed = rest.starts_with('-') || rest.starts_with("\xE2\x80\x93") || rest.starts_with("\xE2\x80\x94");
    if (dashed && afterDash.size() >= 6 && allDigits(afterDash.substr(0, 6)))
        return true;
    return startsWithWithdrawn(afterDash);
}

// "(в ред. Изменения N 5/99, ...)", "(введен Изменением N 12/2010, ...)" and the like.
bool isNoteStart(std::string_view text)
{
    if (!text.starts_with('('))
        return false;
    for (const std::string_view mark : {"ред.", "введен", "Введен", "зменени", "исключен", "Исключен", "утратил"}) {
        if (text.find(mark) != std::string_view::npos)
            return true;
    }
    return false;
}

enum class Heading { None, Titles, Numbers };

// The column titles, or the row of column numbers under them; `joined` is scratch space.
Heading headingOf(const Cells &cells, std::string &joined)
{
    const std::string_view lead = cells.code.empty() && cells.contr.empty() ? cells.name : cells.code;
    const auto joinCells = [&]() -> const std::string & {
        joined.clear();
        appendCollapsed(joined, cells.code);
        appendCollapsed(joined, cells.contr);
        appendCollapsed(joined, cells.name);
        return joined;
    };
    if ((lead.starts_with("Код") || lead.starts_with("КОД")) && isTitles(joinCells()))
        return Heading::Titles;
    if (lead.starts_with('1') && lead.size() <= 16 && joinCells() == "1 2 3")
        return Heading::Numbers;
    return Heading::None;
}

// A page's number: one to four digits alone on a line, with blanks or dashes around them
// ("- 2 -"). A code has six digits and is never one.
bool isPageNumber(std::string_view line)
{
    std::size_t digits = 0;
    bool digitsEnded = false;
    for (std::size_t i = 0; i < line.size();) {
        if (isDigit(line[i]) && !digitsEnded) {
            ++digits;
            ++i;
            continue;
        }
        digitsEnded = digits > 0;
        if (isBlankByte(line[i]) || line[i] == '-')
            ++i;
        else if (line.substr(i).starts_with("\xC2\xA0")) // a no-break space
            i += 2;
        else if (line.substr(i).starts_with("\xE2\x80\x93") || line.substr(i).starts_with("\xE2\x80\x94")) // – —
            i += 3;
        else
            return false;
    }
    return digits >= 1 && digits <= 4;
}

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

int parenthesisBalance(std::string_view text)
{
    int balance = 0;
    for (const char c : text)
        balance += c == '(' ? 1 : c == ')' ? -1 : 0;
    return balance;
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
        m_state = State::Outside;
        return true;
    case LineShape::Cells:
        break;
    }
    // A page number between two parts of the table belongs to the page break, as the
    // repeated titles do: it neither ends an entry's name nor continues it. (A row that begins
    // with a border is none.)
    if (!boxRow && m_tableStarted && isPageNumber(line)) {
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
    if (cells.code.empty() && cells.contr.empty() && cells.name.empty()) {
        m_state = State::Outside;
        return true;
    }
    // The cells as one text, made only for the rare lines that need it.
    const auto joinCells = [this, &cells]() -> const std::string & {
        m_joined.clear();
        appendCollapsed(m_joined, cells.code);
        appendCollapsed(m_joined, cells.contr);
        appendCollapsed(m_joined, cells.name);
        return m_joined;
    };
    if (const Heading heading = headingOf(cells, m_joined); heading != Heading::None) {
        m_inTitles = heading == Heading::Titles;
        m_tableStarted = true;
        m_afterBreak = true;
        return true;
    }
    if (m_state == State::Note) {
        m_noteBalance += parenthesisBalance(cells.code) + parenthesisBalance(cells.contr) + parenthesisBalance(cells.name);
        if (m_noteBalance <= 0)
            m_state = State::Outside;
        return true;
    }
    if (!cells.code.empty()) {
        m_inTitles = false;
        m_tableStarted = true;
        const bool plainCode = cells.code.size() == 6 && allDigits(cells.code) && !cells.contr.empty();
        if (startsWithWithdrawn(cells.name) || (!plainCode && isWithdrawal(joinCells()))) {
            m_state = State::Withdrawal;
            return true;
        }
        SourceEntry &entry = newEntry();
        entry.line = number;
        entry.code.assign(kept(cells.code));
        entry.contr.assign(kept(cells.contr));
        entry.name.clear();
        appendCollapsed(entry.name, kept(cells.name));
        m_state = State::Entry;
        return true;
    }
    if (m_inTitles)
        return true;
    if (!cells.contr.empty()) {
        m_problems.push_back({.line = number,
                              .kind = SourceProblem::Kind::ControlNumberWithoutCode,
                              .message = "a control number \"" + std::string(cells.contr) + "\" without a code",
                              .found = std::string(cells.contr)});
        return true;
    }
    if (isNoteStart(cells.name)) {
        m_noteBalance = parenthesisBalance(cells.name);
        m_state = m_noteBalance > 0 ? State::Note : State::Outside;
        return true;
    }
    switch (m_state) {
    case State::Entry:
        appendCollapsed(m_entries[m_held - 1].name, kept(cells.name));
        return true;
    case State::Withdrawal:
        return true;
    default:
        if (m_tableStarted) {
            std::string text = excerpt(collapsed(cells.name));
            m_problems.push_back({.line = number,
                                  .kind = SourceProblem::Kind::TextOutsideEntries,
                                  .message = "text outside any entry: \"" + text + '"',
                                  .found = std::move(text)});
        }
        return true;
    }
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
