// The reader of the published text and the entries' checks as they first stood, each line
// read in turn from a text held whole, with the table helpers and the UTF-8 check they used.
// Tests and the fuzz target hold the import's own reader to it: every input must give the same
// entries, problems and faults. Only the words of a fault (notUtf8Message) and the longest name
// (maxNameBytes) are the program's.
#include "tests/support/publishedtextreference.h"

#include "import/entrychecks.h"
#include "import/textencoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

namespace publishedreference {

namespace {

// The shape decides what readPublishedText() does with a line before its cells are looked at:
// Blank closes whatever entry or note is open, Rule marks a page break and leaves the open entry
// alone, and Cells goes on to be split.
enum class LineShape { Blank, Rule, Cells };

// Views into the line being read, so they hold only while the text does. An empty view stands for
// a missing or blank cell; a row that continues a name has the name alone.
struct Cells
{
    std::string_view code;
    std::string_view contr;
    std::string_view name;
};

// Returns the offset of the first byte of the first malformed sequence, or npos when the bytes are
// well formed. A sequence cut off by the end counts as malformed: for the bytes 41 C3 the answer
// is 1.
std::size_t invalidUtf8At(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            // Runs of ASCII eight bytes at a time: spaces and digits fill much of a classifier.
            ++i;
            // The mask picks the top bit of each of the eight bytes, so one test shows whether all
            // are ASCII. When one is not, the outer loop goes on byte by byte from the same place.
            // memcpy() allows the read at any alignment.
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                i += 8;
            }
            continue;
        }
        // C0 and C1 are left out because they could only start overlong forms. They fall through
        // to the last branch, as does a continuation byte with no lead before it.
        if (b >= 0xC2 && b <= 0xDF) {
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return i;
            i += 2;
            continue;
        }
        std::size_t length = 0;
        // The bounds narrow only the second byte of a three- or four-byte sequence, which is where
        // overlong forms, surrogates and too large values show. The bytes after it may take the
        // whole continuation range.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0; // overlong
            if (b == 0xED)
                high = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            // A second byte below 90 would spell a character that fits in three bytes; after F4,
            // one above 8F would pass U+10FFFF.
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        // Must come before the bytes after the lead are read, or a sequence cut short would be
        // read past the end.
        if (i + length > n)
            return i;
        if (p[i + 1] < low || p[i + 1] > high)
            return i;
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// The line feed is left out because lines are already split at it; appendCollapsed() adds it for
// itself.
bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Each loop takes off ASCII blanks and then one no-break space, and repeats until neither is left,
// so mixed runs of the two go as well. The result is a view into the same bytes.
std::string_view trim(std::string_view s)
{
    for (;;) {
        std::size_t from = 0;
        while (from < s.size() && isBlankByte(s[from]))
            ++from;
        s.remove_prefix(from);
        if (!s.starts_with("\xC2\xA0")) // a no-break space
            break;
        s.remove_prefix(2);
    }
    for (;;) {
        std::size_t to = s.size();
        while (to > 0 && isBlankByte(s[to - 1]))
            --to;
        s = s.substr(0, to);
        if (!s.ends_with("\xC2\xA0"))
            break;
        s.remove_suffix(2);
    }
    return s;
}

// An empty cell is not a number, hence the test for empty: all_of() alone would accept it.
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// Adds a piece to `out` with one space before it, unless `out` is still empty. A blank piece adds
// nothing, not even the space, so rows and cells can be joined without checking them first.
// No-break spaces inside a piece stay as they are.
void appendCollapsed(std::string &out, std::string_view piece)
{
    piece = trim(piece);
    if (piece.empty())
        return;
    if (!out.empty())
        out += ' ';
    // Most pieces have single spaces only and go in whole.
    bool single = true;
    for (std::size_t i = 0; i < piece.size() && single; ++i) {
        // Reading piece[i + 1] stays in range: it happens only after a space, and a trimmed piece
        // cannot end in one.
        if (static_cast<unsigned char>(piece[i]) <= ' ')
            single = piece[i] == ' ' && piece[i + 1] != ' ' && !isBlankByte(piece[i + 1]) && piece[i + 1] != '\n';
    }
    if (single) {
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
        // Leaves before the space is added, so the text does not end with one.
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

// Shortens text for a message to at most 60 bytes and three dots without splitting a character.
std::string excerpt(std::string_view text)
{
    constexpr std::size_t limit = 60;
    if (text.size() <= limit)
        return std::string(text);
    std::size_t cut = limit;
    // Steps back while the first byte to be dropped is a continuation byte. With one ASCII byte
    // followed by two-byte letters, offset 60 falls inside a letter, so the cut moves to 59.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// E2 94 and E2 95 begin the characters U+2500 to U+257F, the box-drawing block. The third byte is
// not looked at, only that it is there.
bool isBoxAt(std::string_view s, std::size_t i)
{
    return i + 2 < s.size() && s[i] == '\xE2' && (s[i + 1] == '\x94' || s[i + 1] == '\x95');
}

// Gives the border's length in bytes, 1 for | and 3 for │, ┃ and ║, or 0 for anything else, so
// callers use it both as a test and as the step past it. Corners and junctions give 0. `i` must
// lie inside `s`.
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

// Looks for a reason to call the line Cells and stops at the first byte that is neither blank nor
// part of a drawing. A line with nothing but vertical borders and blanks is Blank, the empty row
// between entries; one horizontal piece makes it a Rule.
LineShape shapeOf(std::string_view line)
{
    bool horizontal = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            while (++i < line.size() && line[i] == ' ') {
            }
        } else if (line[i] == '\f') {
            // This branch has to stand before the isBlankByte() one, which would take the form
            // feed for a plain blank.
            horizontal = true; // a page break, not a blank row
            ++i;
        } else if (isBlankByte(line[i])) {
            ++i;
        } else if (line.substr(i).starts_with("\xC2\xA0")) {
            i += 2;
        } else if (const std::size_t v = verticalAt(line, i)) {
            // Verticals are tested before isBoxAt(), which matches the drawn ones too and would
            // turn an empty drawn row into a Rule.
            i += v;
        } else if (isBoxAt(line, i)) {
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

// Splits a line that has no borders. One that begins with a blank continues a name, so it must
// come here untrimmed for that to show. "010000 2 Бытовые услуги" gives all three cells; "010000
// Бытовые услуги" gives a code and a name with no control number.
Cells splitOnBlanks(std::string_view line)
{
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
    // Something is glued to the digits, as in "061309. Исключена": the code is 061309 and the name
    // ". Исключена", from which isWithdrawal() can still tell what the line is.
    if (digits < first.size())
        return {first.substr(0, digits), {}, trim(line.substr(digits))};
    std::string_view rest = trim(line.substr(codeEnd));
    std::size_t contrEnd = 0;
    while (contrEnd < rest.size() && !isBlankByte(rest[contrEnd]))
        ++contrEnd;
    const std::string_view second = rest.substr(0, contrEnd);
    // Up to two digits count as the control number, so a mistyped two-digit one is reported as
    // wrong by checkEntries() instead of slipping into the name. A longer number belongs to the
    // name.
    if (allDigits(second) && second.size() <= 2)
        return {first, second, trim(rest.substr(contrEnd))};
    return {first, {}, rest};
}

// Cuts the line at its vertical borders and falls back to splitOnBlanks() when there are none.
// "│010000│ 2│Бытовые услуги│" first makes five pieces; the blank ones outside the outer borders
// are dropped and three cells remain.
Cells splitCells(std::string_view line)
{
    // [begin, end) of each piece between borders; pieces past the last slot stay in the last one.
    constexpr std::size_t slots = 8;
    std::pair<std::size_t, std::size_t> pieces[slots];
    std::size_t count = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c != '|' && c != '\xE2') {
            ++i;
        } else if (const std::size_t v = verticalAt(line, i)) {
            // One slot is kept free for the piece after the last border. Once seven pieces are
            // stored, `begin` stays put, so the last piece runs to the end of the line with its
            // borders in it.
            if (count + 1 < slots) {
                pieces[count++] = {begin, i};
                begin = i + v;
            }
            i += v;
        } else {
            // An E2 that starts no border, such as that of a dash. One byte is enough, since the
            // continuation bytes after it cannot match either test.
            ++i;
        }
    }
    if (count == 0)
        return splitOnBlanks(line);
    pieces[count++] = {begin, line.size()};
    const auto piece = [&line](std::pair<std::size_t, std::size_t> p) {
        return trim(line.substr(p.first, p.second - p.first));
    };
    std::size_t first = 0;
    // The outer borders leave blank pieces before the first cell and after the last.
    const std::string_view drawn = trim(line);
    // The blank first piece goes only when the line really begins with a border. In a table drawn
    // without outer borders a blank first piece is an empty code cell, and dropping it would shift
    // the others to the left.
    if (count > 1 && verticalAt(drawn, 0) && piece(pieces[0]).empty())
        ++first;
    if (count - first > 1 && piece(pieces[count - 1]).empty()) {
        // Moves back to the lead byte of the last character, so that a three-byte border can be
        // recognised there. Without a closing border, the blank last piece is an empty name and
        // stays.
        std::size_t last = drawn.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(drawn[last]) & 0xC0) == 0x80)
            --last;
        if (verticalAt(drawn, last))
            --count;
    }
    const std::size_t cells = count - first;
    // A box around lines whose columns are set apart by blanks only.
    if (cells == 1)
        return splitOnBlanks(piece(pieces[first]));
    // Two cells are a code and a name; the control number stays empty and checkEntries() reports
    // it.
    if (cells == 2)
        return {piece(pieces[first]), {}, piece(pieces[first + 1])};
    // A border inside the name is kept as part of it.
    return {piece(pieces[first]), piece(pieces[first + 1]),
            trim(line.substr(pieces[first + 2].first, pieces[count - 1].second - pieces[first + 2].first))};
}

// Only the end or a plain space ends the word, so the text must have been through
// appendCollapsed().
bool startsWithWord(std::string_view text, std::string_view word)
{
    return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

// Calls f with each line and its number, counted from 1, without the line feed or a carriage
// return before it. An empty text gives no lines, and a final line feed does not start another. An
// overlong line throws only when it is reached, so f has already had the lines before it.
template<typename F>
void forEachLine(std::string_view text, F &&f)
{
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end - start > maxLineBytes)
            throw SourceError(number, "the line is longer than " + std::to_string(maxLineBytes)
                                          + " bytes; this is not a classifier's text");
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        f(number, line);
        // For a last line without a line feed this lands one past the end, which ends the loop.
        start = end + 1;
    }
}



