/*
 * Reads an amendment of a classifier from delimited text, bordered text or, in builds with
 * OKUN_PAGES, a page, and merges it into the entries of an existing database. The first table line
 * found fixes how the text is split; the lines before it give the number and date, those from it
 * on become rows, and both go through one reading class. The merge throws nothing for a bad row:
 * it collects problems sorted by line and still builds the amended entries. A preview shows the
 * outcome without writing, while the amending function hands the whole merged classifier to a
 * writer, unless problems or a check-only option stop it.
 */
#include "import/amendment.h"

#include "import/entrychecks.h"
#include "import/importinput.h"
#include "import/importwrite.h"
#include "import/sourceform.h"
#include "import/sourcetext.h"
#ifdef OKUN_PAGES
#include "import/webpage.h"
#endif

#include "data/platform.h"
#include "data/zconnection.h"
#include "data/zreadonlyquery.h"
#include "data/ztable.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

using namespace sourcetext;

namespace {

// The rubrics' letters, in Cyrillic.
constexpr std::string_view annulLetter = "\xD0\x90";   // А
constexpr std::string_view includeLetter = "\xD0\x92"; // В
constexpr std::string_view changeLetter = "\xD0\x98";  // И

// Compares the whole cell byte for byte, so the cell must come trimmed, and a Latin letter that
// looks the same is no rubric.
std::optional<Rubric> rubricOf(std::string_view cell)
{
    if (cell == annulLetter)
        return Rubric::Annul;
    if (cell == includeLetter)
        return Rubric::Include;
    if (cell == changeLetter)
        return Rubric::Change;
    return std::nullopt;
}

// Change is returned after the switch, so that every path out of the function gives a letter.
std::string_view letterOf(Rubric rubric)
{
    switch (rubric) {
    case Rubric::Annul:
        return annulLetter;
    case Rubric::Include:
        return includeLetter;
    case Rubric::Change:
        break;
    }
    return changeLetter;
}

// The rubric column's title, whole or wrapped after its hyphen.
bool isRubricTitle(std::string_view cell)
{
    // A prefix is enough because a title wrapped at its hyphen leaves just "Руб-" here; the other
    // half, "рика", is skipped as a line of its own in AmendmentReading::row.
    return cell.starts_with("Рубрика") || cell.starts_with("Руб-") || cell.starts_with("РУБРИКА");
}

// How an amendment's rows are drawn: in borders, or fields between one separator.
struct Drawing
{
    bool borders = true;
    // Read only when borders is false.
    char separator = ';';
};

bool hasBorder(std::string_view line)
{
    // verticalAt gives the length in bytes of a border sign at a position, or 0 where there is
    // none, so it serves as a test here and as a step in cellsBetweenBorders.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (verticalAt(line, i))
            return true;
    }
    return false;
}

// The cells of a line between borders, without the blank ones outside the outer borders.
void cellsBetweenBorders(std::string_view line, std::vector<std::string_view> &cells)
{
    // For "│ В │ 019305 │ 4 │ │" the loop and the push after it collect "", "В", "019305", "4",
    // "", "". The first and the last are outside the outer borders and go, which leaves four cells
    // with an empty name. One blank is dropped at each end at most, so an empty column inside the
    // borders keeps its place. The views point into the line and are good only as long as its text
    // is.
    const std::string_view drawn = trim(line);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < drawn.size();) {
        if (const std::size_t v = verticalAt(drawn, i)) {
            cells.push_back(trim(drawn.substr(begin, i - begin)));
            i += v;
            begin = i;
        } else {
            ++i;
        }
    }
    cells.push_back(trim(drawn.substr(begin)));
    if (cells.size() > 1 && cells.front().empty() && verticalAt(drawn, 0))
        cells.erase(cells.begin());
    if (cells.size() > 1 && cells.back().empty())
        cells.pop_back();
}

// The fields of a delimited line; a field in quotes may hold the separator and "" for a quote.
// False when a quote is not closed on its line.
bool fieldsOf(std::string_view line, char separator, std::vector<std::string> &fields)
{
    // The line В;019305;4;"Bread; ""rye""" gives four fields, the last being Bread; "rye". A
    // separator at the end of the line gives one more, empty field. pos never passes line.size(),
    // so the substr below cannot throw.
    std::size_t pos = 0;
    for (;;) {
        std::string field;
        // Only spaces are skipped, since a tab may be the separator itself.
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos < line.size() && line[pos] == '"') {
            for (++pos;; ++pos) {
                // The line ended inside the quotes: what was gathered is still handed over as the
                // last field, so the caller can report the quote and read the row all the same.
                if (pos >= line.size()) {
                    fields.push_back(std::move(field));
                    return false;
                }
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        field += '"';
                        ++pos;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos];
            }
        }
        // Whatever stands between a closing quote and the next separator is joined to the field;
        // for a field without quotes this takes the whole of it.
        const std::size_t end = line.find(separator, pos);
        field += line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        fields.push_back(std::string(trim(field)));
        if (end == std::string_view::npos)
            return true;
        pos = end + 1;
    }
}

