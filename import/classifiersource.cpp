/*
 * Turns a classifier's text into entries of code, control number and name, each with its line
 * number. recogniseForm samples the leading lines to choose a form; delimited text then goes to
 * parseDelimited and published text to readPublishedText or its collecting wrapper
 * parsePublishedText. The published text is read line by line: shapeOf tells text from drawing,
 * splitCells cuts the columns, and a state kept between lines decides whether a line without a
 * code continues a name. Delimited text is read record by record, since a quoted field may span
 * lines. What leaves the rest readable is collected as a problem, while an over-long line or a
 * byte that fails the UTF-8 check throws SourceError and ends the reading.
 */
#include "import/classifiersource.h"

#include "import/textencoding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace {

// A line feed is not counted, so code that can meet one inside a quoted field tests for it
// separately.
bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns a view into the same bytes. Blank bytes and no-break spaces can alternate at either end,
// so each end is stripped in rounds until no no-break space is left there. Line feeds stay.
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
        // 0xC2 can only be a lead byte in UTF-8, so this pair is a whole character and not the
        // tail of a longer one.
        if (!s.ends_with("\xC2\xA0"))
            break;
        s.remove_suffix(2);
    }
    return s;
}

// Empty text gives false, so a missing cell does not pass for a number.
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// Appends `piece` with its runs of blanks made single spaces, after one space when `out` has text.
void appendCollapsed(std::string &out, std::string_view piece)
{
    piece = trim(piece);
    if (piece.empty())
        return;
    if (!out.empty())
        out += ' ';
    // Most pieces have single spaces only and go in whole.
    bool single = true;
    // The byte at i + 1 is read only after a space, and trim left no space at the end, so the
    // index stays inside the piece. A tab, line feed or other control byte sends the piece to the
    // slower loop below.
    for (std::size_t i = 0; i < piece.size() && single; ++i) {
        if (static_cast<unsigned char>(piece[i]) <= ' ')
            single = piece[i] == ' ' && piece[i + 1] != ' ' && !isBlankByte(piece[i + 1]) && piece[i + 1] != '\n';
    }
    if (single) {
        out.append(piece);
        return;
    }
    const auto blank = [](char c) { return isBlankByte(c) || c == '\n'; };
    std::size_t i = 0;
    // Each turn copies one word and puts one space for the blanks after it, so "a \t b" becomes "a
    // b". A no-break space inside the piece is not a blank here and is kept.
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
    // text[cut] is the first byte to be dropped. If it is a UTF-8 continuation byte, the cut moves
    // back to the start of that character: when byte 60 is the second half of a Cyrillic letter,
    // 59 bytes are kept and the letter goes whole.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// Calls f(line number, line) for each line without its line break; a '\r' before the break
// goes too.
template<typename F>
void forEachLine(std::string_view text, F &&f)
{
    std::size_t number = 0;
    std::size_t start = 0;
    // Numbers start at 1 and empty lines count. A last line without a break is still delivered,
    // but a break at the very end adds no empty line, since start then equals the size.
    while (start < text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Tested before f sees the line, with a final '\r' counted in; a line of exactly
        // maxLineBytes passes.
        if (end - start > maxLineBytes)
            throw SourceError(number, "the line is longer than " + std::to_string(maxLineBytes)
                                          + " bytes; this is not a classifier's text");
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        f(number, line);
        start = end + 1;
    }
}

// Box-drawing characters are U+2500..U+257F: E2 94 80..E2 95 BF in UTF-8.
bool isBoxAt(std::string_view s, std::size_t i)
{
    // The third byte needs no test, because the lead pairs E2 94 and E2 95 cover 64 characters
    // each, which together are exactly this block. It must exist, though, since callers step over
    // three bytes.
    return i + 2 < s.size() && s[i] == '\xE2' && (s[i + 1] == '\x94' || s[i + 1] == '\x95');
}

// │ ┃ ║ and '|': the cell borders. Returns the border's length in bytes at i, or 0.
std::size_t verticalAt(std::string_view s, std::size_t i)
{
    // s[i] is read unchecked, so i must be inside s.
    if (s[i] == '|')
        return 1;
    if (isBoxAt(s, i)) {
        const char third = s[i + 2];
        if ((s[i + 1] == '\x94' && (third == '\x82' || third == '\x83')) || (s[i + 1] == '\x95' && third == '\x91'))
            return 3;
    }
    return 0;
}

enum class LineShape { Blank, Rule, Cells };

// A line of borders and blanks only is a blank table row; one that also has horizontal lines,
// corners or crossings ('-', '+', '=' in the plain drawings), or a page break, is a rule.
LineShape shapeOf(std::string_view line)
{
    bool horizontal = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            while (++i < line.size() && line[i] == ' ') {
            }
        } else if (line[i] == '\f') {
            // This test has to come before isBlankByte, which accepts '\f' too. A name that runs
            // over a page break would otherwise be cut off there.
            horizontal = true; // a page break, not a blank row
            ++i;
        } else if (isBlankByte(line[i])) {
            ++i;
        } else if (line.substr(i).starts_with("\xC2\xA0")) {
            i += 2;
        } else if (const std::size_t v = verticalAt(line, i)) {
            i += v;
        } else if (isBoxAt(line, i)) {
            // The three cell borders were taken by the test before this one, so any other box
            // character marks a rule.
            horizontal = true;
            i += 3;
        } else if (line[i] == '-' || line[i] == '+' || line[i] == '=' || line[i] == '_') {
            horizontal = true;
            ++i;
        } else {
            // One character of any other kind settles it, so a line of text is seldom scanned far,
            // and "- text" counts as text despite its dash.
            return LineShape::Cells;
        }
    }
    // The reader depends on this difference: a blank row ends the open entry, a rule leaves it
    // open.
    return horizontal ? LineShape::Rule : LineShape::Blank;
}

