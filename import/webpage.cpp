#include "import/webpage.h"

#include "import/publishedtext.h"
#include "import/sourcetext.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace sourcetext;

namespace {

// A rowspan beyond this is taken as this (the most HTML allows).
constexpr long maxRowSpan = 65534;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSixDigits(std::string_view text)
{
    return text.size() == 6 && std::all_of(text.begin(), text.end(), isDigit);
}

// The first tag with more than maxPageTagAttributes attributes, by its line: libxml2 looks
// through a tag's earlier attributes for each new one, so that a page of a million attributes
// would take hours. Read as HTML's tokens are: a tag opens with '<' and a letter, an attribute's
// value is quoted or runs to a space or '>'.
std::optional<std::size_t> tagWithTooManyAttributes(std::string_view text)
{
    std::size_t line = 1;
    std::size_t i = 0;
    const auto next = [&] {
        if (text[i] == '\n')
            ++line;
        ++i;
    };
    while (i < text.size()) {
        if (text[i] != '<' || i + 1 >= text.size() || !isAsciiLetter(text[i + 1])) {
            next();
            continue;
        }
        const std::size_t tagLine = line;
        std::size_t attributes = 0;
        next();
        while (i < text.size() && !isSpace(text[i]) && text[i] != '>')
            next();
        while (i < text.size() && text[i] != '>') {
            if (isSpace(text[i]) || text[i] == '/') {
                next();
                continue;
            }
            if (++attributes > maxPageTagAttributes)
                return tagLine;
            while (i < text.size() && !isSpace(text[i]) && text[i] != '>' && text[i] != '=')
                next();
            while (i < text.size() && isSpace(text[i]))
                next();
            if (i >= text.size() || text[i] != '=')
                continue;
            next();
            while (i < text.size() && isSpace(text[i]))
                next();
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i];
                next();
                while (i < text.size() && text[i] != quote)
                    next();
                if (i < text.size())
                    next();
            } else {
                while (i < text.size() && !isSpace(text[i]) && text[i] != '>')
                    next();
            }
        }
    }
    return std::nullopt;
}

struct Place
{
    std::size_t line = 0;
    std::size_t column = 0; // on a long line only
};

// Where the bytes of the page stand, asked in the page's order: the line, and on a line longer
// than pageColumnLineBytes the byte in it, 1-based, as the file has it: its UTF-8 bytes, or one a
// character for a file decoded from a single-byte table. Each byte of the page is looked at a few
// times at most, however long its lines and however many rows they hold.
class PagePlaces final
{
public:
    PagePlaces(std::string_view text, bool singleByteFile) : m_text(text), m_characters(singleByteFile) {}

    // The place of the byte at `offset`, which is not before the last one asked for.
    Place at(std::size_t offset)
    {
        offset = std::clamp(offset, m_at, m_text.size());
        while (const void *found = std::memchr(m_text.data() + m_at, '\n', offset - m_at)) {
            m_at = m_lineStart = static_cast<std::size_t>(static_cast<const char *>(found) - m_text.data()) + 1;
            m_lineEnd = std::string_view::npos;
            m_before = 0;
            ++m_line;
        }
        if (m_lineEnd == std::string_view::npos) {
            const void *end = std::memchr(m_text.data() + offset, '\n', m_text.size() - offset);
            m_lineEnd = end ? static_cast<std::size_t>(static_cast<const char *>(end) - m_text.data()) : m_text.size();
        }
        if (m_lineEnd - m_lineStart <= pageColumnLineBytes) {
            m_at = offset;
            return {m_line, 0};
        }
        // Counted from the line's start, on long lines only.
        if (m_characters) {
            for (; m_at < offset; ++m_at)
                m_before += (static_cast<unsigned char>(m_text[m_at]) & 0xC0) != 0x80 ? 1 : 0;
        } else {
            m_before += offset - m_at;
            m_at = offset;
        }
        return {m_line, m_before + 1};
    }

