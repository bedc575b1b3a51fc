#pragma once

// What the import window's two steps share besides the pipeline (importpipeline.h): what a
// reading found, kept to be shown and then written, and the folder that the database goes in.
#include "import/importinput.h"
#include "import/importoptions.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text of an input kept for showing its lines: the memory it was read into, shared, and the
// starts of its lines, found on the first look at one (from any thread). The page of an MHTML
// file is named by the file's lines (`fileLines`), as its problems are.
class InputLines final
{
public:
    explicit InputLines(SharedText text, std::shared_ptr<const MhtmlLines> fileLines = nullptr)
        : m_text(std::move(text)), m_fileLines(std::move(fileLines))
    {
    }

    [[nodiscard]] std::string_view text() const { return m_text.text; }
    // Line `line` (1-based) without its line break (nor, on the first, a byte order mark); empty
    // past the end. For an MHTML file's page, the page's line that begins on the file's line
    // `line`; empty when none does.
    [[nodiscard]] std::string_view line(std::size_t line) const;
    // The text's lines (the page's, for an MHTML file).
    [[nodiscard]] std::size_t count() const;

private:
    const std::vector<std::size_t> &starts() const;

    SharedText m_text;
    std::shared_ptr<const MhtmlLines> m_fileLines;
    mutable std::once_flag m_found;
    mutable std::vector<std::size_t> m_starts;
};

// What reading an input found. The problems are in line order, each with its line of the input
// (the row number for SQL input, whose rows are checked once the statements have run).
struct ImportReading
{
    SourceForm form = SourceForm::PublishedText;
    TextEncoding encoding = TextEncoding::Utf8;
    std::vector<SourceEntry> entries;
    std::vector<SourceProblem> problems;
    // The text of line `line` (1-based) of the input, decoded as it was read, without its line
    // break; empty past the end. For SQL input, problems name rows, and this gives nothing.
    [[nodiscard]] std::string_view inputLine(std::size_t line) const;
    // The number of lines of the input; 0 for SQL input.
    [[nodiscard]] std::size_t inputLines() const { return text ? text->count() : 0; }

    std::shared_ptr<const InputLines> text; // the decoded input, kept for inputLine(); null for SQL input
};

// ImportPipeline::read() and write() of one run, for a caller that gives its stop, or none.
[[nodiscard]] ImportReading readClassifier(const ImportOptions &options, const ImportProgress &progress = {});
[[nodiscard]] ImportReading readClassifier(const ImportOptions &options, ImportStop &stop, const ImportProgress &progress = {});
void writeClassifier(const ImportOptions &options, const std::vector<SourceEntry> &entries,
                     const ImportProgress &progress = {});
void writeClassifier(const ImportOptions &options, const std::vector<SourceEntry> &entries, ImportStop &stop,
                     const ImportProgress &progress = {});

// The user's own classifier folder that the installed viewer's launcher opens on Linux:
// $XDG_DATA_HOME/okun (when absolute), else ~/.local/share/okun. Empty when neither is known,
// and on Windows, which has no launcher.
[[nodiscard]] std::string userClassifierFolder();

// Before writing `database`: creates its folder (with its parents) when it does not exist yet
// and, when `engineTarget` is not empty and no engine is beside the database, links the engine
// there to `engineTarget`, as the installed launcher does (a file or a working link there is
// left as it is). Throws ImportError.
void prepareDatabaseFolder(const std::string &database, const std::string &engineTarget);
