#pragma once

// The grid's records taken elsewhere: as text and an HTML table for the clipboard, and as a
// CSV file or a workbook on disk. The widgets say which table fields go, in which order and
// under which titles (the visible columns as the title row shows them); everything else is
// here. A text from the classifier is a text from elsewhere: the HTML escapes it, the CSV quotes
// it and keeps a spreadsheet from taking it for a formula, the workbook stores it as a string.
#include "data/ztable.h"

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// One exported column: the table's field (its display text is what goes) and its title.
struct ExportColumn
{
    int field = -1;
    std::string title;
};

// Which records go: `count` shown records from record number `first`, with the titles as the
// first row or without.
struct ExportRange
{
    int first = 0;
    int count = 0;
    bool titles = false;
};

// Every record the table shows, titles first; the current record alone, without titles (no
// record while none is current).
[[nodiscard]] ExportRange shownRecords(const ZTable &table);
[[nodiscard]] ExportRange currentRecord(const ZTable &table);

// Fields split by tabs, records by line feeds (no line feed after the last). A field that holds a
// tab, a line break or a double quote is quoted as spreadsheets paste it: "…", inner quotes doubled.
[[nodiscard]] std::string exportText(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range);
// An HTML document holding one table: the titles in <th> cells, every text escaped.
[[nodiscard]] std::string exportHtml(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range);

// The same text or HTML in pieces, built side by side on threads of their own, one per piece:
// joined in order, the pieces are exportText's or exportHtml's. Each piece, as it is made, goes to
// `made` on its thread, with its place; an error in any thread is thrown here once all have ended.
enum class ExportKind { Text, Html };
using ExportPieceMade = std::function<void(std::size_t place, std::string &&piece)>;
void exportInPieces(ExportKind kind, const ZTable &table, std::span<const ExportColumn> columns, ExportRange range,
                    std::size_t pieces, const ExportPieceMade &made);

// One CSV field as written: a leading apostrophe when a spreadsheet would take it for a formula
// ('=', '+', '-' or '@' first), quoted when it holds ';', '"', CR or LF.
void appendCsvField(std::string &out, std::string_view text);

// The most records a worksheet holds below its title row.
inline constexpr int workbookRecordLimit = 1048575;

enum class ExportFormat { Csv, Workbook };

// A save that failed: the sentence for the user, with the path and the system's words.
class ExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whether two paths name one file (an existing file, links and relative parts resolved).
[[nodiscard]] bool sameFile(const std::string &a, const std::string &b);

// Writes the records to `path`, whole or not at all: into a new file beside it, renamed over it
// at the end and removed on a failure, which throws ExportError. CSV: UTF-8 with a byte-order
// mark, ';' between fields, CR LF after each record. Workbook: one sheet, every cell a string.
// Refuses (ExportError) to write over `classifier`, and a workbook of more than
// workbookRecordLimit records.
void saveRecords(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range, ExportFormat format,
                 const std::string &path, const std::string &classifier);

// The temporary folder the workbook writer keeps its sheet in while it writes.
[[nodiscard]] std::string workbookScratchFolder();
