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
    Page,          // a web page saved from the browser: the rows of its tables
};

[[nodiscard]] const char *sourceFormName(SourceForm form);

// One entry as the input gives it; `line` is where it starts (1-based), and on a line too long
// to look through (a saved page's, see webpage.h) `column` is the byte in it where it starts
// (1-based; 0 for the others). Nothing is checked yet: the code and the control number are the
// cells' text, trimmed.
struct SourceEntry
{
    std::size_t line = 0;
    std::string code;
    std::string contr;
    std::string name;
    std::size_t column = 0;
};

// Something wrong with the input that does not stop the reading, at its line and, as an entry's
// place is given, its byte in that line. `kind` names it and the fields after `message` hold its
// facts; `message` is its sentence in English, as the command line prints it. A program that
// speaks another language words the kind and the facts itself.
struct SourceProblem
{
    enum class Kind {
        CodeNotSixDigits,         // code: the cell as it stands
        CodeRepeated,             // code; otherLine, otherColumn: where it stands first
        NoControlNumber,          // code; expected: the control number its code gives
        WrongControlNumber,       // code; found: the control number given; expected
        NoName,                   // code
        NameTooLong,              // code; bytes: the name's length (the most shown is maxNameBytes)
        NoSection,                // code; other: the section, not in the input
        NoGroup,                  // code; other: the group, not in the input
        ControlNumberWithoutCode, // found: the control number
        TextOutsideEntries,       // found: the text's beginning
        QuoteNotClosed,           // line: where the quoted field opens
        HeaderNotTitles,          // the first row is read as titles, but it names no columns
        WrongFieldCount,          // fields: in this row; expectedFields: as in the first row
    };

    std::size_t line = 0;
    std::size_t column = 0;
    Kind kind = Kind::CodeNotSixDigits;
    std::string message{};
    std::string code{};
    std::string found{};
    std::string expected{};
    std::string other{};
    std::size_t otherLine = 0;
    std::size_t otherColumn = 0;
    std::size_t bytes = 0;
    std::size_t fields = 0;
    std::size_t expectedFields = 0;
};

struct ParsedSource
{
    std::vector<SourceEntry> entries;
    std::vector<SourceProblem> problems; // what the reading found, in line order
};

// Told by a reader now and then (every few thousand entries or a megabyte of text) how far into
// its text it has come, as a byte offset; may throw to stop the reading.
using ReadingReached = std::function<void(std::size_t offset)>;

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

// The fault of a line beyond maxLineBytes.
[[nodiscard]] inline SourceError lineTooLong(std::size_t line)
{
    return SourceError(line, "the line is longer than " + std::to_string(maxLineBytes) + " bytes; this is not a classifier's text");
}