// Trimmed views into the line being split, valid only as long as its text. A part that the line
// lacks is empty.
struct Cells
{
    std::string_view code;
    std::string_view contr;
    std::string_view name;
};

// A line drawn in spaces or tabs: a code-like first word at the line's start, then a short
// number, then the name. An indented line, or one that starts otherwise, is all name.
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
    // Digits that run straight into other characters, as in "061309. Исключена", end the code at
    // the last digit. The rest, here ". Исключена", becomes the name, and there is no control
    // number.
    if (digits < first.size())
        return {first.substr(0, digits), {}, trim(line.substr(digits))};
    std::string_view rest = trim(line.substr(codeEnd));
    std::size_t contrEnd = 0;
    while (contrEnd < rest.size() && !isBlankByte(rest[contrEnd]))
        ++contrEnd;
    const std::string_view second = rest.substr(0, contrEnd);
    // A control number has one or two digits. "012345 7 Слесарь" gives the control number 7, while
    // in "012345 2000 Слесарь" the 2000 stays at the front of the name.
    if (allDigits(second) && second.size() <= 2)
        return {first, second, trim(rest.substr(contrEnd))};
    return {first, {}, rest};
}

// Cuts a line at its cell borders, drops the blank pieces outside the outer borders, and assigns
// what is left by the number of cells. A line without borders, or with a single cell inside them,
// is split on blanks instead.
Cells splitCells(std::string_view line)
{
    // [begin, end) of each piece between borders; pieces past the last slot stay in the last one.
    constexpr std::size_t slots = 8;
    std::pair<std::size_t, std::size_t> pieces[slots];
    std::size_t count = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        // Only these two bytes can begin a border, so all others are passed over without calling
        // verticalAt. Stepping by bytes is harmless, as 0xE2 does not occur inside a UTF-8
        // character.
        if (c != '|' && c != '\xE2') {
            ++i;
        } else if (const std::size_t v = verticalAt(line, i)) {
            // One slot is held back for the piece after the last border, so at most seven borders
            // cut. Later ones are stepped over and stay in the last piece.
            if (count + 1 < slots) {
                pieces[count++] = {begin, i};
                begin = i + v;
            }
            i += v;
        } else {
            ++i;
        }
    }
    if (count == 0)
        return splitOnBlanks(line);
    pieces[count++] = {begin, line.size()};
    const auto piece = [&line](std::pair<std::size_t, std::size_t> p) {
        return trim(line.substr(p.first, p.second - p.first));
    };
    // "| 012345 | 6 | Слесарь |" gives five pieces, the first and last blank. Skipping the first
    // and dropping the last leaves three cells. A blank code cell inside the frame is not dropped,
    // so the columns of a continuation row keep their places.
    std::size_t first = 0;
    // The outer borders leave blank pieces before the first cell and after the last.
    const std::string_view drawn = trim(line);
    if (count > 1 && verticalAt(drawn, 0) && piece(pieces[0]).empty())
        ++first;
    if (count - first > 1 && piece(pieces[count - 1]).empty()) {
        // Finds where the last character starts, since a drawn border takes three bytes: for │, E2
        // 94 82, the scan goes from 82 over 94 back to E2.
        std::size_t last = drawn.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(drawn[last]) & 0xC0) == 0x80)
            --last;
        if (verticalAt(drawn, last))
            --count;
    }
    const std::size_t cells = count - first;
    if (cells == 1)
        return splitOnBlanks(piece(pieces[first]));
    // Two cells are read as code and name, with the control number left empty.
    if (cells == 2)
        return {piece(pieces[first]), {}, piece(pieces[first + 1])};
    // A border inside the name is kept as part of it.
    return {piece(pieces[first]), piece(pieces[first + 1]),
            trim(line.substr(pieces[first + 2].first, pieces[count - 1].second - pieces[first + 2].first))};
}

