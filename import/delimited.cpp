/*
 * Turns delimited text into classifier entries, collecting problems for rows it cannot use instead
 * of stopping at them. A reader walks the text once and hands over one record at a time, its
 * quotes resolved. The parser then decides from the first record that is not blank which field
 * holds the code, the control number and the name, and applies that order to the rest. Both append
 * to the same problem list, and only an overlong line, or a throwing progress callback, ends the
 * reading early. Codes and control numbers are trimmed here but not checked.
 */
#include "import/delimited.h"

#include "import/sourcetext.h"

#include <string>
#include <vector>

using namespace sourcetext;

namespace {

struct Record
{
    // Where the record starts; a quoted field with line breaks can make it end on a later line.
    std::size_t line = 0;
    std::vector<std::string> fields;
};

class DelimitedReader final
{
public:
    DelimitedReader(std::string_view text, char separator, std::vector<SourceProblem> &problems)
        : m_text(text), m_separator(separator), m_problems(problems)
    {
    }

    // A line break at the very end of the text adds no empty record, while a separator there does
    // add an empty last field: "a;b;" gives three fields.
    bool next(Record &record)
    {
        if (m_pos >= m_text.size())
            return false;
        record.line = m_line;
        record.fields.clear();
        for (;;) {
            std::string field;
            const bool more = readField(field);
            record.fields.push_back(std::move(field));
            if (!more)
                return true;
        }
    }

    [[nodiscard]] std::size_t position() const { return m_pos; }

private:
    // Must be called with m_pos still on the '\n': the length check leaves that byte out, and the
    // next line starts one past it.
    void newLine()
    {
        if (m_pos - m_lineStart > maxLineBytes)
            throw lineTooLong(m_line);
        ++m_line;
        m_lineStart = m_pos + 1;
    }

    // Reads one field; true when a separator follows it, false at the end of the record.
    bool readField(std::string &field)
    {
        // Skipped so that a quote after a separator and spaces still opens a quoted field.
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            // Kept because line breaks inside the quotes advance m_line before a missing end is
            // noticed.
            const std::size_t openedOn = m_line;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    m_problems.push_back({.line = openedOn,
                                          .kind = SourceProblem::Kind::QuoteNotClosed,
                                          .message = "a quoted field is not closed"});
                    return false;
                }
                const char c = m_text[m_pos];
                if (c == '"') {
                    // A doubled quote stands for one: "a ""b""" within quotes reads as a "b".
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '"') {
                        field += '"';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                if (c == '\n')
                    newLine();
                field += c;
                ++m_pos;
            }
        }
        // Unquoted text, or what follows a closing quote up to the separator.
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == m_separator) {
                ++m_pos;
                return true;
            }
            if (c == '\n') {
                newLine();
                ++m_pos;
                return false;
            }
            // Dropping '\r' lets CRLF text read as LF text does.
            if (c != '\r')
                field += c;
            ++m_pos;
        }
        // The last line may have no '\n', so newLine() never measures it.
        if (m_pos - m_lineStart > maxLineBytes)
            throw lineTooLong(m_line);
        return false;
    }

    std::string_view m_text;
    char m_separator;
    std::vector<SourceProblem> &m_problems;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_lineStart = 0;
};

bool isShortNumber(std::string_view field)
{
    const std::string_view t = trim(field);
    return allDigits(t) && t.size() <= 2;
}

} // namespace

ParsedSource parseDelimited(std::string_view text, char separator, const ReadingReached &reached)
{
    constexpr std::size_t recordsPerReport = 4096;
    std::size_t skipped = 0;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
        // Added back to the reader's positions, so that the offsets reported count from the start
        // of the caller's text.
        skipped = 3;
    }
    ParsedSource result;
    DelimitedReader reader(text, separator, result.problems);
    std::array<std::size_t, 3> at{0, 1, 2}; // field index of the code, the control number, the name
    std::size_t expected = 3;
    bool first = true;
    Record record;
    for (std::size_t records = 1; reader.next(record); ++records) {
        // Comes before the blank rows are passed over, so a long run of them still reports and can
        // be stopped.
        if (reached && records % recordsPerReport == 0)
            reached(skipped + reader.position());
        if (std::all_of(record.fields.begin(), record.fields.end(), [](const std::string &f) { return trim(f).empty(); }))
            continue;
        if (first) {
            first = false;
            const std::string_view lead = trim(record.fields[0]);
            // A first cell that does not begin with a digit marks a row of titles, which never
            // becomes an entry.
            if (lead.empty() || !isDigit(lead.front())) {
                std::array<std::optional<std::size_t>, 3> titled;
                for (std::size_t i = 0; i < record.fields.size(); ++i) {
                    if (const auto column = columnByTitle(record.fields[i]))
                        titled[*column] = i;
                }
                if (titled[ColumnCode] && titled[ColumnContr] && titled[ColumnName]) {
                    at = {*titled[ColumnCode], *titled[ColumnContr], *titled[ColumnName]};
                } else {
                    result.problems.push_back({.line = record.line,
                                               .kind = SourceProblem::Kind::HeaderNotTitles,
                                               .message = "the header's titles do not name the code, КЧ and name "
                                                          "columns; reading them as code, control number, name"});
                }
                // A first row of fewer fields cannot head the three columns.
                expected = std::max<std::size_t>(record.fields.size(), 3);
                continue;
            }
            // Without titles, the order code, name, control number shows in the data: in
            // "011100;Repair;5" the second field is no short number and the third is.
            if (record.fields.size() >= 3 && !isShortNumber(record.fields[1]) && isShortNumber(record.fields[2]))
                at = {0, 2, 1};
        }
        // Also keeps the indices in `at` within the record: each is below 3 or below the title
        // row's field count, and `expected` is no less than either.
        if (record.fields.size() != expected) {
            result.problems.push_back(
                {.line = record.line,
                 .kind = SourceProblem::Kind::WrongFieldCount,
                 .message = std::to_string(record.fields.size()) + (record.fields.size() == 1 ? " field" : " fields")
                     + " where " + std::to_string(expected) + " are expected"
                     + (record.fields.size() > expected ? " (a separator in a name without quotes?)" : ""),
                 .fields = record.fields.size(),
                 .expectedFields = expected});
            continue;
        }
        SourceEntry entry;
        entry.line = record.line;
        entry.code = trim(record.fields[at[ColumnCode]]);
        entry.contr = trim(record.fields[at[ColumnContr]]);
        appendCollapsed(entry.name, record.fields[at[ColumnName]]);
        result.entries.push_back(std::move(entry));
    }
    return result;
}
