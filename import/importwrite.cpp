/*
 * Checks the target, loads the SQLite engine and writes the new database under a temporary name in
 * the target's folder. DatabaseWriter opens the temporary file and begins one transaction in its
 * constructor; rows then go in through add() and addAmendment(), and commit() closes the file and
 * puts it in the target's place. Engine work runs inside writing(), which turns engine errors into
 * ImportErrors. Without a successful commit(), TemporaryFile's destructor deletes what was
 * written.
 */
#include "import/importwrite.h"

#include "data/platform.h"

#include <cstdio>
#include <random>

namespace fs = std::filesystem;

using platform::filePath;
using platform::pathText;

fs::path databaseFolder(const std::string &database)
{
    const fs::path folder = filePath(database).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

void checkTarget(const ImportOptions &options)
{
    const fs::path database = filePath(options.database);
    std::error_code error;
    // With an error code, status() reports a missing target as not found instead of throwing, so
    // both tests below let it pass. A folder is refused even with --force.
    const fs::file_status status = fs::status(database, error);
    if (fs::is_directory(status))
        throw ImportError(ImportError::Kind::TargetIsFolder, options.database + ": is a folder; give the database file's name",
                          options.database);
    if (fs::exists(status) && !options.force)
        throw ImportError(ImportError::Kind::TargetExists, options.database + ": exists already; give --force to replace it",
                          options.database);
    const fs::path folder = databaseFolder(options.database);
    if (!fs::is_directory(folder, error))
        throw ImportError(ImportError::Kind::NoFolder, options.database + ": the folder " + pathText(folder) + " does not exist",
                          pathText(folder));
}

void loadEngine(const ImportOptions &options)
{
    const std::string location = options.engine.empty() ? engineBeside(options.database) : options.engine;
    if (!platform::fileExists(location))
        throw ImportError(ImportError::Kind::NoEngine, "no SQLite engine at " + location + "; name it with --engine=LIBRARY", location);
    try {
        engine::load(location);
    } catch (const std::exception &) {
        throw ImportError(ImportError::Kind::NoEngine,
                          "the SQLite engine " + location + " cannot be loaded; name another with --engine=LIBRARY",
                          location);
    }
}

std::string engineBeside(const std::string &database)
{
    return pathText(databaseFolder(database) / fs::path(platform::engineLibraryLocation()).filename());
}

std::string readingEngine(const std::string &database, const std::string &engineTarget)
{
    if (!database.empty()) {
        const std::string beside = engineBeside(database);
        std::error_code error;
        // exists() follows links, so one beside the database that leads nowhere counts as absent
        // and `engineTarget` is given.
        if (fs::exists(filePath(beside), error))
            return beside;
    }
    return engineTarget;
}

TemporaryFile::TemporaryFile(const fs::path &database)
{
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".import-%08x", static_cast<unsigned>(random()));
        // The suffix is added to the file name, not as a path element, so the file lies in the
        // target's own folder and the later rename stays within it. It needs 17 bytes: 8 for
        // ".import-", 8 hex digits and the closing zero.
        m_path = database;
        m_path += suffix;
        if (!fs::exists(m_path) || attempt > 100)
            break;
    }
}

TemporaryFile::~TemporaryFile()
{
    if (m_kept)
        return;
    // The error code keeps the destructor from throwing; a file that was not made yet, or a
    // missing journal, is no fault.
    std::error_code ignored;
    fs::remove(m_path, ignored);
    fs::path journal = m_path;
    journal += "-journal";
    fs::remove(journal, ignored);
}

// `options` and `stop` are held by reference and must outlive the writer. m_file is declared
// before the database and its statements, so it is destroyed after them and deletes the file only
// once they are gone. That holds too when this constructor throws, since members already made are
// destroyed.
DatabaseWriter::DatabaseWriter(const ImportOptions &options, const ImportStop &stop)
    : m_options(options), m_stop(stop), m_file(filePath(options.database))
{
    loadEngine(options);
    writing([this] {
        m_db.emplace(pathText(m_file.path()));
        // The settings come before the table and BEGIN: SQLite fixes the encoding once the
        // database has content, and does not change the sync level inside a transaction.
        m_db->exec(importWriteSettings);
        m_db->exec(importTableStatement);
        // One transaction for all rows; otherwise each INSERT would be committed and synced alone.
        m_db->exec("BEGIN");
        m_insert.emplace(*m_db, "INSERT INTO OKUN (CODE, NAME, CONTR) VALUES (?1, ?2, ?3)");
    });
}

