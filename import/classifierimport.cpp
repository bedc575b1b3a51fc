#include "import/classifierimport.h"

#include "import/delimited.h"
#include "import/entryqueue.h"
#include "import/importinput.h"
#include "import/importstages.h"
#include "import/importwrite.h"
#include "import/publishedtext.h"
#include "import/sourceform.h"

#include <ostream>
#include <thread>

namespace {

// Where every form ends once its entries are read: the checks, the report in line order, and
// whether the new database is to be written.
bool checksAllowWriting(const ImportOptions &options, ImportSummary &summary, const std::vector<SourceEntry> &entries,
                        std::vector<SourceProblem> found, std::ostream &out)
{
    const bool rows = summary.form == SourceForm::Sql;
    const std::vector<SourceProblem> problems = problemsOf(summary.form, entries, std::move(found));
    for (const SourceProblem &problem : problems) {
        if (rows)
            out << options.input << ": row " << problem.line << ": " << problem.message << '\n';
        else
            out << options.input << ':' << problem.line << ": " << problem.message << '\n';
    }
    summary.entries = entries.size();
    summary.problems = problems.size();
    requireEntries(options, summary.form, entries);
    return !options.checkOnly && (problems.empty() || options.acceptProblems);
}

// The entries of a form read whole, checked, then written.
ImportSummary checkAndWrite(const ImportOptions &options, ImportSummary summary, const ParsedSource &parsed,
                            std::ostream &problems)
{
    if (checksAllowWriting(options, summary, parsed.entries, parsed.problems, problems)) {
        writeEntries(options, parsed.entries);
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
    const RecognisedForm form = formOf(options, text);
    summary.form = form.form;
    stopIfAsked(options);
    switch (form.form) {
    case SourceForm::Sql: {
        input.checkRest();
        // The rows of OKUN that the statements leave are checked and written as the other forms' entries are.
        ParsedSource parsed;
        parsed.entries = runStatements(options, text);
        return checkAndWrite(options, summary, parsed, problems);
    }
    case SourceForm::Delimited:
        input.checkRest();
        try {
            return checkAndWrite(options, summary, parseDelimited(text, form.separator), problems);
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
