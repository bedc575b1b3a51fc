#include "data/zconnection.h"

#include "data/dataerror.h"
#include "data/platform.h"
#include "data/sqliteengine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The engine calls back every this many steps.
constexpr int stepsPerCheck = 1000;

} // namespace

ZConnection::~ZConnection()
{
    disconnect();
}

void ZConnection::connect()
{
    if (m_db)
        return;
    engine::load(m_libraryLocation);
    const Failure failure = open(m_database.c_str(), 0);
    if (!failure.code)
        return;
    // A database in WAL mode needs its -shm file to be read, and the engine makes one beside the
    // file. On a share the user cannot write, it cannot, and refuses the file as read-only,
    // although with no changes waiting in a -wal file every row is in the file itself. Such a
    // file is read again without locks or side files; any other failure, or a second one, is
    // the first one's. (With an empty -wal file beside it, the engine says it cannot open the
    // file rather than that it is read-only.)
    const int primary = failure.code & 0xFF;
    if ((primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) && readableWithoutSideFiles(m_database)) {
        const std::string uri = immutableUri(m_database);
        if (!open(uri.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI).code)
            return;
    }
    throw EDatabaseError(failure.message);
}

ZConnection::Failure ZConnection::open(const char *name, int flags)
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    int rc = flags ? api.open_v2(name, &db, flags, nullptr) : api.open(name, &db);
    if (rc != SQLITE_OK) {
        Failure failure{rc, engine::sqlErrorMessage(db, rc)};
        api.close(db);
        return failure;
    }
    m_db = db;
    api.progress_handler(db, stepsPerCheck, &ZConnection::progress, this);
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
    m_checksLeft = m_bounds.steps / stepsPerCheck;
    m_stepsExhausted = false;
}

int ZConnection::progress(void *connection)
{
    auto *self = static_cast<ZConnection *>(connection);
    if (--self->m_checksLeft >= 0)
        return 0;
    self->m_stepsExhausted = true;
    return 1;
}

std::string ZConnection::errorMessage(int code, const char *returnedMessage) const
{
    if (m_stepsExhausted && code == SQLITE_INTERRUPT)
        return "SQL Error: the statement was stopped after " + std::to_string(m_bounds.steps)
             + " steps of the engine; the classifier's table does not end, or is far larger than a classifier";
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
    close();
    if (m_connection)
        m_connection->detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

bool sameColumnName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void raiseClosedDataset()
{
    throw EDatabaseError("Cannot perform this operation on a closed dataset");
}