    // The last offset asked for.
    [[nodiscard]] std::size_t reached() const { return m_at; }

private:
    std::string_view m_text;
    bool m_characters;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
    std::size_t m_lineStart = 0;
    std::size_t m_lineEnd = std::string_view::npos; // npos until looked for
    std::size_t m_before = 0;                       // on a long line: the file's bytes from its start to m_at
};

// The text of the page's <pre> blocks, each piece on its own line of the page: the lines of the
// page that hold none of it are form feeds, which the published text reads as page breaks, so
// that the lines of the text are the page's.
class Preformatted final
{
public:
    // A piece of text, decoded, that ends on line `endLine`.
    void add(std::string_view piece, std::size_t endLine)
    {
        std::size_t breaks = static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        // An entity that is a line break (&#10;) is none of the page's: the piece is made to fit.
        if (const std::size_t room = endLine > m_line ? endLine - m_line : 0; breaks > room) {
            m_fitted.assign(piece);
            for (std::size_t i = 0; breaks > room; ++i) {
                if (m_fitted[i] == '\n') {
                    m_fitted[i] = ' ';
                    --breaks;
                }
            }
            piece = m_fitted;
        }
        for (; m_line + breaks < endLine; ++m_line) {
            if (m_text.empty() || m_text.back() == '\n')
                m_text += '\f';
            m_text += '\n';
        }
        m_text.append(piece);
        m_line += breaks;
    }

    [[nodiscard]] const std::string &text() const { return m_text; }

private:
    std::string m_text;
    std::size_t m_line = 1; // where m_text ends
    std::string m_fitted;   // scratch
};

struct Span
{
    long rows = 0; // still to stand in
    std::string text;
};

struct Table
{
    std::size_t number = 0;  // in the order the tables start, from 1
    bool classifier = false; // a row with a code has been met
    std::vector<Span> spans; // by column
    // Before its first row with a code: the rows under its titles that may go on with the name of
    // the last entry of the table before (a page break in a name), and whether another row came.
    std::vector<std::string> heldName;
    bool heldBroken = false;
    bool heldInTitles = false; // between its titles and the row of column numbers
    bool inRow = false;
    Place row{}; // where the row's start tag is
    std::vector<std::string> cells;
    std::size_t column = 0;
    bool inCell = false;
    std::string cell;
    long cellRows = 1;
};

class PageReader final
{
public:
    PageReader(std::string_view text, bool singleByteFile) : m_text(text), m_places(text, singleByteFile) {}

    // The parser while it runs; none once it has returned (finish() hands rows over without it).
    void setContext(htmlParserCtxtPtr context) { m_context = context; }

    // What stopped the reading, for runParser to throw once libxml2 has returned: a SourceError
    // past a bound, or whatever the callbacks threw (the reading's progress, the row sink).
    [[nodiscard]] const std::exception_ptr &failure() const { return m_failure; }
    // From the read callback, inside libxml2's reading of its input, where the parser must not
    // be stopped (that frees the input being read): the calls that follow stop it.
    void failReading(std::exception_ptr failure)
    {
        if (!m_failure)
            m_failure = std::move(failure);
    }

    // With a sink, each row and piece of text goes to it instead of being read as the classifier,
    // until it says no more (done()).
    void setRowSink(const std::function<bool(const PageRow &)> *sink) { m_sink = sink; }
    [[nodiscard]] bool done() const { return m_done; }

    static void startElement(void *self, const xmlChar *name, const xmlChar **attributes) noexcept
    {
        guarded(self, [&](PageReader &reader) { reader.start(reinterpret_cast<const char *>(name), attributes); });
    }
    static void endElement(void *self, const xmlChar *name) noexcept
    {
        guarded(self, [&](PageReader &reader) { reader.end(reinterpret_cast<const char *>(name)); });
    }
    static void characters(void *self, const xmlChar *text, int length) noexcept
    {
        guarded(self, [&](PageReader &reader) {
            reader.text(std::string_view(reinterpret_cast<const char *>(text), static_cast<std::size_t>(length)));
        });
    }
    static void ignored(void *, const xmlChar *, int) noexcept {}

