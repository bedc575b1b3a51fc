#include "import/importsession.h"

#include "import/delimited.h"
#include "import/importinput.h"
#include "import/importstages.h"
#include "import/importwrite.h"
#include "import/publishedtext.h"

#include "data/platform.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace fs = std::filesystem;

namespace {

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

ImportReading read(const ImportOptions &options, const ImportProgress &progress)
{
    // The file is read in pieces, then read through: the progress is its bytes read, then the
    // part of the text read through, scaled to the file's size.
    const InputText input(options, [&](std::size_t done, std::size_t size) {
        if (progress)
            progress(done, 2 * size);
        stopIfAsked(options);
    });
    const std::size_t fileBytes = input.fileBytes();
    ImportReading reading;
    reading.encoding = input.encoding();
    const std::string_view text = input.text();
    const RecognisedForm form = formOf(options, text);
    reading.form = form.form;
    const auto reached = [&](std::size_t offset) {
        if (progress) {
            const std::size_t scaled = text.size() == fileBytes || text.empty() ? std::min(offset, fileBytes)
                                                                                 : std::min(offset, text.size()) * fileBytes / text.size();
            progress(fileBytes + scaled, 2 * fileBytes);
        }
        stopIfAsked(options);
    };
    reached(0);

    std::vector<SourceProblem> found;
    if (form.form == SourceForm::Sql) {
        input.checkRest();
        reading.entries = runStatements(options, text, reached);
    } else {
        reading.text = std::make_shared<const InputLines>(input.sharedText());
        try {
            if (form.form == SourceForm::Delimited) {
                input.checkRest();
                ParsedSource parsed = parseDelimited(text, form.separator, reached);
                reading.entries = std::move(parsed.entries);
                found = std::move(parsed.problems);
            } else {
                // A drawn table takes some 250 bytes an entry.
                reading.entries.reserve(text.size() / 250);
                LineCursor lines(text);
                found = readPublishedText(text, input.uncheckedRest(), [&](std::vector<SourceEntry> &batch) {
                    std::move(batch.begin(), batch.end(), std::back_inserter(reading.entries));
                    reached(lines.startOf(reading.entries.back().line));
                });
            }
        } catch (const SourceError &error) {
            throw readingError(options, error);
        }
    }
    reading.problems = problemsOf(form.form, reading.entries, std::move(found));
    requireEntries(options, form.form, reading.entries);
    // The window shows the lines of the problems; their starts are found here, off its thread.
    if (reading.text && !reading.problems.empty())
        (void)reading.text->count();
    if (progress)
        progress(2 * fileBytes, 2 * fileBytes);
    return reading;
}

// The folder that the database goes in; "." for a bare name.
fs::path folderOf(const std::string &database)
{
    const fs::path folder = platform::filePath(database).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

ImportError::Kind folderFailureKind(const std::error_code &error, ImportError::Kind otherwise)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted
        || error == std::errc::read_only_file_system)
        return ImportError::Kind::FolderNotWritable;
    if (error == std::errc::no_space_on_device)
        return ImportError::Kind::DiskFull;
    return otherwise;
}

} // namespace

const std::vector<std::size_t> &InputLines::starts() const
{
    std::call_once(m_found, [this] {
        const std::string_view text = m_text.text;
        m_starts.push_back(0);
        for (std::size_t at = text.find('\n'); at != std::string_view::npos && at + 1 < text.size(); at = text.find('\n', at + 1))
            m_starts.push_back(at + 1);
    });
    return m_starts;
}

std::size_t InputLines::count() const
{
    return starts().size();
}

std::string_view InputLines::line(std::size_t line) const
{
    const std::vector<std::size_t> &lineStarts = starts();
    if (line == 0 || line > lineStarts.size())
        return {};
    const std::string_view all = m_text.text;
    const std::size_t start = lineStarts[line - 1];
    std::string_view found = all.substr(start, std::min(all.find('\n', start), all.size()) - start);
    if (found.ends_with('\r'))
        found.remove_suffix(1);
    if (line == 1 && found.starts_with("\xEF\xBB\xBF"))
        found.remove_prefix(3);
    return found;
}

std::string_view ImportReading::inputLine(std::size_t line) const
{
    return text ? text->line(line) : std::string_view();
}

ImportReading readClassifier(const ImportOptions &options, const ImportProgress &progress)
{
    clearImportStop();
    try {
        return read(options, progress);
    } catch (const ImportError &error) {
        if (error.kind() != ImportError::Kind::Stopped)
            throw;
        // The stages word a stop for the database they leave as it was; a reading writes nothing.
        throw ImportError(ImportError::Kind::Stopped, "interrupted while reading " + options.input, options.input);
    }
}

void writeClassifier(const ImportOptions &options, const std::vector<SourceEntry> &entries, const ImportProgress &progress)
{
    clearImportStop();
    checkTarget(options);
    writeEntries(options, entries, progress);
}

std::string userClassifierFolder()
{
    const std::string data = platform::userDataFolder();
    return data.empty() ? std::string() : platform::pathText(platform::filePath(data) / "okun");
}

void prepareDatabaseFolder(const std::string &database, const std::string &engineTarget)
{
    const fs::path folder = folderOf(database);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            throw ImportError(folderFailureKind(error, ImportError::Kind::NoFolder),
                              database + ": the folder " + platform::pathText(folder) + " cannot be made: " + error.message(),
                              platform::pathText(folder), 0, error.message());
    }
    if (engineTarget.empty())
        return;
    // As the launcher does: a file or a working link is left as it is, a link that leads nowhere
    // is made anew.
    const fs::path engine = platform::filePath(engineBeside(database));
    if (fs::exists(engine, error))
        return;
    if (fs::is_symlink(fs::symlink_status(engine, error)))
        fs::remove(engine, error);
    fs::create_symlink(platform::filePath(engineTarget), engine, error);
    if (error) {
        const ImportError::Kind kind = folderFailureKind(error, ImportError::Kind::NoEngine);
        throw ImportError(kind,
                          "cannot link the SQLite engine " + engineTarget + " into " + platform::pathText(folder) + ": " + error.message(),
                          platform::pathText(kind == ImportError::Kind::NoEngine ? engine : folder), 0, error.message());
    }
}
