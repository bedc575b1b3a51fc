#pragma once

// An amendment of the classifier («Изменение N 15/2015 ОКУН»): a table like the classifier's
// with the rubric in a column before the code, А (the position goes), В (a new position) or И
// (the position changes, its code stays), in the published text's drawing (box characters or
// '|') or in a delimited file. It is read whole, checked against the classifier as the whole
// amendment leaves it, and applied to a database (which may come from elsewhere, and is read
// through the viewer's confined connection) into a new file renamed over it, as an import is.
#include "import/classifiersource.h"
#include "import/importoptions.h"
#include "import/importsession.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Rubric { Annul, Include, Change };

struct AmendmentRow
{
    std::size_t line = 0;
    Rubric rubric = Rubric::Include;
    std::string code;
    std::string contr; // for И, empty: unchanged
    std::string name;
};

// What is wrong with an amendment's row, or with the amendment against the classifier it is
// applied to. As SourceProblem: `kind` and the facts after `message`, which is the English
// sentence okunmkdb prints.
struct AmendmentProblem
{
    enum class Kind {
        UnknownRubric,      // value: the first cell, which is none of А, В, И
        NoRubric,           // code: a row with a code and no rubric
        WrongFieldCount,    // count: the fields in the row (more than four)
        QuoteNotClosed,     // a quoted field that the line ends in
        CodeNotSixDigits,   // code: the cell as it stands
        CodeRepeated,       // code; otherLine: the row that amends it first
        CodeThere,          // code: В of a code that the classifier has
        CodeNotThere,       // code: И or А of a code that the classifier lacks
        NoControlNumber,    // code; expected
        WrongControlNumber, // code; value: the control number given; expected
        NoName,             // code
        NameTooLong,        // code; count: the name's bytes
        NoSection,          // code; value: the section, not in the amended classifier
        NoGroup,            // code; value: the group, not in the amended classifier
        KeepsEntries,       // code: А of a group or section; value: an entry that stays below it
        AppliedBefore,      // value: the amendment's number, which the database has applied
    };

    Kind kind = Kind::UnknownRubric;
    std::size_t line = 0;
    std::string message{};
    std::string code{};
    std::string value{};    // what the kind says: the cell, number or code that the problem is about
    std::string expected{}; // the control number that the code gives
    std::size_t otherLine = 0;
    std::size_t count = 0;
};

struct Amendment
{
    std::optional<std::string> number; // "15/2015", from the title line; none without a title
    std::string dated;                 // the first date (dd.mm.yyyy) from the title line to the table, or empty
    std::size_t titleLine = 0;         // 0 without a title
    std::vector<AmendmentRow> rows;    // in line order
    std::vector<AmendmentProblem> problems; // the reading's, in line order
};

// The line (1-based) of the first thing among a text's first lines that only an amendment has:
// the rubric's column title («Рубрика», «Руб-рика») or a row whose first cell is a rubric and
// whose second is a code; on a page (one by its start, or any text with `page`), among the first
// rows of its tables. Nothing for a classifier.
[[nodiscard]] std::optional<std::size_t> amendmentMark(std::string_view text, bool page = false);

// The rows of an amendment's text (UTF-8), its number and date; of a page as amendmentMark tells
// one, the rows of its tables that have the rubric column, the title and date from its text and
// tables before them. Throws SourceError for a line beyond maxLineBytes, or past a page's bounds.
[[nodiscard]] Amendment readAmendment(std::string_view text, bool page = false);

struct AmendedClassifier
{
    std::vector<SourceEntry> entries;       // in the classifier's order, each new one after the greatest code below it
    std::vector<AmendmentProblem> problems; // the reading's and the checks', in line order
};

// `amendment` applied to the entries of a classifier (in its order) that has applied the
// amendments numbered `applied`: what the classifier becomes, and every problem.
[[nodiscard]] AmendedClassifier applyAmendment(const std::vector<SourceEntry> &classifier,
                                               const std::vector<std::string> &applied, const Amendment &amendment);

struct AmendmentSummary
{
    TextEncoding encoding = TextEncoding::Utf8;
    std::optional<std::string> number;
    std::size_t rows = 0;
    std::size_t entries = 0; // of the amended classifier
    std::size_t problems = 0;
    bool written = false;
};

// okunmkdb --amend: reads the amendment `options.input`, the classifier `options.database` (which
// must exist) and the amendments it has applied, checks, and unless only checking, or problems
// were found and not accepted, writes the amended classifier with the amendment's number added to
// its table AMENDMENTS into a new file renamed over the database. Each problem goes to `problems`
// as "INPUT:LINE: what is wrong". Throws ImportError; the database is then as it was.
AmendmentSummary amendClassifier(const ImportOptions &options, ImportStop &stop, std::ostream &problems);

// The refusal of an amendment read where a classifier is expected: ImportError (BadInput) at the
// line of its mark, saying to apply it with --amend. Nothing for any other text.
void refuseAmendment(const ImportOptions &options, std::string_view text);

// The words an ImportError of refuseAmendment carries as its detail.
inline constexpr std::string_view amendmentRefusal = "an amendment of the classifier";

// One row of an amendment as it changes the classifier: the name the classifier has for the code
// (empty for В, or when it lacks the code) and the amendment's (empty for А).
struct AmendmentChange
{
    std::size_t line = 0;
    Rubric rubric = Rubric::Include;
    std::string code;
    std::string oldName;
    std::string newName;
};

// What applying an amendment would do, found without writing: its changes against the classifier
// in `options.database` (read through the viewer's confined read-only connection) and every
// problem, as amendClassifier would find them.
struct AmendmentPreview
{
    TextEncoding encoding = TextEncoding::Utf8;
    std::optional<std::string> number;
    bool classifierThere = false;           // false: no file at options.database, nothing to amend; no checks against it
    std::vector<AmendmentChange> changes;   // the amendment's rows, in line order
    std::vector<AmendmentProblem> problems; // in line order
    std::size_t entries = 0;                // of the amended classifier
    std::shared_ptr<const InputLines> text; // the decoded amendment, for the problems' lines
};

// The preview of the amendment `options.input` against `options.database`. Throws ImportError
// as amendClassifier does; the database is never written.
[[nodiscard]] AmendmentPreview previewAmendment(const ImportOptions &options, ImportStop &stop);
