/*
 * Opens the database on demand, keeps a step budget for each statement, and tracks the data sets
 * that read through the connection. Connecting loads the engine, opens the database and installs a
 * callback that counts engine steps. Code about to run a statement calls startStatement() first,
 * or it runs on what the previous one left of the budget. Data sets register when they are given a
 * connection, so that disconnecting can close them before the handle goes.
 */
#include "data/zconnection.h"

#include "data/dataerror.h"
#include "data/sqliteengine.h"

#include <algorithm>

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
    const SqliteApi &api = engine::api();

    sqlite3 *db = nullptr;
    int rc = api.open(m_database.c_str(), &db);
    if (rc != SQLITE_OK) {
        // The text is taken before the close because the last error belongs to the handle. A
        // failed open can still yield a handle, which has to be closed too.
        const std::string message = engine::sqlErrorMessage(db, rc);
        api.close(db);
        throw EDatabaseError(message);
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
        const std::string message = errorMessage(rc, returned);
        api.free(returned);
        api.close(db);
        m_db = nullptr;
        throw EDatabaseError(message);
    }
}

void ZConnection::startStatement()
{
    // The default 500,000,000 steps give 500,000 callbacks that pass; the next one stops the
    // statement. A bound under 1000 steps gives 0, so the first callback stops it.
    m_checksLeft = m_bounds.steps / stepsPerCheck;
    m_stepsExhausted = false;
}

int ZConnection::progress(void *connection)
{
    auto *self = static_cast<ZConnection *>(connection);
    if (--self->m_checksLeft >= 0)
        return 0;
    self->m_stepsExhausted = true;
    // A nonzero result makes the engine abandon the statement with SQLITE_INTERRUPT, which
    // errorMessage() recognises together with the flag.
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
