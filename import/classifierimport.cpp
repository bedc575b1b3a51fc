#include "import/classifierimport.h"

#include "data/platform.h"
#include "data/sqliteengine.h"
#include "data/enginedb.h"
#include "import/delimited.h"
#include "import/publishedtext.h"
#include "import/sourceform.h"
#include "import/sqlinput.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void stopIfAsked(const std::string &database)
{
    if (g_stopRequested)
        throw ImportError("interrupted; " + database + " is left as it was");
}




std::string pathText(const fs::path &path) { return path.string(); }

// The input's bytes, read whole without first clearing the memory they go to.
class InputBytes final
{
public:
    explicit InputBytes(const std::string &input)
    {
        std::error_code error;
        const fs::file_status status = fs::status(input, error);
        if (!fs::exists(status))
            throw ImportError(input + ": no such file");
        if (fs::is_directory(status))
            throw ImportError(input + ": is a folder, not a file");
        const std::uintmax_t size = fs::file_size(input, error);
        if (error)
            throw ImportError(input + ": cannot be read: " + error.message());
        if (size > maxInputBytes)
            throw ImportError(input + ": " + std::to_string(size) + " bytes; a classifier's text is far smaller");
        std::ifstream in(input, std::ios::binary);
        if (!in)
            throw ImportError(input + ": cannot be read (no permission?)");
        m_size = static_cast<std::size_t>(size);
        m_bytes = std::make_unique_for_overwrite<char[]>(m_size + 1);
        in.read(m_bytes.get(), static_cast<std::streamsize>(m_size));
        if (in.bad() || static_cast<std::size_t>(in.gcount()) != m_size)
            throw ImportError(input + ": cannot be read");
    }