// Takes the joined cells. The word Код could begin a name too, so it must stand alone (three
// letters, six bytes) or have another title with it. The last title is searched for without its
// first letter, so that letter's case does not matter.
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
        // "Исключена. - ..." leaves "а. - ..."; the ending goes, a full stop follows, and the word
        // is accepted. "Исключение" leaves "ие", which matches no ending and starts with a letter,
        // so it is refused.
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

// Drops any mix of blanks, hyphens, dots, commas and dashes from the front. Each round either
// removes something or returns, so the loop ends.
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
    // Taken from `rest`, because skipDash() has removed the dash from the other view. Only a dash
    // makes a range: two codes with a full stop between them do not count as one. With a range,
    // the word for withdrawn is not needed.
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
    // The parenthesis alone is not enough, since a name may go on with one; one of these words
    // must stand somewhere in the text. Some lack their first letter or their ending, to match
    // more than one form.
    for (const std::string_view mark : {"ред.", "введен", "Введен", "зменени", "исключен", "Исключен", "утратил"}) {
        if (text.find(mark) != std::string_view::npos)
            return true;
    }
    return false;
}

// Titles starts a stretch in which rows without a code are skipped; Numbers ends it.
enum class Heading { None, Titles, Numbers };

// The column titles, or the row of column numbers under them; `joined` is scratch space.
Heading headingOf(const Cells &cells, std::string &joined)
{
    // Without borders, a heading has no five-digit start, so splitOnBlanks() puts it whole into
    // the name; with borders its first word is in the code cell. `lead` covers both, and the cheap
    // tests on it spare most rows the joining.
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
    // digitsEnded allows a single run of digits: in "12 3" the 3 comes after the run has ended and
    // the line is refused. "12345" is refused for its length, and a line without digits for having
    // none.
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
        // Left for forEachLine(), which throws with the right line number when it gets there.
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
            // The first line with text settles it: a heading means that a new page begins,
            // anything else that the table simply goes on.
            return headingOf(splitCells(line), joined) != Heading::None;
        }
    }
    return false;
}