// Only a space or the end of the text closes the word, so "Кодекс" does not start with the word
// "Код".
bool startsWithWord(std::string_view text, std::string_view word)
{
    return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

bool isTitles(std::string_view joined)
{
    // Six bytes are the bare word, three Cyrillic letters of two bytes each. With more text,
    // another title must appear too, so that a name beginning with this word is not taken for the
    // titles. The search leaves out the first letter of "Наименование" so that either case of it
    // matches.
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
        // At most one ending is removed, and none is required. "Исключение" leaves "ие", whose
        // first byte 0xD0 shows that the word goes on, so it is rejected below.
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

// Drops any mix of blanks, hyphens, dots, commas and long dashes from the front, such as the ". -
// " between a code and what follows it.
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
    // Looked for in rest, before skipDash has removed it, because only a dash right after the
    // first code makes a range. "061306 - 061308" is a withdrawal by its two codes alone; after a
    // dot, as in "061309. Исключена", the word itself is needed.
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
    // The marks are word fragments sought anywhere in the text. A line in parentheses without any
    // of them remains part of the name.
    for (const std::string_view mark : {"ред.", "введен", "Введен", "зменени", "исключен", "Исключен", "утратил"}) {
        if (text.find(mark) != std::string_view::npos)
            return true;
    }
    return false;
}

// Positive while parentheses are left open, negative when more close than open. The reader adds it
// up over lines to find where a note ends.
int parenthesisBalance(std::string_view text)
{
    int balance = 0;
    for (const char c : text)
        balance += c == '(' ? 1 : c == ')' ? -1 : 0;
    return balance;
}

// The values index the arrays in parseDelimited, so their order must stay code, control number,
// name.
enum Column { ColumnCode, ColumnContr, ColumnName };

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
        // A prefix is enough for the name, so a longer title such as "Наименование профессии"
        // matches; the other two columns need the whole title.
        if (t.starts_with(s))
            return ColumnName;
    }
    return std::nullopt;
}

