#pragma once

// The reader of a web page saved from the browser: the classifier is the rows of its tables.
#include "import/classifiersource.h"
#include "import/textencoding.h"

#include <cstddef>
#include <string_view>

// The bounds of the reading beyond libxml2's own: a cell's text, the elements open at once, the
// attributes of one tag.
inline constexpr std::size_t maxPageCellBytes = 65536;
inline constexpr std::size_t maxPageNesting = 1000;
inline constexpr std::size_t maxPageTagAttributes = 10000;

// A line longer than this (a page saved without its line breaks, one line of megabytes) is too
// long to look through for an entry: its entries and problems are also given their byte in it.
inline constexpr std::size_t pageColumnLineBytes = 1000;

// The entries of a page's UTF-8 text, read by libxml2's HTML parser a piece at a time. A table
// holds the classifier from its first row whose first cell is a six-digit code: in it and after
// it, the rows are read as the published text reads its lines (TableRows, sourcetext.h). A row
// whose first cell begins with a digit is an entry (code, control number, name), one whose first
// two cells are empty continues the name above, and the rows of titles and of column numbers are
// passed over; a row of one cell across the table, or one whose first cell is other text, is read
// as a line of its text: an amendment note, which may wrap over rows until its parentheses
// balance, or a withdrawn code or range with its continuation rows, is neither an entry nor a
// problem, a page number is passed over, and other text between two entries is a problem (text
// outside any entry) at its row, as a control number without a code is; before the first entry
// and after the last, such rows are the page's menus, headings and footers, and no problems. The
// end of a table ends what its rows went on with; tables with no code in them are none of it.
// A cell's text is its text nodes, entities decoded, line breaks, <br> and paragraphs joined by
// one space; a cell with rowspan stands in each row it covers.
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
