#pragma once

// What the import's two ways share: importClassifier() reads, checks and writes in one go (the
// command line's way), readClassifier() and writeClassifier() in two steps (a window that shows
// what was read before anything is written). Each piece throws ImportError with the command
// line's message.
#include "import/classifiersource.h"
#include "import/importoptions.h"
#include "import/sourceform.h"

#include <cstddef>
#include <string_view>
#include <vector>

// The form of the input's text; ImportError (Empty or NoEntries) when none of its first lines
// is a classifier's.
[[nodiscard]] RecognisedForm formOf(const ImportOptions &options, std::string_view text);

// A fault that stopped the reading at a line, as the import reports it.
[[nodiscard]] ImportError readingError(const ImportOptions &options, const SourceError &error);

// The statements run confined to a private database in memory, through the engine the options
// name (loaded here); the rows of OKUN they leave.
[[nodiscard]] std::vector<SourceEntry> runStatements(const ImportOptions &options, std::string_view sql,
                                                     const ReadingReached &reached = {});

// Every problem of what was read: the reading's own `found` and the entries' checks, in line
// order (SQL input's by row).
[[nodiscard]] std::vector<SourceProblem> problemsOf(SourceForm form, const std::vector<SourceEntry> &entries,
                                                    std::vector<SourceProblem> found);
// The same from the checks' problems, made as the entries came (EntryChecks).
[[nodiscard]] std::vector<SourceProblem> problemsOf(std::vector<SourceProblem> found, std::vector<SourceProblem> checked);

// ImportError (NoEntries) when the reading found not one entry.
void requireEntries(const ImportOptions &options, SourceForm form, std::size_t entries);
inline void requireEntries(const ImportOptions &options, SourceForm form, const std::vector<SourceEntry> &entries)
{
    requireEntries(options, form, entries.size());
}

// The entries into a new database that replaces the target whole (importwrite.h), with the
// progress every few thousand entries and once more when the database is in place.
void writeEntries(const ImportOptions &options, const std::vector<SourceEntry> &entries,
                  const ImportProgress &progress = {});
