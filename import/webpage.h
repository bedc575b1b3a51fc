#pragma once

// The reader of a web page saved from the browser: the classifier is the rows of its tables.
#include "import/classifiersource.h"

#include <cstddef>
#include <string_view>

// The bounds of the reading beyond libxml2's own: a cell's text, the elements open at once, the
// attributes of one tag.
inline constexpr std::size_t maxPageCellBytes = 65536;
inline constexpr std::size_t maxPageNesting = 1000;
inline constexpr std::size_t maxPageTagAttributes = 10000;

// The page is given to the parser this much at a time (the benchmark of the parser alone gives
// it the same pieces).
inline constexpr std::size_t pageChunkBytes = std::size_t(64) << 10;

// The entries of a page's UTF-8 text, read by libxml2's HTML parser a piece at a time. A table
// holds the classifier from its first row whose first cell is a six-digit code: in it and after
// it, a row whose first cell begins with a digit is an entry (code, control number, name), a row
// with the first two cells empty continues the name above, and the rows of titles and of column
// numbers are passed over; tables with no code in them are none of it. A cell's text is its
// text nodes, entities decoded, line breaks, <br> and paragraphs joined by one space; a cell
// with rowspan stands in each row it covers. Each entry's line is where its row starts. Throws
// SourceError past a bound. Built only with libxml2 (OKUN_PAGES).
[[nodiscard]] ParsedSource parsePage(std::string_view text, const ReadingReached &reached = {});