    // After the page's last piece: the tables left open end there, and the entries are the
    // tables' or the <pre> blocks', whichever have more (the tables' when as many).
    ParsedSource finish()
    {
        while (!m_tables.empty())
            endTable();
        if (m_sink) {
            endBlock();
            return {};
        }
        if (m_preformatted.text().empty())
            return std::move(m_result);
        if (m_result.entries.empty())
            return preformattedEntries();
        try {
            ParsedSource preformatted = preformattedEntries();
            if (preformatted.entries.size() > m_result.entries.size())
                return preformatted;
        } catch (const SourceError &) {
            // Beside the classifier's tables, text in <pre> that is not the published text.
        }
        return std::move(m_result);
    }

private:
    // Each SAX call: no exception goes back through libxml2's C frames. The first one is kept
    // and the parser stopped; a call after a failed read (the parser goes on through what it
    // holds) stops it too.
    template<typename Call>
    static void guarded(void *self, const Call &call) noexcept
    {
        PageReader &reader = *static_cast<PageReader *>(self);
        if (reader.m_failure) {
            xmlStopParser(reader.m_context);
            return;
        }
        try {
            call(reader);
        } catch (...) {
            reader.m_failure = std::current_exception();
            xmlStopParser(reader.m_context);
        }
    }

    [[nodiscard]] std::size_t line() const { return static_cast<std::size_t>(xmlSAX2GetLineNumber(m_context)); }

    // Where the parser stands in the page: at the '>' of a start tag it has just read, at the end
    // of a text it hands over.
    [[nodiscard]] std::size_t parserAt() const
    {
        const long consumed = xmlByteConsumed(m_context);
        return consumed < 0 ? m_places.reached() : std::min(static_cast<std::size_t>(consumed), m_text.size());
    }

    // Where the start tag `name` that the parser has just read begins.
    Place startTag(std::string_view name)
    {
        const std::size_t end = parserAt();
        for (std::size_t at = end; at > m_places.reached();) {
            --at;
            if (m_text[at] == '<' && m_text.size() - at > name.size()
                && xmlStrncasecmp(reinterpret_cast<const xmlChar *>(m_text.data() + at + 1),
                                  reinterpret_cast<const xmlChar *>(name.data()), static_cast<int>(name.size()))
                       == 0)
                return m_places.at(at);
        }
        return m_places.at(end);
    }

    // Past a bound: guarded() keeps the error and stops the parser.
    [[noreturn]] void stop(const std::string &message) const { throw SourceError(line(), message); }

    void start(std::string_view name, const xmlChar **attributes)
    {
        if (++m_depth > maxPageNesting)
            stop("elements nested deeper than " + std::to_string(maxPageNesting) + "; this is not a classifier's page");
        if (name == "script" || name == "style" || name == "noscript" || name == "template") {
            ++m_hidden;
            return;
        }
        // A line break right after <pre> is none of its text, as browsers have it.
        m_preOpened = name == "pre" && m_pre == 0;
        if (name == "pre") {
            // Its text starts after the tag: on a long line, the byte there is its first line's.
            if (++m_pre == 1) {
                const Place text = m_places.at(parserAt() + 1);
                if (text.column != 0 && (m_preColumns.empty() || m_preColumns.back().line != text.line))
                    m_preColumns.push_back(text);
            }
            return;
        }
        if (m_sink && !isInline(name))
            endBlock();
        if (name == "table") {
            m_tables.emplace_back().number = ++m_tablesMet;
            return;
        }
        if (m_tables.empty())
            return;
        Table &table = m_tables.back();
        if (name == "tr") {
            if (table.inRow)
                endRow(table);
            table.inRow = true;
            table.row = startTag(name);
        } else if (name == "td" || name == "th") {
            if (table.inCell)
                endCell(table);
            if (!table.inRow) {
                table.inRow = true;
                table.row = startTag(name);
            }
            fillSpans(table);
            table.inCell = true;
            table.cell.clear();
            table.cellRows = 1;
            for (const xmlChar **a = attributes; a && a[0]; a += 2) {
                if (xmlStrcasecmp(a[0], reinterpret_cast<const xmlChar *>("rowspan")) == 0 && a[1]) {
                    const long rows = std::strtol(reinterpret_cast<const char *>(a[1]), nullptr, 10);
                    table.cellRows = std::clamp(rows, 1L, maxRowSpan);
                }
            }
        } else if (name == "br" || name == "p" || name == "div" || name == "li") {
            separate();
        }
    }