// A first line whose fields are column titles: the header of a delimited file. The published
// text's own titles, Код, КЧ and Наименование in this order between tabs, stay the published text's.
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
        // Two known titles are enough, and the first separator to give them wins. For
        // "CODE,NAME,NOTE" the ';' pass sees one unknown field, then the ',' pass finds two
        // titles.
        if (std::count_if(titles.begin(), titles.end(), [](const auto &t) { return t.has_value(); }) < 2)
            continue;
        if (separator == '\t' && line.starts_with("Код") && titles.size() == 3 && titles[1] == ColumnContr
            && titles[2] == ColumnName)
            continue;
        return separator;
    }
    return std::nullopt;
}

} // namespace

const char *sourceFormName(SourceForm form)
{
    switch (form) {
    case SourceForm::Sql:
        return "SQL statements";
    case SourceForm::PublishedText:
        return "published text";
    case SourceForm::Delimited:
        return "delimited file";
    }
    return "?";
}

// Returns at the first decisive sign: an SQL keyword or column titles on the first text line, two
// borders in a line, or a code followed by ',' or ';'. Weaker signs are noted in the flags and
// weighed after the loop. The result is empty when no sign turns up in the lines sampled.
std::optional<RecognisedForm> recogniseForm(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    bool quotedFields = false;
    bool tabbedCodes = false;
    bool spacedCodes = false;
    int looked = 0;
    std::size_t start = 0;
    while (start < text.size() && looked < 400) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // A line longer than the limit is judged by its beginning here; it is the readers that
        // refuse it.
        const std::string_view raw = text.substr(start, std::min(end - start, maxLineBytes));
        start = end + 1;
        const std::string_view line = trim(raw);
        // Blank lines and rules are passed over without counting towards the 400.
        if (line.empty() || shapeOf(line) != LineShape::Cells)
            continue;
        if (looked == 0 && (line.starts_with("--") || line.starts_with("/*")))
            continue; // an SQL comment: the statements follow
        if (++looked == 1) {
            std::string upper;
            // Eight bytes hold the longest keyword, of seven letters, and the character after it,
            // which must be a space or ';' when there is one.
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
        for (std::size_t i = 0; i < line.size(); ++i)
            verticals += verticalAt(line, i) ? 1 : 0;
        if (verticals >= 2)
            return RecognisedForm{SourceForm::PublishedText};
        std::size_t i = line.starts_with('"') ? 1 : 0;
        const std::size_t digitsFrom = i;
        while (i < line.size() && isDigit(line[i]))
            ++i;
        // Only a line that begins with exactly six digits, after an optional quote, says anything
        // about the form; prose before the table does not.
        if (i - digitsFrom != 6)
            continue;
        if (digitsFrom == 1 && i < line.size() && line[i] == '"')
            ++i;
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i < line.size() && (line[i] == ',' || line[i] == ';'))
            return RecognisedForm{SourceForm::Delimited, line[i]};
        if (digitsFrom == 1)
            quotedFields = true;
        // A tab alone does not decide, as the published text may have tabs between its columns
        // too. A quote at the start of a field is what tells a tab-delimited file, so both facts
        // are recorded apart.
        if (i < line.size() && raw.find('\t') != std::string_view::npos) {
            tabbedCodes = true;
            if (raw.find("\t\"") != std::string_view::npos)
                quotedFields = true;
        } else if (i < line.size()) {
            spacedCodes = true;
        }
    }
    // The signs may come from different lines: one tabbed code and one quoted field anywhere in
    // the sample are enough.
    if (tabbedCodes && quotedFields)
        return RecognisedForm{SourceForm::Delimited, '\t'};
    if (tabbedCodes || spacedCodes)
        return RecognisedForm{SourceForm::PublishedText};
    return std::nullopt;
}

std::string notUtf8Message(char byte)
{
    char hex[8];
    // Without the cast a byte such as 0xD0 could be a negative char and print as 0xFFFFFFD0, cut
    // short by the buffer.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(byte));
    return "byte " + std::string(hex) + " is not UTF-8 text; if the file is windows-1251 or cp866, say so with --encoding";
}