// The target is never touched before the rename, so an engine error can say that it stays as
// it was. The engine's code tells a full disk; a file it cannot open or write is the folder's
// fault only when the system says so of the folder (a file may fail to open for other reasons).
template<typename Work>
void DatabaseWriter::writing(Work &&work)
{
    const auto failure = [this](const char *words, ImportError::Kind kind, const std::string &path,
                                const std::string &detail) {
        return ImportError(kind, "cannot write " + m_options.database + ": " + words + "; " + m_options.database
                                     + " is left as it was",
                           path, 0, detail);
    };
    try {
        work();
    } catch (const ImportError &) {
        throw;
    } catch (const EDatabaseError &error) {
        const int code = error.engineCode();
        if (code == SQLITE_FULL)
            throw failure(error.what(), ImportError::Kind::DiskFull, m_options.database, error.what());
        // creationRefused() is asked about the folder itself. Only its NotPermitted blames the
        // folder; any other answer falls through to WriteFailed with the target's path.
        if (code == SQLITE_CANTOPEN || code == SQLITE_READONLY || code == SQLITE_PERM) {
            const std::string folder = pathText(databaseFolder(m_options.database));
            const platform::FileFailure refused = platform::creationRefused(folder);
            if (refused.kind == platform::FileFailure::Kind::NotPermitted)
                throw failure(error.what(), ImportError::Kind::FolderNotWritable, folder, refused.words);
        }
        throw failure(error.what(), ImportError::Kind::WriteFailed, m_options.database, error.what());
    } catch (const std::runtime_error &error) {
        throw failure(error.what(), ImportError::Kind::WriteFailed, m_options.database, error.what());
    }
}

void DatabaseWriter::add(std::string_view code, std::string_view contr, std::string_view name)
{
    m_stop.throwIfRequested(m_options);
    writing([&] {
        // The order differs from the parameters: the INSERT takes CODE, NAME, CONTR, so `name`
        // goes to 2 and `contr` to 3.
        m_insert->bind(1, code);
        m_insert->bind(2, name);
        m_insert->bind(3, contr);
        m_insert->run();
    });
}

void DatabaseWriter::addAmendment(const std::optional<std::string> &number, std::string_view dated,
                                  std::string_view applied)
{
    m_stop.throwIfRequested(m_options);
    writing([&] {
        if (!m_insertAmendment) {
            m_db->exec(amendmentsTableStatement);
            m_insertAmendment.emplace(*m_db, "INSERT INTO AMENDMENTS (NUMBER, DATED, APPLIED) VALUES (?1, ?2, ?3)");
        }
        // A text without data is bound as null.
        m_insertAmendment->bind(1, number ? std::string_view(*number) : std::string_view());
        m_insertAmendment->bind(2, dated);
        m_insertAmendment->bind(3, applied);
        m_insertAmendment->run();
    });
}

void DatabaseWriter::commit()
{
    writing([this] {
        // The statements are dropped first because SQLite does not fully close a database that
        // still has prepared statements, and the file must be complete and closed before it is
        // renamed. No rows can be added after this point.
        m_insert.reset();
        m_insertAmendment.reset();
        m_db->exec("COMMIT");
        m_db->close();
    });
    // The last chance to stop: the target is still untouched, and the throw leaves the temporary
    // file to be deleted.
    m_stop.throwIfRequested(m_options);
    const platform::FileFailure failure = platform::replaceFile(pathText(m_file.path()), m_options.database);
    if (failure.kind == platform::FileFailure::Kind::None) {
        // The temporary name is given up with the rename; without keep() the destructor would
        // still delete by it.
        m_file.keep();
        return;
    }
    using Kind = platform::FileFailure::Kind;
    // Replacing the target is the folder's change, except where Windows refuses it because a
    // program (the viewer) has the target open.
    const ImportError::Kind kind = failure.kind == Kind::Busy           ? ImportError::Kind::TargetBusy
                                   : failure.kind == Kind::NotPermitted ? ImportError::Kind::FolderNotWritable
                                   : failure.kind == Kind::NoSpace      ? ImportError::Kind::DiskFull
                                                                        : ImportError::Kind::WriteFailed;
    throw ImportError(kind,
                      "cannot put the new database in place of " + m_options.database + ": " + failure.words + "; "
                          + m_options.database + " is left as it was",
                      kind == ImportError::Kind::FolderNotWritable ? pathText(databaseFolder(m_options.database))
                                                                   : m_options.database,
                      0, failure.words);
}
