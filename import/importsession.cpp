/*
 * Hands out single lines of a text that was read earlier, and readies the folder a new database
 * goes in. Both count() and line() go through starts(), which scans the text once, on the first
 * call, so several threads may ask at the same time. prepareDatabaseFolder() makes the folder
 * first, since the engine link is made inside it.
 */
#include "import/importsession.h"

#include "import/importwrite.h"

#include "data/platform.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A refusal by permissions or a read-only file system, and a full disk, get kinds of their own;
// for the rest the caller's `otherwise` stands, NoFolder or NoEngine here.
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
        // A line break that ends the text starts no further line: "a\nb\n" gives the starts 0 and
        // 2, so two lines. An empty text still counts as one.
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
    if (m_fileLines)
        line = m_fileLines->pageLine(line);
    const std::vector<std::size_t> &lineStarts = starts();
    if (line == 0 || line > lineStarts.size())
        return {};
    const std::string_view all = m_text.text;
    const std::size_t start = lineStarts[line - 1];
    // The last line may have no line break; find() then gives npos, cut down here to the text's
    // size.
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

std::string userClassifierFolder()
{
    const std::string data = platform::userDataFolder();
    return data.empty() ? std::string() : platform::pathText(platform::filePath(data) / "okun");
}

void prepareDatabaseFolder(const std::string &database, const std::string &engineTarget)
{
    const fs::path folder = databaseFolder(database);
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
    // exists() follows a link and symlink_status() does not, so a link found here leads nowhere.
    // It has to go first, as create_symlink() fails on a name that is taken.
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
