#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The forms a classifier comes in, recognised from the text itself.
enum class SourceForm {
    Sql,           // statements that create and fill table OKUN
    PublishedText, // the official edition saved as text: a table in box characters, in '|', or in spaces or tabs
    Delimited,     // code, control number and name columns separated by commas, semicolons or tabs
};

[[nodiscard]] const char *sourceFormName(SourceForm form);

// One entry as the input gives it; `line` is where it starts (1-based). Nothing is checked yet:
// the code and the control number are the cells' text, trimmed.
struct SourceEntry
{
    std::size_t line = 0;
    std::string code;
    std::string contr;
    std::string name;
};

struct SourceProblem
{
    std::size_t line = 0;
    std::string message;
};

struct ParsedSource
{
    std::vector<SourceEntry> entries;
    std::vector<SourceProblem> problems; // what the reading found, in line order
};

// Longer lines are not a classifier's; a file without line breaks stops here and not after
// gigabytes.
inline constexpr std::size_t maxLineBytes = 65536;

// A fault that stops the reading at once, with the line where it was met.
class SourceError final : public std::runtime_error
{
public:
    SourceError(std::size_t line, const std::string &message) : std::runtime_error(message), m_line(line) {}
    [[nodiscard]] std::size_t line() const { return m_line; }

private:
    std::size_t m_line;
};

struct RecognisedForm
{
    SourceForm form;
    char separator = 0; // of a delimited file
};

// Looks at the first lines of UTF-8 text; nullopt when none of them looks like a classifier's.
[[nodiscard]] std::optional<RecognisedForm> recogniseForm(std::string_view text);

// The published text in any of its three drawings. A row with a code starts an entry; rows
// whose code and number cells are empty continue its name (the pieces joined by one space)
// until a blank row; amendment notes in parentheses, withdrawn codes and ranges (with their
// continuation rows), the column titles and the row of column numbers make no entries; text
// before the table is a preamble and skipped. Throws SourceError for a line beyond maxLineBytes,
// and with `checkUtf8` for a kept cell that is not well-formed UTF-8 (the borders and padding,
// most of such a text, are then never checked, which saves a pass over the whole file).
[[nodiscard]] ParsedSource parsePublishedText(std::string_view text, bool checkUtf8 = false);

// As parsePublishedText, handing the entries over to `deliver` (on the calling thread) in
// batches of about `batch`, each as soon as no later line can change it. Returns the problems.
std::vector<SourceProblem> readPublishedText(std::string_view text, bool checkUtf8,
                                            const std::function<void(std::vector<SourceEntry> &)> &deliver,
                                            std::size_t batch = 4096);

// What the reading says of a byte that is not UTF-8.
[[nodiscard]] std::string notUtf8Message(char byte);

// A delimited file: fields in double quotes may hold separators, doubled quotes and line breaks
// (a line break in a name reads as a space). A first row without a code is a header, whose
// column titles (CODE/NAME/CONTR or Код/КЧ/Наименование) give the column order; without one
// the order is code, control number, name, or code, name, control number when the first row's
// last field is the single digit. Throws SourceError for a line beyond maxLineBytes.
[[nodiscard]] ParsedSource parseDelimited(std::string_view text, char separator);