// Splits the lines of a text, each without its line break and carriage return.
template<typename F>
void forEachLine(std::string_view text, F &&f)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Numbers start at 1 and count blank lines too, so they match the lines an editor shows.
    for (std::size_t number = 1; !text.empty(); ++number) {
        // Without a last line break find gives npos, and the minimum makes the rest of the text
        // the line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        // The length is tested before the carriage return is taken off, so that byte counts too.
        // Lines after the one where the callback returned false are not tested.
        if (end > maxLineBytes)
            throw lineTooLong(number);
        std::string_view line = text.substr(0, end);
        // The last line may have no break to step over; without the minimum the prefix would be
        // longer than the text, which string_view does not allow.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!f(number, line))
            return;
    }
}

// The cells of a line, however drawn; `quoteOpen` tells a delimited line whose quote is not closed.
std::vector<std::string> cellsOf(std::string_view line, const Drawing &drawing, bool &quoteOpen)
{
    // The cells are copied into strings because a quoted field with "" differs from the bytes of
    // its line and cannot be a view into it.
    std::vector<std::string> cells;
    quoteOpen = false;
    if (drawing.borders) {
        std::vector<std::string_view> views;
        cellsBetweenBorders(line, views);
        for (const std::string_view v : views)
            cells.emplace_back(v);
    } else {
        quoteOpen = !fieldsOf(line, drawing.separator, cells);
    }
    return cells;
}

// A look at one line for the mark of an amendment, with the drawing it is in.
std::optional<Drawing> markOf(std::string_view line)
{
    const std::string_view trimmed = trim(line);
    if (trimmed.empty() || shapeOf(trimmed) != LineShape::Cells)
        return std::nullopt;
    // More than one drawing may fit a line, so each is tried until one puts a rubric or its title
    // into the first cell. For В;019305;4;Bread, rolls the semicolon comes first and gives "В" and
    // "019305", which settles it before the comma is tried.
    std::vector<Drawing> drawings;
    if (hasBorder(trimmed))
        drawings.push_back({true, ';'});
    for (const char separator : {';', '\t', ','}) {
        if (trimmed.find(separator) != std::string_view::npos)
            drawings.push_back({false, separator});
    }
    for (const Drawing &drawing : drawings) {
        bool quoteOpen = false;
        const std::vector<std::string> cells = cellsOf(trimmed, drawing, quoteOpen);
        if (cells.size() < 2)
            continue;
        // Either the column title or a first row will do, so a table without titles is found too.
        // A single letter is weak evidence, hence the six digits demanded beside it.
        if (isRubricTitle(cells[0]) && cells.size() >= 3)
            return drawing;
        if (rubricOf(cells[0]) && cells[1].size() == 6 && allDigits(cells[1]))
            return drawing;
    }
    return std::nullopt;
}

// Counts nonblank lines that bear no mark.
constexpr int linesLooked = 400;

struct Mark
{
    // Counted from 1 with the blank lines included, which leaves 0 free in readAmendment for a
    // text without a mark.
    std::size_t line;
    Drawing drawing;
};

std::optional<Mark> findMark(std::string_view text)
{
    std::optional<Mark> mark;
    int looked = 0;
    forEachLine(text, [&](std::size_t number, std::string_view line) {
        if (trim(line).empty())
            return true;
        if (const std::optional<Drawing> drawing = markOf(line)) {
            mark = Mark{number, *drawing};
            return false;
        }
        // The line was tested before it is counted, so a mark on the 400th nonblank line is still
        // found and the search ends after that line.
        return ++looked < linesLooked;
    });
    return mark;
}

// The signs a number such as 15/2015 or 15-2015 is made of; the first other byte, a space for
// instance, ends it.
bool isWordByte(char c)
{
    return (c >= '0' && c <= '9') || c == '/' || c == '-';
}

// «Изменение N 15/2015 ОКУН» (or with №): the number after the sign.
std::optional<std::string> titleNumber(std::string_view line)
{
    // The search does not fold case, so both spellings are listed. In «Изменение N 15/2015 ОКУН»
    // the text after the word is trimmed, the N taken off, and the digits and slash up to the
    // space give "15/2015". A word without a sign after it, or a sign without a digit after it,
    // gives no number.
    for (const std::string_view word : {"Изменение", "ИЗМЕНЕНИЕ"}) {
        const std::size_t at = line.find(word);
        if (at == std::string_view::npos)
            continue;
        std::string_view rest = trim(line.substr(at + word.size()));
        if (rest.starts_with("N"))
            rest.remove_prefix(1);
        else if (rest.starts_with("\xE2\x84\x96")) // №
            rest.remove_prefix(3);
        else
            continue;
        rest = trim(rest);
        std::size_t end = 0;
        while (end < rest.size() && isWordByte(rest[end]))
            ++end;
        if (end > 0 && isDigit(rest.front()))
            return std::string(rest.substr(0, end));
    }
    return std::nullopt;
}

// The first dd.mm.yyyy on a line.
std::string firstDate(std::string_view line)
{
    // Goes by the shape of the digits and dots, not by the calendar. The bytes on both sides must
    // not be digits, so "101.02.2015" does not yield "01.02.2015". An empty result means no date,
    // and beforeTable then goes on looking.
    for (std::size_t i = 0; i + 10 <= line.size(); ++i) {
        const std::string_view d = line.substr(i, 10);
        if (allDigits(d.substr(0, 2)) && d[2] == '.' && allDigits(d.substr(3, 2)) && d[5] == '.' && allDigits(d.substr(6, 4))
            && (i == 0 || !isDigit(line[i - 1])) && (i + 10 == line.size() || !isDigit(line[i + 10])))
            return std::string(d);
    }
    return {};
}

