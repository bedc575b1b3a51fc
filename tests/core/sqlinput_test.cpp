/*
 * Feeds SQL text to the importer and checks what it accepts, what it refuses and what it leaves on
 * disk. The fixture prepares a folder with the engine, a foreign database and a place for
 * temporary files; everything() photographs that folder before and after a run, so that a stray
 * write shows as a difference. Refusals, accepted dumps and the stop go through runImport(), while
 * the bounds on memory and work are tested on runConfinedSql() directly, which needs the engine
 * loaded first. The heap bound belongs to the whole process, so those tests also check that it is
 * lifted again afterwards.
 */
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/classifierfixtures.h"
#include "tests/support/importrun.h"
#include "tests/support/testdir.h"
#include "import/sqlinput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace importrun;

// Every file and folder below the test's folder, with each file's bytes.
std::map<std::string, std::string> everything()
{
    // Comparing two of these maps finds files that were added, removed or changed. Folders have no
    // bytes of their own and get a marker, so a new empty folder is noticed too.
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(".")) {
        const std::string name = entry.path().generic_string();
        found[name] = entry.is_directory() ? std::string("<folder>") : TestDir::readFile(entry.path());
    }
    return found;
}

// One entry, then the statement under test on line 3.
const std::string okunAndOneEntry = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n"
                                    "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');\n";

class SqlInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.installEngine();
        // Another program's database, and the folder the engine would put temporary files in.
        fs::create_directory("other");
        m_dir.makeDatabase("CREATE TABLE bookmarks (url TEXT); INSERT INTO bookmarks VALUES ('http://example.org/');",
                           "other/other.db");
        // It lies below the test's folder, so a temporary file left there turns up in
        // everything().
        fs::create_directory("tmp");
#ifdef _WIN32
        _putenv_s("SQLITE_TMPDIR", (m_dir.path() / "tmp").string().c_str());
#else
        // The last argument replaces a value that is already set: the variable outlives a test,
        // and an earlier SetUp() would have left the path of its own folder in it.
        setenv("SQLITE_TMPDIR", (m_dir.path() / "tmp").c_str(), 1);
#endif
    }

    TestDir m_dir;
};

struct Hostile
{
    const char *what;
    // There may be more than one, as with ATTACH and the DELETE that would use it; the expected
    // message quotes the first.
    std::string statements; // from line 3 on
    std::string refusal;    // what the message says after "in.sql:3: the statement ... is refused: "
    // The default lets a case leave it out. Empty means that the refusal is the one accepted
    // outcome.
    std::string missing{};  // or, from an engine built without what the statement calls, after "fails: "
};

const std::string onlyOkun = " (SQL input may only create and fill the table OKUN)";

