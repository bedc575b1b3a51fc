/*
 * Turns a range of a table's records into clipboard text, an HTML table, a CSV file or a workbook.
 * Every format goes through walkRange, which hands the texts and the row ends to two callbacks, so
 * titles and records come in the same order everywhere. Text and HTML are built in memory as
 * pieces: the one-string exports are a single piece, the threaded export makes several whose seams
 * fit. The disk formats go to a scratch file beside the target, which is removed unless the
 * closing rename succeeds. Failures while writing or renaming are reported with the target's path,
 * not the scratch file's.
 */
#include "ui/main/core/recordexport.h"

#include "data/platform.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Walks the range: the title row (when asked for) as the titles, then each record's field texts;
// the end of each row says whether it was the last.
template <typename Cell, typename EndRow>
void walkRange(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range, Cell &&cell,
               EndRow &&endRow)
{
    // A title row with no records after it is itself reported as the last row, so the text output
    // puts no line feed after it.
    if (range.titles) {
        for (std::size_t column = 0; column < columns.size(); ++column)
            cell(column, std::string_view(columns[column].title), true);
        endRow(range.count == 0);
    }
    // The range is taken as given, with no check against recordCount() here: the caller must keep
    // first and count within the shown records, as shownRecords() and currentRecord() do.
    const int end = range.first + range.count;
    for (int record = range.first; record < end; ++record) {
        const ZTable::Row row = table.rowAt(record);
        for (std::size_t column = 0; column < columns.size(); ++column)
            cell(column, table.displayText(row, columns[column].field), false);
        endRow(record + 1 == end);
    }
}

// The bytes the range's texts take, for reserving the output at once.
std::size_t textBytes(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range)
{
    // Costs a second pass over the table, since each text is asked for again when the output is
    // built. Separators, quotes and escapes are not counted; callers add what they can foresee.
    std::size_t bytes = 0;
    walkRange(table, columns, range, [&](std::size_t, std::string_view text, bool) { bytes += text.size(); },
              [](bool) {});
    return bytes;
}

bool holdsAny(std::string_view text, std::string_view bytes)
{
    return text.find_first_of(bytes) != std::string_view::npos;
}

