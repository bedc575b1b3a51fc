/*
 * Checks how paths of an installed copy are worked out from its program folder: where the demo's
 * run folder lies, and what the engine's link in that folder's BASE leads to. The link tests build
 * a small tree in a TestDir and compare the returned text exactly. Nothing is loaded, so a target
 * need not exist. On Windows just the first two tests are built, since the others create symbolic
 * links.
 */
#include "import/installedlayout.h"

#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string text(const fs::path &path) { return path.string(); }

TEST(InstalledLayout, TheDemosRunFolderIsUnderShareBesideBin)
{
#ifdef _WIN32
    EXPECT_EQ(installedRunFolder("C:\\Programs\\okun"), "");
#else
    EXPECT_EQ(installedRunFolder("/opt/okun/bin"), "/opt/okun/share/okun");
    // The last folder of the path gives way to share/okun, so /usr/bin becomes /usr/share/okun
    // whatever prefix stands before it.
    EXPECT_EQ(installedRunFolder("/usr/bin"), "/usr/share/okun");
#endif
}

TEST(InstalledLayout, AFileThatIsNoLinkStandsForItselfAndNothingForNothing)
{
    TestDir dir;
    const fs::path engine = dir.path() / "libsqlite3.so";
    std::ofstream(engine) << "engine";
    EXPECT_EQ(engineLinkTarget(text(engine)), text(engine));
    EXPECT_EQ(engineLinkTarget(text(dir.path() / "none.so")), "");
}

#ifndef _WIN32
TEST(InstalledLayout, AnAbsoluteTargetIsTakenAsItIs)
{
    TestDir dir;
    fs::create_directories(dir.path() / "share/okun/BASE");
    const fs::path link = dir.path() / "share/okun/BASE/libsqlite3.so";
    // As it is: not made canonical, and a target that is not there yet still counts.
    fs::create_symlink("/usr/lib/../lib/nowhere/libsqlite3.so.0", link);
    EXPECT_EQ(engineLinkTarget(text(link)), "/usr/lib/../lib/nowhere/libsqlite3.so.0");
}

TEST(InstalledLayout, ARelativeTargetIsTakenFromTheLinksFolder)
{
    TestDir dir;
    fs::create_directories(dir.path() / "share/okun/BASE");
    fs::create_directories(dir.path() / "lib");
    std::ofstream(dir.path() / "lib/libsqlite3.so.0") << "engine";
    const fs::path link = dir.path() / "share/okun/BASE/libsqlite3.so";
    fs::create_symlink("../../../lib/libsqlite3.so.0", link);
    // Three steps up from share/okun/BASE reach the test folder, and the expected text holds no
    // "..": a relative target is joined and tidied, unlike an absolute one.
    EXPECT_EQ(engineLinkTarget(text(link)), text(dir.path() / "lib/libsqlite3.so.0"));
    // One step only: a link to a link is not followed further.
    fs::create_symlink("libsqlite3.so.0", dir.path() / "lib/libsqlite3.so");
    // create_symlink throws when the name is already taken, so the old link goes first.
    fs::remove(link);
    fs::create_symlink("../../../lib/libsqlite3.so", link);
    EXPECT_EQ(engineLinkTarget(text(link)), text(dir.path() / "lib/libsqlite3.so"));
}

TEST(InstalledLayout, TheInstalledEngineIsWhereTheDemosLinkLeads)
{
    TestDir dir;
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "share/okun/BASE");
    fs::create_symlink("/usr/lib/libsqlite3.so.0", dir.path() / "share/okun/BASE/libsqlite3.so");
    EXPECT_EQ(installedEngineTarget(text(dir.path() / "bin")), "/usr/lib/libsqlite3.so.0");
    // No share/okun/BASE lies beside this bin, and a missing link gives an empty text, not an
    // error.
    EXPECT_EQ(installedEngineTarget(text(dir.path() / "elsewhere/bin")), "");
}
#endif

} // namespace