// Knows the row "1 | 2 | 3 | 4" that numbers the columns under their titles; the cells must count
// up from 1 without a gap.
bool isColumnNumbers(const std::vector<std::string> &cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] != std::to_string(i + 1))
            return false;
    }
    return cells.size() >= 3;
}

// The row as the messages name it: "В 019305".
std::string rowName(const AmendmentRow &row) { return std::string(letterOf(row.rubric)) + ' ' + row.code; }

void problemsInOrder(std::vector<AmendmentProblem> &problems)
{
    // The sort is stable so that several problems of one line stay in the order they were found.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const AmendmentProblem &a, const AmendmentProblem &b) { return a.line < b.line; });
}

} // namespace


namespace {

// The reading of an amendment's text, whatever it comes in: the lines before its table, where the
// title and date are, and then the table's rows as cells.
class AmendmentReading final
{
public:
    // A line before the table: the title may go on over the lines after it, with the date.
    void beforeTable(std::size_t number, std::string_view line)
    {
        // A date counts only from the title line on, so one printed above the title is passed
        // over. The first title with a number wins, and the first date at or after it; later ones
        // change nothing.
        if (m_amendment.number && m_amendment.dated.empty())
            m_amendment.dated = firstDate(line);
        if (!m_amendment.number) {
            if (std::optional<std::string> n = titleNumber(line)) {
                m_amendment.number = std::move(n);
                m_amendment.titleLine = number;
                m_amendment.dated = firstDate(line);
            }
        }
    }

    // A line of the table that is no row (blank, a rule, text around the table) ends the row above.
    void noRow() { m_inRow = false; }

    // Takes cells in the order rubric, code, control number, name. They are sorted out step by
    // step: blank lines and titles first, then the continuation of a name, then rows without a
    // known rubric, and last the proper rows. Code and control number are stored as written, since
    // applyAmendment checks them.
    void row(std::size_t number, std::vector<std::string> cells, bool quoteOpen)
    {
        // The row is still read after this, with its last field reaching to the end of the line.
        if (quoteOpen)
            m_amendment.problems.push_back(
                {.kind = AmendmentProblem::Kind::QuoteNotClosed, .line = number, .message = "a quoted field is not closed"});
        // Short rows are padded so that cells[0] to cells[3] can be indexed below. Longer rows are
        // not cut, or the field count test further down could not see them.
        cells.resize(std::max<std::size_t>(cells.size(), 4));
        if (std::all_of(cells.begin(), cells.end(), [](const std::string &c) { return c.empty(); })) {
            m_inRow = false;
            return;
        }
        // Titles and column numbers may come again in the middle of the table after a page break,
        // so they are looked for on every row and not just at the top.
        if (isRubricTitle(cells[0]) || cells[0] == "рика" || isColumnNumbers(cells)
            || (cells[0].empty() && (cells[1].starts_with("Код") || cells[1].starts_with("КОД")))) {
            m_inRow = false;
            return;
        }
        const std::optional<Rubric> rubric = rubricOf(cells[0]);
        if (!rubric) {
            // A row such as "│ │ │ │ and rolls │" carries text in the name column alone. m_inRow
            // is set only right after a row is stored, so rows.back() exists here; with no row
            // open the text is left out.
            if (cells[0].empty() && cells[1].empty() && cells[2].empty()) {
                // The name goes on from the row above.
                if (m_inRow)
                    appendCollapsed(m_amendment.rows.back().name, cells[3]);
                return;
            }
            m_inRow = false;
            // Before the first row an unknown word in the first cell is taken for a heading. A row
            // with an empty first cell but a code or control number is reported even there.
            if (!m_rowsBegun && !cells[0].empty())
                return; // titles before the first row
            if (cells[0].empty())
                m_amendment.problems.push_back({.kind = AmendmentProblem::Kind::NoRubric,
                                                .line = number,
                                                .message = "a row with the code \"" + cells[1] + "\" and no rubric",
                                                .code = cells[1]});
            else
                m_amendment.problems.push_back({.kind = AmendmentProblem::Kind::UnknownRubric,
                                                .line = number,
                                                .message = "the rubric \"" + excerpt(cells[0]) + "\" is none of А, В, И",
                                                .value = excerpt(cells[0])});
            return;
        }
        // Set before the field count is tested, so that a row with too many fields also ends the
        // headings and later unknown rubrics are reported.
        m_rowsBegun = true;
        // A separator inside a name without quotes shows up here: В;019305;4;Bread; rolls has 5
        // fields. The row is not stored, and with m_inRow off the lines that continue it cannot
        // slip into the name of the row before.
        if (cells.size() > 4) {
            m_amendment.problems.push_back({.kind = AmendmentProblem::Kind::WrongFieldCount,
                                            .line = number,
                                            .message = std::to_string(cells.size()) + " fields where 4 are expected",
                                            .count = cells.size()});
            m_inRow = false;
            return;
        }
        AmendmentRow row;
        row.line = number;
        row.rubric = *rubric;
        row.code = cells[1];
        row.contr = cells[2];
        appendCollapsed(row.name, cells[3]);
        m_amendment.rows.push_back(std::move(row));
        m_inRow = true;
    }

