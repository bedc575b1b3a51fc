// The classifier on a share that the user may read but not write, met as that user: the
// program, started in the share's run folder as nobody, shows every row of what can be read
// and tells what cannot, and not one file in the folder changes, appears or vanishes.
#include "data/enginedb.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/asnobody.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Database = "share/BASE/okun.db";
const char *const Classifier = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                               "INSERT INTO OKUN VALUES ('010000', 'Услуги по ремонту обуви', '5'),"
                               "('010100', 'Ремонт обуви', '0'), ('020000', 'Услуги связи', '1');";
const std::string LibraryMissing = "None of the dynamic libraries can be found or is not loadable: BASE/libsqlite3.so !"
                                   "\\n\\rUse TZConnection.LibraryLocation if the location is invalid.";
const std::string ReadOnly = "SQL Error: attempt to write a readonly database.";

// Every file and folder of the share with what it holds and when it was last written.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> state;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        std::ostringstream what;
        what << entry.last_write_time().time_since_epoch().count() << ' ';
        if (entry.is_regular_file())
            what << TestDir::readFile(entry.path());
        else
            what << "folder";
        state[fs::relative(entry.path(), folder).string()] = what.str();
    }
    return state;
}

// The database with changes committed to its -wal file and not yet copied back, as another
// program leaves it when it ends without closing; with or without the -shm index beside it.
void walWithWaitingChanges(bool keepIndex)
{
    execSql(Database, "PRAGMA journal_mode = WAL;");
    fs::create_directory("copy");
    {
        enginedb::Database writer(Database);
        writer.exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO OKUN VALUES ('030000', 'Услуги бань', '3');");
        for (const char *side : {"", "-wal", "-shm"})
            fs::copy_file(Database + side, std::string("copy/okun.db") + side);
    } // the last connection's close copies the changes back and removes both files
    for (const char *side : {"", "-wal", "-shm"})
        if (keepIndex || std::string(side) != "-shm")
            fs::copy_file(std::string("copy/okun.db") + side, Database + side, fs::copy_options::overwrite_existing);
    fs::remove_all("copy");
}

// A change in the middle of being written by another program, its rollback journal beside it.
void hotJournal()
{
    fs::create_directory("copy");
    {
        enginedb::Database writer(Database);
        writer.exec("PRAGMA synchronous = OFF; BEGIN; UPDATE OKUN SET NAME = NAME || ' (изм.)';");
        for (const char *side : {"", "-journal"})
            fs::copy_file(Database + side, std::string("copy/okun.db") + side);
        writer.exec("ROLLBACK;");
    }
    for (const char *side : {"", "-journal"})
        fs::copy_file(std::string("copy/okun.db") + side, Database + side, fs::copy_options::overwrite_existing);
    fs::remove_all("copy");
}

// The row count of the probe's "shown ... rows=N " line, or -1 when it printed none.
int shownRows(const std::string &out)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("shown "))
            continue;
        const auto at = line.find(" rows=");
        if (at == std::string::npos)
            continue;
        const auto digits = line.find_first_not_of("0123456789", at + 6);
        if (digits == at + 6 || digits == std::string::npos || line[digits] != ' ')
            continue;
        return std::stoi(line.substr(at + 6, digits - at - 6));
    }
    return -1;
}

struct ShareCase
{
    const char *name;
    std::function<void()> prepare; // in the test's folder, on the share's database
    int rows;                      // the rows shown, or -1 for the error box
    std::string message;           // a part of the box's text
};

void PrintTo(const ShareCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadOnlyShare : public testing::TestWithParam<ShareCase>
{
};

TEST_P(ReadOnlyShare, ShowsWhatCanBeReadTellsWhatCannotAndChangesNothing)
{
    if (const std::string why = asnobody::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const ShareCase &c = GetParam();
    TestDir dir;
    dir.installEngine(); // for making the files here
    const fs::path probe = asnobody::reachableCopy(OKUN_PROBE, "bin");
    fs::create_directories("share/BASE");
    fs::copy_file(OKUN_TEST_ENGINE, "share/BASE/libsqlite3.so");
    execSql(Database, Classifier);
    c.prepare();

    // The share: nobody may read everything on it and write nothing, but what the case shut
    // it out of.
    constexpr fs::perms folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                               | fs::perms::others_read | fs::perms::others_exec;
    constexpr fs::perms file = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const auto &entry : fs::recursive_directory_iterator("share"))
        if (!(entry.is_directory() ? (entry.status().permissions() & fs::perms::others_all) == fs::perms::none
                                   : (entry.status().permissions() & fs::perms::others_read) == fs::perms::none))
            fs::permissions(entry.path(), entry.is_directory() ? folder : file);
    fs::permissions("share", folder);
    const auto before = snapshot("share");

    fs::current_path("share");
    const int code = asnobody::run({probe.string(), "--box=ok", "--then=exit"}, "../probe.out", "../probe.err");
    fs::current_path("..");
    const std::string out = TestDir::readFile("probe.out");
    const std::string errors = TestDir::readFile("probe.err");
    EXPECT_EQ(code, 0) << errors;

    const int rowsShown = shownRows(out);
    ASSERT_GE(rowsShown, 0) << out << errors;
    if (c.rows >= 0) {
        EXPECT_FALSE(out.starts_with("box ")) << out;
        EXPECT_EQ(rowsShown, c.rows) << out;
    } else {
        EXPECT_TRUE(out.starts_with("box ")) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(rowsShown, 0) << out;
    }
    EXPECT_EQ(snapshot("share"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyShare,
    testing::Values(
        ShareCase{"RollbackMode", [] {}, 3, ""},
        // A cleanly closed WAL database: the mode stays in the header, the side files are gone.
        ShareCase{"WalWithoutSideFiles", [] { execSql(Database, "PRAGMA journal_mode = WAL;"); }, 3, ""},
        ShareCase{"WalWithAnEmptyWalFile",
                  [] {
                      execSql(Database, "PRAGMA journal_mode = WAL;");
                      std::ofstream(Database + "-wal");
                  },
                  3, ""},
        // Changes waiting in a -wal file, like a hot journal, are never applied and older rows are
        // never shown instead: the file is refused as read-only, with or without the index.
        ShareCase{"WalWithBothSideFiles", [] { walWithWaitingChanges(true); }, -1, ReadOnly},
        ShareCase{"WalWithChangesAndNoIndex", [] { walWithWaitingChanges(false); }, -1, ReadOnly},
        ShareCase{"HotJournal", [] { hotJournal(); }, -1, ReadOnly},
        ShareCase{"DatabaseTheUserCannotRead",
                  [] { fs::permissions(Database, fs::perms::owner_read | fs::perms::owner_write); }, -1,
                  "SQL Error: unable to open database file"},
        ShareCase{"BaseTheUserCannotEnter", [] { fs::permissions("share/BASE", fs::perms::owner_all); }, -1,
                  LibraryMissing}),
    [](const testing::TestParamInfo<ShareCase> &info) { return std::string(info.param.name); });

} // namespace
