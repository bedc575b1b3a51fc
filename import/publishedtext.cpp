#include "import/publishedtext.h"

#include "import/sourcetext.h"
#include "import/textencoding.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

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
// form feed, the column titles or their numbers again, or the end of the text.
bool breakFollows(std::string_view rest)
{
    constexpr int linesLooked = 4;
    std::string joined;
    for (int looked = 0; looked < linesLooked; ++looked) {
        if (rest.empty())
            return true;
        const std::size_t end = std::min(rest.find('\n'), rest.size());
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

int parenthesisBalance(std::string_view text)
{
    int balance = 0;
    for (const char c : text)
        balance += c == '(' ? 1 : c == ')' ? -1 : 0;
    return balance;
}

} // namespace

std::vector<SourceProblem> readPublishedText(std::string_view text, bool checkUtf8,
                                            const std::function<void(std::vector<SourceEntry> &)> &deliver,
                                            std::size_t batch)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    enum class State { Outside, Entry, Withdrawal, Note };
    ParsedSource result;
    result.entries.reserve(batch + 1);
    // Called when a row starts a new entry: no later line can change the ones read so far.
    const auto handOver = [&result, &deliver, batch] {
        deliver(result.entries);
        result.entries.clear();
        result.entries.reserve(batch + 1);
    };
    State state = State::Outside;
    bool tableStarted = false;
    bool inTitles = false; // between the column titles and the row of numbers, titles may wrap
    bool afterBreak = false; // the last line that was not blank ended a page or began one
    int noteBalance = 0;
    std::string joined;
    forEachLine(text, [&](std::size_t number, std::string_view line) {
        switch (shapeOf(line)) {
        case LineShape::Rule:
            afterBreak = true;
            return;
        case LineShape::Blank:
            if (state != State::Outside)
                state = State::Outside;
            return;
        case LineShape::Cells:
            break;
        }
        // A page number between two parts of the table belongs to the page break, as the
        // repeated titles do: it neither ends an entry's name nor continues it.
        if (tableStarted && isPageNumber(line)) {
            const std::size_t lineEnd = text.find('\n', static_cast<std::size_t>(line.data() - text.data()));
            if (afterBreak || line.find('\f') != std::string_view::npos
                || breakFollows(lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1)))
                return;
        }
        afterBreak = false;
        const Cells cells = splitCells(line);
        const auto kept = [checkUtf8, number](std::string_view cell) {
            if (checkUtf8) {
                if (const std::size_t bad = invalidUtf8At(cell); bad != std::string_view::npos)
                    throw SourceError(number, notUtf8Message(cell[bad]));
            }
            return cell;
        };
        if (cells.code.empty() && cells.contr.empty() && cells.name.empty()) {
            state = State::Outside;
            return;
        }
        // The cells as one text, made only for the rare lines that need it.
        const auto joinCells = [&joined, &cells]() -> const std::string & {
            joined.clear();
            appendCollapsed(joined, cells.code);
            appendCollapsed(joined, cells.contr);
            appendCollapsed(joined, cells.name);
            return joined;
        };
        if (const Heading heading = headingOf(cells, joined); heading != Heading::None) {
            inTitles = heading == Heading::Titles;
            tableStarted = true;
            afterBreak = true;
            return;
        }
        if (state == State::Note) {
            noteBalance += parenthesisBalance(cells.code) + parenthesisBalance(cells.contr) + parenthesisBalance(cells.name);
            if (noteBalance <= 0)
                state = State::Outside;
            return;
        }
        if (!cells.code.empty()) {
            inTitles = false;
            tableStarted = true;
            const bool plainCode = cells.code.size() == 6 && allDigits(cells.code) && !cells.contr.empty();
            if (startsWithWithdrawn(cells.name) || (!plainCode && isWithdrawal(joinCells()))) {
                state = State::Withdrawal;
                return;
            }
            if (result.entries.size() >= batch)
                handOver();
            SourceEntry entry;
            entry.line = number;
            entry.code = kept(cells.code);
            entry.contr = kept(cells.contr);
            appendCollapsed(entry.name, kept(cells.name));
            result.entries.push_back(std::move(entry));
            state = State::Entry;
            return;
        }
        if (inTitles)
            return;
        if (!cells.contr.empty()) {
            result.problems.push_back({.line = number,
                                       .kind = SourceProblem::Kind::ControlNumberWithoutCode,
                                       .message = "a control number \"" + std::string(cells.contr) + "\" without a code",
                                       .found = std::string(cells.contr)});
            return;
        }
        if (isNoteStart(cells.name)) {
            noteBalance = parenthesisBalance(cells.name);
            state = noteBalance > 0 ? State::Note : State::Outside;
            return;
        }
        switch (state) {
        case State::Entry:
            appendCollapsed(result.entries.back().name, kept(cells.name));
            return;
        case State::Withdrawal:
            return;
        default:
            if (tableStarted) {
                std::string text = excerpt(collapsed(cells.name));
                result.problems.push_back({.line = number,
                                           .kind = SourceProblem::Kind::TextOutsideEntries,
                                           .message = "text outside any entry: \"" + text + '"',
                                           .found = std::move(text)});
            }
            return;
        }
    });
    if (!result.entries.empty())
        deliver(result.entries);
    return std::move(result.problems);
}

ParsedSource parsePublishedText(std::string_view text, bool checkUtf8)
{
    ParsedSource result;
    // A drawn table takes some 250 bytes an entry.
    result.entries.reserve(text.size() / 250);
    result.problems = readPublishedText(text, checkUtf8, [&result](std::vector<SourceEntry> &entries) {
        std::move(entries.begin(), entries.end(), std::back_inserter(result.entries));
    });
    return result;
}
