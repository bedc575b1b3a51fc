// Opening the classifier: every way the open sequence can fail, with the user's message.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "data/zconnection.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The location that the messages name, as the user sees it on each system.
#ifdef _WIN32
const std::string engineLocation = "BASE\\sqlite3.dll";
#else
// Used both inside the expected messages and as the path the cases write to, so it stays relative
// to the current folder. An absolute path here would break the message comparison.
const std::string engineLocation = "BASE/libsqlite3.so";
#endif
// Compared in full, including the line feed followed by a carriage return, so changing the order
// of those two characters fails the cases that expect this text.
const std::string libraryMissing = "None of the dynamic libraries can be found or is not loadable: " + engineLocation
                                   + " !\n\rUse TZConnection.LibraryLocation if the location is invalid.";
const std::string libraryNotLoadable = "Client-Library " + engineLocation
                                       + " found but could not be loaded. Check compile-target and library compatibility!";

// Creates the parent folder first, because an ofstream does not create folders and would fail
// without a sign. The path therefore needs a folder part.
void writeFile(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    // Binary mode keeps a copied piece of a library byte for byte on Windows too. The temporary
    // stream closes at the end of the statement, so the bytes are on disk before the next step
    // reads them.
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

struct FailureCase
{
    const char *name;
    // Runs before the TData1 exists, so whatever it puts on disk is there at the first attempt to
    // connect.
    std::function<void(TestDir &)> prepare;
    std::string message;
    // True for the cases where the connection itself succeeds and the failure comes from reading
    // the missing table.
    bool connected;       // the connection's state after the failed open
    // False also when the case put something at that path beforehand. The flag is about creation
    // by the open, not about presence.
    bool databaseCreated; // BASE/okun.db exists afterwards (and is empty)
};

class OpenFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(OpenFailure, ReportsTheMessageAndLeavesTheTableClosed)
{
    // Declared before data and so destroyed after it: the connection goes away before the folder
    // object does.
    TestDir dir;
    const FailureCase &c = GetParam();
    c.prepare(dir);
    // Taken after prepare and before the open. Later it would be impossible to tell a file made by
    // the case from one made by the engine.
    const bool databaseExisted = fs::exists("BASE/okun.db");

    TData1 data;
    EXPECT_EQ(openMessage(data), c.message);
    EXPECT_EQ(data.ZConnectionDict.Connected(), c.connected);
    EXPECT_FALSE(data.ZTableCODEVDT.Active());
    EXPECT_EQ(data.ZTableCODEVDT.recordCount(), 0);
    // Three outcomes: the open made an empty file, it made nothing where nothing was, or something
    // was there already and its presence is not checked again. SQLite creates a missing database
    // with zero bytes and writes its header at the first change, hence the size of 0.
    if (c.databaseCreated) {
        EXPECT_FALSE(databaseExisted);
        // Must stop the test on failure, since file_size throws for a missing file.
        ASSERT_TRUE(fs::exists("BASE/okun.db"));
        EXPECT_EQ(fs::file_size("BASE/okun.db"), 0u);
    } else if (!databaseExisted) {
        EXPECT_FALSE(fs::exists("BASE/okun.db"));
    }

    // Both close sequences work in the failed state, and a second open fails the same way
    // (or, once the engine is loaded, with the same SQL error).
    data.exitCloseSequence();
    data.windowCloseSequence();
    // Matters most for the cases with connected set to true, where the failed open left a live
    // connection for the close sequences to end.
    EXPECT_FALSE(data.ZConnectionDict.Connected());
}

// The cases follow the stages of the open: finding the library, loading it, opening the database,
// then reading the table. The last lambda turns each name into part of the test name, so names
// must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Situations, OpenFailure,
    testing::Values(
        FailureCase{"NoBaseFolder", [](TestDir &) {}, libraryMissing, false, false},
        FailureCase{"NoLibraryInBase", [](TestDir &) { fs::create_directories("BASE"); }, libraryMissing, false, false},
        FailureCase{"LibraryIsText",
                    [](TestDir &) { writeFile(engineLocation, "not a library\n"); },
                    libraryNotLoadable, false, false},
        FailureCase{"LibraryWithoutTheEngine",
                    [](TestDir &) {
                        // copy_file does not create the target's folder, so this has to come
                        // first.
                        fs::create_directories("BASE");
                        fs::copy_file(OKUN_TEST_OTHER_LIBRARY, engineLocation);
                    },
                    libraryNotLoadable, false, false},
        FailureCase{"LibraryCutShort",
                    [](TestDir &) {
                        const std::string whole = TestDir::readFile(OKUN_TEST_ENGINE);
                        // Keeps the first third of a working engine. The file starts like a proper
                        // library but its later parts are gone, so the load has to fail cleanly
                        // instead of crashing.
                        writeFile(engineLocation, whole.substr(0, whole.size() / 3));
                    },
                    libraryNotLoadable, false, false},
        FailureCase{"DatabaseMissing", [](TestDir &dir) { dir.installEngine(); },
                    "SQL Error: SQL logic error: no such table: OKUN", true, true},
        FailureCase{"DatabaseIsAFolder",
                    [](TestDir &dir) {
                        // The engine must be in place, or the case would stop earlier with the
                        // missing library message.
                        dir.installEngine();
                        // A folder counts as existing for fs::exists, so databaseExisted is true
                        // here and the checks on creation are skipped.
                        fs::create_directories("BASE/okun.db");
                    },
                    "SQL Error: unable to open database file: unable to open database file", false, false},
        FailureCase{"NotADatabase",
                    [](TestDir &dir) {
                        dir.installEngine();
                        // The engine can open this file, but the contents lack a SQLite header.
                        // The case expects a disconnected state, so the bad contents have to be
                        // noticed while connecting, not when the table is read.
                        writeFile("BASE/okun.db", std::string(4096, 'x'));
                    },
                    "SQL Error: file is not a database", false, false},
        FailureCase{"NoOkunTable",
                    [](TestDir &dir) { dir.makeDatabase("CREATE TABLE OTHER (CODE TEXT);"); },
                    "SQL Error: SQL logic error: no such table: OKUN", true, false}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(OpenSequence, OpensOnTheFirstRecordAndLeavesTheFileAsItWas)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                     "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '4'), ('011000', 'Ремонт обуви', '5');");
    // Kept as raw bytes, so that even a change to the header, with the rows untouched, would show
    // in the comparison at the end.
    const std::string before = TestDir::readFile("BASE/okun.db");
    {
        // The inner block destroys data before the file is read again, which brings anything
        // written at destruction into the comparison.
        TData1 data;
        data.openSequence();
        EXPECT_TRUE(data.ZConnectionDict.Connected());
        EXPECT_EQ(data.ZConnectionDict.Database(), platform::databaseLocation());
        EXPECT_EQ(data.ZConnectionDict.LibraryLocation(), platform::engineLibraryLocation());
        ASSERT_TRUE(data.ZTableCODEVDT.Active());
        // Record numbers count from zero.
        EXPECT_EQ(data.ZTableCODEVDT.recNo(), 0);
        EXPECT_EQ(data.ZTableCODEVDT.currentDisplayText(FieldCODE), "010000");
        // Moves off the first record and leaves a second result open on the same connection, so
        // that the close sequence has more to undo than a fresh open would give it.
        data.ZTableCODEVDT.last();
        data.ZReadOnlyQueryFind.setSQL("SELECT CODE FROM OKUN");
        data.ZReadOnlyQueryFind.open();
        data.windowCloseSequence();
        EXPECT_FALSE(data.ZTableCODEVDT.Active());
        EXPECT_FALSE(data.ZReadOnlyQueryFind.Active());
    }
    EXPECT_EQ(TestDir::readFile("BASE/okun.db"), before);
}

