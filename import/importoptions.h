#pragma once

// What an import is asked to do, what it reports, and how it fails or is stopped.
#include "import/classifiersource.h"
#include "import/textencoding.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

struct ImportOptions
{
    std::string input;
    // The input's bytes when they are held in memory rather than in the file `input`, which then
    // only names them in messages. Null: the file is read.
    std::shared_ptr<const std::string> bytes;
    std::string database;
    std::string engine; // empty: the engine library beside the database, as the viewer's BASE/ holds it
    std::optional<TextEncoding> encoding; // nullopt: recognised from the bytes
    // Read as a web page whatever the text's start, as the clipboard's HTML is: a fragment of a
    // page, which need not begin with <html> or a table.
    bool page = false;
    // A copy of part of a page, the clipboard's text: what was copied with the table after its
    // last entry is no problem, as what comes before the first never is.
    bool pasted = false;
    bool checkOnly = false;
    bool force = false;          // an existing database may be replaced
    bool acceptProblems = false; // write although problems were found (they are still reported)
};

// Called with the part done, 0 to `total` of some unit (bytes read, entries written), from the
// working thread, no more often than every few thousand entries. May be empty.
using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

struct ImportSummary
{
    SourceForm form = SourceForm::PublishedText;
    TextEncoding encoding = TextEncoding::Utf8;
    std::size_t entries = 0;
    std::size_t problems = 0;
    bool written = false;
};

// A bad input, a database that cannot be written, or an interruption. The database is then as
// it was before the import. what() is the command line's message, in English; a program that
// words it otherwise takes the kind and its facts: the file the failure is about, the line of
// the input where one is known, and the system's or the engine's own words.
class ImportError final : public std::runtime_error
{
public:
    enum class Kind {
        InputUnreadable,   // no such file, a folder, no permission, a read error
        InputTooLarge,     // beyond maxInputBytes
        NotText,           // a zero byte, or bytes that are not text in the encoding
        Empty,             // nothing but blanks
        NoEntries,         // not one entry of the classifier (or SQL that leaves no rows)
        BadInput,          // a fault that stops the reading at a line: an overlong line, a refused or failed statement
        TargetIsFolder,    // the database's path is a folder
        TargetExists,      // the database exists and may not be replaced
        NoFolder,          // the database's folder does not exist and is not made
        FolderNotWritable, // the database's folder cannot be written (permissions, a read-only disk)
        DiskFull,          // no space left for the new database
        TargetBusy,        // the database is open in another program and cannot be replaced
        NoEngine,          // no engine library, or one that cannot be loaded
        WriteFailed,       // any other failure to write the new database
        Stopped,           // stopped on request
    };

    ImportError(Kind kind, const std::string &message, std::string path = {}, std::size_t line = 0,
                std::string detail = {})
        : std::runtime_error(message), m_kind(kind), m_path(std::move(path)), m_line(line), m_detail(std::move(detail))
    {
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::string &path() const { return m_path; }
    [[nodiscard]] std::size_t line() const { return m_line; }
    [[nodiscard]] const std::string &detail() const { return m_detail; }

private:
    Kind m_kind;
    std::string m_path;
    std::size_t m_line;
    std::string m_detail;
};

// The failure of the input at a line, told as "INPUT:LINE: words" ("INPUT: words" for line 0);
// `detail` is the words without what to do about them.
[[nodiscard]] ImportError inputFailure(ImportError::Kind kind, const std::string &input, std::size_t line,
                                       const std::string &words, std::string detail);
inline ImportError inputFailure(ImportError::Kind kind, const std::string &input, std::size_t line, const std::string &words)
{
    return inputFailure(kind, input, line, words, words);
}

// The stop of one import run: set from another thread or from a signal handler (a lock-free
// atomic, which a handler may store to), it stops that run at its next row or engine step, and
// no other. The run then throws ImportError of kind Stopped and removes its temporary file.
class ImportStop final
{
public:
    ImportStop() = default;
    ImportStop(const ImportStop &) = delete;
    ImportStop &operator=(const ImportStop &) = delete;

    void request() noexcept { m_asked.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool requested() const noexcept { return m_asked.load(std::memory_order_relaxed); }
    // What the engine's progress callback looks at.
    [[nodiscard]] const std::atomic<bool> &flag() const noexcept { return m_asked; }

    // For the stages: ImportError (Stopped) once a stop was asked; the database stays as it was.
    void throwIfRequested(const ImportOptions &options) const
    {
        if (requested())
            stopped(options);
    }

private:
    [[noreturn]] static void stopped(const ImportOptions &options);

    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may set only a lock-free atomic");
    std::atomic<bool> m_asked{false};
};