// Hands the entries to deliver in line order, in batches, and returns the problems found. If a
// later line throws, batches already delivered are not taken back, so the receiver must not treat
// them as final until this returns.
std::vector<SourceProblem> readPublishedText(std::string_view text, bool checkUtf8,
                                            const std::function<void(std::vector<SourceEntry> &)> &deliver,
                                            std::size_t batch)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // What a line without a code means. Entry: it continues the last entry's name. Withdrawal: it
    // belongs to a withdrawn code and is dropped. Note: it is dropped until the parentheses close.
    // Outside: nothing is open for it to continue.
    enum class State { Outside, Entry, Withdrawal, Note };
    ParsedSource result;
    result.entries.reserve(batch + 1);
    // Called when a row starts a new entry: no later line can change the ones read so far.
    const auto handOver = [&result, &deliver, batch] {
        deliver(result.entries);
        // deliver gets the vector by reference and may have moved its contents or its storage
        // away, so it is emptied and given room again.
        result.entries.clear();
        result.entries.reserve(batch + 1);
    };
    State state = State::Outside;
    bool tableStarted = false;
    bool inTitles = false; // between the column titles and the row of numbers, titles may wrap
    int noteBalance = 0;
    std::string joined;
    forEachLine(text, [&](std::size_t number, std::string_view line) {
        switch (shapeOf(line)) {
        case LineShape::Rule:
            // The state is kept, so a name broken by a page's ruling goes on below it.
            return;
        case LineShape::Blank:
            // A blank row ends a withdrawal or a note as well, even one whose parentheses are
            // still open.
            if (state != State::Outside)
                state = State::Outside;
            return;
        case LineShape::Cells:
            break;
        }
        const Cells cells = splitCells(line);
        // Passes a cell through, checking it on the way when asked. Only cells that go into an
        // entry come here; titles, notes and withdrawn rows are skipped without this check.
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
        // The cell where a special row would begin, tested cheaply before the cells are joined.
        // When the line was split on blanks without finding a code, the whole line is in the name.
        const std::string_view lead = cells.code.empty() && cells.contr.empty() ? cells.name : cells.code;
        // The state is left as it is, so an entry cut by a page break goes on after the titles are
        // repeated and the row of numbers has passed.
        if ((lead.starts_with("Код") || lead.starts_with("КОД")) && isTitles(joinCells())) {
            inTitles = true;
            tableStarted = true;
            return;
        }
        // In a drawn table lead is just "1"; in one laid out with blanks it is the whole row,
        // because a single digit is no code. The length bound allows for wide gaps and spares
        // longer lines the joining.
        if (lead.starts_with('1') && lead.size() <= 16 && joinCells() == "1 2 3") {
            inTitles = false;
            tableStarted = true;
            return;
        }
        // Stands before the test for a code, so that a line inside a note which happens to begin
        // with digits does not become an entry. The line that closes the note is dropped whole,
        // and the entry before the note is not resumed.
        if (state == State::Note) {
            noteBalance += parenthesisBalance(cells.code) + parenthesisBalance(cells.contr) + parenthesisBalance(cells.name);
            if (noteBalance <= 0)
                state = State::Outside;
            return;
        }
        if (!cells.code.empty()) {
            inTitles = false;
            tableStarted = true;
            // Six digits with a control number make an ordinary entry unless the name begins with
            // the withdrawal word, so most rows avoid the join. "061309. Исключена" is split into
            // "061309" and ". Исключена"; the dot hides the word from the first test, and
            // isWithdrawal finds it.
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
        // The name on such a line is not added to the open entry, and the state does not change.
        if (!cells.contr.empty()) {
            result.problems.push_back({number, "a control number \"" + std::string(cells.contr) + "\" without a code"});
            return;
        }
        // Must precede the joining below, or an amendment note would end up in the name. A note
        // whose parentheses close on the same line leaves nothing to skip.
        if (isNoteStart(cells.name)) {
            noteBalance = parenthesisBalance(cells.name);
            state = noteBalance > 0 ? State::Note : State::Outside;
            return;
        }
        switch (state) {
        case State::Entry:
            // The vector cannot be empty here: Entry is set right after an entry is pushed, and a
            // batch is handed over only just before the next push.
            appendCollapsed(result.entries.back().name, kept(cells.name));
            return;
        case State::Withdrawal:
            return;
        default:
            // Text ahead of the table, such as a title page, is passed over silently. Once titles,
            // the row of numbers or a code has been seen, stray text is reported.
            if (tableStarted)
                result.problems.push_back({number, "text outside any entry: \"" + excerpt(collapsed(cells.name)) + '"'});
            return;
        }
    });
    // The last batch, usually a short one, has no following code row to hand it over. A text
    // without entries makes no call.
    if (!result.entries.empty())
        deliver(result.entries);
    // A member of a local object is not moved by a plain return, so without std::move the problems
    // would be copied.
    return std::move(result.problems);
}

