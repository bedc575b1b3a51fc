#include "import/importpipeline.h"

#include "import/amendment.h"
#include "import/classifierimport.h"
#include "import/delimited.h"
#include "import/entrychecks.h"
#include "import/entryqueue.h"
#include "import/importinput.h"
#include "import/importwrite.h"
#include "import/inputpieces.h"
#include "import/publishedtext.h"
#include "import/sourceform.h"
#include "import/sqlinput.h"
#ifdef OKUN_PAGES
#include "import/webpage.h"
#endif

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <ostream>
#include <thread>

namespace {

// The form of the input's text; ImportError (Empty or NoEntries) when none of its first lines
// is a classifier's. The page of an MHTML file, and a text read as a page, are pages whatever
// they begin with.
RecognisedForm formOf(const ImportOptions &options, const InputText &input)
{
    const std::string_view text = input.text();
    if (options.page || input.fileLines())
        return RecognisedForm{SourceForm::Page};
    if (const std::optional<RecognisedForm> form = recogniseForm(text))
        return *form;
    if (text.find_first_not_of(" \t\r\n\f") == std::string_view::npos)
        throw ImportError(ImportError::Kind::Empty, options.input + ": no entries: the file is empty", options.input);
    throw ImportError(ImportError::Kind::NoEntries,
                      options.input + ": no entries: none of its first lines is a classifier entry "
                                      "(published text, a delimited row or an SQL statement)",
                      options.input);
}

// A fault that stopped the reading at a line, as the import reports it.
ImportError readingError(const ImportOptions &options, const SourceError &error)
{
    return inputFailure(ImportError::Kind::BadInput, options.input, error.line(), error.what());
}

// ImportError (NoEntries) when the reading found not one entry.
void requireEntries(const ImportOptions &options, SourceForm form, std::size_t entries)
{
    if (entries != 0)
        return;
    throw ImportError(ImportError::Kind::NoEntries,
                      options.input + (form == SourceForm::Sql ? std::string(": the table OKUN that the statements make has no rows")
                       : form == SourceForm::Page ? std::string(": no entries: not one table row of the web page has a code")
                                                  : ": no entries: not one row with a code was found in the "
                                                        + std::string(sourceFormName(form))),
                      options.input);
}

// The starts of a text's lines, found in order from the last one asked for.
class LineCursor final
{
public:
    explicit LineCursor(std::string_view text) : m_text(text) {}

    // Where line `line` (1-based, not before the last one asked for) starts; the start of the
    // last line for one past the end.
    std::size_t startOf(std::size_t line)
    {
        for (; m_line < line; ++m_line) {
            const void *const end = std::memchr(m_text.data() + m_start, '\n', m_text.size() - m_start);
            if (!end || static_cast<const char *>(end) + 1 == m_text.data() + m_text.size())
                break;
            m_start = static_cast<std::size_t>(static_cast<const char *>(end) - m_text.data()) + 1;
        }
        return m_start;
    }

private:
    std::string_view m_text;
    std::size_t m_line = 1;
    std::size_t m_start = 0;
};

// The lines of what was read from the page of an MHTML file, which name the page's lines, made
// the file's.
void toFileLines(const MhtmlLines &lines, ParsedSource &parsed)
{
    std::vector<std::size_t *> named;
    named.reserve(parsed.entries.size());
    for (SourceEntry &entry : parsed.entries)
        named.push_back(&entry.line);
    for (SourceProblem &problem : parsed.problems) {
        named.push_back(&problem.line);
        if (problem.otherLine != 0)
            named.push_back(&problem.otherLine);
    }
    std::vector<std::size_t> pageLines;
    pageLines.reserve(named.size());
    for (const std::size_t *line : named)
        pageLines.push_back(*line);
    const std::vector<std::size_t> fileLines = lines.fileLines(pageLines);
    for (std::size_t i = 0; i < named.size(); ++i)
        *named[i] = fileLines[i];
    // A byte in the page's line is none in the file's, whose lines the part's encoding cut.
    for (SourceEntry &entry : parsed.entries)
        entry.column = 0;
    for (SourceProblem &problem : parsed.problems)
        problem.column = problem.otherColumn = 0;
}

// A copy from a page (ImportOptions::pasted) ends with whatever was selected after the table: the
// text after the last entry is not reported.
void dropTextAfterEntries(const std::vector<SourceEntry> &entries, std::vector<SourceProblem> &problems)
{
    std::size_t last = 0;
    for (const SourceEntry &entry : entries)
        last = std::max(last, entry.line);
    std::erase_if(problems, [last](const SourceProblem &problem) {
        return problem.kind == SourceProblem::Kind::TextOutsideEntries && problem.line > last;
    });
}

// Batches small enough to stay in the processor's caches between the two threads.
constexpr std::size_t entriesPerBatch = 1024;

// The written entries are reported every this many.
constexpr std::size_t entriesPerReport = 4096;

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

} // namespace