    // Moves the result out, so it is to be called once, after the last line.
    [[nodiscard]] Amendment take()
    {
        problemsInOrder(m_amendment.problems);
        return std::move(m_amendment);
    }

private:
    Amendment m_amendment;
    // True while the last stored row may still gain text for its name.
    bool m_inRow = false;
    // Turns true at the first row with a known rubric and stays so, through page breaks and
    // repeated titles.
    bool m_rowsBegun = false;
};

} // namespace

#ifdef OKUN_PAGES
namespace {

// A row of a page's tables that only an amendment has: the rubric's column title, or a rubric
// before a code.
bool isPageMark(const PageRow &row)
{
    // Rows with table number 0 are no part of an amendment's table and can bear no mark. The
    // conditions below are those of markOf, so a page and a text are recognised by the same signs.
    if (row.table == 0 || row.cells.size() < 2)
        return false;
    return (isRubricTitle(row.cells[0]) && row.cells.size() >= 3)
        || (rubricOf(row.cells[0]) && row.cells[1].size() == 6 && allDigits(row.cells[1]));
}

// The rows of a page's tables looked through for the mark of an amendment, as a text's first lines
// are, within the page's first bytes: a page whose classifier is in <pre>, with no table rows at
// all, is not read through to its end for it.
constexpr std::size_t pageRowsLooked = 400;
// 4 << 20 is 4194304 bytes, or 4 MiB.
constexpr std::size_t pageBytesLooked = std::size_t(4) << 20;

std::optional<std::size_t> pageAmendmentMark(std::string_view text)
{
    // The cut is moved back to the last "<" at or before the limit, so that the shortened page
    // does not end in the middle of a tag.
    if (text.size() > pageBytesLooked) {
        const std::size_t tag = text.rfind('<', pageBytesLooked);
        text = text.substr(0, tag == std::string_view::npos ? pageBytesLooked : tag);
    }
    std::optional<std::size_t> mark;
    std::size_t looked = 0;
    readPageRows(text, [&](const PageRow &row) {
        if (isPageMark(row))
            mark = row.line;
        // Rows of table 0 are let through without being counted, because || stops before the
        // increment; for those the byte limit is the bound.
        return !mark && (row.table == 0 || ++looked < pageRowsLooked);
    });
    return mark;
}

// An amendment on a page: its title and date in the text and tables before its first table with
// the rubric column; its rows those of the tables that have that column (a page break splits the
// table, its titles repeated); the page's other tables and text are none of it.
Amendment readPageAmendment(std::string_view text)
{
    // The page is gone through twice. The mark may come after other rows of its table, so the rows
    // are all kept until it is known which tables have one; only then can they be told apart.
    std::vector<PageRow> rows;
    std::unordered_set<std::size_t> amendmentTables;
    readPageRows(text, [&](const PageRow &row) {
        if (isPageMark(row))
            amendmentTables.insert(row.table);
        rows.push_back(row);
        return true;
    });
    AmendmentReading reading;
    bool tableBegun = false;
    std::string joined;
    for (PageRow &row : rows) {
        const bool ofAmendment = amendmentTables.count(row.table) != 0;
        // Once on, this stays on: rows of other tables after the first amendment table are no
        // longer searched for a title, they just close the row above.
        tableBegun = tableBegun || ofAmendment;
        if (!tableBegun) {
            // The cells are joined into one line because the word, the number and the date of the
            // title may stand in separate cells.
            joined.clear();
            for (const std::string &cell : row.cells)
                appendCollapsed(joined, cell);
            reading.beforeTable(row.line, joined);
        } else if (ofAmendment) {
            reading.row(row.line, std::move(row.cells), false);
        } else {
            reading.noRow();
        }
    }
    return reading.take();
}

} // namespace
#endif

// Gives the line of the first mark, or nothing. A SourceError on the way also counts as no mark,
// so callers can ask this of any input without catching it.
std::optional<std::size_t> amendmentMark(std::string_view text, bool page)
{
    try {
#ifdef OKUN_PAGES
        if (page || looksLikePage(text))
            return pageAmendmentMark(text);
#else
        (void)page;
#endif
        if (const std::optional<Mark> mark = findMark(text))
            return mark->line;
    } catch (const SourceError &) {
        // A line too long for a classifier is told by the reader.
    }
    return std::nullopt;
}