ParsedSource parsePublishedText(std::string_view text, bool checkUtf8)
{
    ParsedSource result;
    // A drawn table takes some 250 bytes an entry.
    result.entries.reserve(text.size() / 250);
    // Batches arrive in line order, so appending keeps that order. The entries can be moved out
    // because the reader clears its vector after each call.
    result.problems = readPublishedText(text, checkUtf8, [&result](std::vector<SourceEntry> &entries) {
        std::move(entries.begin(), entries.end(), std::back_inserter(result.entries));
    });
    return result;
}

namespace {

// The fields of one record, quotes resolved, and the line on which the record starts; quoted
// fields may carry it over several lines.
struct Record
{
    std::size_t line = 0;
    std::vector<std::string> fields;
};

// A cursor over text that it does not own: the text and the problem list must outlive it. It keeps
// the line number and line start as it goes, so that problems and the length limit refer to the
// input's real lines.
class DelimitedReader final
{
public:
    DelimitedReader(std::string_view text, char separator, std::vector<SourceProblem> &problems)
        : m_text(text), m_separator(separator), m_problems(problems)
    {
    }

    // False once the text is used up. An empty line yields a record with one empty field, and a
    // separator at the very end of the text is followed by one more empty field.
    bool next(Record &record)
    {
        if (m_pos >= m_text.size())
            return false;
        // Taken before any field is read, because line breaks inside quotes advance m_line.
        record.line = m_line;
        record.fields.clear();
        for (;;) {
            std::string field;
            const bool more = readField(field);
            record.fields.push_back(std::move(field));
            if (!more)
                return true;
        }
    }

private:
    // Must be called while m_pos is still on the line feed: the length is measured up to it, and
    // the next line starts one past it.
    void newLine()
    {
        if (m_pos - m_lineStart > maxLineBytes)
            throw SourceError(m_line, "the line is longer than " + std::to_string(maxLineBytes)
                                          + " bytes; this is not a classifier's text");
        ++m_line;
        m_lineStart = m_pos + 1;
    }

    // Reads one field; true when a separator follows it, false at the end of the record.
    bool readField(std::string &field)
    {
        // Spaces before a field are dropped so that a quote after them, as in "; \"name\"", still
        // opens a quoted field.
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            const std::size_t openedOn = m_line;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    // Reported on the line where the quote was opened, which may be far above the
                    // end of the text. The field keeps everything read since then, and the record
                    // ends.
                    m_problems.push_back({openedOn, "a quoted field is not closed"});
                    return false;
                }
                const char c = m_text[m_pos];
                if (c == '"') {
                    // A doubled quote stands for one quote character, so "a ""b""" is read as a
                    // "b".
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '"') {
                        field += '"';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                // A line break inside quotes belongs to the field and does not end the record, but
                // it still counts as a line.
                if (c == '\n')
                    newLine();
                field += c;
                ++m_pos;
            }
        }
        // Unquoted text, or what follows a closing quote up to the separator.
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == m_separator) {
                ++m_pos;
                return true;
            }
            if (c == '\n') {
                newLine();
                ++m_pos;
                return false;
            }
            if (c != '\r')
                field += c;
            ++m_pos;
        }
        // A last line without a break does not reach newLine, so the limit is applied to it here.
        if (m_pos - m_lineStart > maxLineBytes)
            throw SourceError(m_line, "the line is longer than " + std::to_string(maxLineBytes)
                                          + " bytes; this is not a classifier's text");
        return false;
    }

    std::string_view m_text;
    char m_separator;
    std::vector<SourceProblem> &m_problems;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_lineStart = 0;
};