ImportPipeline::ImportPipeline(const ImportOptions &options, ImportStop &stop, ImportProgress progress)
    : m_options(options), m_stop(stop), m_progress(std::move(progress))
{
}

// The file read into memory: the first half of the progress, and a stop looked at after each piece.
ImportProgress ImportPipeline::fileRead() const
{
    return [this](std::size_t done, std::size_t size) {
        if (m_progress)
            m_progress(done, 2 * size);
        m_stop.throwIfRequested(m_options);
    };
}

// Where every form ends once its entries are read: the report of the problems in line order
// (with the byte in the line where one is given: "INPUT: line N, byte M: ..."), and whether the
// new database is to be written.
bool ImportPipeline::checksAllowWriting(ImportSummary &summary, std::size_t entries,
                                        const std::vector<SourceProblem> &problems, std::ostream &out) const
{
    const bool rows = summary.form == SourceForm::Sql;
    for (const SourceProblem &problem : problems) {
        if (rows)
            out << m_options.input << ": row " << problem.line << ": " << problem.message << '\n';
        else if (problem.column != 0)
            out << m_options.input << ": line " << problem.line << ", byte " << problem.column << ": " << problem.message << '\n';
        else
            out << m_options.input << ':' << problem.line << ": " << problem.message << '\n';
    }
    summary.entries = entries;
    summary.problems = problems.size();
    requireEntries(m_options, summary.form, entries);
    return !m_options.checkOnly && (problems.empty() || m_options.acceptProblems);
}

// The one place where a form is given its reader: the entries of a text read whole, with every
// problem in line order. The progress goes on from the file's bytes read, through the text,
// scaled to the file's size; a stop is looked at with each report.
ImportReading ImportPipeline::readEntries(const InputText &input, const RecognisedForm &form)
{
    const std::size_t fileBytes = input.fileBytes();
    const std::string_view text = input.text();
    ImportReading reading;
    reading.encoding = input.encoding();
    reading.form = form.form;
    const auto reached = [&](std::size_t offset) {
        if (m_progress) {
            const std::size_t scaled = text.size() == fileBytes || text.empty() ? std::min(offset, fileBytes)
                                                                                 : std::min(offset, text.size()) * fileBytes / text.size();
            m_progress(fileBytes + scaled, 2 * fileBytes);
        }
        m_stop.throwIfRequested(m_options);
    };
    reached(0);

    std::vector<SourceProblem> found;
    try {
        switch (form.form) {
        case SourceForm::Sql:
            // The rows of OKUN that the statements leave are checked as the other forms' entries are.
            input.checkRest();
            loadEngine(m_options);
            try {
                reading.entries = runConfinedSql(text, sqlBoundsFor(text.size()), &m_stop, reached);
            } catch (const SqlInputError &error) {
                if (error.kind() == SqlInputError::Kind::Interrupted)
                    m_stop.throwIfRequested(m_options);
                throw inputFailure(ImportError::Kind::BadInput, m_options.input, error.line(), error.what());
            }
            break;
        case SourceForm::Delimited: {
            reading.text = std::make_shared<const InputLines>(input.sharedText());
            input.checkRest();
            ParsedSource parsed = parseDelimited(text, form.separator, reached);
            reading.entries = std::move(parsed.entries);
            found = std::move(parsed.problems);
            break;
        }
        case SourceForm::Page: {
#ifdef OKUN_PAGES
            reading.text = std::make_shared<const InputLines>(input.sharedText(), input.fileLines());
            input.checkRest();
            ParsedSource parsed;
            try {
                parsed = parsePage(text, reached, input.encoding());
            } catch (const SourceError &error) {
                throw SourceError(input.fileLine(error.line()), error.what());
            }
            if (input.fileLines())
                toFileLines(*input.fileLines(), parsed);
            reading.entries = std::move(parsed.entries);
            found = std::move(parsed.problems);
#else
            throw ImportError(ImportError::Kind::BadInput,
                              m_options.input + ": a web page; this build of the import reads no pages: save the "
                                                "classifier's table as text, or use a build that reads them",
                              m_options.input);
#endif
            break;
        }
        case SourceForm::PublishedText: {
            reading.text = std::make_shared<const InputLines>(input.sharedText());
            reading.entries.reserve(text.size() / publishedTextBytesPerEntry);
            LineCursor lines(text);
            PublishedTextReader reader(input.uncheckedRest(), [&](std::vector<SourceEntry> &batch) {
                std::move(batch.begin(), batch.end(), std::back_inserter(reading.entries));
                reached(lines.startOf(reading.entries.back().line));
            });
            (void)reader.read(text, true);
            found = reader.finish();
            break;
        }
        }
    } catch (const SourceError &error) {
        throw readingError(m_options, error);
    }
    if (m_options.pasted)
        dropTextAfterEntries(reading.entries, found);
    // SQL statements are checked by the rows they leave.
    reading.problems = problemsInLineOrder(std::move(found), checkEntries(reading.entries, form.form == SourceForm::Sql ? "row" : "line"));
    return reading;
}

