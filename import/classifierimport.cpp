#include "import/classifierimport.h"

#include "import/delimited.h"
#include "import/entryqueue.h"
#include "import/importinput.h"
#include "import/importwrite.h"
#include "import/publishedtext.h"
#include "import/sourceform.h"
#include "import/sqlinput.h"

#include <algorithm>
#include <ostream>
#include <thread>

namespace {

ImportError readingError(const ImportOptions &options, const SourceError &error)
{
    return ImportError(ImportError::Kind::BadInput, options.input + ":" + std::to_string(error.line()) + ": " + error.what(),
                       options.input, error.line(), error.what());
}

// Where every form ends once its entries are read: the checks, the report in line order, and
// whether the new database is to be written.
bool checksAllowWriting(const ImportOptions &options, ImportSummary &summary, const std::vector<SourceEntry> &entries,
                        std::vector<SourceProblem> found, std::ostream &out)
{
    // SQL statements are checked by the rows they leave.
    const bool rows = summary.form == SourceForm::Sql;
    std::vector<SourceProblem> checked = checkEntries(entries, rows ? "row" : "line");
    found.insert(found.end(), checked.begin(), checked.end());
    std::stable_sort(found.begin(), found.end(), [](const SourceProblem &a, const SourceProblem &b) { return a.line < b.line; });
    for (const SourceProblem &problem : found) {
        if (rows)
            out << options.input << ": row " << problem.line << ": " << problem.message << '\n';
        else
            out << options.input << ':' << problem.line << ": " << problem.message << '\n';
    }
    summary.entries = entries.size();
    summary.problems = found.size();
    if (entries.empty())
        throw ImportError(ImportError::Kind::NoEntries,
                          options.input + (rows ? std::string(": the table OKUN that the statements make has no rows")
                                                : ": no entries: not one row with a code was found in the "
                                                      + std::string(sourceFormName(summary.form))),
                          options.input);
    return !options.checkOnly && (found.empty() || options.acceptProblems);
}

// The entries of a form read whole, checked, then written.
ImportSummary checkAndWrite(const ImportOptions &options, ImportSummary summary, const ParsedSource &parsed,
                            std::ostream &problems)
{
    if (checksAllowWriting(options, summary, parsed.entries, parsed.problems, problems)) {
        DatabaseWriter writer(options);
        for (const SourceEntry &entry : parsed.entries)
            writer.add(entry);
        writer.commit();
        summary.written = true;
    }
    return summary;
}

// The published text read on a thread of its own while the engine writes what has been read,
// so that the reading costs little beyond the writing. Nothing is committed before every entry
// has been read and checked.
ImportSummary readWhileWriting(const ImportOptions &options, const InputText &input, ImportSummary summary,
                               std::ostream &problems)
{
    DatabaseWriter writer(options);
    EntryQueue queue;
    std::vector<SourceProblem> readProblems;
    std::thread reader([&queue, &readProblems, &input] {
        std::exception_ptr error;
        try {
            readProblems = readPublishedText(input.text(), input.uncheckedRest(),
                                             [&queue](std::vector<SourceEntry> &batch) { queue.push(batch); });
        } catch (const EntryQueue::Stopped &) {
        } catch (...) {
            error = std::current_exception();
        }
        queue.close(error);
    });
    struct Join
    {
        EntryQueue &queue;
        std::thread &thread;
        ~Join()
        {
            queue.stop();
            thread.join();
        }
    } join{queue, reader};

    std::vector<SourceEntry> entries;
    try {
        std::vector<SourceEntry> batch;
        while (queue.pop(batch)) {
            for (const SourceEntry &entry : batch)
                writer.add(entry);
            std::move(batch.begin(), batch.end(), std::back_inserter(entries));
        }
    } catch (const SourceError &error) {
        throw readingError(options, error);
    }
    if (checksAllowWriting(options, summary, entries, std::move(readProblems), problems)) {
        writer.commit();
        summary.written = true;
    }
    return summary;
}

// The statements run confined to a private database in memory; the rows of OKUN they leave are
// checked and written as the other forms' entries are.
ImportSummary runStatements(const ImportOptions &options, std::string_view sql, ImportSummary summary,
                            std::ostream &problems)
{
    loadEngine(options);
    ParsedSource parsed;
    try {
        parsed.entries = runConfinedSql(sql, sqlBoundsFor(sql.size()), importStopRequested);
    } catch (const SqlInputError &error) {
        if (error.kind() == SqlInputError::Kind::Interrupted)
            stopIfAsked(options);
        throw ImportError(ImportError::Kind::BadInput,
                          options.input + (error.line() ? ":" + std::to_string(error.line()) : std::string()) + ": "
                              + error.what(),
                          options.input, error.line(), error.what());
    }
    return checkAndWrite(options, summary, parsed, problems);
}

} // namespace

ImportSummary importClassifier(const ImportOptions &options, std::ostream &problems)
{
    clearImportStop();
    if (!options.checkOnly)
        checkTarget(options);
    ImportSummary summary;
    const InputText input(options);
    summary.encoding = input.encoding();
    const std::string_view text = input.text();
    const std::optional<RecognisedForm> form = recogniseForm(text);
    if (!form) {
        if (text.find_first_not_of(" \t\r\n\f") == std::string_view::npos)
            throw ImportError(ImportError::Kind::Empty, options.input + ": no entries: the file is empty", options.input);
        throw ImportError(ImportError::Kind::NoEntries,
                          options.input + ": no entries: none of its first lines is a classifier entry "
                                          "(published text, a delimited row or an SQL statement)",
                          options.input);
    }
    summary.form = form->form;
    stopIfAsked(options);
    switch (form->form) {
    case SourceForm::Sql:
        input.checkRest();
        return runStatements(options, text, summary, problems);
    case SourceForm::Delimited:
        input.checkRest();
        try {
            return checkAndWrite(options, summary, parseDelimited(text, form->separator), problems);
        } catch (const SourceError &error) {
            throw readingError(options, error);
        }
    case SourceForm::PublishedText:
        if (!options.checkOnly)
            return readWhileWriting(options, input, summary, problems);
        try {
            return checkAndWrite(options, summary, parsePublishedText(text, input.uncheckedRest()), problems);
        } catch (const SourceError &error) {
            throw readingError(options, error);
        }
    }
    return summary;
}