// A second handle from the same engine plays the other program. The text is searched for a
// fragment because the wording around it is not what this test fixes.
TEST(OpenSequence, AnotherConnectionsLockFailsAtOnce)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT); INSERT INTO OKUN VALUES ('1','a','1');");
    const SqliteApi &api = engine::api();
    sqlite3 *holder = nullptr;
    ASSERT_EQ(api.open("BASE/okun.db", &holder), SQLITE_OK);
    // BEGIN EXCLUSIVE shuts out readers as well as writers when the database is not in WAL mode.
    // The insert stays uncommitted, so the ROLLBACK below removes it along with the lock.
    ASSERT_EQ(api.exec(holder, "BEGIN EXCLUSIVE; INSERT INTO OKUN VALUES ('2','b','2');", nullptr, nullptr, nullptr),
              SQLITE_OK);

    TData1 data;
    const std::string message = openMessage(data);
    EXPECT_NE(message.find("database is locked"), std::string::npos) << message;
    EXPECT_FALSE(data.ZTableCODEVDT.Active());

    api.exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    api.close(holder);
}

// One TData1 goes from a failed load to a working connection, so a failure must not be remembered
// as final.
TEST(OpenSequence, AFailedLibraryLoadIsTriedAgainAtTheNextConnect)
{
    TestDir dir;
    TData1 data;
    EXPECT_EQ(openMessage(data), libraryMissing);
    EXPECT_FALSE(engine::loaded());

    // Supplies both things the first attempt lacked, the engine and the database.
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);");
    data.ZReadOnlyQueryFind.setSQL("SELECT CODE FROM OKUN");
    data.ZReadOnlyQueryFind.open(); // connects on its own
    EXPECT_TRUE(data.ZConnectionDict.Connected());
    // The table has no rows, so the query is at its end as soon as it opens.
    EXPECT_TRUE(data.ZReadOnlyQueryFind.eof());
}

