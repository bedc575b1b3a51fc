#include "import/importsession.h"

#include "import/delimited.h"
#include "import/importinput.h"
#include "import/importstages.h"
#include "import/importwrite.h"
#include "import/publishedtext.h"

#include "data/platform.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::vector<std::size_t> lineStartsOf(std::string_view text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t at = text.find('\n'); at != std::string_view::npos && at + 1 < text.size(); at = text.find('\n', at + 1))
        starts.push_back(at + 1);
    return starts;
}

ImportReading read(const ImportOptions &options, const ImportProgress &progress)
{
    ImportReading reading;
    const InputText input(options);
    reading.encoding = input.encoding();
    const std::string_view text = input.text();
    const RecognisedForm form = formOf(options, text);
    reading.form = form.form;
    const auto reached = [&](std::size_t offset) {
        if (progress)
            progress(offset, text.size());
        stopIfAsked(options);
    };
    reached(0);

    std::vector<SourceProblem> found;
    if (form.form == SourceForm::Sql) {
        input.checkRest();
        reading.entries = runStatements(options, text, reached);
    } else {
        reading.text = input.sharedText();
        reading.lineStarts = lineStartsOf(*reading.text);
        try {
            if (form.form == SourceForm::Delimited) {
                input.checkRest();
                ParsedSource parsed = parseDelimited(text, form.separator, reached);
                reading.entries = std::move(parsed.entries);
                found = std::move(parsed.problems);
            } else {
                found = readPublishedText(text, input.uncheckedRest(), [&](std::vector<SourceEntry> &batch) {
                    const std::size_t line = std::min(batch.back().line, reading.lineStarts.size());
                    std::move(batch.begin(), batch.end(), std::back_inserter(reading.entries));
                    reached(reading.lineStarts[line - 1]);
                });
            }
        } catch (const SourceError &error) {
            throw readingError(options, error);
        }
    }
    reading.problems = problemsOf(form.form, reading.entries, std::move(found));
    requireEntries(options, form.form, reading.entries);
    if (progress)
        progress(text.size(), text.size());
    return reading;
}

// The folder that the database goes in; "." for a bare name.
fs::path folderOf(const std::string &database)
{
    const fs::path folder = fs::path(database).parent_path();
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

std::string_view ImportReading::inputLine(std::size_t line) const
{
    if (!text || line == 0 || line > lineStarts.size())
        return {};
    const std::string_view all = *text;
    const std::size_t start = lineStarts[line - 1];
    std::string_view found = all.substr(start, std::min(all.find('\n', start), all.size()) - start);
    if (found.ends_with('\r'))
        found.remove_suffix(1);
    if (line == 1 && found.starts_with("\xEF\xBB\xBF"))
        found.remove_prefix(3);
    return found;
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
    return data.empty() ? std::string() : (fs::path(data) / "okun").string();
}

void prepareDatabaseFolder(const std::string &database, const std::string &engineTarget)
{
    const fs::path folder = folderOf(database);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            throw ImportError(folderFailureKind(error, ImportError::Kind::NoFolder),
                              database + ": the folder " + folder.string() + " cannot be made: " + error.message(),
                              folder.string(), 0, error.message());
    }
    if (engineTarget.empty())
        return;
    // As the launcher does: a file or a working link is left as it is, a link that leads nowhere
    // is made anew.
    const fs::path engine = engineBeside(database);
    if (fs::exists(engine, error))
        return;
    if (fs::is_symlink(fs::symlink_status(engine, error)))
        fs::remove(engine, error);
    fs::create_symlink(engineTarget, engine, error);
    if (error) {
        const ImportError::Kind kind = folderFailureKind(error, ImportError::Kind::NoEngine);
        throw ImportError(kind,
                          "cannot link the SQLite engine " + engineTarget + " into " + folder.string() + ": " + error.message(),
                          (kind == ImportError::Kind::NoEngine ? engine : folder).string(), 0, error.message());
    }
}
