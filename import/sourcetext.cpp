/*
 * Takes lines of the published text apart and says what part each row plays in the table. A reader
 * asks shapeOf() whether a line has content, has splitCells() cut it into code, control number and
 * name, and passes the cells to TableRows::next(), which alone remembers earlier rows and so must
 * get them in order, blank ones included. The cells are views into the line and last no longer
 * than it does. The other functions normalise text, recognise titles, notes and withdrawn codes,
 * and word the problems found.
 */
#include "import/sourcetext.h"

#include "import/bytescan.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace sourcetext {

// False for an empty text, so callers need no test of their own for a missing cell.
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lowerAscii(c);
    return out;
}

// Appends the piece with each run of blanks or line breaks made one space: "ab", then " c \n d",
// gives "ab c d". An empty piece adds nothing, not even the joining space. `piece` must not point
// into `out`, whose memory may move before the piece is copied.
void appendCollapsed(std::string &out, std::string_view piece)
{
    piece = trim(piece);
    if (piece.empty())
        return;
    if (!out.empty())
        out += ' ';
    // Most pieces have single spaces only and go in whole.
    if (bytescan::singleSpacesOnly(piece)) {
        out.append(piece);
        return;
    }
    const auto blank = [](char c) { return isBlankByte(c) || c == '\n'; };
    std::size_t i = 0;
    while (i < piece.size()) {
        std::size_t end = i;
        while (end < piece.size() && !blank(piece[end]))
            ++end;
        out.append(piece.data() + i, end - i);
        if (end == piece.size())
            break;
        out += ' ';
        i = end;
        while (i < piece.size() && blank(piece[i]))
            ++i;
    }
}

std::string collapsed(std::string_view text)
{
    std::string out;
    appendCollapsed(out, text);
    return out;
}

std::string excerpt(std::string_view text)
{
    constexpr std::size_t limit = 60;
    if (text.size() <= limit)
        return std::string(text);
    // Steps back to the first byte of a UTF-8 character so that none is cut in half: with a
    // two-byte letter at bytes 59 and 60, the cut moves from 60 to 59.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// The lead bytes E2 94 and E2 95 cover the box drawing block, U+2500 to U+257F, three bytes a
// character.
bool isBoxAt(std::string_view s, std::size_t i)
{
    return i + 2 < s.size() && s[i] == '\xE2' && (s[i + 1] == '\x94' || s[i + 1] == '\x95');
}

// Returns the border's length in bytes, so that callers can step over it, or 0 when there is none.
// `i` must lie within `s`. Besides '|' it knows │, ┃ and ║.
std::size_t verticalAt(std::string_view s, std::size_t i)
{
    if (s[i] == '|')
        return 1;
    if (isBoxAt(s, i)) {
        const char third = s[i + 2];
        if ((s[i + 1] == '\x94' && (third == '\x82' || third == '\x83')) || (s[i + 1] == '\x95' && third == '\x91'))
            return 3;
    }
    return 0;
}

// A single character of text makes the line Cells, whatever else is drawn in it. Without text,
// "├──┼──┤" is a Rule and "│  │  │" is Blank, as vertical borders alone do not count as a rule.
// The difference matters to TableRows: a blank row ends an entry, while the reader never passes a
// rule on.
LineShape shapeOf(std::string_view line)
{
    bool horizontal = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            i += bytescan::leadingSpaces(line.substr(i));
        } else if (line[i] == '\f') {
            horizontal = true; // a page break, not a blank row
            ++i;
        } else if (isBlankByte(line[i])) {
            ++i;
        } else if (line.substr(i).starts_with("\xC2\xA0")) {
            i += 2;
        } else if (const std::size_t v = verticalAt(line, i)) {
            i += v;
        } else if (isBoxAt(line, i)) {
            // Verticals were taken by the branch before, so this is a horizontal line, a corner or
            // a junction.
            horizontal = true;
            i += 3;
        } else if (line[i] == '-' || line[i] == '+' || line[i] == '=' || line[i] == '_') {
            horizontal = true;
            ++i;
        } else {
            return LineShape::Cells;
        }
    }
    return horizontal ? LineShape::Rule : LineShape::Blank;
}

