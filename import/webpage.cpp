#include "import/webpage.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A rowspan beyond this is taken as this (the most HTML allows).
constexpr long maxRowSpan = 65534;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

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

struct Span
{
    long rows = 0; // still to stand in
    std::string text;
};

struct Table
{
    std::size_t number = 0;  // in the order the tables start
    bool classifier = false; // a row with a code has been met
    std::vector<Span> spans; // by column
    bool inRow = false;
    std::size_t rowLine = 0;
    std::vector<std::string> cells;
    std::size_t column = 0;
    bool inCell = false;
    std::string cell;
    long cellRows = 1;
};

class PageReader final
{
public:
    explicit PageReader(ParsedSource &result) : m_result(result) {}

    void setContext(htmlParserCtxtPtr context) { m_context = context; }
    [[nodiscard]] const std::optional<SourceError> &fault() const { return m_fault; }

    static void startElement(void *self, const xmlChar *name, const xmlChar **attributes)
    {
        static_cast<PageReader *>(self)->start(reinterpret_cast<const char *>(name), attributes);
    }
    static void endElement(void *self, const xmlChar *name)
    {
        static_cast<PageReader *>(self)->end(reinterpret_cast<const char *>(name));
    }
    static void characters(void *self, const xmlChar *text, int length)
    {
        static_cast<PageReader *>(self)->text(std::string_view(reinterpret_cast<const char *>(text), static_cast<std::size_t>(length)));
    }
    static void ignored(void *, const xmlChar *, int) {}

    // The tables left open at the end of the page end there.
    void finish()
    {
        while (!m_tables.empty())
            endTable();
    }

private:
    [[nodiscard]] std::size_t line() const { return static_cast<std::size_t>(xmlSAX2GetLineNumber(m_context)); }

    void stop(const std::string &message)
    {
        if (!m_fault)
            m_fault.emplace(line(), message);
        xmlStopParser(m_context);
    }

    void start(std::string_view name, const xmlChar **attributes)
    {
        if (m_fault)
            return;
        if (++m_depth > maxPageNesting) {
            stop("elements nested deeper than " + std::to_string(maxPageNesting) + "; this is not a classifier's page");
            return;
        }
        if (name == "script" || name == "style" || name == "noscript" || name == "template") {
            ++m_hidden;
            return;
        }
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
            table.rowLine = line();
        } else if (name == "td" || name == "th") {
            if (table.inCell)
                endCell(table);
            if (!table.inRow) {
                table.inRow = true;
                table.rowLine = line();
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
        if (m_fault)
            return;
        if (m_depth > 0)
            --m_depth;
        if (name == "script" || name == "style" || name == "noscript" || name == "template") {
            if (m_hidden > 0)
                --m_hidden;
            return;
        }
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
        if (m_fault || m_hidden > 0 || m_tables.empty() || !m_tables.back().inCell)
            return;
        std::string &cell = m_tables.back().cell;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool nbsp = text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0';
            if (nbsp || isSpace(text[i])) {
                i += nbsp ? 1 : 0;
                if (!cell.empty() && cell.back() != ' ')
                    cell += ' ';
            } else {
                cell += text[i];
            }
        }
        if (cell.size() > maxPageCellBytes)
            stop("a table cell longer than " + std::to_string(maxPageCellBytes) + " bytes; this is not a classifier's page");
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
        m_tables.pop_back();
    }

    void readRow(Table &table)
    {
        const std::vector<std::string> &cells = table.cells;
        if (cells.size() < 3)
            return;
        if (!table.classifier) {
            if (!isSixDigits(cells[0]))
                return; // titles, or a table that is not the classifier
            table.classifier = true;
        }
        if (cells[0] == "1" && cells[1] == "2" && cells[2] == "3")
            return; // the row of column numbers
        if (cells[0].empty() && cells[1].empty()) {
            if (!cells[2].empty() && m_lastTable == table.number && !m_result.entries.empty()) {
                std::string &name = m_result.entries.back().name;
                if (!name.empty())
                    name += ' ';
                name += cells[2];
            }
            return;
        }
        if (!isDigit(cells[0].front())) {
            m_lastTable = 0;
            return; // the titles again after a page break
        }
        m_result.entries.push_back(SourceEntry{table.rowLine, cells[0], cells[1], cells[2]});
        m_lastTable = table.number;
    }

    ParsedSource &m_result;
    htmlParserCtxtPtr m_context = nullptr;
    std::optional<SourceError> m_fault;
    std::size_t m_depth = 0;
    std::size_t m_hidden = 0;
    std::vector<Table> m_tables;
    std::size_t m_tablesMet = 0;
    std::size_t m_lastTable = 0; // the table whose row made the last entry, while its rows may go on with it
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

ParsedSource parsePage(std::string_view text, const ReadingReached &reached)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (const std::optional<std::size_t> line = tagWithTooManyAttributes(text))
        throw SourceError(*line, "a tag with more than " + std::to_string(maxPageTagAttributes)
                                     + " attributes; this is not a classifier's page");
    initialiseLibxml2();
    ParsedSource result;
    PageReader reader(result);
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = &PageReader::startElement;
    sax.endElement = &PageReader::endElement;
    sax.characters = &PageReader::characters;
    sax.ignorableWhitespace = &PageReader::characters;
    sax.cdataBlock = &PageReader::ignored; // the text of scripts and styles
    const std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> context(
        htmlCreatePushParserCtxt(&sax, &reader, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8), &htmlFreeParserCtxt);
    if (!context)
        throw SourceError(1, "out of memory for the page's parser");
    reader.setContext(context.get());
    // The text is UTF-8 already: the page's own charset is not looked at; nothing is fetched.
    (void)htmlCtxtUseOptions(context.get(), HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC);
    for (std::size_t done = 0;;) {
        const std::size_t piece = std::min(pageChunkBytes, text.size() - done);
        const bool last = done + piece == text.size();
        (void)htmlParseChunk(context.get(), text.data() + done, static_cast<int>(piece), last ? 1 : 0);
        if (reader.fault())
            throw *reader.fault();
        done += piece;
        if (last)
            break;
        if (reached)
            reached(done);
    }
    reader.finish();
    return result;
}