// The published text read on a thread of its own, a piece at a time (InputPieces) or whole
// (WholeText), and each entry checked there, while the engine writes what has been read: the
// reading costs little beyond the writing, and the entries are never all in memory. Nothing is
// committed before every entry has been read and checked. Whatever stops it, a fault of the
// input that InputText would have found first (a zero byte, a read error) is told instead, as
// when the input is read whole first.
template<typename Input>
ImportSummary ImportPipeline::writeWhileReading(Input &input, ImportSummary summary, std::ostream &problems)
{
    summary.form = SourceForm::PublishedText;
    m_stop.throwIfRequested(m_options);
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
            found = problemsInLineOrder(std::move(readingProblems), checks.finish());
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
        writer.emplace(m_options, m_stop);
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
        throw readingError(m_options, error);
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
    if (checksAllowWriting(summary, entries, found, problems)) {
        writer->commit();
        summary.written = true;
    }
    return summary;
}

ImportSummary ImportPipeline::run(std::ostream &problems)
{
    ImportSummary summary;
    if (!m_options.checkOnly) {
        checkTarget(m_options);
        // UTF-8 published text, whose form the first piece tells, is read and written at once
        // (not a copy, whose problems after its last entry are known only at its end).
        InputPieces pieces(m_options);
        if (pieces.utf8()) {
            const std::string_view head = pieces.text();
            refuseAmendment(m_options, head);
            const std::optional<RecognisedForm> form =
                pieces.atEnd() ? recogniseForm(head) : recogniseFormFromHead(head.substr(0, head.rfind('\n') + 1));
            if (form && form->form == SourceForm::PublishedText && !m_options.page && !m_options.pasted)
                return writeWhileReading(pieces, summary, problems);
        }
    }
    const InputText input(m_options, fileRead());
    summary.encoding = input.encoding();
    refuseAmendment(m_options, input.text());
    const RecognisedForm form = formOf(m_options, input);
    if (!m_options.checkOnly && form.form == SourceForm::PublishedText && !m_options.pasted) {
        WholeText whole(input);
        return writeWhileReading(whole, summary, problems);
    }
    const ImportReading reading = readEntries(input, form);
    summary.form = reading.form;
    if (checksAllowWriting(summary, reading.entries.size(), reading.problems, problems)) {
        writeEntries(reading.entries);
        summary.written = true;
    }
    return summary;
}

ImportReading ImportPipeline::read()
{
    try {
        const InputText input(m_options, fileRead());
        refuseAmendment(m_options, input.text());
        ImportReading reading = readEntries(input, formOf(m_options, input));
        requireEntries(m_options, reading.form, reading.entries.size());
        // The window shows the lines of the problems; their starts are found here, off its thread.
        if (reading.text && !reading.problems.empty())
            (void)reading.text->count();
        if (m_progress)
            m_progress(2 * input.fileBytes(), 2 * input.fileBytes());
        return reading;
    } catch (const ImportError &error) {
        if (error.kind() != ImportError::Kind::Stopped)
            throw;
        // The stages word a stop for the database they leave as it was; a reading writes nothing.
        throw ImportError(ImportError::Kind::Stopped, "interrupted while reading " + m_options.input, m_options.input);
    }
}

void ImportPipeline::write(const std::vector<SourceEntry> &entries)
{
    checkTarget(m_options);
    writeEntries(entries);
}

// The entries into a new database that replaces the target whole (importwrite.h).
void ImportPipeline::writeEntries(const std::vector<SourceEntry> &entries)
{
    DatabaseWriter writer(m_options, m_stop);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (m_progress && i % entriesPerReport == 0)
            m_progress(i, entries.size());
        writer.add(entries[i]);
    }
    writer.commit();
    if (m_progress)
        m_progress(entries.size(), entries.size());
}

ImportSummary importClassifier(const ImportOptions &options, std::ostream &problems)
{
    ImportStop stop;
    return ImportPipeline(options, stop).run(problems);
}

ImportReading readClassifier(const ImportOptions &options, const ImportProgress &progress)
{
    ImportStop stop;
    return readClassifier(options, stop, progress);
}

ImportReading readClassifier(const ImportOptions &options, ImportStop &stop, const ImportProgress &progress)
{
    return ImportPipeline(options, stop, progress).read();
}

void writeClassifier(const ImportOptions &options, const std::vector<SourceEntry> &entries, const ImportProgress &progress)
{
    ImportStop stop;
    writeClassifier(options, entries, stop, progress);
}

void writeClassifier(const ImportOptions &options, const std::vector<SourceEntry> &entries, ImportStop &stop,
                     const ImportProgress &progress)
{
    ImportPipeline(options, stop, progress).write(entries);
}
