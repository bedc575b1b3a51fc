// SQL files that users double-click reach the import window: a statement that would write
// anywhere but the import's own table is refused, the window says so, and nothing outside its
// target changes, before and after «Загрузить».
#include "tests/support/importwindowfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace importwindow;
namespace fs = std::filesystem;

namespace {

// Every file and folder below the test's folder, with each file's bytes.
std::map<std::string, std::string> everything()
{
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator("."))
        found[entry.path().generic_string()] = entry.is_directory() ? std::string("<folder>") : TestDir::readFile(entry.path());
    return found;
}

struct HostileSql
{
    const char *name;
    std::string statements; // after a table with one entry
};

class ImportWindowSql : public Fixture, public testing::WithParamInterface<HostileSql>
{
};

TEST_P(ImportWindowSql, ARefusedStatementIsToldAndNothingOutsideTheTargetChanges)
{
    // Another program's database beside the file.
    fs::create_directory("other");
    m_dir.makeDatabase("CREATE TABLE bookmarks (url TEXT); INSERT INTO bookmarks VALUES ('http://example.org/');",
                       "other/other.db");
    writeFile("hostile.sql", "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n"
                             "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');\n"
                                 + GetParam().statements + "\n");
    const auto before = everything();

    m_window->openFile(QStringLiteral("hostile.sql"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(message().contains(QStringLiteral("строка 3"))) << message().toStdString();
    EXPECT_TRUE(message().contains(QStringLiteral("refused"))) << message().toStdString();
    EXPECT_EQ(m_window->reading(), nullptr) << "nothing is shown as read";

    click("ButtonWrite");
    click("ButtonWriteWithProblems");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(m_boxes.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ImportWindowSql,
    testing::Values(HostileSql{"VacuumInto", "VACUUM INTO 'other/copy.db';"},
                    HostileSql{"AttachAndEmpty", "ATTACH DATABASE 'other/other.db' AS p;\nDELETE FROM p.bookmarks;"},
                    HostileSql{"ExtensionLoaded", "SELECT load_extension('other/x.so');"},
                    HostileSql{"Pragma", "PRAGMA writable_schema=ON;"}),
    [](const testing::TestParamInfo<HostileSql> &info) { return std::string(info.param.name); });

} // namespace