// "…" with inner quotes doubled, the prefix inside the quotes.
void appendQuoted(std::string &out, std::string_view text, std::string_view prefix = {})
{
    out += '"';
    out += prefix;
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendHtmlEscaped(std::string &out, std::string_view text)
{
    // Start of the run not yet copied. Ordinary characters only advance i; a special one copies
    // the run before it, then its entity. For "a<b" the stop at i = 1 writes "a" and "&lt;" and
    // sets plain to 2, and the append after the loop writes "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char *entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        // HTML cannot carry a NUL, not even as a character reference, so the replacement character
        // stands in for it.
        case '\0':
            entity = "&#xFFFD;";
            break;
        default:
            continue;
        }
        out.append(text.data() + plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

// Takes errno values, which the generic category describes; a Windows error code would get the
// wrong words here.
std::string systemWords(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// A new file's name beside the target, not taken by any other file there.
std::string scratchNameBeside(const std::string &path)
{
    // The clock makes names from separate saves unlikely to meet; the step of 7919 moves on when
    // one is taken. If the seed ends in 999000, the first try uses 999000 and the next (999000 +
    // 7919) % 1000000 = 6919.
    const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0;; ++attempt) {
        const std::string name = path + ".okun" + std::to_string((seed + attempt * 7919u) % 1000000u) + ".part";
        if (platform::entryKind(name) == platform::EntryKind::Missing || attempt > 100)
            return name;
    }
}

[[noreturn]] void failWriting(const std::string &path, const std::string &words)
{
    throw ExportError("Не удалось сохранить записи в файл «" + path + "»: " + words);
}

// Removes the scratch file unless the save came to its end.
class ScratchFile
{
public:
    explicit ScratchFile(std::string path) : m_path(std::move(path)) {}
    ~ScratchFile()
    {
        if (!m_kept) {
            // The error is dropped because this often runs while an ExportError is already on its
            // way out, and that is the one the user should see.
            std::error_code ignored;
            fs::remove(platform::filePath(m_path), ignored);
        }
    }
    // One owner per file: a copy that was not kept would remove the file under the other's hands.
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    [[nodiscard]] const std::string &path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};

void writeCsv(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range,
              const std::string &scratch, const std::string &target)
{
    std::ofstream out;
    // The buffer has to be set before the file is opened; some standard libraries ignore the call
    // afterwards.
    out.rdbuf()->pubsetbuf(nullptr, 0); // the chunks below are large enough
    errno = 0;
    out.open(platform::filePath(scratch), std::ios::binary | std::ios::trunc);
    // Streams are not bound to set errno, so it is cleared before each operation and EIO stands in
    // when it is still zero.
    if (!out)
        failWriting(target, systemWords(errno ? errno : EIO));
    constexpr std::size_t chunkBytes = std::size_t{1} << 20;
    std::string chunk;
    // Flushing happens only between rows, so a chunk can pass 1 MiB by the length of its last row.
    // The extra 4096 bytes take up a usual overshoot without a reallocation.
    chunk.reserve(chunkBytes + 4096);
    chunk = "\xEF\xBB\xBF";
    // clear() leaves the capacity in place, so the same memory serves every chunk.
    const auto flush = [&] {
        errno = 0;
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (!out)
            failWriting(target, systemWords(errno ? errno : EIO));
        chunk.clear();
    };
    walkRange(
        table, columns, range,
        [&](std::size_t column, std::string_view text, bool) {
            if (column > 0)
                chunk += ';';
            appendCsvField(chunk, text);
        },
        [&](bool) {
            chunk += "\r\n";
            if (chunk.size() >= chunkBytes)
                flush();
        });
    // Writes the rows left since the last full chunk. For an empty range without titles this is
    // just the byte-order mark.
    flush();
    errno = 0;
    // Closing can still fail, for example when the system reports a full disk late, so the stream
    // is checked once more before the file may replace the target.
    out.close();
    if (!out)
        failWriting(target, systemWords(errno ? errno : EIO));
}

// A text as a worksheet cell takes it: valid UTF-8 with no character that XML cannot hold (each
// becomes U+FFFD), at most the 32,767 characters a cell holds. Empty when the text needs nothing.
bool cellNeedsCleaning(std::string_view text)
{
    // Counted in bytes, which are never fewer than the characters: a text within the limit here
    // cannot exceed it in characters.
    if (text.size() > 32767)
        return true;
    // A quick filter that lets plain ASCII skip the decoder. Any byte from 0x80 up sends the text
    // to appendCleanCell, which may well copy it unchanged.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'))
            return true;
    }
    return false;
}

void appendCleanCell(std::string &out, std::string_view text)
{
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::size_t characters = 0;
    std::size_t i = 0;
    // Each replacement counts as one character towards the limit, and the cut falls between
    // characters, not inside a sequence.
    while (i < text.size() && characters < 32767) {
        const auto byte = static_cast<unsigned char>(text[i]);
        ++characters;
        if (byte < 0x80) {
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
                out += replacement;
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        // Bytes 0x80 to 0xC1 get length 0: they are continuation bytes or leads that could only
        // begin an overlong form. For D0 94 the length is 2, the lead gives 0x10, and the loop
        // makes 0x10 << 6 | 0x14 = 0x414.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        char32_t code = length == 4 ? byte & 0x07u : length == 3 ? byte & 0x0Fu : byte & 0x1Fu;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3Fu);
        }
        // Well-formed bits are not enough. E0 80 80 decodes to 0, which is below 0x800 and so an
        // overlong form; surrogates and U+FFFE and U+FFFF are code points that XML does not allow.
        valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF))
            && !(length == 4 && (code < 0x10000 || code > 0x10FFFF));
        if (valid) {
            out.append(text.data() + i, length);
            i += length;
        } else {
            // Only the lead byte is given up, so the next byte gets its own chance to begin a
            // character: D0 41 becomes U+FFFD followed by "A".
            out += replacement;
            ++i;
        }
    }
}

// systemError is the errno read by the caller before anything else could change it; when it is not
// zero, the system's words follow the library's in brackets.
[[noreturn]] void failWorkbook(const std::string &target, lxw_error error, int systemError)
{
    std::string words = lxw_strerror(error);
    if (systemError == 0 && error == LXW_ERROR_CREATING_XLSX_FILE)
        systemError = platform::lastFileErrno(); // on Windows the library opens the file with CreateFileW
    if (systemError != 0)
        words += " (" + systemWords(systemError) + ")";
    failWriting(target, words);
}