    [[nodiscard]] std::string_view view() const { return {m_bytes.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
};

std::size_t lineAt(std::string_view text, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string hexByte(char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
    return text;
}

struct DecodedInput
{
    std::string_view text;
    // UTF-8 whose beginning was checked; the rest still must be, by the reader or checkAll().
    bool uncheckedRest = false;
};

// A look at this much of a file tells UTF-8 from the single-byte tables.
constexpr std::size_t encodingSampleBytes = std::size_t(1) << 20;

// The input as UTF-8: `bytes` itself when it is UTF-8 already, otherwise the decoded copy.
DecodedInput decodeInput(const ImportOptions &options, std::string_view bytes, std::string &decoded,
                         TextEncoding &encoding)
{
    if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos)
        throw ImportError(options.input + ":" + std::to_string(lineAt(bytes, zero))
                          + ": a zero byte; this is not a text file");
    if (!options.encoding || *options.encoding == TextEncoding::Utf8) {
        std::string_view sample = bytes;
        if (sample.size() > encodingSampleBytes)
            sample = sample.substr(0, sample.rfind('\n', encodingSampleBytes) + 1);
        const std::size_t bad = invalidUtf8At(sample);
        if (bad == std::string::npos || options.encoding) {
            encoding = TextEncoding::Utf8;
            if (bad != std::string::npos)
                throw ImportError(options.input + ":" + std::to_string(lineAt(bytes, bad)) + ": " + notUtf8Message(bytes[bad]));
            return {bytes, sample.size() < bytes.size()};
        }
    }
    encoding = options.encoding ? *options.encoding : detectEncoding(bytes);
    if (const auto bad = decodeToUtf8(bytes, encoding, decoded))
        throw ImportError(options.input + ":" + std::to_string(lineAt(bytes, *bad)) + ": byte " + hexByte(bytes[*bad])
                          + " is no character of " + encodingName(encoding)
                          + "; state the file's encoding with --encoding");
    return {decoded, false};
}

void checkAll(const ImportOptions &options, const DecodedInput &input)
{
    if (!input.uncheckedRest)
        return;
    if (const std::size_t bad = invalidUtf8At(input.text); bad != std::string::npos)
        throw ImportError(options.input + ":" + std::to_string(lineAt(input.text, bad)) + ": "
                          + notUtf8Message(input.text[bad]));
}

// A file beside the database that is deleted unless kept.
class TemporaryFile final
{
public:
    explicit TemporaryFile(const fs::path &database)
    {
        std::random_device random;
        for (int attempt = 0;; ++attempt) {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".import-%08x", static_cast<unsigned>(random()));
            m_path = database;
            m_path += suffix;
            if (!fs::exists(m_path) || attempt > 100)
                break;
        }
    }
    ~TemporaryFile()
    {
        if (!m_kept)
            remove();
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    [[nodiscard]] const fs::path &path() const { return m_path; }
    void remove() noexcept
    {
        std::error_code ignored;
        fs::remove(m_path, ignored);
        fs::path journal = m_path;
        journal += "-journal";
        fs::remove(journal, ignored);
    }
    void keep() { m_kept = true; }

private:
    fs::path m_path;
    bool m_kept = false;
};

void loadEngine(const ImportOptions &options)
{
    const std::string location = options.engine.empty() ? engineBeside(options.database) : options.engine;
    if (!platform::fileExists(location))
        throw ImportError("no SQLite engine at " + location + "; name it with --engine=LIBRARY");
    try {
        engine::load(location);
    } catch (const std::exception &) {
        throw ImportError("the SQLite engine " + location + " cannot be loaded; name another with --engine=LIBRARY");
    }
}

// What must hold before the input is read at all, so that a long read does not end in a refusal.
void checkTarget(const ImportOptions &options)
{
    const fs::path database(options.database);
    std::error_code error;
    const fs::file_status status = fs::status(database, error);
    if (fs::is_directory(status))
        throw ImportError(options.database + ": is a folder; give the database file's name");
    if (fs::exists(status) && !options.force)
        throw ImportError(options.database + ": exists already; give --force to replace it");
    const fs::path folder = database.parent_path().empty() ? fs::path(".") : database.parent_path();
    if (!fs::is_directory(folder, error))
        throw ImportError(options.database + ": the folder " + pathText(folder) + " does not exist");
}

void reportProblems(const std::vector<SourceProblem> &problems, const ImportOptions &options, bool rows,
                    std::ostream &out)
{
    for (const SourceProblem &problem : problems) {
        if (rows)
            out << options.input << ": row " << problem.line << ": " << problem.message << '\n';
        else
            out << options.input << ':' << problem.line << ": " << problem.message << '\n';
    }
}

void writeEntries(const fs::path &file, const std::vector<SourceEntry> &entries, const std::string &database)
{
    enginedb::Database db(pathText(file));
    db.exec(importWriteSettings);
    db.exec(importTableStatement);
    db.exec("BEGIN");
    {
        enginedb::Statement insert(db, "INSERT INTO OKUN (CODE, NAME, CONTR) VALUES (?1, ?2, ?3)");
        for (const SourceEntry &entry : entries) {
            stopIfAsked(database);
            insert.bind(1, entry.code);
            insert.bind(2, entry.name);
            insert.bind(3, entry.contr);
            insert.run();
        }
    }
    db.exec("COMMIT");
    db.close();
}

// An engine error while the new database is written: the target is never touched before the
// rename, so the message can say that it stays as it was.
ImportError writeFailure(const ImportOptions &options, const std::runtime_error &error)
{
    return ImportError("cannot write " + options.database + ": " + error.what() + "; " + options.database
                       + " is left as it was");
}

void replaceDatabase(TemporaryFile &temporary, const std::string &database)
{
    stopIfAsked(database);
    std::error_code error;
    fs::rename(temporary.path(), database, error);
    if (error)
        throw ImportError("cannot put the new database in place of " + database + ": " + error.message() + "; "
                          + database + " is left as it was");
    temporary.keep();
}

// Entries read whole: written into a temporary file beside the database, which then replaces it.
void writeDatabase(const ImportOptions &options, const std::vector<SourceEntry> &entries)
{
    TemporaryFile temporary(options.database);
    try {
        writeEntries(temporary.path(), entries, options.database);
    } catch (const ImportError &) {
        throw;
    } catch (const std::runtime_error &error) {
        throw writeFailure(options, error);
    }
    replaceDatabase(temporary, options.database);
}

// Batches of entries from the reading thread to the writing one.
class EntryQueue final
{
public:
    struct Stopped
    {
    };

    // On the reading thread; throws Stopped once the writer has given up.
    void push(std::vector<SourceEntry> &batch)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopped)
                throw Stopped{};
            m_batches.push_back(std::move(batch));
        }
        m_ready.notify_one();
    }

    void close(std::exception_ptr error)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
            m_error = std::move(error);
        }
        m_ready.notify_one();
    }

    // The next batch; false when the reading has ended, after rethrowing what ended it.
    bool pop(std::vector<SourceEntry> &batch)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_closed || !m_batches.empty(); });
        if (!m_batches.empty()) {
            batch = std::move(m_batches.front());
            m_batches.pop_front();
            return true;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return false;
    }

    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::vector<SourceEntry>> m_batches;
    bool m_closed = false;
    bool m_stopped = false;
    std::exception_ptr m_error;
};