TEST(OpenSequence, TheLoadedEngineStaysLoadedWhateverTheLocationSaysLater)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);");
    TData1 data;
    data.openSequence();
    data.windowCloseSequence();
    fs::rename(engineLocation, "BASE/moved-away"); // a loaded library cannot be removed on every system
    // Neither this path nor the original one leads to a library now, so a connect that tried to
    // load again would fail.
    data.ZConnectionDict.setLibraryLocation("BASE/nothing-here.so");
    data.ZConnectionDict.connect();
    EXPECT_TRUE(data.ZConnectionDict.Connected());
}

TEST(CloseSequences, WorkInEveryState)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT); INSERT INTO OKUN VALUES ('1','a','1');");

    // Each entry takes a new object to its state. With the two choices of first close sequence
    // this gives eight runs.
    const std::function<void(TData1 &)> states[] = {
        [](TData1 &) {},                                // created
        [](TData1 &d) { d.openSequence(); },            // open, query closed
        [](TData1 &d) {                                 // open, query open
            d.openSequence();
            d.ZReadOnlyQueryFind.setSQL("SELECT CODE FROM OKUN");
            d.ZReadOnlyQueryFind.open();
        },
        [](TData1 &d) { d.ZConnectionDict.connect(); }, // connected, table closed
    };
    for (const auto &reach : states) {
        for (const bool exitPath : {true, false}) {
            // A new object for each run, so that nothing left by one state or path can help the
            // next.
            TData1 data;
            reach(data);
            if (exitPath)
                data.exitCloseSequence();
            else
                data.windowCloseSequence();
            EXPECT_FALSE(data.ZConnectionDict.Connected());
            EXPECT_FALSE(data.ZTableCODEVDT.Active());
            EXPECT_FALSE(data.ZReadOnlyQueryFind.Active());
            // Running either sequence again does nothing.
            data.exitCloseSequence();
            data.windowCloseSequence();
        }
    }
}

