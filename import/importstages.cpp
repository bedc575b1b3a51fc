/*
 * Turns the steps of an import into pieces that either give a result or throw an ImportError
 * naming the input. The text's form is told first, SQL statements are run for their rows, the
 * problems are merged into one list, an empty result is refused, and the entries are then written
 * with progress reports.
 */
#include "import/importstages.h"

#include "import/entrychecks.h"
#include "import/importwrite.h"
#include "import/sqlinput.h"

#include <algorithm>

RecognisedForm formOf(const ImportOptions &options, std::string_view text)
{
    if (const std::optional<RecognisedForm> form = recogniseForm(text))
        return *form;
    // Looked at only once no form was recognised, to tell a file of nothing but white space
    // (Empty) from one with text of some other sort (NoEntries).
    if (text.find_first_not_of(" \t\r\n\f") == std::string_view::npos)
        throw ImportError(ImportError::Kind::Empty, options.input + ": no entries: the file is empty", options.input);
    throw ImportError(ImportError::Kind::NoEntries,
                      options.input + ": no entries: none of its first lines is a classifier entry "
                                      "(published text, a delimited row or an SQL statement)",
                      options.input);
}

ImportError readingError(const ImportOptions &options, const SourceError &error)
{
    return ImportError(ImportError::Kind::BadInput, options.input + ":" + std::to_string(error.line()) + ": " + error.what(),
                       options.input, error.line(), error.what());
}

std::vector<SourceEntry> runStatements(const ImportOptions &options, std::string_view sql, const ReadingReached &reached)
{
    loadEngine(options);
    try {
        return runConfinedSql(sql, sqlBoundsFor(sql.size()), importStopRequested, reached);
    } catch (const SqlInputError &error) {
        // stopIfAsked() gets the first say on an interrupted run; if it returns, the interruption
        // is reported as BadInput like other SQL faults.
        if (error.kind() == SqlInputError::Kind::Interrupted)
            stopIfAsked(options);
        throw ImportError(ImportError::Kind::BadInput,
                          options.input + (error.line() ? ":" + std::to_string(error.line()) : std::string()) + ": "
                              + error.what(),
                          options.input, error.line(), error.what());
    }
}

std::vector<SourceProblem> problemsOf(SourceForm form, const std::vector<SourceEntry> &entries,
                                      std::vector<SourceProblem> found)
{
    // SQL statements are checked by the rows they leave.
    return problemsOf(std::move(found), checkEntries(entries, form == SourceForm::Sql ? "row" : "line"));
}

std::vector<SourceProblem> problemsOf(std::vector<SourceProblem> found, std::vector<SourceProblem> checked)
{
    found.insert(found.end(), std::make_move_iterator(checked.begin()), std::make_move_iterator(checked.end()));
    std::stable_sort(found.begin(), found.end(), [](const SourceProblem &a, const SourceProblem &b) { return a.line < b.line; });
    return found;
}

void requireEntries(const ImportOptions &options, SourceForm form, std::size_t entries)
{
    if (entries != 0)
        return;
    throw ImportError(ImportError::Kind::NoEntries,
                      options.input + (form == SourceForm::Sql ? std::string(": the table OKUN that the statements make has no rows")
                                                               : ": no entries: not one row with a code was found in the "
                                                                     + std::string(sourceFormName(form))),
                      options.input);
}

void writeEntries(const ImportOptions &options, const std::vector<SourceEntry> &entries, const ImportProgress &progress)
{
    constexpr std::size_t entriesPerReport = 4096;
    DatabaseWriter writer(options);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // With 10000 entries the reports come at 0, 4096 and 8192, and the last, 10000 of 10000,
        // only after commit() has returned. A failed commit() throws, so the full count is not
        // reported for it.
        if (progress && i % entriesPerReport == 0)
            progress(i, entries.size());
        writer.add(entries[i]);
    }
    writer.commit();
    if (progress)
        progress(entries.size(), entries.size());
}