// The published text read on a thread of its own while the engine writes what has been read
// into the temporary file, so that the reading costs little beyond the writing. Nothing is
// committed before every entry has been read and checked.
ImportSummary importPublishedText(const ImportOptions &options, std::string_view text, bool uncheckedUtf8,
                                  ImportSummary summary, std::ostream &problems)
{
    loadEngine(options);
    TemporaryFile temporary(options.database);
    EntryQueue queue;
    std::vector<SourceProblem> readProblems;
    std::thread reader([&queue, &readProblems, text, uncheckedUtf8] {
        std::exception_ptr error;
        try {
            readProblems = readPublishedText(text, uncheckedUtf8, [&queue](std::vector<SourceEntry> &batch) { queue.push(batch); });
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
        enginedb::Database db(pathText(temporary.path()));
        db.exec(importWriteSettings);
        db.exec(importTableStatement);
        db.exec("BEGIN");
        {
            enginedb::Statement insert(db, "INSERT INTO OKUN (CODE, NAME, CONTR) VALUES (?1, ?2, ?3)");
            std::vector<SourceEntry> batch;
            while (queue.pop(batch)) {
                for (const SourceEntry &entry : batch) {
                    stopIfAsked(options.database);
                    insert.bind(1, entry.code);
                    insert.bind(2, entry.name);
                    insert.bind(3, entry.contr);
                    insert.run();
                }
                std::move(batch.begin(), batch.end(), std::back_inserter(entries));
            }
        }
        std::vector<SourceProblem> found = checkEntries(entries);
        found.insert(found.end(), readProblems.begin(), readProblems.end());
        std::stable_sort(found.begin(), found.end(),
                         [](const SourceProblem &a, const SourceProblem &b) { return a.line < b.line; });
        reportProblems(found, options, false, problems);
        summary.entries = entries.size();
        summary.problems = found.size();
        if (entries.empty())
            throw ImportError(options.input + ": no entries: not one row with a code was found in the "
                              + sourceFormName(SourceForm::PublishedText));
        if (!found.empty() && !options.acceptProblems)
            return summary;
        db.exec("COMMIT");
        db.close();
    } catch (const SourceError &error) {
        throw ImportError(options.input + ":" + std::to_string(error.line()) + ": " + error.what());
    } catch (const ImportError &) {
        throw;
    } catch (const std::runtime_error &error) {
        throw writeFailure(options, error);
    }
    replaceDatabase(temporary, options.database);
    summary.written = true;
    return summary;
}

bool stopWasRequested() { return g_stopRequested != 0; }

// The statements run confined to a private database in memory; the rows of OKUN they leave are
// checked and written as the other forms' entries are.
ImportSummary importSql(const ImportOptions &options, std::string_view sql, ImportSummary summary,
                        std::ostream &problems)
{
    loadEngine(options);
    std::vector<SourceEntry> rows;
    try {
        rows = runConfinedSql(sql, sqlBoundsFor(sql.size()), stopWasRequested);
    } catch (const SqlInputError &error) {
        if (error.kind() == SqlInputError::Kind::Interrupted)
            stopIfAsked(options.database);
        throw ImportError(options.input + (error.line() ? ":" + std::to_string(error.line()) : std::string()) + ": "
                          + error.what());
    }
    const std::vector<SourceProblem> found = checkEntries(rows, "row");
    reportProblems(found, options, true, problems);
    summary.entries = rows.size();
    summary.problems = found.size();
    if (rows.empty())
        throw ImportError(options.input + ": the table OKUN that the statements make has no rows");
    if (options.checkOnly || (!found.empty() && !options.acceptProblems))
        return summary;
    writeDatabase(options, rows);
    summary.written = true;
    return summary;
}

} // namespace

ImportSummary importClassifier(const ImportOptions &options, std::ostream &problems)
{
    g_stopRequested = 0;
    if (!options.checkOnly)
        checkTarget(options);
    ImportSummary summary;
    const InputBytes bytes(options.input);
    std::string decoded;
    const DecodedInput input = decodeInput(options, bytes.view(), decoded, summary.encoding);
    const std::string_view text = input.text;
    const std::optional<RecognisedForm> form = recogniseForm(text);
    if (!form)
        throw ImportError(options.input + (text.find_first_not_of(" \t\r\n\f") == std::string_view::npos
                                               ? ": no entries: the file is empty"
                                               : ": no entries: none of its first lines is a classifier entry "
                                                 "(published text, a delimited row or an SQL statement)"));
    summary.form = form->form;
    stopIfAsked(options.database);
    if (form->form != SourceForm::PublishedText)
        checkAll(options, input);
    if (form->form == SourceForm::Sql)
        return importSql(options, text, summary, problems);
    if (form->form == SourceForm::PublishedText && !options.checkOnly)
        return importPublishedText(options, text, input.uncheckedRest, summary, problems);

    ParsedSource parsed;
    try {
        parsed = form->form == SourceForm::Delimited ? parseDelimited(text, form->separator)
                                                     : parsePublishedText(text, input.uncheckedRest);
    } catch (const SourceError &error) {
        throw ImportError(options.input + ":" + std::to_string(error.line()) + ": " + error.what());
    }
    std::vector<SourceProblem> found = checkEntries(parsed.entries);
    found.insert(found.end(), parsed.problems.begin(), parsed.problems.end());
    std::stable_sort(found.begin(), found.end(), [](const SourceProblem &a, const SourceProblem &b) { return a.line < b.line; });
    reportProblems(found, options, false, problems);
    summary.entries = parsed.entries.size();
    summary.problems = found.size();
    if (parsed.entries.empty())
        throw ImportError(options.input + ": no entries: not one row with a code was found in the "
                          + sourceFormName(form->form));
    if (options.checkOnly || (!found.empty() && !options.acceptProblems))
        return summary;

    loadEngine(options);
    writeDatabase(options, parsed.entries);
    summary.written = true;
    return summary;
}

void requestImportStop() noexcept { g_stopRequested = 1; }

std::string engineBeside(const std::string &database)
{
    fs::path folder = fs::path(database).parent_path();
    // A bare name would send the system's loader through its own search path.
    if (folder.empty())
        folder = ".";
    return pathText(folder / fs::path(platform::engineLibraryLocation()).filename());
}
