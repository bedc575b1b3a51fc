#pragma once

// The import, one run down its stages from its input (a file, or bytes held in memory:
// ImportOptions::bytes) to the written file: the input's bytes as UTF-8 text (importinput,
// inputpieces), its recognised form (sourceform), its entries (publishedtext, delimited,
// sqlinput), their checks (entrychecks) and the whole-or-nothing write (importwrite). okunmkdb
// runs it in one go (run()); the import window in two steps (read(), then write() of exactly
// the entries it shows). Every form goes through the same stages; which reader a form takes is
// chosen in one place.
#include "import/importinput.h"
#include "import/importoptions.h"
#include "import/importsession.h"
#include "import/sourceform.h"

#include <iosfwd>
#include <vector>

class ImportPipeline final
{
public:
    // A run of `options`, stopped by `stop` only (which must outlive the run) and reporting its
    // progress to `progress` (may be empty) from the thread it runs on.
    ImportPipeline(const ImportOptions &options, ImportStop &stop, ImportProgress progress = {});

    // Reads the input in whatever form and encoding it comes, checks it and writes the database:
    // into a temporary file beside it, renamed over it only at the end, so that the database is
    // replaced whole or not at all. Nothing is written in check-only mode, or when problems were
    // found and not accepted. Each problem goes to `problems` as "INPUT:LINE: what is wrong"
    // ("INPUT: row N: ..." for SQL, whose rows are checked once the statements have run;
    // "INPUT: line N, byte M: ..." where the problem's byte in its line is given). Loads
    // the engine (unless only checking a text) and throws ImportError.
    ImportSummary run(std::ostream &problems);

    // Reads and checks the input (in the encoding the options state, or the one recognised) as
    // run() does, writing nothing, and keeps the entries, the problems in line order and the
    // decoded text. Loads the engine only for SQL input. Reports its progress out of twice the
    // file's size: the bytes of the file read, then those of the decoded text read through,
    // scaled to the file's size. A stop is an ImportError of kind Stopped that says nothing was
    // written.
    [[nodiscard]] ImportReading read();

    // Writes `entries` as run() does; an existing database is replaced only with `options.force`.
    // Reports its progress in entries, every few thousand and once more when the database is in
    // place. Throws ImportError; the database is then as it was, with no file left beside.
    void write(const std::vector<SourceEntry> &entries);

private:
    template<typename Input>
    ImportSummary writeWhileReading(Input &input, ImportSummary summary, std::ostream &problems);
    [[nodiscard]] ImportReading readEntries(const InputText &input, const RecognisedForm &form);
    void writeEntries(const std::vector<SourceEntry> &entries);
    [[nodiscard]] ImportProgress fileRead() const;
    bool checksAllowWriting(ImportSummary &summary, std::size_t entries, const std::vector<SourceProblem> &problems,
                            std::ostream &out) const;

    const ImportOptions &m_options;
    ImportStop &m_stop;
    ImportProgress m_progress;
};