// Opening parentheses less closing ones. readPublishedText() adds these up over the lines of a
// note to find its end.
int parenthesisBalance(std::string_view text)
{
    int balance = 0;
    for (const char c : text)
        balance += c == '(' ? 1 : c == ')' ? -1 : 0;
    return balance;
}

// Reads the text line by line through a small state machine. Entries go to `deliver` in text
// order, in batches; the vector is cleared after a full batch, so the callee must take what it
// wants during the call. Problems are returned together at the end. A SourceError can come after
// some batches have been delivered.
std::vector<SourceProblem> readPublishedText(std::string_view text, bool checkUtf8,
                                            const std::function<void(std::vector<SourceEntry> &)> &deliver,
                                            std::size_t batch)
{
    // Otherwise the byte order mark would count as text at the start of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // What a row without a code belongs to. In Entry it extends the last name, in Withdrawal it is
    // dropped, in Note it is dropped while parentheses stay open, and in Outside it is reported
    // once the table has begun.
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
            // The state is not touched, so a name cut by a page break goes on after it.
            afterBreak = true;
            return;
        case LineShape::Blank:
            // A blank row also ends a note whose parentheses never balanced, so such a note cannot
            // swallow the rest of the table. afterBreak stays as it was.
            if (state != State::Outside)
                state = State::Outside;
            return;
        case LineShape::Cells:
            break;
        }
        // A page number between two parts of the table belongs to the page break, as the
        // repeated titles do: it neither ends an entry's name nor continues it.
        if (tableStarted && isPageNumber(line)) {
            // The line is a view into `text`, so the difference of the pointers is its offset
            // there, and the search finds where the next line starts.
            const std::size_t lineEnd = text.find('\n', static_cast<std::size_t>(line.data() - text.data()));
            // A break on either side is enough, or a form feed on the line itself. Failing all
            // three, the digits are handled as an ordinary row.
            if (afterBreak || line.find('\f') != std::string_view::npos
                || breakFollows(lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1)))
                return;
        }
        afterBreak = false;
        const Cells cells = splitCells(line);
        // Passes on a cell that becomes part of an entry, checking it first when asked to. Titles,
        // notes and withdrawn codes do not go through it, so bad bytes there do not stop the
        // reading.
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
        // Comes before the note and entry handling and leaves the state alone, so titles repeated
        // at the top of a page interrupt neither a name nor a note.
        if (const Heading heading = headingOf(cells, joined); heading != Heading::None) {
            inTitles = heading == Heading::Titles;
            tableStarted = true;
            afterBreak = true;
            return;
        }
        // Must come before the test for a code: a later line of a note may begin with digits and
        // would otherwise become an entry. "(в ред. ..." starts the count at 1, and a line with
        // one closing parenthesis brings it to 0 and ends the note.
        if (state == State::Note) {
            noteBalance += parenthesisBalance(cells.code) + parenthesisBalance(cells.contr) + parenthesisBalance(cells.name);
            if (noteBalance <= 0)
                state = State::Outside;
            return;
        }
        if (!cells.code.empty()) {
            inTitles = false;
            tableStarted = true;
            // Rows with a six-digit code and a control number skip the costlier check on the
            // joined text. "061306 - 061308. Исключены" without borders has no control number, so
            // it is joined and recognised as a range.
            const bool plainCode = cells.code.size() == 6 && allDigits(cells.code) && !cells.contr.empty();
            if (startsWithWithdrawn(cells.name) || (!plainCode && isWithdrawal(joinCells()))) {
                state = State::Withdrawal;
                return;
            }
            // A batch is handed over when the next entry starts, not when it fills up, because the
            // last entry may still gain pieces of its name.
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
        // A row without a code here is a wrapped title, not text outside the entries.
        if (inTitles)
            return;
        if (!cells.contr.empty()) {
            result.problems.push_back({.line = number,
                                       .kind = SourceProblem::Kind::ControlNumberWithoutCode,
                                       .message = "a control number \"" + std::string(cells.contr) + "\" without a code",
                                       .found = std::string(cells.contr)});
            return;
        }
        // Only a row with nothing but a name gets this far. A note that closes on its own line
        // leaves the state Outside, so text after it is not added to the entry before it.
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
            // Text ahead of the first heading or code, such as the document's title, is passed
            // over in silence.
            if (tableStarted) {
                // The initialisers below run in order, so the message is built from this string
                // before `found` takes it over.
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

// The weights rise by one a digit and start again at 1 after 10. Taking the remainder at each step
// gives the same result as taking it once at the end. For 019301 from weight 1: 2 + 27 + 12 + 6 =
// 47, which leaves 3.
int weightedSum(std::string_view code, int firstWeight)
{
    int sum = 0;
    int weight = firstWeight;
    for (const char c : code) {
        if (c < '0' || c > '9')
            throw std::invalid_argument("not a digit in the code \"" + std::string(code) + '"');
        sum = (sum + (c - '0') * weight) % 11;
        weight = weight == 10 ? 1 : weight + 1;
    }
    return sum;
}

bool isSixDigits(std::string_view code)
{
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Needs digits only. Six of them give at most 999999, which fits the table in checkEntries().
int codeNumber(std::string_view code)
{
    int n = 0;
    for (const char c : code)
        n = n * 10 + (c - '0');
    return n;
}

// Puts back the leading zeros that codeNumber() loses: 19000 becomes "019000".
std::string sixDigits(int n)
{
    std::string text = std::to_string(n);
    return std::string(6 - std::min<std::size_t>(6, text.size()), '0') + text;
}

// A remainder of 10 is not a single digit, so the sum is taken again with weights from 3, and a
// second 10 becomes 0. For 000020 the first sum is 2 * 5 = 10; the second is 2 * 7 = 14, which
// leaves 3.
int referenceControlNumber(std::string_view code)
{
    int number = weightedSum(code, 1);
    if (number == 10)
        number = weightedSum(code, 3);
    return number == 10 ? 0 : number;
}

} // namespace

// Gathers the batches of readPublishedText() into one list. The batch size affects only how often
// entries are moved, not the result.
ParsedSource parsePublishedText(std::string_view text, bool checkUtf8)
{
    ParsedSource result;
    // A drawn table takes some 250 bytes an entry.
    result.entries.reserve(text.size() / 250);
    result.problems = readPublishedText(text, checkUtf8, [&result](std::vector<SourceEntry> &entries) {
        std::move(entries.begin(), entries.end(), std::back_inserter(result.entries));
    }, 4096);
    return result;
}

// Checks in two passes: the first looks at each entry by itself and notes where its code stands,
// the second looks for its section and group. `where` is the word put before a line number in the
// message on repeated codes. Line numbers must not be 0, which means not seen.
std::vector<SourceProblem> checkEntries(const std::vector<SourceEntry> &entries, std::string_view where)
{
    std::vector<SourceProblem> problems;
    // Where each code first stands; 0 for a code not seen. A table of every code for a whole
    // classifier, a map for a few entries.
    const bool dense = entries.size() > 4096;
    std::vector<std::size_t> table(dense ? 1'000'000 : 0, 0);
    std::unordered_map<int, std::size_t> map;
    const auto lineOfCode = [&](int code) -> std::size_t & { return dense ? table[static_cast<std::size_t>(code)] : map[code]; };
    // Looks without inserting, unlike lineOfCode(), whose map[code] adds an entry for a code not
    // seen yet.
    const auto seenAt = [&](int code) -> std::size_t {
        if (dense)
            return table[static_cast<std::size_t>(code)];
        const auto found = map.find(code);
        return found == map.end() ? 0 : found->second;
    };
    for (const SourceEntry &entry : entries) {
        if (!isSixDigits(entry.code)) {
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::CodeNotSixDigits,
                                .message = "the code \"" + entry.code + "\" is not six digits",
                                .code = entry.code});
            // The steps below need six digits: the code serves as an index, and weightedSum()
            // throws for any other character.
            continue;
        }
        // Only the first place is kept, so a third occurrence also points to the first.
        std::size_t &seen = lineOfCode(codeNumber(entry.code));
        if (seen != 0)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::CodeRepeated,
                                .message = "the code " + entry.code + " is there already, at " + std::string(where) + ' '
                                    + std::to_string(seen),
                                .code = entry.code,
                                .otherLine = seen});
        else
            seen = entry.line;
        // Compared as text, so "03" does not pass for 3. For 019301 the expected number is 3, and
        // a 4 there is reported.
        const std::string expected = std::to_string(referenceControlNumber(entry.code));
        if (entry.contr.empty())
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoControlNumber,
                                .message = entry.code + " has no control number; by its code it is " + expected,
                                .code = entry.code,
                                .expected = expected});
        else if (entry.contr != expected)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::WrongControlNumber,
                                .message = "the control number of " + entry.code + " is \"" + entry.contr
                                    + "\"; by its code it is " + expected,
                                .code = entry.code,
                                .found = entry.contr,
                                .expected = expected});
        if (entry.name.empty())
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoName,
                                .message = entry.code + " has no name",
                                .code = entry.code});
        else if (entry.name.size() > maxNameBytes)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NameTooLong,
                                .message = "the name of " + entry.code + " is " + std::to_string(entry.name.size())
                                    + " bytes long; the viewer shows only its first " + std::to_string(maxNameBytes),
                                .code = entry.code,
                                .bytes = entry.name.size()});
    }
    // Needs the finished table: a section or group listed after its entries counts as present.
    for (const SourceEntry &entry : entries) {
        if (!isSixDigits(entry.code))
            continue;
        const int code = codeNumber(entry.code);
        // 019301 belongs to section 010000 and group 019000.
        const int section = code / 10000 * 10000;
        const int group = code / 1000 * 1000;
        if (section != code && seenAt(section) == 0)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoSection,
                                .message = entry.code + " comes without its section " + sixDigits(section),
                                .code = entry.code,
                                .other = sixDigits(section)});
        // A code that is its own group, such as 022000, needs only its section. When group and
        // section are the same number, the test above has already covered it.
        if (group != code && group != section && seenAt(group) == 0)
            problems.push_back({.line = entry.line,
                                .kind = SourceProblem::Kind::NoGroup,
                                .message = entry.code + " comes without its group " + sixDigits(group),
                                .code = entry.code,
                                .other = sixDigits(group)});
    }
    // Brings the findings of both passes into line order. Being stable, the sort keeps an entry's
    // own problems ahead of its missing section or group.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const SourceProblem &a, const SourceProblem &b) { return a.line < b.line; });
    return problems;
}

} // namespace publishedreference
