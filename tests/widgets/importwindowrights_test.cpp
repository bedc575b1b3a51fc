// The import window as a user that may not write where it is to write: the window says so in
// its own words, and leaves the folder as it was. The tests run as root, whom permissions do not
// stop, so the window runs in a process of its own as nobody.
#include "data/platform.h"
#include "tests/support/asnobody.h"
#include "tests/support/importwindowfixture.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ImportWindowRights, AFolderTheUserCannotWriteIsToldAndLeftAsItWas)
{
    if (const std::string why = asnobody::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TestDir dir;
    const fs::path probe = asnobody::reachableCopy(OKUN_IMPORT_PROBE, "bin");
    importwindow::writeFile("good.txt", importwindow::cleanText());
    // root's folder, which others may enter and read, with the engine the writing would use.
    fs::create_directories("locked/BASE");
    fs::copy_file(OKUN_TEST_ENGINE, "locked/BASE/libsqlite3.so");
    for (const char *folder : {"locked", "locked/BASE"})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                    | fs::perms::others_read | fs::perms::others_exec);

    EXPECT_EQ(asnobody::run({probe.string(), "good.txt", "locked/BASE/okun.db"}, "probe.out", "probe.err"), 0)
        << TestDir::readFile("probe.err");
    const std::string message = TestDir::readFile("probe.out");
    const std::string folder = (dir.path() / "locked" / "BASE").string();
    EXPECT_TRUE(message.starts_with("В папку «" + folder + "» нельзя записать")) << message;
    EXPECT_NE(message.find("Дайте право записи в неё"), std::string::npos) << message;

    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator("locked/BASE"))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"libsqlite3.so"});
}

} // namespace