// Unlike amendmentMark it lets a SourceError through to the caller, who has to turn it into a
// message for the user.
Amendment readAmendment(std::string_view text, bool page)
{
#ifdef OKUN_PAGES
    if (page || looksLikePage(text))
        return readPageAmendment(text);
#else
    (void)page;
#endif
    const std::optional<Mark> mark = findMark(text);
    const Drawing drawing = mark ? mark->drawing : Drawing{};
    // Line numbers start at 1, so with 0 no line counts as being before the table. The line of the
    // mark itself goes to the table branch, as it may already be the first row.
    const std::size_t tableFrom = mark ? mark->line : 0;
    AmendmentReading reading;
    forEachLine(text, [&](std::size_t number, std::string_view line) {
        if (number < tableFrom) {
            reading.beforeTable(number, line);
            return true;
        }
        const std::string_view trimmed = trim(line);
        // In a bordered table a line without a border is text between its parts. Delimited tables
        // have no such sign, so there each line shaped as cells goes to row(), which sorts out
        // headings and unknown rubrics.
        if (trimmed.empty() || shapeOf(trimmed) != LineShape::Cells || (drawing.borders && !hasBorder(trimmed))) {
            reading.noRow(); // text around the table
            return true;
        }
        bool quoteOpen = false;
        std::vector<std::string> cells = cellsOf(trimmed, drawing, quoteOpen);
        reading.row(number, std::move(cells), quoteOpen);
        return true;
    });
    return reading.take();
}