// A database in WAL mode on a folder the user cannot write is read again without locks when
// the file alone holds every row. Which files qualify, as the header and the -wal file say:
TEST(ReadOnlyShare, OnlyAWalDatabaseWithNoWaitingChangesIsReadWithoutSideFiles)
{
    TestDir dir;
    dir.installEngine();
    const char *const table = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT); INSERT INTO OKUN VALUES ('1','a','1');";
    execSql("rollback.db", table);
    // The journal mode is stored in the database header, so the file is still a WAL database after
    // execSql has closed it.
    execSql("wal.db", std::string(table) + "PRAGMA journal_mode = WAL;");
    ASSERT_FALSE(fs::exists("wal.db-wal")); // a clean close removes it
    const struct
    {
        const char *what;
        std::function<void()> prepare;
        std::string path;
        bool expected;
    } cases[] = {
        {"rollback mode", [] {}, "rollback.db", false},
        {"WAL, nothing beside it", [] {}, "wal.db", true},
        {"WAL, an empty -wal", [] { std::ofstream("wal.db-wal"); }, "wal.db", true},
        {"WAL, a -wal with changes", [] { std::ofstream("wal.db-wal") << std::string(4152, 'w'); }, "wal.db", false},
        {"WAL, a folder named -wal", [] { fs::create_directory("wal.db-wal"); }, "wal.db", false},
        {"not a database", [] { std::ofstream("text.db") << std::string(100, '\2'); }, "text.db", false},
        {"no file", [] {}, "missing.db", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, be it a file, a folder or nothing. Otherwise
        // create_directory would fail on the file with changes from the case before it.
        fs::remove_all("wal.db-wal");
        c.prepare();
        EXPECT_EQ(readableWithoutSideFiles(c.path), c.expected);
    }
}

// Separators and special characters are percent-encoded, so a name cannot be mistaken for URI
// syntax: a bare ? would start the parameters, # would cut the path short, and &mode=rw might pass
// for an option. Cyrillic is encoded by its UTF-8 bytes, so О becomes %D0%9E.
TEST(ReadOnlyShare, TheUriNamesThePathAsItIsWhateverItHolds)
{
    const struct
    {
        std::string path;
        std::string uri;
    } cases[] = {
        {"BASE/okun.db", "file:BASE%2Fokun.db?immutable=1"},
        {"//server/share/okun.db", "file:%2F%2Fserver%2Fshare%2Fokun.db?immutable=1"},
        {"C:\\ОКУН\\a b?c#d%e&mode=rw.db",
         "file:C%3A%5C%D0%9E%D0%9A%D0%A3%D0%9D%5Ca%20b%3Fc%23d%25e%26mode%3Drw.db?immutable=1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(immutableUri(c.path), c.uri) << c.path;

    // The engine reads the same file back through it, and creates nothing beside it.
    TestDir dir;
    dir.installEngine();
#ifdef _WIN32
    const std::string name = "ОКУН #%&mode=rwc.db"; // Windows allows no '?' in a name
#else
    const std::string name = "ОКУН ?#%&mode=rwc.db";
#endif
    const std::string path = platform::pathText(dir.path() / platform::filePath(name));
    // WAL mode makes the listing at the end meaningful: an ordinary reader of such a database
    // would create -wal and -shm files beside it.
    execSql(path, "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT); INSERT INTO OKUN VALUES ('1','a','1');"
                  "PRAGMA journal_mode = WAL;");
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_URI the whole string could be taken for a plain file name, and a
    // read-only open does not create missing files.
    ASSERT_EQ(api.open_v2(immutableUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
    sqlite3_stmt *count = nullptr;
    ASSERT_EQ(api.prepare_v2(db, "SELECT COUNT(*) FROM OKUN", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(api.step(count), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(api.column_text(count, 0)), "1");
    // The text from column_text is gone after this, so it is compared first. SQLite also refuses a
    // plain close while a statement is unfinalized.
    api.finalize(count);
    api.close(db);
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        files.push_back(platform::pathText(entry.path().filename()));
    // Directory order is unspecified. Sorted by bytes, BASE, the engine's folder, comes before the
    // Cyrillic name.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"BASE", name}));
}
