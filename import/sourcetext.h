#pragma once

// What the readers of the published text, of delimited files and of saved pages share: blanks
// and trimming, lines, the table's borders and cells, column titles, and how the rows of the
// classifier's table go on from one another. All on UTF-8 text.
#include "import/bytescan.h"
#include "import/classifiersource.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sourcetext {

enum class LineShape { Blank, Rule, Cells };

struct Cells
{
    std::string_view code;
    std::string_view contr;
    std::string_view name;
};

enum Column { ColumnCode, ColumnContr, ColumnName };

[[nodiscard]] inline bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

[[nodiscard]] inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Without the blanks and no-break spaces at either end. In the header: the published text's
// reader trims every cell of every row.
[[nodiscard]] inline std::string_view trim(std::string_view s)
{
    // Most cells have nothing to trim.
    if (s.empty() || (!isBlankByte(s.front()) && s.front() != '\xC2' && !isBlankByte(s.back()) && s.back() != '\xA0'))
        return s;
    for (;;) {
        std::size_t from = bytescan::leadingSpaces(s);
        while (from < s.size() && isBlankByte(s[from]))
            ++from;
        s.remove_prefix(from);
        if (!s.starts_with("\xC2\xA0")) // a no-break space
            break;
        s.remove_prefix(2);
    }
    for (;;) {
        std::size_t to = bytescan::withoutTrailingSpaces(s);
        while (to > 0 && isBlankByte(s[to - 1]))
            --to;
        s = s.substr(0, to);
        if (!s.ends_with("\xC2\xA0"))
            break;
        s.remove_suffix(2);
    }
    return s;
}

[[nodiscard]] bool allDigits(std::string_view s);

// ASCII letters in lower case, the other bytes as they are (names of tags, headers, charsets).
[[nodiscard]] inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] std::string lowered(std::string_view text);

// Appends `piece` with its runs of blanks made single spaces, after one space when `out` has text.
void appendCollapsed(std::string &out, std::string_view piece);

[[nodiscard]] std::string collapsed(std::string_view text);

[[nodiscard]] std::string excerpt(std::string_view text);

// Box-drawing characters are U+2500..U+257F: E2 94 80..E2 95 BF in UTF-8.
[[nodiscard]] bool isBoxAt(std::string_view s, std::size_t i);

// │ ┃ ║ and '|': the cell borders. Returns the border's length in bytes at i, or 0.
[[nodiscard]] std::size_t verticalAt(std::string_view s, std::size_t i);

// A line of borders and blanks only is a blank table row; one that also has horizontal lines,
// corners or crossings ('-', '+', '=' in the plain drawings), or a page break, is a rule.
[[nodiscard]] LineShape shapeOf(std::string_view line);

// A line drawn in spaces or tabs: a code-like first word at the line's start, then a short
// number, then the name. An indented line, or one that starts otherwise, is all name.
[[nodiscard]] Cells splitOnBlanks(std::string_view line);

[[nodiscard]] Cells splitCells(std::string_view line);

[[nodiscard]] bool startsWithWord(std::string_view text, std::string_view word);

[[nodiscard]] std::optional<Column> columnByTitle(std::string_view title);

// A first line whose fields are column titles: the header of a delimited file. The published
// text's own titles, Код, КЧ and Наименование in this order between tabs, stay the published text's.
[[nodiscard]] std::optional<char> headerSeparator(std::string_view line);

// The cells as one text, each with its runs of blanks made single spaces, joined by one space;
// made in `joined`, which is returned.
const std::string &joinCells(const Cells &cells, std::string &joined);

enum class Heading { None, Titles, Numbers };

// The column titles, or the row of column numbers under them; `joined` is scratch space.
[[nodiscard]] Heading headingOf(const Cells &cells, std::string &joined);

// A page's number: one to four digits alone on a line, with blanks or dashes around them
// ("- 2 -"). A code has six digits and is never one.
[[nodiscard]] bool isPageNumber(std::string_view line);

// The problems of a row that is no entry, at its line.
[[nodiscard]] SourceProblem controlNumberWithoutCode(std::size_t line, std::string_view contr);
[[nodiscard]] SourceProblem textOutsideEntries(std::size_t line, std::string_view text);

// What a row of the classifier's table is, by its cells and the rows before it.
enum class RowRole {
    Blank,                    // no text: whatever went on ends
    Heading,                  // the column titles or the row of their numbers
    Passed,                   // wrapped titles, an amendment note or a withdrawn code or range: no entry and no problem
    Entry,                    // a row with a code: an entry of its own
    Continuation,             // no code: the name of the entry above goes on
    ControlNumberWithoutCode, // a control number and no code
    Text,                     // text outside any entry
};

// The rows of the classifier's table, one after another, as the published text has them: a row
// with a code starts an entry, and rows with no code and no number continue its name until a
// blank row; an amendment note in parentheses ("(в ред. Изменения N 5/99, ...)") runs until its
// parentheses balance, and a withdrawn code or range ("061306 - 061308. Исключены. - ...",
// "061309. Исключена.") takes its continuation rows with it, neither an entry; the column
// titles may wrap until the row of numbers or the next code. The published text's reader gives
// it its lines, a saved page's reader the rows of its tables.
class TableRows final
{
public:
    [[nodiscard]] RowRole next(const Cells &cells);
    // Whether the table has begun: its titles or a row with a code met.
    [[nodiscard]] bool started() const { return m_started; }

private:
    enum class State { Outside, Entry, Withdrawal, Note };

    State m_state = State::Outside;
    bool m_started = false;
    bool m_inTitles = false; // between the column titles and the row of numbers, titles may wrap
    int m_noteBalance = 0;
    std::string m_joined; // scratch
};

} // namespace sourcetext