TEST_F(SqlInput, EveryStatementBeyondCreatingAndFillingOkunIsRefusedAndNothingIsWrittenAnywhere)
{
    const std::string functions = " (SQL input may call only char(), replace() and unistr())";
    // The refusal names the forbidden thing that is reported, which is not always the one the case
    // is about: the endless WITH is refused for calling zeroblob(), not for its recursion.
    const std::vector<Hostile> cases{
        {"vacuum into a file", "VACUUM INTO 'other/copy.db';", "it vacuums the database, or copies it into a file" + onlyOkun},
        {"attach and empty another database", "ATTACH DATABASE 'other/other.db' AS p;\nDELETE FROM p.bookmarks;",
         "it attaches a database file" + onlyOkun},
        {"attach a new file", "ATTACH 'other/new.db' AS p;", "it attaches a database file" + onlyOkun},
        {"a function that takes a pointer", "SELECT fts3_tokenizer('simple', x'4141414141414141');",
         "it calls the function fts3_tokenizer()" + functions, "SQL Error: SQL logic error: no such function: fts3_tokenizer"},
        {"loading an extension", "SELECT load_extension('other/x.so');", "it calls the function load_extension()" + functions},
        {"an endless recursive WITH that fills memory",
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) INSERT INTO OKUN SELECT zeroblob(100000), 1, 1 FROM c;",
         "it calls the function zeroblob()" + functions},
        {"WAL mode", "PRAGMA journal_mode=WAL;", "it is a pragma (only PRAGMA foreign_keys=OFF is accepted)"},
        {"a writable schema", "PRAGMA writable_schema=ON;", "it is a pragma (only PRAGMA foreign_keys=OFF is accepted)"},
        {"a virtual table", "CREATE VIRTUAL TABLE t USING fts4(x);", "it makes or drops a virtual table" + onlyOkun},
        {"a table-valued function", "INSERT INTO OKUN SELECT name, type, cid FROM pragma_table_info('OKUN');",
         "it reads pragma_table_info (only OKUN may be read)"},
        {"another table", "CREATE TABLE OTHER (X TEXT);", "it creates or drops the table OTHER (only OKUN may be made)"},
        {"a temporary table", "CREATE TEMP TABLE t (x);", "it creates a temporary table, index, view or trigger" + onlyOkun},
        {"a view", "CREATE VIEW v AS SELECT * FROM OKUN;", "it creates a view" + onlyOkun},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON OKUN BEGIN DELETE FROM OKUN; END;", "it creates a trigger" + onlyOkun},
        {"renaming OKUN", "ALTER TABLE OKUN RENAME TO X;", "it alters a table" + onlyOkun},
        {"statistics", "ANALYZE;", "it is of a kind that SQL input has no use for" + onlyOkun},
    };
    // A check and a real import must refuse with the same words, and the real one must leave as
    // little behind as the check.
    for (const bool checkOnly : {true, false}) {
        for (const Hostile &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (checkOnly ? ", --check" : ""));
            writeFile("in.sql", okunAndOneEntry + c.statements + "\n");
            // Taken after in.sql is written, or the input itself would count as a change.
            const auto before = everything();
            ImportOptions options = optionsFor("in.sql");
            options.checkOnly = checkOnly;
            const Outcome outcome = runImport(options);
            EXPECT_FALSE(outcome.summary);
            // Quoted up to its semicolon, and cut after 80 bytes.
            std::string quoted = c.statements.substr(0, c.statements.find(';'));
            // The recursive WITH is longer than this and gets the dots. The trigger's quote is
            // short but ends inside its body, after "DELETE FROM OKUN", where its first semicolon
            // stands.
            if (quoted.size() > 80)
                quoted = quoted.substr(0, 80) + "...";
            const std::string statement = "in.sql:3: the statement \"" + quoted + "\" ";
            // A case with a missing text may end in either message, depending on how the engine
            // was built; the other cases go straight to the refusal.
            if (c.missing.empty() || outcome.error != statement + "fails: " + c.missing) {
                EXPECT_EQ(outcome.error, statement + "is refused: " + c.refusal);
            }
            // The two lines before the refused statement are valid and make an entry, yet even
            // they must leave no database behind.
            EXPECT_EQ(everything(), before);
        }
    }
}

// The fixture's entries as SQL of several kinds that dumps and hand-made files use.
std::string asDump()
{
    std::string sql = "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n";
    // The values are put between quotes by plain concatenation, so a fixture name with an
    // apostrophe would break the statement.
    for (const fixtures::Entry &e : fixtures::expectedEntries())
        sql += "INSERT INTO OKUN VALUES('" + e.code + "','" + e.name + "','" + e.contr + "');\n";
    return sql + "COMMIT;\n";
}

std::string asReplacedRowsInAnotherOrder()
{
    // The columns stand in another order than the fixture's, so the entries come out right only if
    // they are read by column name. The surplus row 999999 is deleted again and must not reach the
    // result.
    std::string sql = "-- made by hand\nDROP TABLE IF EXISTS OKUN;\n/* the names come first */\n"
                      "CREATE TABLE OKUN (NAME TEXT, CONTR TEXT, CODE TEXT);\n"
                      "INSERT INTO OKUN VALUES ('Лишняя строка', '0', '999999');\nDELETE FROM OKUN;\nREPLACE INTO OKUN (NAME, CONTR, CODE) VALUES\n";
    const auto &entries = fixtures::expectedEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Spaces written as "\s" and put back with replace() and char(), as dumps write line breaks.
        std::string name = entries[i].name;
        // The search goes on from the place just replaced, which is enough since "\s" contains no
        // space: "a b" becomes "a\sb", one byte longer.
        for (std::size_t at = name.find(' '); at != std::string::npos; at = name.find(' ', at))
            name.replace(at, 1, "\\s");
        sql += "  (replace('" + name + "', '\\s', char(32)), '" + entries[i].contr + "', '" + entries[i].code + "')"
             + (i + 1 < entries.size() ? ",\n" : ";\n");
    }
    return sql;
}

