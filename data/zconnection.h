#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

class ZAbstractDataset;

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

    // Loads the engine (once per process), opens Database and declares UTF-8.
    // Does nothing when connected; throws EDatabaseError and stays not connected on failure.
    void connect();
    // Closes every open data set of the connection, ignoring their errors, then the database.
    void disconnect() noexcept;
    [[nodiscard]] bool Connected() const { return m_db != nullptr; }

    [[nodiscard]] sqlite3 *handle() const { return m_db; }

    void attach(ZAbstractDataset *dataset);
    void detach(ZAbstractDataset *dataset);

private:
    std::string m_protocol{"sqlite-3"};
    std::vector<std::string> m_properties{"AutoEncodeStrings=", "controls_cp=CP_UTF8"};
    std::string m_database;
    std::string m_libraryLocation;
    sqlite3 *m_db = nullptr;
    std::vector<ZAbstractDataset *> m_datasets;
};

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
