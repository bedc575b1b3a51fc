#pragma once

// What an import is asked to do, what it reports, and how it fails or is stopped.
#include "import/classifiersource.h"
#include "import/textencoding.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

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

// Asks a running import to stop at its next row or engine step; safe in a signal handler. The
// import then throws ImportError and removes its temporary file.
void requestImportStop() noexcept;

// For the import's stages: a new import starts unasked; whether a stop was asked; and the
// error that a stop ends an import with.
void clearImportStop() noexcept;
[[nodiscard]] bool importStopRequested() noexcept;
void stopIfAsked(const ImportOptions &options);