// Leaves its arguments as they are and returns entries even when there are problems; the caller
// decides whether they may be used. Rows with a malformed, repeated, already present or absent
// code are left out of the result, while rows with a doubtful control number or name are reported
// and still applied.
AmendedClassifier applyAmendment(const std::vector<SourceEntry> &classifier, const std::vector<std::string> &applied,
                                 const Amendment &amendment)
{
    AmendedClassifier result;
    std::vector<AmendmentProblem> &problems = result.problems;
    problems = amendment.problems;
    if (amendment.number && std::find(applied.begin(), applied.end(), *amendment.number) != applied.end())
        problems.push_back({.kind = AmendmentProblem::Kind::AppliedBefore,
                            .line = amendment.titleLine,
                            .message = "the amendment " + *amendment.number + " has been applied to this classifier before",
                            .value = *amendment.number});

    // Where each code stands in the classifier (its first entry).
    std::unordered_map<std::string_view, std::size_t> at;
    // The keys are views of the codes in the classifier, which must stay in place while the map is
    // used. emplace ignores a code met again, so changes and annulments touch the first entry with
    // that code.
    at.reserve(classifier.size());
    for (std::size_t i = 0; i < classifier.size(); ++i)
        at.emplace(classifier[i].code, i);

    std::unordered_map<std::string_view, std::size_t> amendedAt; // code -> line of its first row
    std::vector<const AmendmentRow *> removed;
    std::vector<const AmendmentRow *> added;
    // Both vectors run parallel to the classifier and are indexed by the places kept in `at`.
    std::vector<std::optional<const AmendmentRow *>> changed(classifier.size());
    std::vector<bool> gone(classifier.size(), false);
    for (const AmendmentRow &row : amendment.rows) {
        // Returns the problem just added so that the caller can fill in further fields. The
        // reference holds only until the next push_back, which may move the vector's elements.
        const auto problem = [&](AmendmentProblem::Kind kind, std::string message) -> AmendmentProblem & {
            problems.push_back({.kind = kind, .line = row.line, .message = std::move(message), .code = row.code});
            return problems.back();
        };
        // This comes first because controlNumber and codeValue further down work on the digits of
        // the code.
        if (!isClassifierCode(row.code)) {
            problem(AmendmentProblem::Kind::CodeNotSixDigits, "the code \"" + row.code + "\" is not six digits");
            continue;
        }
        // The code is noted before the checks below, so a second row for it is refused even when
        // the first one is refused there. Annulling and including one code in the same amendment
        // is therefore a problem too.
        if (const auto [first, isNew] = amendedAt.emplace(row.code, row.line); !isNew) {
            problem(AmendmentProblem::Kind::CodeRepeated,
                    row.code + " is amended already, at line " + std::to_string(first->second))
                .otherLine = first->second;
            continue;
        }
        const auto there = at.find(row.code);
        if (row.rubric == Rubric::Include && there != at.end()) {
            problem(AmendmentProblem::Kind::CodeThere, rowName(row) + ": the classifier has this code already");
            continue;
        }
        // Past this test `there` points to an entry for every change and annulment, which the
        // switch below relies on.
        if (row.rubric != Rubric::Include && there == at.end()) {
            problem(AmendmentProblem::Kind::CodeNotThere, rowName(row) + ": the classifier has no such code");
            continue;
        }
        // The comparison is between texts of one character, so "04" does not match an expected
        // "4".
        const std::string expected(1, static_cast<char>('0' + controlNumber(row.code)));
        // Only a new entry must bring a control number. A change may leave it out and then keeps
        // the old one, and a wrong one is reported for any rubric.
        if (row.contr.empty() && row.rubric == Rubric::Include) {
            problem(AmendmentProblem::Kind::NoControlNumber,
                    rowName(row) + " has no control number; by its code it is " + expected)
                .expected = expected;
        } else if (!row.contr.empty() && row.contr != expected) {
            AmendmentProblem &p = problem(AmendmentProblem::Kind::WrongControlNumber,
                                          "the control number of " + rowName(row) + " is \"" + row.contr
                                              + "\"; by its code it is " + expected);
            p.value = row.contr;
            p.expected = expected;
        }
        // An annulment needs no name. The limit is in bytes, and a Cyrillic letter takes two in
        // UTF-8, so it is reached at about half as many letters.
        if (row.rubric != Rubric::Annul) {
            if (row.name.empty())
                problem(AmendmentProblem::Kind::NoName, rowName(row) + " has no name");
            else if (row.name.size() > maxNameBytes)
                problem(AmendmentProblem::Kind::NameTooLong,
                        "the name of " + rowName(row) + " is " + std::to_string(row.name.size())
                            + " bytes long; the viewer shows only its first " + std::to_string(maxNameBytes))
                    .count = row.name.size();
        }
        switch (row.rubric) {
        case Rubric::Include:
            added.push_back(&row);
            break;
        case Rubric::Change:
            changed[there->second] = &row;
            break;
        case Rubric::Annul:
            gone[there->second] = true;
            removed.push_back(&row);
            break;
        }
    }

    // The codes that the amended classifier has, sorted, for its groups, sections and what stays
    // below them.
    std::vector<int> codes;
    codes.reserve(classifier.size() + added.size());
    for (std::size_t i = 0; i < classifier.size(); ++i) {
        // Entries with another kind of code stay in the classifier but take no part in the checks
        // of sections and groups, which need the code as a number.
        if (!gone[i] && isClassifierCode(classifier[i].code))
            codes.push_back(codeValue(classifier[i].code));
    }
    for (const AmendmentRow *row : added)
        codes.push_back(codeValue(row->code));
    std::sort(codes.begin(), codes.end());
    const auto has = [&codes](int code) { return std::binary_search(codes.begin(), codes.end(), code); };
    for (const AmendmentRow *row : added) {
        const int code = codeValue(row->code);
        // For 019305 the value is 19305, its section 10000 and its group 19000. The codes include
        // those added by this amendment, so an entry may come together with its new section or
        // group in any order of rows.
        const int section = code / 10000 * 10000;
        const int group = code / 1000 * 1000;
        if (section != code && !has(section))
            problems.push_back({.kind = AmendmentProblem::Kind::NoSection,
                                .line = row->line,
                                .message = rowName(*row) + " comes without its section " + codeText(section),
                                .code = row->code,
                                .value = codeText(section)});
        // For 010305 the group would be 10000, the same as the section, and is not reported twice.
        if (group != code && group != section && !has(group))
            problems.push_back({.kind = AmendmentProblem::Kind::NoGroup,
                                .line = row->line,
                                .message = rowName(*row) + " comes without its group " + codeText(group),
                                .code = row->code,
                                .value = codeText(group)});
    }
    for (const AmendmentRow *row : removed) {
        const int code = codeValue(row->code);
        // How many codes lie under the removed one: 10000 for 020000, 1000 for 019000, none for
        // 019305, which needs no check.
        const int span = code % 10000 == 0 ? 10000 : code % 1000 == 0 ? 1000 : 0;
        if (span == 0)
            continue;
        // The codes are sorted, so the first one above the removed code tells enough. With 019000
        // annulled and 019305 kept, 19305 is below 19000 + 1000 and is reported. Annulled codes
        // are not in the list, so a group removed with its entries raises nothing.
        const auto below = std::upper_bound(codes.begin(), codes.end(), code);
        if (below != codes.end() && *below < code + span)
            problems.push_back({.kind = AmendmentProblem::Kind::KeepsEntries,
                                .line = row->line,
                                .message = rowName(*row) + ": the " + (span == 10000 ? "section" : "group")
                                    + " keeps " + codeText(*below) + " below it",
                                .code = row->code,
                                .value = codeText(*below)});
    }
    // The problems were added in several passes, those of the reading first, so they have to be
    // put in the order of lines again.
    problemsInOrder(problems);

    // The amended classifier in its order: each new entry after the kept entry with the greatest
    // code below its own, new entries after the same one in the order of their codes.
    std::vector<std::pair<std::string_view, std::size_t>> kept; // code, place in the classifier
    // This sorted copy serves for searching; the result keeps the classifier's own order, whatever
    // it is.
    kept.reserve(classifier.size());
    for (std::size_t i = 0; i < classifier.size(); ++i) {
        if (!gone[i])
            kept.emplace_back(classifier[i].code, i);
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::pair<std::size_t, const AmendmentRow *>> placed; // after the classifier's entry n - 1 (0: first)
    placed.reserve(added.size());
    for (const AmendmentRow *row : added) {
        // With 019000 at place 7 and 019400 at place 8, a new 019305 finds 019400, steps back to
        // 019000 and gets 8, that is, right after entry 7. Six digits of equal width sort as text
        // the way they do as numbers. With nothing below it the new entry gets 0 and goes to the
        // front.
        const auto above = std::lower_bound(kept.begin(), kept.end(), std::pair<std::string_view, std::size_t>(row->code, 0));
        placed.emplace_back(above == kept.begin() ? 0 : std::prev(above)->second + 1, row);
    }
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second->code < b.second->code;
    });
    result.entries.reserve(kept.size() + added.size());
    auto next = placed.begin();
    // `next` only moves forward, so this works just because placed is sorted by place and the
    // calls come with growing numbers. The added entries carry the line of the amendment.
    const auto addPlaced = [&](std::size_t after) {
        for (; next != placed.end() && next->first == after; ++next)
            result.entries.push_back({.line = next->second->line,
                                      .code = next->second->code,
                                      .contr = next->second->contr,
                                      .name = next->second->name});
    };
    addPlaced(0);
    for (std::size_t i = 0; i < classifier.size(); ++i) {
        if (!gone[i]) {
            SourceEntry entry = classifier[i];
            if (const std::optional<const AmendmentRow *> change = changed[i]) {
                // A change always replaces the name, even with an empty one, which has been
                // reported as NoName by then. An empty control number means that the old one
                // stays.
                entry.name = (*change)->name;
                if (!(*change)->contr.empty())
                    entry.contr = (*change)->contr;
            }
            result.entries.push_back(std::move(entry));
        }
        addPlaced(i + 1);
    }
    return result;
}