// Splits a line that has no borders. Text that does not begin with a code goes whole into the
// name, which makes it a continuation or a note. "061306 7 Name" gives all three cells.
Cells splitOnBlanks(std::string_view line)
{
    // An indented line is never searched for a code, so the caller must not trim a line whose
    // indent matters.
    if (line.empty() || isBlankByte(line.front()))
        return {{}, {}, trim(line)};
    const auto wordEnd = [&line](std::size_t from) {
        std::size_t i = from;
        while (i < line.size() && !isBlankByte(line[i]))
            ++i;
        return i;
    };
    const std::size_t codeEnd = wordEnd(0);
    const std::string_view first = line.substr(0, codeEnd);
    std::size_t digits = 0;
    while (digits < first.size() && isDigit(first[digits]))
        ++digits;
    // Five to seven digits: a mistyped code is still a code, and gets its own message.
    if (digits < 5 || digits > 7)
        return {{}, {}, trim(line)};
    // Something is stuck to the digits: "061309. Исключена" gives the code 061309 and the name ".
    // Исключена". isWithdrawal() later skips that full stop.
    if (digits < first.size())
        return {first.substr(0, digits), {}, trim(line.substr(digits))};
    std::string_view rest = trim(line.substr(codeEnd));
    std::size_t contrEnd = 0;
    while (contrEnd < rest.size() && !isBlankByte(rest[contrEnd]))
        ++contrEnd;
    const std::string_view second = rest.substr(0, contrEnd);
    // A control number has one or two digits; a longer number belongs to the name.
    if (allDigits(second) && second.size() <= 2)
        return {first, second, trim(rest.substr(contrEnd))};
    return {first, {}, rest};
}

Cells splitCells(std::string_view line)
{
    // [begin, end) of each piece between borders; pieces past the last slot stay in the last one.
    constexpr std::size_t slots = 8;
    std::pair<std::size_t, std::size_t> pieces[slots];
    std::size_t count = 0;
    std::size_t begin = 0;
    // Borders begin with '|' or 0xE2.
    for (std::size_t i = bytescan::findEither(line, 0, '|', '\xE2'); i < line.size();
         i = bytescan::findEither(line, i, '|', '\xE2')) {
        if (const std::size_t v = verticalAt(line, i)) {
            // One slot is held back for the piece after the last border, so seven borders at most
            // are recorded.
            if (count + 1 < slots) {
                pieces[count++] = {begin, i};
                begin = i + v;
            }
            i += v;
        } else {
            ++i;
        }
    }
    // The line goes on untrimmed, because splitOnBlanks() reads meaning into its indent.
    if (count == 0)
        return splitOnBlanks(line);
    pieces[count++] = {begin, line.size()};
    const auto piece = [&line](std::pair<std::size_t, std::size_t> p) {
        return trim(line.substr(p.first, p.second - p.first));
    };
    std::size_t first = 0;
    // The outer borders leave blank pieces before the first cell and after the last.
    const std::string_view drawn = trim(line);
    // "│061306│7│name│" has four borders and so five pieces; dropping the empty one at each end
    // leaves the three cells.
    if (count > 1 && verticalAt(drawn, 0) && piece(pieces[0]).empty())
        ++first;
    if (count - first > 1 && piece(pieces[count - 1]).empty()) {
        // verticalAt() matches at a character's first byte only, so this steps back over the UTF-8
        // continuation bytes: from the last byte of │ to its E2.
        std::size_t last = drawn.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(drawn[last]) & 0xC0) == 0x80)
            --last;
        if (verticalAt(drawn, last))
            --count;
    }
    const std::size_t cells = count - first;
    if (cells == 1)
        return splitOnBlanks(piece(pieces[first]));
    // With one inner border there is no column for the control number, and it stays empty.
    if (cells == 2)
        return {piece(pieces[first]), {}, piece(pieces[first + 1])};
    // A border inside the name is kept as part of it.
    return {piece(pieces[first]), piece(pieces[first + 1]),
            trim(line.substr(pieces[first + 2].first, pieces[count - 1].second - pieces[first + 2].first))};
}