void writeWorkbook(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range,
                   const std::string &scratch, const std::string &target)
{
    std::string scratchFolder = workbookScratchFolder();
    lxw_workbook_options options{};
    // Rows go out to a temporary file as they are filled instead of staying in memory. The library
    // can then no longer return to an earlier row, which suits walkRange's ascending order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratchFolder.empty() ? nullptr : scratchFolder.data();
    options.use_zip64 = LXW_TRUE;
    errno = 0;
    lxw_workbook *workbook = workbook_new_opt(scratch.c_str(), &options);
    if (!workbook)
        failWriting(target, systemWords(errno ? errno : ENOMEM));
    // Closing writes the file; a workbook given up is closed too, and its file removed after.
    struct Closer
    {
        lxw_workbook *workbook;
        ~Closer()
        {
            if (workbook)
                workbook_close(workbook);
        }
    } closer{workbook};
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    if (!sheet)
        failWorkbook(target, LXW_ERROR_MEMORY_MALLOC_FAILED, 0);

    lxw_row_t row = 0;
    std::string cell;
    lxw_error failure = LXW_NO_ERROR;
    walkRange(
        table, columns, range,
        [&](std::size_t column, std::string_view text, bool) {
            // The walk cannot be broken off, so after the first error the remaining cells are
            // passed over and that error is kept. Empty texts leave their cell unwritten, but the
            // row still counts, so later records stay in place.
            if (failure != LXW_NO_ERROR || text.empty())
                return;
            cell.clear();
            if (cellNeedsCleaning(text))
                appendCleanCell(cell, text);
            else
                cell.append(text);
            errno = 0;
            // The library reads up to the first NUL. cellNeedsCleaning reports a NUL and
            // appendCleanCell replaces it, so c_str() does not cut the text short.
            failure = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), cell.c_str(), nullptr);
        },
        [&](bool) { ++row; });
    if (failure != LXW_NO_ERROR)
        failWorkbook(target, failure, errno);
    // workbook_close frees the workbook even when it fails, so Closer must let go of it first or
    // it would be closed twice. The explicit call is there for its result, which a destructor
    // could not report.
    closer.workbook = nullptr;
    errno = 0;
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR)
        failWorkbook(target, closed, errno);
}

} // namespace

ExportRange shownRecords(const ZTable &table)
{
    // A closed table gives no records but keeps the titles flag, so an export of it is a title row
    // alone.
    return {0, table.Active() ? table.recordCount() : 0, true};
}

ExportRange currentRecord(const ZTable &table)
{
    const int recNo = table.Active() ? table.recNo() : -1;
    return recNo >= 0 && recNo < table.recordCount() ? ExportRange{recNo, 1, false} : ExportRange{0, 0, false};
}

namespace {

// The style is Excel's text format: a pasted code such as "010" stays "010" instead of turning
// into the number 10.
constexpr std::string_view htmlHead =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
    "<style>td,th{mso-number-format:\"\\@\";}</style></head><body><table>\n";
constexpr std::string_view htmlTail = "</table></body></html>\n";

// A piece of the text: its records, after a line break when a piece goes before it.
std::string textPiece(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range, bool first)
{
    std::string out;
    const std::size_t rows = static_cast<std::size_t>(range.count) + (range.titles ? 1 : 0);
    // Each row adds one separator fewer than it has columns, plus a line feed: columns.size()
    // bytes in all. Quoting is not foreseen and may make the string grow.
    out.reserve(textBytes(table, columns, range) + rows * columns.size() + 16);
    // A piece does not end with a line feed, so each later piece brings the one that parts it from
    // its neighbour; a piece without rows adds nothing.
    if (!first && rows > 0)
        out += '\n';
    walkRange(
        table, columns, range,
        [&](std::size_t column, std::string_view text, bool) {
            if (column > 0)
                out += '\t';
            if (holdsAny(text, std::string_view("\t\n\r\"", 4)))
                appendQuoted(out, text);
            else
                out.append(text);
        },
        [&](bool last) {
            if (!last)
                out += '\n';
        });
    return out;
}

// A piece of the HTML: its rows, with the document's head in the first piece and its end in the last.
std::string htmlPiece(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range, bool first,
                      bool last)
{
    const std::size_t rows = static_cast<std::size_t>(range.count) + (range.titles ? 1 : 0);
    std::string out;
    // Per row, "<tr>" and "</tr>\n" take 10 bytes; per cell, the opening and closing tags take 9.
    // Entities longer than their characters may still make it grow.
    out.reserve(htmlHead.size() + htmlTail.size() + textBytes(table, columns, range)
                + rows * (10 + 9 * columns.size()) + 64);
    if (first)
        out += htmlHead;
    bool rowOpen = false;
    walkRange(
        table, columns, range,
        [&](std::size_t, std::string_view text, bool title) {
            if (!rowOpen) {
                out += "<tr>";
                rowOpen = true;
            }
            out += title ? "<th>" : "<td>";
            appendHtmlEscaped(out, text);
            out += title ? "</th>" : "</td>";
        },
        [&](bool) {
            // Without columns no cell has opened the row, so it is opened here to keep the tags
            // paired.
            if (!rowOpen)
                out += "<tr>";
            out += "</tr>\n";
            rowOpen = false;
        });
    if (last)
        out += htmlTail;
    return out;
}

} // namespace

std::string exportText(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range)
{
    return textPiece(table, columns, range, true);
}

std::string exportHtml(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range)
{
    return htmlPiece(table, columns, range, true, true);
}

