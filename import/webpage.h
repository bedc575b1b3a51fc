#pragma once

// The reader of a web page saved from the browser: the classifier is the rows of its tables, or
// the published text in its <pre> blocks.
#include "import/classifiersource.h"
#include "import/textencoding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The bounds of the reading beyond libxml2's own: a cell's text, the elements open at once, the
// attributes of one tag.
inline constexpr std::size_t maxPageCellBytes = 65536;
inline constexpr std::size_t maxPageNesting = 1000;
inline constexpr std::size_t maxPageTagAttributes = 10000;

// A line longer than this (a page saved without its line breaks, one line of megabytes) is more
// than a user can look through for a row: its entries and problems are also given their byte in it.
inline constexpr std::size_t pageColumnLineBytes = 1000;

// The reading's progress is told each time this much more of the page has gone to the parser.
inline constexpr std::size_t pageChunkBytes = std::size_t(64) << 10;

// The entries of a page's UTF-8 text, read by libxml2's HTML parser a piece at a time. A table
// holds the classifier from its first row whose first cell is a six-digit code: in it and after
// it, each row is read as the published text reads a line (TableRows, sourcetext.h). A row whose
// first cell is empty or begins with a digit is read as its columns (code, control number, name):
// an entry, or with the first two cells empty a continuation of the name above, unless it
// withdraws a code or a range («061306 - 061308 | | Исключены»). Any other row (one cell across
// the table, the titles) is read as a line of its text: the titles and column numbers, an
// amendment note (which may wrap over rows until its parentheses balance) and a withdrawn code or
// range (with its continuation rows) are neither entries nor problems, a page number is passed
// over, and other text ends the entry above it. Text between two entries, like a control number
// without a code, is a problem at its row; before the first entry and after the last it is the
// page's menus, headings and footers, and no problem. The end of a table ends what its rows went
// on with (a note, a withdrawal), but for the name of its last entry: a page break may split it,
// and rows with the first two cells empty at the top of the next table with a code (under its
// titles and column numbers) go on with it. Tables with no code in them are none of it. A cell's
// text is its text nodes, entities decoded, line breaks, <br> and paragraphs joined by one space;
// a cell with rowspan stands in each row it covers.
//
// The text of the page's <pre> blocks, entities decoded and each line at its line of the page,
// is read as the published text (in any of its drawings); the page's lines outside them are none
// of it. A page with both gives the entries of its tables or of its <pre> blocks, whichever are
// more (the tables' when as many), with their problems.
//
// Each entry's line is where its row's start tag is (its line of the published text for <pre>),
// and on a line longer than pageColumnLineBytes its `column` is the byte there, counted from the
// line's start (a byte order mark not counted) in the bytes of the file as `file` says it was:
// its UTF-8 as it stands, or one byte a character for a single-byte table; in a <pre> block, only
// the first line of its text, which shares a line of the page, is given a column. Throws
// SourceError past a bound, or for a line of <pre> text beyond maxLineBytes when the tables have
// no entries. Built only with libxml2 (OKUN_PAGES).
[[nodiscard]] ParsedSource parsePage(std::string_view text, const ReadingReached &reached = {},
                                     TextEncoding file = TextEncoding::Utf8);

// One row of a page's tables, or a piece of its text outside them (a heading, a paragraph), as a
// reader of a table other than the classifier's (an amendment's) takes it: the row's cells as
// parsePage has them, rowspan standing in, or the piece of text as one cell. `table` numbers the
// tables in the order they start, from 1; it is 0 for text outside them.
struct PageRow
{
    std::size_t line = 0; // where the row's start tag, or the text, is
    std::size_t table = 0;
    std::vector<std::string> cells;
};

// Hands over each row of the page's tables and its text between them, in page order, as long as
// `row` returns true; the text of scripts, styles and <pre> blocks is none of it. Read within
// parsePage's bounds; throws SourceError past one. Built only with libxml2 (OKUN_PAGES).
void readPageRows(std::string_view text, const std::function<bool(const PageRow &)> &row);