namespace {

namespace fs = std::filesystem;

// The numbers are held twice for two uses: applied has those that are not NULL, to recognise an
// amendment that comes again, and amendments has the full records, to be written back.
struct Classifier
{
    std::vector<SourceEntry> entries;
    std::vector<std::string> applied; // the numbers in AMENDMENTS
    std::vector<std::pair<std::optional<std::string>, std::array<std::string, 2>>> amendments; // number; dated, applied
};

ImportError databaseUnreadable(const ImportOptions &options, const std::string &words)
{
    return ImportError(ImportError::Kind::InputUnreadable, options.database + ": cannot be read: " + words + "; nothing written",
                       options.database, 0, words);
}

// The classifier in the database, read through the viewer's confined read-only connection under
// its bounds: its entries in the engine's order, and the amendments it has applied.
Classifier readClassifierDatabase(const ImportOptions &options)
{
    // The connection makes an empty file where none lies; an amendment has nothing to amend there.
    std::error_code error;
    // symlink_status does not follow a link, so a link with a missing target counts as there. The
    // error_code keeps a failed look from throwing; it then counts as no file.
    if (!fs::exists(fs::symlink_status(platform::filePath(options.database), error)))
        throw ImportError(ImportError::Kind::InputUnreadable, options.database + ": no such file; an amendment is applied to an existing classifier",
                          options.database, 0, "no such file");
    loadEngine(options);
    Classifier classifier;
    try {
        ZConnection connection;
        connection.setDatabase(options.database);
        connection.setLibraryLocation(options.engine.empty() ? engineBeside(options.database) : options.engine);
        connection.connect();
        {
            // The inner block ends the table's life before the queries below are run.
            ZTable table;
            // The fields as the viewer's table has them: CODE, NAME, CONTR.
            table.addField("CODE", 24, 24);
            table.addField("NAME", 1200, 1200);
            table.addField("CONTR", 4, 4);
            table.setConnection(&connection);
            table.setTableName("OKUN");
            table.setKeyField("CODE");
            table.open();
            classifier.entries.reserve(static_cast<std::size_t>(table.rowCountAll()));
            // Values are asked for by the order of the addField calls, so 1 is the name and 2 the
            // control number. NULL becomes an empty text, and the line is 0 because these entries
            // come from no source text.
            for (ZTable::Row row = 0; row < table.rowCountAll(); ++row)
                classifier.entries.push_back({.line = 0,
                                              .code = std::string(table.value(row, 0).value_or("")),
                                              .contr = std::string(table.value(row, 2).value_or("")),
                                              .name = std::string(table.value(row, 1).value_or(""))});
            table.close();
        }
        // The table is looked up first because a database may have no AMENDMENTS, and selecting
        // from a missing table is an error in SQLite, which would be reported as an unreadable
        // database.
        ZReadOnlyQuery tables;
        tables.setConnection(&connection);
        tables.setSQL("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'AMENDMENTS'");
        tables.open();
        const bool kept = tables.recordCount() > 0;
        tables.close();
        if (kept) {
            ZReadOnlyQuery amendments;
            amendments.setConnection(&connection);
            amendments.setSQL("SELECT NUMBER, DATED, APPLIED FROM AMENDMENTS");
            amendments.open();
            for (amendments.first(); !amendments.eof(); amendments.next()) {
                // A record without a number is kept for writing back but cannot be compared with a
                // new amendment.
                const std::optional<std::string_view> number = amendments.fieldValue("NUMBER");
                if (number)
                    classifier.applied.emplace_back(*number);
                classifier.amendments.push_back(
                    {number ? std::optional<std::string>(*number) : std::nullopt,
                     {std::string(amendments.fieldValue("DATED").value_or("")),
                      std::string(amendments.fieldValue("APPLIED").value_or(""))}});
            }
            amendments.close();
        }
        connection.disconnect();
    } catch (const EDatabaseError &failure) {
        throw databaseUnreadable(options, failure.what());
    }
    return classifier;
}

// The day, in UTC, as yyyy-mm-dd.
std::string today()
{
    // The clock counts from the Unix epoch in UTC, so flooring to days gives the UTC day, which
    // near midnight may differ from the local one.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

} // namespace

// Returns quietly when the input bears no mark of an amendment; otherwise it throws with the line
// of the mark.
void refuseAmendment(const ImportOptions &options, std::string_view text)
{
    const std::optional<std::size_t> line = amendmentMark(text, options.page);
    if (!line)
        return;
    throw inputFailure(ImportError::Kind::BadInput, options.input, *line,
                       "this is an amendment of the classifier, not the classifier; apply it to a classifier's "
                       "database with okunmkdb --amend",
                       std::string(amendmentRefusal));
}

namespace {

// The amendment `options.input`, read whole and checked to be one.
Amendment readAmendmentInput(const ImportOptions &options, const InputText &input)
{
    input.checkRest();
    // Asked before the full reading, so that some other file gets this one clear message instead
    // of a list of problems about its lines.
    if (!amendmentMark(input.text(), options.page))
        throw ImportError(ImportError::Kind::NoEntries,
                          options.input + ": not an amendment: none of its first lines has the rubric column (А, В, И) "
                                          "before the code",
                          options.input);
    Amendment amendment;
    try {
        amendment = readAmendment(input.text(), options.page);
    } catch (const SourceError &error) {
        throw inputFailure(ImportError::Kind::BadInput, options.input, error.line(), error.what());
    }
    // Problems without any rows are let through, since they tell the user more than this message
    // would.
    if (amendment.rows.empty() && amendment.problems.empty())
        throw ImportError(ImportError::Kind::NoEntries, options.input + ": no rows: not one row with a rubric and a code",
                          options.input);
    return amendment;
}

} // namespace

// Writes nothing to the database. Without one it still lists the changes, but then has just the
// problems found in reading the text.
AmendmentPreview previewAmendment(const ImportOptions &options, ImportStop &stop)
{
    AmendmentPreview preview;
    const InputText input(options, [&](std::size_t, std::size_t) { stop.throwIfRequested(options); });
    preview.encoding = input.encoding();
    const Amendment amendment = readAmendmentInput(options, input);
    preview.number = amendment.number;
    preview.text = std::make_shared<const InputLines>(input.sharedText());
    stop.throwIfRequested(options);
    std::error_code error;
    preview.classifierThere = fs::exists(fs::symlink_status(platform::filePath(options.database), error));
    // The views in names point into the classifier's entries. That is why classifier is declared
    // outside the if: the loop over the rows further down still reads them.
    std::unordered_map<std::string_view, std::string_view> names;
    Classifier classifier;
    if (preview.classifierThere) {
        classifier = readClassifierDatabase(options);
        // The first of several entries with one code gives its name, the same entry that
        // applyAmendment would amend.
        for (const SourceEntry &entry : classifier.entries)
            names.emplace(entry.code, entry.name);
        stop.throwIfRequested(options);
        AmendedClassifier amended = applyAmendment(classifier.entries, classifier.applied, amendment);
        preview.problems = std::move(amended.problems);
        preview.entries = amended.entries.size();
    } else {
        preview.problems = amendment.problems;
    }
    // Every row read is listed, also those applyAmendment left out because of a problem. The old
    // name is empty for a code the classifier lacks, the new one for an annulment.
    for (const AmendmentRow &row : amendment.rows) {
        const auto there = names.find(row.code);
        preview.changes.push_back({.line = row.line,
                                   .rubric = row.rubric,
                                   .code = row.code,
                                   .oldName = there == names.end() ? std::string() : std::string(there->second),
                                   .newName = row.rubric == Rubric::Annul ? std::string() : row.name});
    }
    (void)preview.text->count();
    return preview;
}

// Input and database are both read to the end and merged before the writer is made, so a failure
// in any of those steps comes before any writing.
AmendmentSummary amendClassifier(const ImportOptions &options, ImportStop &stop, std::ostream &out)
{
    AmendmentSummary summary;
    const InputText input(options, [&](std::size_t, std::size_t) { stop.throwIfRequested(options); });
    summary.encoding = input.encoding();
    const Amendment amendment = readAmendmentInput(options, input);
    summary.number = amendment.number;
    summary.rows = amendment.rows.size();
    stop.throwIfRequested(options);
    const Classifier classifier = readClassifierDatabase(options);
    stop.throwIfRequested(options);
    const AmendedClassifier amended = applyAmendment(classifier.entries, classifier.applied, amendment);
    for (const AmendmentProblem &problem : amended.problems)
        out << options.input << ':' << problem.line << ": " << problem.message << '\n';
    // The counts are filled in before the return below, so a check alone reports them as well.
    summary.entries = amended.entries.size();
    summary.problems = amended.problems.size();
    // One problem is enough to stop here unless acceptProblems is set; checkOnly stops even
    // without problems. In both cases `written` is not set.
    if (options.checkOnly || (!amended.problems.empty() && !options.acceptProblems))
        return summary;
    DatabaseWriter writer(options, stop);
    for (const SourceEntry &entry : amended.entries)
        writer.add(entry);
    // The writer gets the whole classifier and not the differences, so the records of earlier
    // amendments are handed over again with their dates, DATED first and APPLIED second.
    for (const auto &[number, dates] : classifier.amendments)
        writer.addAmendment(number, dates[0], dates[1]);
    // Recording the number is what lets a later run find this amendment in applied and report it
    // as AppliedBefore.
    writer.addAmendment(amendment.number, amendment.dated, today());
    writer.commit();
    // Set after commit has returned, so an exception from the writer leaves no summary that claims
    // success.
    summary.written = true;
    return summary;
}
