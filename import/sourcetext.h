#pragma once

// What the readers of the published text and of delimited files share: blanks and trimming,
// lines, the table's borders and cells, and column titles. All on UTF-8 text.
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

} // namespace sourcetext