void exportInPieces(ExportKind kind, const ZTable &table, std::span<const ExportColumn> columns, ExportRange range,
                    std::size_t pieces, const ExportPieceMade &made)
{
    // Not more pieces than records, and at least one, so that an empty range still gives its
    // titles and, for HTML, the whole document.
    pieces = std::clamp<std::size_t>(pieces, 1, std::max(1, range.count));
    // Each piece writes only to its own slot, so the threads need no lock.
    std::vector<std::exception_ptr> errors(pieces);
    std::vector<std::thread> threads;
    threads.reserve(pieces);
    const auto build = [&](std::size_t place) {
        try {
            // Neighbouring pieces compute their shared border alike, so no record is lost or
            // doubled. Ten records in three pieces have borders 0, 3, 6 and 10. The wide type
            // keeps the product from overflowing an int.
            const int from = range.first + static_cast<int>(static_cast<long long>(range.count) * place / pieces);
            const int to = range.first + static_cast<int>(static_cast<long long>(range.count) * (place + 1) / pieces);
            const ExportRange part{from, to - from, range.titles && place == 0};
            // Runs on the piece's own thread, at the same time as the others and in no fixed
            // order, so the callback must bear concurrent calls. The table must not change until
            // exportInPieces returns.
            made(place, kind == ExportKind::Text ? textPiece(table, columns, part, place == 0)
                                                 : htmlPiece(table, columns, part, place == 0, place + 1 == pieces));
        } catch (...) {
            errors[place] = std::current_exception();
        }
    };
    // Starting a thread may throw. Those already running are joined before the error goes on,
    // because destroying a joinable thread ends the program.
    try {
        for (std::size_t place = 1; place < pieces; ++place)
            threads.emplace_back(build, place);
    } catch (...) {
        for (std::thread &thread : threads)
            thread.join();
        throw;
    }
    // Piece 0 is built on the calling thread, so one piece starts no thread at all.
    build(0);
    for (std::thread &thread : threads)
        thread.join();
    // When several pieces failed, the error of the earliest in order is thrown. The others were
    // not stopped, so the callback may already have received their pieces.
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

void appendCsvField(std::string &out, std::string_view text)
{
    const bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
    if (!holdsAny(text, std::string_view(";\"\r\n", 4))) {
        if (formula)
            out += '\'';
        out.append(text);
        return;
    }
    // The apostrophe goes inside the quotes so that it is the field's first character once
    // unquoted: =A1;B1 is written as "'=A1;B1", while -5 needs no quotes and becomes '-5.
    appendQuoted(out, text, formula ? "'" : "");
}

bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code error;
    const fs::path first = platform::filePath(a);
    const fs::path second = platform::filePath(b);
    // Settles the matter for existing files, whatever their names. A path with nothing behind it
    // yet falls through to the comparison of names.
    if (fs::equivalent(first, second, error) && !error)
        return true;
    error.clear();
    const fs::path canonicalFirst = fs::weakly_canonical(first, error);
    if (error)
        return false;
    const fs::path canonicalSecond = fs::weakly_canonical(second, error);
    return !error && canonicalFirst == canonicalSecond;
}

std::string workbookScratchFolder()
{
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    // An empty result makes writeWorkbook pass a null folder, leaving the choice to the library.
    return error ? std::string() : platform::pathText(folder);
}

void saveRecords(const ZTable &table, std::span<const ExportColumn> columns, ExportRange range, ExportFormat format,
                 const std::string &path, const std::string &classifier)
{
    // Both refusals come before the scratch file is named, so they leave nothing on disk.
    if (!classifier.empty() && sameFile(path, classifier))
        throw ExportError("Файл «" + path + "» — открытый классификатор; записи в него не сохраняются.");
    if (format == ExportFormat::Workbook && range.count > workbookRecordLimit)
        throw ExportError("В лист книги помещается не более 1 048 575 записей, а показано "
                          + std::to_string(range.count) + ".");

    // Outlives the writers' stream and workbook, which are closed as an exception leaves them; the
    // file is therefore no longer open when it is removed.
    ScratchFile scratch(scratchNameBeside(path));
    try {
        if (format == ExportFormat::Csv)
            writeCsv(table, columns, range, scratch.path(), path);
        else
            writeWorkbook(table, columns, range, scratch.path(), path);
    } catch (const std::bad_alloc &) {
        failWriting(path, "not enough memory");
    }
    // Until this point an existing file at the path is untouched. The scratch file was closed by
    // its writer, so its content is complete before it takes the target's name.
    const platform::FileFailure renamed = platform::replaceFile(scratch.path(), path);
    if (renamed.kind != platform::FileFailure::Kind::None)
        failWriting(path, renamed.words);
    scratch.keep();
}