    void end(std::string_view name)
    {
        if (m_depth > 0)
            --m_depth;
        if (name == "script" || name == "style" || name == "noscript" || name == "template") {
            if (m_hidden > 0)
                --m_hidden;
            return;
        }
        if (name == "pre") {
            if (m_pre > 0)
                --m_pre;
            return;
        }
        if (m_sink && !isInline(name))
            endBlock();
        if (m_tables.empty())
            return;
        Table &table = m_tables.back();
        if (name == "table") {
            endTable();
        } else if (name == "tr") {
            if (table.inRow)
                endRow(table);
        } else if (name == "td" || name == "th") {
            if (table.inCell)
                endCell(table);
        } else if (name == "p" || name == "div" || name == "li") {
            separate();
        }
    }

    void text(std::string_view text)
    {
        if (m_hidden > 0)
            return;
        if (m_pre > 0) {
            std::string_view piece = text;
            if (m_preOpened && piece.starts_with('\n'))
                piece.remove_prefix(1);
            else if (m_preOpened && piece.starts_with("\r\n"))
                piece.remove_prefix(2);
            m_preOpened = false;
            // libxml2 hands a full buffer of text over before it steps past the buffer's last
            // character: a line break there is not counted in its line yet.
            std::size_t endLine = line();
            if (const std::size_t at = parserAt(); piece.ends_with('\n') && at < m_text.size() && m_text[at] == '\n')
                ++endLine;
            m_preformatted.add(piece, endLine);
        }
        if (m_tables.empty() || !m_tables.back().inCell) {
            if (m_sink && m_pre == 0)
                blockText(text);
            return;
        }
        std::string &cell = m_tables.back().cell;
        appendBlanksAsOne(cell, text);
        if (cell.size() > maxPageCellBytes)
            stop("a table cell longer than " + std::to_string(maxPageCellBytes) + " bytes; this is not a classifier's page");
    }

