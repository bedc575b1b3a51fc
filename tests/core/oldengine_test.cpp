// An engine older than the one SQL input needs still runs the viewer and the import of text;
// SQL input is refused with a message that says why.
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/classifierfixtures.h"
#include "tests/support/importrun.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace

#endif