std::string asAutoincrementDumpWithAnIndex()
{
    // AUTOINCREMENT makes the engine keep its own table sqlite_sequence, which a dump then empties
    // and fills. Input of this form therefore has to be let through although it writes to a table
    // other than OKUN. The ID column is one the entries have no use for.
    std::string sql = "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n"
                      "CREATE TABLE OKUN (ID INTEGER PRIMARY KEY AUTOINCREMENT, CODE TEXT, NAME TEXT, CONTR TEXT);\n";
    int id = 0;
    for (const fixtures::Entry &e : fixtures::expectedEntries())
        sql += "INSERT INTO OKUN VALUES(" + std::to_string(++id) + ",'" + e.code + "','" + e.name + "','" + e.contr + "');\n";
    // After the loop id is the last number given out, which is what sqlite_sequence records for
    // the table.
    return sql + "DELETE FROM sqlite_sequence;\nINSERT INTO sqlite_sequence VALUES('OKUN'," + std::to_string(id)
         + ");\nCREATE INDEX OKUN_CODE ON OKUN (CODE);\nCOMMIT;\n";
}

TEST_F(SqlInput, TheFormsThatDumpsAndPeopleWriteGiveTheirEntriesInRollbackMode)
{
    for (const auto &[what, sql] : std::vector<std::pair<const char *, std::string>>{
             {"a dump", asDump()},
             {"replaced rows in another column order", asReplacedRowsInAnotherOrder()},
             {"an AUTOINCREMENT dump with an index", asAutoincrementDumpWithAnIndex()}}) {
        SCOPED_TRACE(what);
        // The case before left a database here; without it each form starts from the same empty
        // state. Removing a file that does not exist is no error.
        fs::remove(Database);
        writeFile("in.sql", sql);
        ImportOptions options = optionsFor("in.sql");
        // The check comes first and has to count the entries without writing; the import that
        // follows uses fresh options, without this flag.
        options.checkOnly = true;
        const auto before = everything();
        Outcome outcome = runImport(options);
        ASSERT_TRUE(outcome.summary) << outcome.error;
        EXPECT_EQ(outcome.summary->entries, fixtures::expectedEntries().size());
        EXPECT_EQ(everything(), before);

        outcome = runImport(optionsFor("in.sql"));
        ASSERT_TRUE(outcome.summary) << outcome.error;
        EXPECT_EQ(outcome.problems, "");
        EXPECT_TRUE(outcome.summary->written);
        EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
        EXPECT_TRUE(inRollbackMode(Database));
    }
}

// A table of 1,024 rows, made by doubling one row ten times.
std::string thousandRows()
{
    std::string sql = okunAndOneEntry;
    for (int i = 0; i < 10; ++i)
        sql += "INSERT INTO OKUN SELECT CODE, NAME, CONTR FROM OKUN;\n";
    return sql;
}

struct Bounded
{
    const char *what;
    std::string statements;
    SqlBounds bounds;
    // 0 leaves the line unchecked, for the case where the statement that crosses the bound is one
    // of many alike.
    std::size_t line;
    std::string message;
};

