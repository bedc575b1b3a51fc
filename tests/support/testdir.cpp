/*
 * Gives tests a throwaway run folder and the means to fill it. The constructor enters the folder
 * and the destructor goes back, so relative paths such as BASE/ resolve inside it meanwhile.
 * makeDatabase puts the engine in place first, because execSql loads it from there before running
 * any SQL.
 */
#include "tests/support/testdir.h"

#include "data/dataerror.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "data/sqliteengine.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TestDir::TestDir() : m_previous(fs::current_path())
{
    std::random_device random;
    m_path = fs::temp_directory_path() / ("okun-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(m_path);
    fs::current_path(m_path);
}

TestDir::~TestDir()
{
    // A destructor must not throw, so both calls take an error code that is dropped.
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    fs::remove_all(m_path, ignored);
}

void TestDir::installEngine()
{
    fs::create_directories(m_path / "BASE");
    fs::copy_file(OKUN_TEST_ENGINE, fs::path(platform::engineLibraryLocation()), fs::copy_options::overwrite_existing);
}

void TestDir::makeDatabase(const std::string &sql, const std::string &file)
{
    if (!fs::exists(platform::engineLibraryLocation()))
        installEngine();
    execSql(file, sql);
}

std::string TestDir::readFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string openMessage(TData1 &data)
{
    try {
        data.openSequence();
    } catch (const EDatabaseError &error) {
        return error.what();
    }
    return "(opened)";
}

void execSql(const std::string &file, const std::string &sql)
{
    engine::load(platform::engineLibraryLocation());
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    if (api.open(file.c_str(), &db) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it still has to be closed.
        api.close(db);
        throw std::runtime_error("cannot open " + file);
    }
    char *error = nullptr;
    const int rc = api.exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Copied before the engine frees its text; the throw below needs it.
    std::string message = error ? error : "";
    api.free(error);
    api.close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("SQL failed: " + message);
}
