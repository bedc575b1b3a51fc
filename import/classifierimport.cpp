#include "import/classifierimport.h"

#include "import/delimited.h"
#include "import/entryqueue.h"
#include "import/importinput.h"
#include "import/inputpieces.h"
#include "import/importstages.h"
#include "import/importwrite.h"
#include "import/publishedtext.h"
#include "import/sourceform.h"

#include <optional>
#include <ostream>
#include <thread>

namespace {

// Where every form ends once its entries are read: the report of the problems in line order,
// and whether the new database is to be written.
bool checksAllowWriting(const ImportOptions &options, ImportSummary &summary, std::size_t entries,
                        const std::vector<SourceProblem> &problems, std::ostream &out)
{
    const bool rows = summary.form == SourceForm::Sql;
    for (const SourceProblem &problem : problems) {
        if (rows)
            out << options.input << ": row " << problem.line << ": " << problem.message << '\n';
        else
            out << options.input << ':' << problem.line << ": " << problem.message << '\n';
    }
    summary.entries = entries;
    summary.problems = problems.size();
    requireEntries(options, summary.form, entries);
    return !options.checkOnly && (problems.empty() || options.acceptProblems);
}

// The entries of a form read whole, checked, then written.
ImportSummary checkAndWrite(const ImportOptions &options, ImportSummary summary, const ParsedSource &parsed,
                            std::ostream &problems)
{
    if (checksAllowWriting(options, summary, parsed.entries.size(), problemsOf(summary.form, parsed.entries, parsed.problems),
                           problems)) {
        writeEntries(options, parsed.entries);
        summary.written = true;
    }
    return summary;
}

// Batches small enough to stay in the processor's caches between the two threads.
constexpr std::size_t entriesPerBatch = 1024;

// A text read whole, as the one piece of InputPieces' calls.
class WholeText final
{
public:
    explicit WholeText(const InputText &input) : m_input(input) {}
    [[nodiscard]] bool uncheckedRest() const { return m_input.uncheckedRest(); }
    [[nodiscard]] std::string_view text() const { return m_input.text(); }
    [[nodiscard]] bool atEnd() const { return true; }
    void next(std::size_t, std::size_t) {}
    void readRest() {}

private:
    const InputText &m_input;
};

// The published text read on a thread of its own, a piece at a time (InputPieces) or whole
// (WholeText), and each entry checked there, while the engine writes what has been read: the
// reading costs little beyond the writing, and the entries are never all in memory. Nothing is
// committed before every entry has been read and checked. Whatever stops it, a fault of the
// input that InputText would have found first (a zero byte, a read error) is told instead, as
// when the input is read whole first.
template<typename Input>
ImportSummary readWhileWriting(const ImportOptions &options, Input &input, ImportSummary summary, std::ostream &problems)
{
    EntryQueue queue;
    std::vector<SourceProblem> found;
    std::size_t entries = 0;
    const auto read = [&queue, &found, &entries, &input] {
        std::exception_ptr error;
        try {
            EntryChecks checks;
            EntryBatch packed;
            PublishedTextReader reading(
                input.uncheckedRest(),
                [&](const std::vector<SourceEntry> &batch) {
                    // The entries stay with the reader, to be written over; their bytes go.
                    for (const SourceEntry &entry : batch) {
                        checks.add(entry);
                        packed.add(entry);
                    }
                    queue.push(packed);
                },
                entriesPerBatch);
            while (!input.atEnd()) {
                const std::size_t done = reading.read(input.text(), false);
                input.next(done, reading.lines());
            }
            (void)reading.read(input.text(), true);
            std::vector<SourceProblem> readingProblems = reading.finish();
            entries = checks.entries();
            found = problemsOf(std::move(readingProblems), checks.finish());
        } catch (const EntryQueue::Stopped &) {
        } catch (...) {
            error = std::current_exception();
        }
        queue.close(error);
    };
    struct Reader
    {
        EntryQueue &queue;
        std::thread thread{};
        void stop()
        {
            if (!thread.joinable())
                return;
            queue.stop();
            thread.join();
        }
        ~Reader() { stop(); }
    } reader{queue};

    std::optional<DatabaseWriter> writer;
    try {
        // The new file is made before the reading starts, which would only get in its way.
        writer.emplace(options);
        reader.thread = std::thread(read);
        EntryBatch batch;
        while (queue.pop(batch)) {
            batch.forEach([&writer](std::size_t, std::string_view code, std::string_view contr, std::string_view name) {
                writer->add(code, contr, name);
            });
        }
    } catch (const SourceError &error) {
        reader.stop();
        input.readRest();
        throw readingError(options, error);
    } catch (const ImportError &error) {
        reader.stop();
        if (error.kind() != ImportError::Kind::Stopped)
            input.readRest();
        throw;
    } catch (...) {
        reader.stop();
        input.readRest();
        throw;
    }
    reader.stop();
    if (checksAllowWriting(options, summary, entries, found, problems)) {
        writer->commit();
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
    if (!options.checkOnly) {
        // UTF-8 published text, whose form the first piece tells, is read and written at once.
        InputPieces pieces(options);
        if (pieces.utf8()) {
            const std::string_view head = pieces.text();
            const std::optional<RecognisedForm> form =
                pieces.atEnd() ? recogniseForm(head) : recogniseFormFromHead(head.substr(0, head.rfind('\n') + 1));
            if (form && form->form == SourceForm::PublishedText) {
                summary.form = SourceForm::PublishedText;
                stopIfAsked(options);
                return readWhileWriting(options, pieces, summary, problems);
            }
        }
    }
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
        if (!options.checkOnly) {
            WholeText whole(input);
            return readWhileWriting(options, whole, summary, problems);
        }
        try {
            return checkAndWrite(options, summary, parsePublishedText(text, input.uncheckedRest()), problems);
        } catch (const SourceError &error) {
            throw readingError(options, error);
        }
    }
    return summary;
}
