#pragma once

// The import, one way down its stages: the input's bytes as UTF-8 text (importinput), its
// recognised form (sourceform), its entries (publishedtext, delimited, sqlinput), their checks
// (entrychecks) and the whole-or-nothing write (importwrite).
#include "import/entrychecks.h"
#include "import/importoptions.h"

#include <iosfwd>
#include <string>

// Reads the input in whatever form and encoding it comes, checks it and writes the database:
// into a temporary file beside it, renamed over it only at the end, so that the database is
// replaced whole or not at all. Nothing is written in check-only mode, or when problems were
// found and not accepted. Each problem goes to `problems` as "INPUT:LINE: what is wrong"
// ("INPUT: row N: ..." for SQL, whose rows are checked once the statements have run).
// Loads the engine (unless only checking a text) and throws ImportError.
ImportSummary importClassifier(const ImportOptions &options, std::ostream &problems);

// The engine library in the database's folder, under the name the viewer loads it by.
[[nodiscard]] std::string engineBeside(const std::string &database);
