#pragma once

// The last stage of an import: the new database, written into a temporary file beside the
// target and renamed over it only when every entry is in, so that the target is replaced whole
// or not at all. Also what must hold of the target before the input is read.
#include "import/classifiersource.h"
#include "import/importoptions.h"

#include "data/enginedb.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How the new database is written: nothing to roll back (a failed import deletes the file),
// one sync of the finished file before it is renamed into place, and the rollback mode that
// every classifier is in.
inline constexpr const char *importWriteSettings = "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; "
                                                   "PRAGMA encoding='UTF-8'";
inline constexpr const char *importTableStatement = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT)";
// The amendments applied to the classifier, which the viewer never reads: the number (null for
// one without a title), the amendment's own date and the day it was applied.
inline constexpr const char *amendmentsTableStatement = "CREATE TABLE AMENDMENTS (NUMBER TEXT, DATED TEXT, APPLIED TEXT)";

// The target is not a folder, exists only when it may be replaced, and has a folder to go in.
void checkTarget(const ImportOptions &options);

// Loads the engine named in the options, or the one in the database's folder.
void loadEngine(const ImportOptions &options);

// The folder that the database goes in; "." for a bare name (which would otherwise send the
// system's loader through its own search path for the engine beside it).
[[nodiscard]] std::filesystem::path databaseFolder(const std::string &database);

// The engine library in the database's folder, under the name the viewer loads it by.
[[nodiscard]] std::string engineBeside(const std::string &database);

// The engine to read SQL input with before writing `database`: the one beside it, which the
// writing will use, or before that is there, `engineTarget`, the one it will be linked to.
[[nodiscard]] std::string readingEngine(const std::string &database, const std::string &engineTarget);

// A file beside the database that is deleted unless kept.
class TemporaryFile final
{
public:
    explicit TemporaryFile(const std::filesystem::path &database);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    [[nodiscard]] const std::filesystem::path &path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    std::filesystem::path m_path;
    bool m_kept = false;
};

// The new database: entries go into one transaction of a temporary file, which commit()
// renames over the target. Dropped without commit(), it leaves nothing behind. An engine error
// becomes an ImportError that says the target is left as it was; a stop asked of `stop` stops it
// at the next entry, or before the rename.
class DatabaseWriter final
{
public:
    DatabaseWriter(const ImportOptions &options, const ImportStop &stop);

    void add(const SourceEntry &entry) { add(entry.code, entry.contr, entry.name); }
    // The texts must stay as they are until the next add() or commit().
    void add(std::string_view code, std::string_view contr, std::string_view name);
    // A row of the table AMENDMENTS, made with the first.
    void addAmendment(const std::optional<std::string> &number, std::string_view dated, std::string_view applied);
    void commit();

private:
    template<typename Work>
    void writing(Work &&work);

    const ImportOptions &m_options;
    const ImportStop &m_stop;
    TemporaryFile m_file;
    std::optional<enginedb::Database> m_db;
    std::optional<enginedb::Statement> m_insert;
    std::optional<enginedb::Statement> m_insertAmendment;
};
