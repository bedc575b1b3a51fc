#include "data/zconnection.h"

#include "data/dataerror.h"
#include "data/platform.h"
#include "data/readingconfinement.h"
#include "data/readonlyfiles.h"
#include "data/sqliteengine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

ZConnection::~ZConnection()
{
    disconnect();
}

void ZConnection::connect()
{
    if (m_db)
        return;
    engine::load(m_libraryLocation);
    const char *const layer = readonlyfiles::vfsName();
    // The engine's names for a database in memory and a temporary one name no file.
    const bool namesAFile = !m_database.empty() && m_database != ":memory:";
    switch (namesAFile ? platform::entryKind(m_database) : platform::EntryKind::Unknown) {
    case platform::EntryKind::Link:
        // Read through a link, a file received from elsewhere could name any file of the user's.
        throw EDatabaseError("SQL Error: " + m_database + " is a link; a classifier is read only from a file of its own");
    case platform::EntryKind::Other:
        // A named pipe or a device would hold the program waiting, or never end.
        throw EDatabaseError("SQL Error: " + m_database + " is not a regular file");
    case platform::EntryKind::Folder: {
        // Read-only, the system would open a folder and the engine then fail to read it; the
        // engine's own words for a database it cannot open say it better.
        const std::string cannotOpen = engine::api().errstr(SQLITE_CANTOPEN);
        throw EDatabaseError("SQL Error: " + cannotOpen + ": " + cannotOpen);
    }
    case platform::EntryKind::Missing:
        // The empty file that tells the user the table is missing; the engine itself creates
        // nothing. Where the folder is missing too, the engine's open says it cannot open it.
        platform::createEmptyFile(m_database);
        break;
    default:
        break;
    }
    // A database in WAL mode needs its -shm file to be read, which a read-only open may not make.
    // With no changes waiting in a -wal file every row is in the file itself, which is then read
    // as immutable: no locks and no files beside it. Changes waiting in a -wal file, like a hot
    // journal, make the engine's open fail as read-only: the file layer lets the engine neither
    // apply them nor remove them.
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW;
    const Failure failure = readableWithoutSideFiles(m_database)
        ? open(immutableUri(m_database).c_str(), flags | SQLITE_OPEN_URI, layer)
        : open(m_database.c_str(), flags, layer);
    if (failure.code)
        throw EDatabaseError(failure.message);
}

ZConnection::Failure ZConnection::open(const char *name, int flags, const char *layer)
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    int rc = api.open_v2(name, &db, flags, layer);
    if (rc != SQLITE_OK) {
        Failure failure{rc, engine::sqlErrorMessage(db, rc)};
        api.close(db);
        return failure;
    }
    m_db = db;
    m_budget.install(db);
    startStatement();
    char *returned = nullptr;
    // Setting the encoding alone touches nothing on disk; reading it back makes the engine
    // look at the file, so a file that is not a database fails here, while connecting.
    // Sorts and other temporary storage stay in memory: the program writes no file.
    rc = api.exec(db, "PRAGMA encoding = 'UTF-8'; PRAGMA encoding; PRAGMA temp_store = MEMORY;", nullptr, nullptr,
                  &returned);
    if (rc != SQLITE_OK) {
        Failure failure{rc, errorMessage(rc, returned)};
        api.free(returned);
        api.close(db);
        m_db = nullptr;
        return failure;
    }
    readingconfinement::apply(db);
    if (std::string refusal = readingconfinement::unconfined(db); !refusal.empty()) {
        api.close(db);
        m_db = nullptr;
        return {SQLITE_ERROR, std::move(refusal)};
    }
    return {};
}

bool readableWithoutSideFiles(const std::string &path)
{
    // The header's write and read versions are both 2 in WAL mode.
    char header[20] = {};
    std::ifstream file(platform::filePath(path), std::ios::binary);
    if (!file.read(header, sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 2
        || header[19] != 2)
        return false;
    std::error_code error;
    const std::filesystem::path wal = platform::filePath(path + "-wal");
    const auto status = std::filesystem::status(wal, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    if (error || status.type() != std::filesystem::file_type::regular)
        return false;
    const auto size = std::filesystem::file_size(wal, error);
    return !error && size == 0;
}

std::string immutableUri(std::string_view path)
{
    // Every byte but the unreserved ones is written as %XX, so that nothing in the path, not
    // even a leading "//" or a '?', reads as a part of the URI.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += digits[byte >> 4];
            uri += digits[byte & 0xF];
        }
    }
    return uri + "?immutable=1";
}

void ZConnection::startStatement()
{
    m_budget.start(m_bounds.steps, m_bounds.milliseconds);
}

std::string ZConnection::errorMessage(int code, const char *returnedMessage) const
{
    if (code == SQLITE_INTERRUPT && m_budget.stopped() != StepBudget::Stop::None) {
        const std::string bound = m_budget.stopped() == StepBudget::Stop::Steps ? std::to_string(m_bounds.steps) + " steps of the engine"
                                                           : std::to_string(m_bounds.milliseconds) + " ms";
        return "SQL Error: the statement was stopped after " + bound
             + "; the classifier's table does not end, or is far larger than a classifier";
    }
    return engine::sqlErrorMessage(m_db, code, returnedMessage);
}

void ZConnection::disconnect() noexcept
{
    if (!m_db)
        return;
    // Closing may remove data sets from the list, so walk a copy.
    const std::vector<ZAbstractDataset *> datasets = m_datasets;
    for (ZAbstractDataset *dataset : datasets) {
        try {
            if (dataset->Active())
                dataset->close();
        } catch (...) {
        }
    }
    engine::api().close(m_db);
    m_db = nullptr;
}

void ZConnection::attach(ZAbstractDataset *dataset)
{
    if (std::find(m_datasets.begin(), m_datasets.end(), dataset) == m_datasets.end())
        m_datasets.push_back(dataset);
}

void ZConnection::detach(ZAbstractDataset *dataset)
{
    std::erase(m_datasets, dataset);
}

ZAbstractDataset::~ZAbstractDataset()
{
    if (m_connection)
        m_connection->detach(this);
}

void ZAbstractDataset::setConnection(ZConnection *connection)
{
    if (m_connection == connection)
        return;
    // Closed while still attached to the old connection. A null connection is accepted and leaves
    // the data set unattached.
    close();
    if (m_connection)
        m_connection->detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

bool sameColumnName(std::string_view a, std::string_view b)
{
    // Folds only A to Z, whatever the locale: "Code" equals "CODE", while bytes outside ASCII must
    // match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void raiseClosedDataset()
{
    throw EDatabaseError("Cannot perform this operation on a closed dataset");
}