    // A text node's text added to a cell's or a piece's: each run of blanks and no-break spaces
    // is one space, none at the start.
    static void appendBlanksAsOne(std::string &out, std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool nbsp = text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0';
            if (nbsp || isSpace(text[i])) {
                i += nbsp ? 1 : 0;
                if (!out.empty() && out.back() != ' ')
                    out += ' ';
            } else {
                out += text[i];
            }
        }
    }

    // <br> and paragraphs inside a cell: the parts of its text are joined by one space.
    void separate()
    {
        if (m_tables.empty() || !m_tables.back().inCell)
            return;
        std::string &cell = m_tables.back().cell;
        if (!cell.empty() && cell.back() != ' ')
            cell += ' ';
    }

    // The cells that stand in from rows above, from the current column on.
    static void fillSpans(Table &table)
    {
        while (table.column < table.spans.size() && table.spans[table.column].rows > 0) {
            Span &span = table.spans[table.column];
            table.cells.push_back(span.text);
            --span.rows;
            ++table.column;
        }
    }

    static void endCell(Table &table)
    {
        std::string text = std::move(table.cell);
        if (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (table.cellRows > 1) {
            if (table.spans.size() <= table.column)
                table.spans.resize(table.column + 1);
            table.spans[table.column] = Span{table.cellRows - 1, text};
        }
        table.cells.push_back(std::move(text));
        ++table.column;
        table.inCell = false;
        table.cell.clear();
    }

    void endRow(Table &table)
    {
        if (table.inCell)
            endCell(table);
        fillSpans(table);
        if (m_sink)
            handOver(PageRow{table.row.line, table.number, std::move(table.cells)});
        else
            readRow(table);
        table.cells.clear();
        table.column = 0;
        table.inRow = false;
    }

    void endTable()
    {
        Table &table = m_tables.back();
        if (table.inRow)
            endRow(table);
        // What a row of the classifier went on with ends with its table, as at a blank line.
        if (table.classifier)
            (void)m_rows.next(Cells{});
        m_tables.pop_back();
    }

    // Tags that keep the text around them one piece: those of words and letters.
    static bool isInline(std::string_view name)
    {
        for (const std::string_view tag : {"a", "b", "i", "u", "s", "span", "font", "strong", "em", "sup", "sub",
                                           "small", "big", "nobr", "abbr", "code", "q", "mark"}) {
            if (name == tag)
                return true;
        }
        return false;
    }

    void handOver(PageRow row)
    {
        if (m_done)
            return;
        if (!(*m_sink)(row)) {
            m_done = true;
            xmlStopParser(m_context);
        }
    }

    // Text outside the tables' cells, gathered into a piece until a tag that is not inline.
    void blockText(std::string_view text)
    {
        const bool begun = !m_block.empty();
        appendBlanksAsOne(m_block, text);
        if (!begun && !m_block.empty())
            m_blockLine = line();
        if (m_block.size() > maxPageCellBytes)
            stop("a text longer than " + std::to_string(maxPageCellBytes) + " bytes between tags; this is not a classifier's page");
    }

    void endBlock()
    {
        if (!m_block.empty() && m_block.back() == ' ')
            m_block.pop_back();
        if (!m_block.empty())
            handOver(PageRow{m_blockLine, 0, {std::move(m_block)}});
        m_block.clear();
    }

    // A row of a table that holds the classifier, read as the published text reads a line.
    void readRow(Table &table)
    {
        const std::vector<std::string> &cells = table.cells;
        if (!table.classifier) {
            if (cells.size() < 3 || !isSixDigits(cells[0])) {
                holdAtTop(table); // titles, or a table that is not the classifier
                return;
            }
            table.classifier = true;
            // A page break in a name: its rest stands under the titles of the next table.
            if (m_entryOpen && !table.heldBroken) {
                for (const std::string &piece : table.heldName)
                    appendCollapsed(m_result.entries.back().name, piece);
            }
        }
        // A row of the columns when its first cell is empty or begins with a digit; any other
        // (one cell across the table, the titles) is read as a line of its text would be.
        const bool columns = cells.size() >= 2 && (cells[0].empty() || isDigit(cells[0].front()));
        Cells row;
        if (columns) {
            row = cells.size() == 2 ? Cells{cells[0], {}, cells[1]} : Cells{cells[0], cells[1], cells[2]};
        } else {
            m_spanned.clear();
            for (const std::string &cell : cells)
                appendCollapsed(m_spanned, cell);
            if (isPageNumber(m_spanned))
                return; // a page break
            row = splitOnBlanks(m_spanned);
        }
        const RowRole role = m_rows.next(row);
        m_entryOpen = role == RowRole::Entry || (role == RowRole::Continuation && columns)
                   || (m_entryOpen && role == RowRole::Heading);
        switch (role) {
        case RowRole::Entry:
            // The rows that stood between the last entry and this one are the classifier's.
            if (!m_result.entries.empty())
                std::move(m_stray.begin(), m_stray.end(), std::back_inserter(m_result.problems));
            m_stray.clear();
            m_result.entries.push_back(
                SourceEntry{table.row.line, std::string(row.code), std::string(row.contr), std::string(row.name), table.row.column});
            return;
        case RowRole::Continuation:
            if (columns) {
                appendCollapsed(m_result.entries.back().name, row.name);
                return;
            }
            // A line across the table goes on with no entry's name: it ends the entry.
            (void)m_rows.next(Cells{});
            break;
        case RowRole::ControlNumberWithoutCode:
            strayRow(controlNumberWithoutCode(table.row.line, row.contr), table.row.column);
            return;
        case RowRole::Text:
            break;
        case RowRole::Blank:
        case RowRole::Heading:
        case RowRole::Passed:
            return;
        }
        strayRow(textOutsideEntries(table.row.line, row.name), table.row.column);
    }

    // A row of a table before its first code, after a table of the classifier whose last entry
    // may go on: the rows with the first two cells empty are held as the rest of that entry's
    // name, but for those between the titles and the row of column numbers (wrapped titles, as the
    // published text has them); any other row is none of it.
    void holdAtTop(Table &table)
    {
        if (!m_entryOpen || table.heldBroken)
            return;
        const std::vector<std::string> &cells = table.cells;
        if (cells.size() >= 3) {
            const Cells row{cells[0], cells[1], cells[2]};
            if (const Heading heading = headingOf(row, m_spanned); heading != Heading::None) {
                table.heldInTitles = heading == Heading::Titles;
                return;
            }
            if (cells[0].empty() && cells[1].empty() && !cells[2].empty()) {
                // Titles may wrap until the row of numbers, as in the published text.
                if (!table.heldInTitles)
                    table.heldName.push_back(cells[2]);
                return;
            }
        }
        table.heldBroken = true;
    }

    // A row of the classifier that is no entry's: a problem once another entry follows it. Before
    // the first entry and after the last, the page's menus, headings and footers are not the
    // classifier.
    void strayRow(SourceProblem problem, std::size_t column)
    {
        if (m_result.entries.empty())
            return;
        problem.column = column;
        m_stray.push_back(std::move(problem));
    }

    // The <pre> blocks read as the published text, at the page's lines and, on long lines, the
    // bytes where their text starts.
    ParsedSource preformattedEntries() const
    {
        ParsedSource read = parsePublishedText(m_preformatted.text());
        if (m_preColumns.empty())
            return read;
        const auto columnOf = [this](std::size_t line) {
            const auto at = std::lower_bound(m_preColumns.begin(), m_preColumns.end(), line,
                                             [](const Place &place, std::size_t l) { return place.line < l; });
            return at != m_preColumns.end() && at->line == line ? at->column : 0;
        };
        for (SourceEntry &entry : read.entries)
            entry.column = columnOf(entry.line);
        for (SourceProblem &problem : read.problems)
            problem.column = columnOf(problem.line);
        return read;
    }

    std::string_view m_text;
    PagePlaces m_places;
    htmlParserCtxtPtr m_context = nullptr;
    std::exception_ptr m_failure;
    std::size_t m_depth = 0;
    std::size_t m_hidden = 0;
    std::vector<Table> m_tables;
    std::size_t m_tablesMet = 0;
    const std::function<bool(const PageRow &)> *m_sink = nullptr;
    bool m_done = false;
    std::string m_block; // text outside the tables since the last tag that is not inline
    std::size_t m_blockLine = 0;
    ParsedSource m_result;
    TableRows m_rows;
    bool m_entryOpen = false; // the last entry's name may go on in the rows that come
    std::vector<SourceProblem> m_stray; // since the last entry
    std::string m_spanned;              // scratch
    std::size_t m_pre = 0;              // <pre> elements open
    bool m_preOpened = false;           // nothing since the outer <pre>'s start tag
    Preformatted m_preformatted;
    std::vector<Place> m_preColumns; // the lines where a <pre> starts, when they are long
};