// Only a space or the end of the text ends the word, which is why recogniseForm() tests for a
// keyword followed by ';' separately.
bool startsWithWord(std::string_view text, std::string_view word)
{
    return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

// Code and control number titles must match whole, while a name title may go on with further
// words.
std::optional<Column> columnByTitle(std::string_view title)
{
    const std::string t = collapsed(title);
    for (const std::string_view s : {"CODE", "code", "Code", "Код", "код", "КОД"}) {
        if (t == s)
            return ColumnCode;
    }
    for (const std::string_view s : {"CONTR", "contr", "Contr", "КЧ", "кч", "Контрольное число", "контрольное число"}) {
        if (t == s)
            return ColumnContr;
    }
    for (const std::string_view s : {"NAME", "name", "Name", "Наименование", "наименование", "НАИМЕНОВАНИЕ"}) {
        if (t.starts_with(s))
            return ColumnName;
    }
    return std::nullopt;
}

// Tries each separator in turn and takes the first that yields two or more known titles. A
// separator that is not in the line leaves a single piece and so cannot pass.
std::optional<char> headerSeparator(std::string_view line)
{
    for (const char separator : {';', ',', '\t'}) {
        std::vector<std::optional<Column>> titles;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = line.find(separator, start);
            titles.push_back(columnByTitle(line.substr(start, end == std::string_view::npos ? end : end - start)));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        if (std::count_if(titles.begin(), titles.end(), [](const auto &t) { return t.has_value(); }) < 2)
            continue;
        // Three tabbed titles "Код", "КЧ", "Наименование" are those of the published table itself,
        // so no separator is given and recogniseForm() goes on to judge by the rows below.
        if (separator == '\t' && line.starts_with("Код") && titles.size() == 3 && titles[1] == ColumnContr
            && titles[2] == ColumnName)
            continue;
        return separator;
    }
    return std::nullopt;
}

namespace {

bool isTitles(std::string_view joined)
{
    // "Код" alone is six bytes in UTF-8. With more text after it, another column's title must be
    // there too, so that an ordinary line beginning with this word is not taken for titles. The
    // missing first letters let one pattern match both cases.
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
        // "Исключены." leaves "." after the ending and matches; "Исключение" leaves "ие", whose
        // first byte is 0xD0, and does not.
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

// Drops any run of blanks, dashes, full stops and commas, in whatever order they come.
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
    // A second code counts as the end of a range only after a real dash. skipDash() also drops
    // full stops and commas, so `afterDash` alone could not tell.
    const bool dashed = rest.starts_with('-') || rest.starts_with("\xE2\x80\x93") || rest.starts_with("\xE2\x80\x94");
    if (dashed && afterDash.size() >= 6 && allDigits(afterDash.substr(0, 6)))
        return true;
    return startsWithWithdrawn(afterDash);
}

// "(в ред. Изменения N 5/99, ...)", "(введен Изменением N 12/2010, ...)" and the like.
bool isNoteStart(std::string_view text)
{
    // The parenthesis alone is not enough: without one of these marks the text may be part of a
    // name.
    if (!text.starts_with('('))
        return false;
    for (const std::string_view mark : {"ред.", "введен", "Введен", "зменени", "исключен", "Исключен", "утратил"}) {
        if (text.find(mark) != std::string_view::npos)
            return true;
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

// Returns `joined` itself, so the result holds only until the buffer is next used. The cells must
// not point into it, as it is cleared first.
const std::string &joinCells(const Cells &cells, std::string &joined)
{
    joined.clear();
    appendCollapsed(joined, cells.code);
    appendCollapsed(joined, cells.contr);
    appendCollapsed(joined, cells.name);
    return joined;
}

Heading headingOf(const Cells &cells, std::string &joined)
{
    // The lead is a cheap first test, so that most rows are never joined. `joined` is left as it
    // was when that test fails.
    const std::string_view lead = cells.code.empty() && cells.contr.empty() ? cells.name : cells.code;
    if ((lead.starts_with("Код") || lead.starts_with("КОД")) && isTitles(joinCells(cells, joined)))
        return Heading::Titles;
    // "1 2 3" as one text: its lead is "1" alone or before a blank, which a code never is.
    if (lead.starts_with('1') && lead.size() <= 16 && (lead.size() == 1 || isBlankByte(lead[1]) || lead[1] == '\n')
        && joinCells(cells, joined) == "1 2 3")
        return Heading::Numbers;
    return Heading::None;
}

// Accepts one group of one to four digits with only blanks and dashes around it: "- 12 -" passes.
// In "12 3" the second group is met after digitsEnded is set, matches no branch and gives false.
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

SourceProblem controlNumberWithoutCode(std::size_t line, std::string_view contr)
{
    return {.line = line,
            .kind = SourceProblem::Kind::ControlNumberWithoutCode,
            .message = "a control number \"" + std::string(contr) + "\" without a code",
            .found = std::string(contr)};
}

SourceProblem textOutsideEntries(std::size_t line, std::string_view text)
{
    std::string found = excerpt(collapsed(text));
    // The members are initialised in the order written, so the message has copied `found` before
    // it is moved from.
    return {.line = line,
            .kind = SourceProblem::Kind::TextOutsideEntries,
            .message = "text outside any entry: \"" + found + '"',
            .found = std::move(found)};
}

// The order of the tests carries the rules: blank rows and headings come before the note state,
// the note state before codes, and notes before continuations. Moving one changes which rows
// become entries.
RowRole TableRows::next(const Cells &cells)
{
    if (cells.code.empty() && cells.contr.empty() && cells.name.empty()) {
        // A blank row ends whatever was open, be it an entry, a withdrawal or an unclosed note.
        m_state = State::Outside;
        return RowRole::Blank;
    }
    if (const Heading heading = headingOf(cells, m_joined); heading != Heading::None) {
        // The state is left alone, so an entry cut by a page break goes on after the repeated
        // titles. Until the row of numbers or a code comes, rows without a code are taken as the
        // titles' further lines.
        m_inTitles = heading == Heading::Titles;
        m_started = true;
        return RowRole::Heading;
    }
    if (m_state == State::Note) {
        // "(в ред. Изменения N 5/99," opens with a balance of 1, and a later row with the closing
        // parenthesis brings it to 0. Rows in between are passed even when they begin with digits
        // like a code.
        m_noteBalance += parenthesisBalance(cells.code) + parenthesisBalance(cells.contr) + parenthesisBalance(cells.name);
        if (m_noteBalance <= 0)
            m_state = State::Outside;
        return RowRole::Passed;
    }
    if (!cells.code.empty()) {
        m_inTitles = false;
        m_started = true;
        // A six-digit code with a control number is judged by its name alone, which saves joining
        // the cells of ordinary rows.
        const bool plainCode = cells.code.size() == 6 && allDigits(cells.code) && !cells.contr.empty();
        if (startsWithWithdrawn(cells.name) || (!plainCode && isWithdrawal(joinCells(cells, m_joined)))) {
            m_state = State::Withdrawal;
            return RowRole::Passed;
        }
        m_state = State::Entry;
        // Any code cell with text in it starts an entry, well formed or not; its digits are not
        // judged here.
        return RowRole::Entry;
    }
    if (m_inTitles)
        return RowRole::Passed;
    if (!cells.contr.empty())
        return RowRole::ControlNumberWithoutCode;
    // Tested before the state, so that a note below an entry is not added to its name. The note
    // also closes that entry: text after it is no continuation.
    if (isNoteStart(cells.name)) {
        m_noteBalance = parenthesisBalance(cells.name);
        m_state = m_noteBalance > 0 ? State::Note : State::Outside;
        return RowRole::Passed;
    }
    switch (m_state) {
    case State::Entry:
        // Given only when an entry was started and nothing has closed it since.
        // PublishedTextReader relies on this when it appends to the last entry it holds.
        return RowRole::Continuation;
    case State::Withdrawal:
        return RowRole::Passed;
    default:
        return RowRole::Text;
    }
}

} // namespace sourcetext
