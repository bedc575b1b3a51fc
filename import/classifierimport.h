#pragma once

#include "import/classifiersource.h"
#include "import/entrychecks.h"
#include "import/textencoding.h"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A classifier text is far smaller; a bigger file is not read into memory.
inline constexpr std::size_t maxInputBytes = std::size_t(1) << 30;

// How the import's temporary database is written: nothing to roll back (a failed import
// deletes the file), and one sync of the finished file before it is renamed into place.
inline constexpr const char *importWriteSettings = "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; "
                                                   "PRAGMA encoding='UTF-8'";
inline constexpr const char *importTableStatement = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT)";

struct ImportOptions
{
    std::string input;
    std::string database;
    std::string engine; // empty: the engine library beside the database, as the viewer's BASE/ holds it
    std::optional<TextEncoding> encoding; // nullopt: recognised from the bytes
    bool checkOnly = false;
    bool force = false;          // an existing database may be replaced
    bool acceptProblems = false; // write although problems were found (they are still reported)
};

struct ImportSummary
{
    SourceForm form = SourceForm::PublishedText;
    TextEncoding encoding = TextEncoding::Utf8;
    std::size_t entries = 0;
    std::size_t problems = 0;
    bool written = false;
};

// A bad input, a database that cannot be written, or an interruption; the message is the
// user's. The database is then as it was before the import.
class ImportError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the input in whatever form and encoding it comes, checks it and writes the database:
// into a temporary file beside it, renamed over it only at the end, so that the database is
// replaced whole or not at all. Nothing is written in check-only mode, or when problems were
// found and not accepted. Each problem goes to `problems` as "INPUT:LINE: what is wrong"
// ("INPUT: row N: ..." for SQL, whose rows are checked once the statements have run).
// Loads the engine (unless only checking a text) and throws ImportError.
ImportSummary importClassifier(const ImportOptions &options, std::ostream &problems);

// Asks a running import to stop at its next row; safe in a signal handler. The import then
// throws ImportError and removes its temporary file.
void requestImportStop() noexcept;

// The engine library in the database's folder, under the name the viewer loads it by.
[[nodiscard]] std::string engineBeside(const std::string &database);