void initialiseLibxml2()
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

} // namespace

namespace {

// The page's text as libxml2 pulls it, in the pieces it asks for: its parser then holds a few
// of them at a time (pushed, it would keep the whole text in a buffer of its own, grown by
// doubling). The progress is told every pageChunkBytes handed over; what that throws stops the
// reading.
struct PulledText
{
    std::string_view text;
    const ReadingReached &reached;
    PageReader &reader;
    std::size_t handed = 0;
    std::size_t told = 0; // the progress last told
};

int pullText(void *from, char *buffer, int length) noexcept
{
    PulledText &pulled = *static_cast<PulledText *>(from);
    try {
        if (pulled.reader.failure() || pulled.reader.done())
            return 0;
        if (pulled.reached && pulled.handed - pulled.told >= pageChunkBytes && pulled.handed < pulled.text.size()) {
            pulled.told = pulled.handed;
            pulled.reached(pulled.handed);
        }
        const std::size_t piece = std::min(pulled.text.size() - pulled.handed, static_cast<std::size_t>(std::max(length, 0)));
        std::memcpy(buffer, pulled.text.data() + pulled.handed, piece);
        // A zero byte (a page decoded from an MHTML part may hold one) is a space: between tags
        // the pulling parser would take it for the end of the page.
        for (char *zero = buffer; (zero = static_cast<char *>(std::memchr(zero, '\0', piece - (zero - buffer)))) != nullptr;)
            *zero++ = ' ';
        pulled.handed += piece;
        return static_cast<int>(piece);
    } catch (...) {
        pulled.reader.failReading(std::current_exception());
        return -1; // the end of the input for libxml2
    }
}

// Runs libxml2's HTML parser over the page, pulling its text, with `reader` taking its elements
// and text, until the end of the page or the reader's sink says no more. What stopped it is
// thrown here, once libxml2 has returned.
void runParser(std::string_view text, const ReadingReached &reached, PageReader &reader)
{
    initialiseLibxml2();
    const std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> context(htmlNewParserCtxt(), &htmlFreeParserCtxt);
    if (!context)
        throw SourceError(1, "out of memory for the page's parser");
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = &PageReader::startElement;
    sax.endElement = &PageReader::endElement;
    sax.characters = &PageReader::characters;
    sax.ignorableWhitespace = &PageReader::characters;
    sax.cdataBlock = &PageReader::ignored; // the text of scripts and styles
    std::memcpy(context->sax, &sax, sizeof sax);
    context->userData = &reader;
    // The text is UTF-8 already: the page's own charset is not looked at, and naming the text's
    // encoding keeps libxml2 from guessing another from its first bytes; nothing is fetched.
    (void)htmlCtxtUseOptions(context.get(), HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC);
    context->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    PulledText pulled{text, reached, reader};
    xmlParserInputBufferPtr input = context->encoding
                                        ? xmlParserInputBufferCreateIO(&pullText, nullptr, &pulled, XML_CHAR_ENCODING_UTF8)
                                        : nullptr;
    xmlParserInputPtr stream = input ? xmlNewIOInputStream(context.get(), input, XML_CHAR_ENCODING_UTF8) : nullptr;
    if (!stream) {
        if (input)
            xmlFreeParserInputBuffer(input);
        throw SourceError(1, "out of memory for the page's parser");
    }
    if (inputPush(context.get(), stream) < 0) // it frees the stream then
        throw SourceError(1, "out of memory for the page's parser");
    reader.setContext(context.get());
    (void)htmlParseDocument(context.get());
    reader.setContext(nullptr);
    if (reader.failure())
        std::rethrow_exception(reader.failure());
}

// The page's text after its byte order mark, once no tag of it has too many attributes.
std::string_view pageText(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (const std::optional<std::size_t> line = tagWithTooManyAttributes(text))
        throw SourceError(*line, "a tag with more than " + std::to_string(maxPageTagAttributes)
                                     + " attributes; this is not a classifier's page");
    return text;
}

} // namespace

ParsedSource parsePage(std::string_view text, const ReadingReached &reached, TextEncoding file)
{
    text = pageText(text);
    PageReader reader(text, file != TextEncoding::Utf8);
    runParser(text, reached, reader);
    return reader.finish();
}

void readPageRows(std::string_view text, const std::function<bool(const PageRow &)> &row)
{
    text = pageText(text);
    PageReader reader(text, false);
    reader.setRowSink(&row);
    runParser(text, {}, reader);
    if (!reader.done())
        (void)reader.finish();
}
