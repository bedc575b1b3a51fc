#pragma once

#include "data/stepbudget.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ZAbstractDataset;

// What one statement on the classifier may take. A classifier has about a million rows; reading
// them, or searching them, takes the engine some tens of millions of steps. A file whose table
// never ends, or ends only far beyond any classifier, stops at these bounds instead of holding
// the program for ever.
struct StatementBounds
{
    std::int64_t steps = 500'000'000;          // the engine's virtual-machine steps
    std::size_t rows = 10'000'000;             // rows kept by a table or a query
    std::int64_t milliseconds = 2'500;         // time from the statement's start
    std::size_t bytes = std::size_t{512} << 20; // bytes of values kept by a table or a query
};

// The one connection to the classifier database.
class ZConnection final
{
public:
    ZConnection() = default;
    ~ZConnection();
    ZConnection(const ZConnection &) = delete;
    ZConnection &operator=(const ZConnection &) = delete;

    [[nodiscard]] const std::string &Protocol() const { return m_protocol; }
    [[nodiscard]] const std::vector<std::string> &Properties() const { return m_properties; }

    [[nodiscard]] const std::string &Database() const { return m_database; }
    void setDatabase(std::string path) { m_database = std::move(path); }
    [[nodiscard]] const std::string &LibraryLocation() const { return m_libraryLocation; }
    void setLibraryLocation(std::string location) { m_libraryLocation = std::move(location); }

    // Loads the engine (once per process), opens Database read-only and declares UTF-8.
    // Does nothing when connected; throws EDatabaseError and stays not connected on failure.
    // Database must be a file, not a link; when nothing lies there, an empty file is made, the
    // one file the program ever writes. The engine reads it through a file layer that lets it
    // create, change and delete nothing (readonlyfiles.h), confined to what a classifier needs
    // (readingconfinement.h). A database in WAL mode with no changes waiting in a -wal file is
    // opened without locks: it is then read as it was when opened.
    void connect();
    // Closes every open data set of the connection, ignoring their errors, then the database.
    void disconnect() noexcept;
    [[nodiscard]] bool Connected() const { return m_db != nullptr; }

    [[nodiscard]] sqlite3 *handle() const { return m_db; }

    [[nodiscard]] const StatementBounds &Bounds() const { return m_bounds; }
    void setBounds(const StatementBounds &bounds) { m_bounds = bounds; }
    // Counts the engine's steps from here: each statement starts its own count.
    void startStatement();
    // The message of a failed call: the engine's, or the bound's when the bound stopped it.
    [[nodiscard]] std::string errorMessage(int code, const char *returnedMessage = nullptr) const;

    void attach(ZAbstractDataset *dataset);
    void detach(ZAbstractDataset *dataset);

private:
    std::string m_protocol{"sqlite-3"};
    std::vector<std::string> m_properties{"AutoEncodeStrings=", "controls_cp=CP_UTF8"};
    std::string m_database;
    std::string m_libraryLocation;
    sqlite3 *m_db = nullptr;
    std::vector<ZAbstractDataset *> m_datasets;
    StatementBounds m_bounds;
    StepBudget m_budget;

    struct Failure
    {
        int code = SQLITE_OK;
        std::string message;
    };
    // Opens `name` with these flags through the file layer `layer`, declares UTF-8 and confines
    // the connection.
    Failure open(const char *name, int flags, const char *layer);
};

// Whether the file at `path` is a database in WAL mode with no changes waiting beside it (no
// -wal file, or an empty one), so that the file alone holds every row.
[[nodiscard]] bool readableWithoutSideFiles(const std::string &path);
// The URI that opens `path` read-only with no locks and no files beside it.
[[nodiscard]] std::string immutableUri(std::string_view path);

// A data set on the connection: the connection closes it when it disconnects.
class ZAbstractDataset
{
public:
    ZAbstractDataset() = default;
    ZAbstractDataset(const ZAbstractDataset &) = delete;
    ZAbstractDataset &operator=(const ZAbstractDataset &) = delete;
    virtual ~ZAbstractDataset();

    [[nodiscard]] virtual bool Active() const = 0;
    virtual void close() = 0;

    // Closes the data set and moves it to another connection.
    void setConnection(ZConnection *connection);
    [[nodiscard]] ZConnection *Connection() const { return m_connection; }

protected:
    ZConnection *m_connection = nullptr;
};

// Column names compare as the engine compares them: ASCII letters in either case.
[[nodiscard]] bool sameColumnName(std::string_view a, std::string_view b);

// The error of any operation that needs an open data set.
[[noreturn]] void raiseClosedDataset();