bool isShortNumber(std::string_view field)
{
    const std::string_view t = trim(field);
    return allDigits(t) && t.size() <= 2;
}

} // namespace

ParsedSource parseDelimited(std::string_view text, char separator)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    ParsedSource result;
    DelimitedReader reader(text, separator, result.problems);
    // The default order. For each record past the count check these indexes are in range: they are
    // below 3, or come from a header whose field count every record must match.
    std::array<std::size_t, 3> at{0, 1, 2}; // field index of the code, the control number, the name
    std::size_t expected = 3;
    bool first = true;
    Record record;
    while (reader.next(record)) {
        // Covers empty lines as well as rows of separators alone; neither can serve as the first
        // record.
        if (std::all_of(record.fields.begin(), record.fields.end(), [](const std::string &f) { return trim(f).empty(); }))
            continue;
        if (first) {
            first = false;
            const std::string_view lead = trim(record.fields[0]);
            // Codes begin with a digit, so a first record that does not is taken as a header and
            // gives no entry.
            if (lead.empty() || !isDigit(lead.front())) {
                std::array<std::optional<std::size_t>, 3> titled;
                for (std::size_t i = 0; i < record.fields.size(); ++i) {
                    // Columns with unknown titles are ignored; if a title is repeated, the later
                    // column is used.
                    if (const auto column = columnByTitle(record.fields[i]))
                        titled[*column] = i;
                }
                if (titled[ColumnCode] && titled[ColumnContr] && titled[ColumnName]) {
                    at = {*titled[ColumnCode], *titled[ColumnContr], *titled[ColumnName]};
                } else {
                    result.problems.push_back({record.line, "the header's titles do not name the code, КЧ and name "
                                                            "columns; reading them as code, control number, name"});
                }
                // A first row of fewer fields cannot head the three columns.
                expected = std::max<std::size_t>(record.fields.size(), 3);
                continue;
            }
            // Without a header, the first record shows the order: "012345;Слесарь;6" has its short
            // number third, so the name is taken from field 1 and the control number from field 2.
            // This record is itself an entry and goes on below.
            if (record.fields.size() >= 3 && !isShortNumber(record.fields[1]) && isShortNumber(record.fields[2]))
                at = {0, 2, 1};
        }
        // A record with the wrong count is left out, since its fields cannot be matched to
        // columns. "012345;6;Слесарь; токарь" gives four fields where three are expected.
        if (record.fields.size() != expected) {
            result.problems.push_back(
                {record.line, std::to_string(record.fields.size()) + (record.fields.size() == 1 ? " field" : " fields")
                                  + " where " + std::to_string(expected)
                                  + " are expected"
                                  + (record.fields.size() > expected ? " (a separator in a name without quotes?)" : "")});
            continue;
        }
        SourceEntry entry;
        entry.line = record.line;
        entry.code = trim(record.fields[at[ColumnCode]]);
        entry.contr = trim(record.fields[at[ColumnContr]]);
        // Collapsing also turns line breaks inside a quoted name into spaces; the code and control
        // number are only trimmed.
        appendCollapsed(entry.name, record.fields[at[ColumnName]]);
        result.entries.push_back(std::move(entry));
    }
    return result;
}
