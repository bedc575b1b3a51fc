// An engine older than the one SQL input needs still runs the viewer and the import of text;
// SQL input is refused with a message that says why.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/classifierfixtures.h"
#include "tests/support/importrun.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifdef OKUN_TEST_OLD_ENGINE

namespace {

using namespace importrun;

TEST(OldEngine, RunsTheViewerAndImportsTextButRefusesSql)
{
    TestDir dir;
    std::filesystem::create_directories("BASE");
    std::filesystem::copy_file(OKUN_TEST_OLD_ENGINE, platform::engineLibraryLocation());

    writeFile("in.txt", fixtures::boxText);
    const Outcome text = runImport(optionsFor("in.txt"));
    ASSERT_TRUE(text.summary) << text.error;
    EXPECT_TRUE(text.summary->written);
    EXPECT_FALSE(engine::api().canConfine());
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());

    writeFile("in.sql", "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n"
                        "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');\n");
    ImportOptions options = optionsFor("in.sql");
    options.force = true;
    const std::string before = TestDir::readFile(Database);
    const Outcome sql = runImport(options);
    EXPECT_FALSE(sql.summary);
    EXPECT_EQ(sql.error, "in.sql: the SQLite engine is too old to run SQL statements safely (3.31.0 or later is needed)");
    EXPECT_EQ(TestDir::readFile(Database), before);
}

// Without the calls that confine a classifier's statements, the viewer still reads through its
// own file layer, which deletes nothing, and refuses a virtual table, which could call functions
// of its own choosing.
TEST(OldEngine, ViewerReadsWithoutChangingAndRefusesVirtualTables)
{
    TestDir dir;
    std::filesystem::create_directories("BASE");
    std::filesystem::copy_file(OKUN_TEST_OLD_ENGINE, platform::engineLibraryLocation());
    execSql(Database, "CREATE VIRTUAL TABLE OKUN USING fts4(CODE, NAME, CONTR);"
                      "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');");
    const std::string before = TestDir::readFile(Database);
    TData1 data;
    try {
        data.openSequence();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError &error) {
        EXPECT_STREQ(error.what(), "SQL Error: the virtual table OKUN cannot be read safely by this SQLite engine "
                                   "(3.30.0 or later is needed)");
    }
    EXPECT_FALSE(data.ZConnectionDict.Connected());

    // An empty database with a -wal file beside it: read-only, the engine alone would delete it.
    std::filesystem::remove(Database);
    std::ofstream(Database, std::ios::binary).flush();
    const std::string wal = Database + "-wal";
    std::ofstream(wal, std::ios::binary) << std::string(4096, '\1');
    TData1 second;
    try {
        second.openSequence();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError &error) {
        EXPECT_STREQ(error.what(), "SQL Error: attempt to write a readonly database");
    }
    EXPECT_TRUE(TestDir::readFile(Database).empty());
    EXPECT_EQ(TestDir::readFile(wal), std::string(4096, '\1'));
}

} // namespace

#endif