TEST_F(SqlInput, StatementsStopAtTheirBoundsOfMemoryAndWork)
{
    engine::load(platform::engineLibraryLocation());
    // Rows and names double together, so the names' total grows threefold with each statement. The
    // first name has 27 bytes, and 27 * 3^12 is about 14 million: twelve of the thirty statements
    // are enough to pass 8 MiB.
    const std::string doubling = "INSERT INTO OKUN SELECT CODE, NAME || NAME, CONTR FROM OKUN;\n";
    std::string growing = okunAndOneEntry;
    for (int i = 0; i < 30; ++i)
        growing += doubling;
    // The condition needs a row from all three tables, so none can be ruled out early, and over
    // 1,024 rows there are about a billion combinations. It is never true, so nothing is inserted
    // and the memory bound stays out of play.
    const std::string endless = "INSERT INTO OKUN SELECT a.CODE, a.NAME, a.CONTR FROM OKUN a, OKUN b, OKUN c "
                                "WHERE a.CODE || b.CODE || c.CODE = 'x';";
    // Each case keeps its other bound far away, so that it is clear which one stopped the
    // statement.
    const std::vector<Bounded> cases{
        {"memory", growing, {8 << 20, 1'000'000'000}, 0,
         "the statement \"INSERT INTO OKUN SELECT CODE, NAME || NAME, CONTR FROM OKUN\" needs more memory than SQL input "
         "of this size may use (8 MiB); it was stopped"},
        {"endless work", thousandRows() + endless, {64 << 20, 2'000'000}, 13,
         "the statement \"" + endless.substr(0, 80) + "...\" takes more work than SQL input of this size may (2 million "
         "steps of the engine); it was stopped"},
    };
    for (const Bounded &c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand because the exception's kind, line and text are all of interest.
        try {
            (void)runConfinedSql(c.statements, c.bounds);
            ADD_FAILURE() << "not stopped";
        } catch (const SqlInputError &error) {
            EXPECT_EQ(error.kind(), SqlInputError::Kind::OutOfBounds);
            if (c.line) {
                EXPECT_EQ(error.line(), c.line);
            }
            EXPECT_EQ(error.what(), c.message);
        }
        // The engine's heap is bounded only while statements run.
        EXPECT_EQ(engine::api().hard_heap_limit64(-1), 0);
    }
    // The bounds grow with the input above their floors.
    EXPECT_EQ(sqlBoundsFor(1000).heapBytes, sqlBoundsFor(0).heapBytes);
    // The heap bound is eight times the input once that is above the floor: 100 MiB of SQL may use
    // 800 MiB.
    EXPECT_EQ(sqlBoundsFor(100 << 20).heapBytes, 8 * (std::int64_t(100) << 20));
    EXPECT_GT(sqlBoundsFor(100 << 20).steps, sqlBoundsFor(1 << 20).steps);
}

// The engine's heap bound is one for the process, so runs of SQL take it one at a time: a run
// started while another's statements run (here from that run's report of its progress, between
// two of its statements) runs its statements only once the other's are done, each under its
// own bound, and the process's bound is as it was after them.
TEST_F(SqlInput, RunsAtOnceInOneProcessTakeTheHeapBoundInTurn)
{
    engine::load(platform::engineLibraryLocation());
    // A megabyte of comment between two statements brings a report of progress after the second.
    const std::string first = okunAndOneEntry + "-- " + std::string(std::size_t(1) << 20, 'x') + "\n"
                            + "INSERT INTO OKUN VALUES ('011000', 'Ремонт обуви', '5');\n";
    const std::string second = thousandRows();
    // Declared after the text that its task refers to, so it is destroyed first. The destructor of
    // a future from std::async waits for the task, which keeps that text alive even if the test
    // returns early.
    std::future<std::size_t> other;
    bool otherWaited = false;
    const std::vector<SourceEntry> rows = runConfinedSql(first, {8 << 20, 1'000'000'000}, nullptr, [&](std::size_t) {
        // Only the first report starts the other run. Assigning a second one would wait for the
        // first to finish, and that one is waiting for this run.
        if (other.valid())
            return;
        other = std::async(std::launch::async, [&second] { return runConfinedSql(second, sqlBoundsFor(second.size())).size(); });
        // The wait has to have a limit, since the other run can't go on until this callback has
        // returned and this run is done. A timeout is the expected result here.
        otherWaited = other.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
    });
    // Must hold before get() below, which needs a future that has a task.
    ASSERT_TRUE(other.valid()) << "no report of progress";
    EXPECT_TRUE(otherWaited) << "the other run's statements ran beside this run's";
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(other.get(), 1024u);
    // A negative argument asks for the limit without changing it, and 0 means that there is none.
    EXPECT_EQ(engine::api().hard_heap_limit64(-1), 0);
}

TEST_F(SqlInput, CtrlCStopsARunningStatement)
{
    // Work that would run for seconds up to its bound: the stop must end it first.
    writeFile("in.sql", thousandRows()
                            + "INSERT INTO OKUN SELECT a.CODE, a.NAME, a.CONTR FROM OKUN a, OKUN b, OKUN c, OKUN d "
                              "WHERE a.CODE || b.CODE || c.CODE || d.CODE = 'x';\n");
    ImportStop stop;
    std::thread stopper([&stop] {
        // Gives the import time to get under way before the stop is requested from this second
        // thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request();
    });
    const Outcome outcome = runImport(optionsFor("in.sql"), stop);
    // Joined while the stop object it refers to still exists; destroying a thread that was not
    // joined would end the program.
    stopper.join();
    EXPECT_EQ(outcome.error, "interrupted; BASE/okun.db is left as it was");
    // Not even a partly written file may remain beside the place of the database.
    EXPECT_EQ(databaseFolder(), std::set<std::string>{});
}

} // namespace
