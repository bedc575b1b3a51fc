/*
 * Runs the classifier import in its separate steps and as a whole, and compares the results with
 * the okunmkdb program, with fixed entries and with the rows a viewer reads back. An input goes
 * through readClassifier(), whose entries are then handed to writeClassifier(); runImport() and
 * ImportPipeline do both in one go. Failures arrive as ImportError, and a stop is asked through an
 * ImportStop, mostly from inside the progress callback, so that it falls at a known point. After a
 * failed write the tests compare the old database byte by byte and list its folder, since neither
 * may change. The Session fixture works by relative paths in a folder of its own, and tests that
 * need POSIX limits, permissions or environment variables are not built on Windows.
 */
#include "data/platform.h"
#include "import/importpipeline.h"
#include "import/importsession.h"
#include "tests/support/asnobody.h"
#include "tests/support/classifierfixtures.h"
#include "tests/support/generator.h"
#include "tests/support/importrun.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {

using namespace importrun;

// Drops the line numbers, which neither the fixtures nor the viewer's rows have, so that the lists
// can be compared with ==. The order code, contr, name is the one fixtures::Entry is filled in.
std::vector<fixtures::Entry> plain(const std::vector<SourceEntry> &entries)
{
    std::vector<fixtures::Entry> plainEntries;
    for (const SourceEntry &e : entries)
        plainEntries.push_back({e.code, e.contr, e.name});
    return plainEntries;
}

// A generated classifier of this many entries, as published text, delimited rows and SQL.
struct Generated
{
    std::string published;
    std::string delimited;
    std::string sql;
};

// All three forms hold the same entries in the same order, so a test can expect equal results from
// each.
Generated generated(int rows)
{
    std::ostringstream published;
    std::vector<fixtures::Entry> entries;
    Generated g;
    // The call fills the stream and returns the entries it wrote, so published may be taken only
    // after it.
    for (const GeneratedEntry &e : writePublishedText(published, rows, 11)) {
        entries.push_back({e.code, e.contr, e.name});
        // Only the name is quoted, and a quote inside it is not doubled, so this relies on names
        // without double quotes.
        g.delimited += e.code + ';' + e.contr + ";\"" + e.name + "\"\n";
    }
    g.published = published.str();
    g.sql = sqlOf(entries);
    return g;
}

class Session : public ::testing::Test
{
protected:
    // Puts only the engine in place and no database, which the tests that expect databaseFolder()
    // to be empty rely on.
    void SetUp() override { m_dir.installEngine(); }

    // Gives back the file's bytes, so that a test can show after a refused or stopped write that
    // the old database was not touched.
    std::string makeOldDatabase(const std::string &file = Database)
    {
        m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                           "INSERT INTO OKUN VALUES ('010000', 'Старая база', '2');",
                           file);
        return TestDir::readFile(file);
    }

    TestDir m_dir;
};

#ifndef _WIN32

// Line `number` of a UTF-8 text as a reader sees it: without its line break, a '\r' before it,
// or a byte-order mark.
std::string lineOf(const std::string &text, std::size_t number)
{
    std::istringstream lines(text);
    std::string line;
    // Numbers count from 1: the loop reads that many lines and keeps the last. Number 0 reads none
    // and gives an empty text, as does a number past the end.
    for (std::size_t i = 0; i < number; ++i) {
        if (!std::getline(lines, line))
            return {};
    }
    if (line.ends_with('\r'))
        line.pop_back();
    if (number == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.erase(0, 3);
    return line;
}

struct ReadCase
{
    const char *what;
    std::string file;
    std::string text; // UTF-8
    // The test converts the text to this encoding before writing the file, while the expected
    // lines are still taken from the UTF-8 text.
    TextEncoding encoding = TextEncoding::Utf8;
    bool stated = false; // given with --encoding rather than recognised
};

// Only 1 takes the singular, so none at all reads "0 problems".
std::string plural(std::size_t n, const char *one, const char *many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// What reading finds, whatever the form, is what okunmkdb --check reports and what okunmkdb
// writes: the same form and encoding, the same problems on the same lines, the same entries,
// or the same error. Each line named is the input's line, decoded.
TEST_F(Session, ReadingFindsWhatTheCommandChecksAndWrites)
{
    const std::string troubled = "Классификатор\n"
                                 "| Код  |КЧ| Наименование |\n"
                                 "|010000| 2|Бытовые услуги|\n"
                                 "|011000| 4|Ремонт обуви  |\n"
                                 "|      | 7|              |\n"
                                 "|011000| 5|Повтор кода   |\n"
                                 "+------+--+--------------+\n"
                                 "                - 2 -\n"
                                 "\f+------+--+--------------+\n"
                                 "|      |  |и одежды      |\n"
                                 "|019401| 7|Нет группы    |\n";
    // Some of these can be read, with or without problems, and some end in an ImportError; the
    // loop takes a different path for each. In the delimited case a quoted name runs over a line
    // break, so rows and input lines do not go in step.
    const std::vector<ReadCase> cases{
        {"box drawing in cp866", "in.txt", fixtures::boxText, TextEncoding::Cp866},
        {"spaces in windows-1251, stated", "in.txt", fixtures::spacedText, TextEncoding::Windows1251, true},
        {"problems of the reading and of the checks, a page number", "in.txt", troubled},
        {"more entries than one batch", "in.txt", generated(6000).published},
        {"not UTF-8 past the first megabyte", "in.txt", generated(6000).published + "│999999│ 2│\xD1\xF2\xF0\xE8\xE6│\n"},
        {"delimited with a byte-order mark and problems", "in.csv",
         "\xEF\xBB\xBF"
         "010000;2;Бытовые услуги\r\n011000;5;Ремонт; окраска\r\n011100;9\r\n011101;5;\"Замена\r\nподошвы\"\r\n"},
        {"SQL whose rows have problems", "in.sql",
         sqlOf({{"010000", "2", "Бытовые услуги"}, {"011000", "4", "Ремонт обуви"}, {"011000", "5", "Снова"}})},
        {"a line too long", "in.txt", "010000 2 Бытовые услуги\n" + std::string(70000, 'x') + "\n"},
        {"not UTF-8 as stated", "in.txt", "010000 2 Бытовые \xD0\xE5\xEC\xEE\xED\xF2\n", TextEncoding::Utf8, true},
        {"no entries", "in.txt", "Классификатор\nбез единой строки с кодом\n"},
        {"statements that fail", "in.sql", "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\nINSERT INTO NOWHERE VALUES (1);\n"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file, encodeText(c.text, c.encoding));
        std::vector<std::string> stated;
        ImportOptions options = optionsFor(c.file);
        // The encoding is stated to both sides or to neither; otherwise the command and the
        // library would be reading under different conditions.
        if (c.stated) {
            stated.push_back("--encoding=" + std::string(encodingName(c.encoding)));
            options.encoding = c.encoding;
        }
        std::vector<std::string> check{"--check"};
        check.insert(check.end(), stated.begin(), stated.end());
        check.insert(check.end(), {c.file, Database});
        const int checkExit = exitCodeOf(startProgram(OKUN_MKDB, check));
        // Both outputs are kept now, because the second run of the program below writes its own.
        const std::string out = TestDir::readFile("okunmkdb.out");
        const std::string err = TestDir::readFile("okunmkdb.err");

        // Optional so that it can be filled inside the try and still be used after it.
        std::optional<ImportReading> reading;
        try {
            reading = readClassifier(options);
        } catch (const ImportError &error) {
            // An input that cannot be read gives exit code 1, nothing on the standard output and
            // the library's own message behind the program's name. There is nothing to write then,
            // so the case ends here.
            EXPECT_EQ(checkExit, 1);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "okunmkdb: " + std::string(error.what()) + "\n");
            continue;
        }
        EXPECT_EQ(out, c.file + ": " + sourceFormName(reading->form) + " in " + encodingName(reading->encoding) + ", "
                           + plural(reading->entries.size(), "entry", "entries") + ", "
                           + plural(reading->problems.size(), "problem", "problems") + "\n");
        // Problems alone make the check exit with 1, even though the entries were read.
        EXPECT_EQ(checkExit, reading->problems.empty() ? 0 : 1);
        // Lines may repeat, as one line can have several problems, but may not go back. The report
        // below is built in this order and compared as one text.
        EXPECT_TRUE(std::is_sorted(reading->problems.begin(), reading->problems.end(),
                                   [](const SourceProblem &a, const SourceProblem &b) { return a.line < b.line; }));
        std::string report;
        for (const SourceProblem &p : reading->problems) {
            report += reading->form == SourceForm::Sql ? c.file + ": row " + std::to_string(p.line) + ": "
                                                       : c.file + ':' + std::to_string(p.line) + ": ";
            report += p.message + '\n';
        }
        EXPECT_EQ(err, report);
        // A check must not leave a database behind, nor a half-made one.
        EXPECT_EQ(databaseFolder(), std::set<std::string>{});

        // Without this option the cases with problems would not be written, and there would be no
        // rows to compare.
        std::vector<std::string> write{"--accept-problems"};
        write.insert(write.end(), stated.begin(), stated.end());
        write.insert(write.end(), {c.file, Database});
        EXPECT_EQ(exitCodeOf(startProgram(OKUN_MKDB, write)), 0) << TestDir::readFile("okunmkdb.err");
        EXPECT_EQ(viewerRows(), plain(reading->entries));
        // Clears the folder, so that the next case can expect it to be empty after its check.
        fs::remove(Database);

        // Statements keep no decoded text, so asking for a line gives an empty one.
        if (reading->form == SourceForm::Sql) {
            EXPECT_FALSE(reading->text);
            EXPECT_EQ(reading->inputLine(1), "");
            continue;
        }
        // Fatal, unlike the check of the problems below, so that one wrong offset does not repeat
        // itself for thousands of entries.
        for (const SourceEntry &e : reading->entries)
            ASSERT_EQ(reading->inputLine(e.line), lineOf(c.text, e.line)) << "line " << e.line;
        for (const SourceProblem &p : reading->problems)
            EXPECT_EQ(reading->inputLine(p.line), lineOf(c.text, p.line)) << "line " << p.line;
        // Lines count from 1, so 0 and one past the last are the nearest numbers outside, and both
        // give an empty text.
        EXPECT_EQ(reading->inputLine(0), "");
        EXPECT_EQ(reading->inputLine(reading->inputLines() + 1), "");
    }
}

#endif

TEST_F(Session, ReadingLoadsTheEngineOnlyForStatements)
{
    writeFile("in.txt", fixtures::boxText);
    writeFile("in.sql", sqlOf(fixtures::expectedEntries()));
    ImportOptions options = optionsFor("in.txt");
    // Keeps the library's file name but points to a folder that does not exist. Text that is read
    // in spite of this proves that the engine was never loaded for it.
    options.engine = "nowhere/" + fs::path(platform::engineLibraryLocation()).filename().string();
    EXPECT_EQ(plain(readClassifier(options).entries), fixtures::expectedEntries());
    options.input = "in.sql";
    try {
        (void)readClassifier(options);
        ADD_FAILURE() << "SQL input was read without an engine";
    } catch (const ImportError &error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::NoEngine);
        EXPECT_EQ(error.path(), options.engine);
    }
    // With no engine named, the import finds the one that SetUp() installed, and the same
    // statements can be read.
    options.engine.clear();
    EXPECT_EQ(plain(readClassifier(options).entries), fixtures::expectedEntries());
    EXPECT_EQ(databaseFolder(), std::set<std::string>{});
}

TEST_F(Session, ReadingReportsItsProgressInBytesAndStopsWhenAsked)
{
    const Generated g = generated(20'000);
    const std::pair<const char *, const std::string *> inputs[] = {
        {"in.txt", &g.published}, {"in.csv", &g.delimited}, {"in.sql", &g.sql}};
    for (const auto &[file, text] : inputs) {
        SCOPED_TRACE(file);
        writeFile(file, *text);
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        const ImportReading reading =
            readClassifier(optionsFor(file), [&calls](std::size_t done, std::size_t total) { calls.emplace_back(done, total); });
        EXPECT_EQ(reading.entries.size(), 20'000u);
        // Out of twice the file's size: the file read, then its text read through.
        const std::size_t total = 2 * text->size();
        ASSERT_GE(calls.size(), 3u); // the file read, at least one step through its text, the end
        EXPECT_NE(std::find(calls.begin(), calls.end(), std::pair(text->size(), total)), calls.end()); // the file read
        EXPECT_EQ(calls.back(), std::pair(total, total));
        // Progress may stand still between two calls but never go back, and the total stays the
        // same from the first call on.
        for (std::size_t i = 1; i < calls.size(); ++i) {
            EXPECT_LE(calls[i - 1].first, calls[i].first);
            EXPECT_EQ(calls[i].second, total);
        }
        // Not once an entry: a few thousand entries or a megabyte between calls.
        EXPECT_LE(calls.size(), 20u);

        try {
            ImportStop stop;
            (void)readClassifier(optionsFor(file), stop, [&stop](std::size_t done, std::size_t) {
                // Waits for a call that reports some bytes, so the stop falls inside the reading
                // and not before it.
                if (done > 0)
                    stop.request();
            });
            ADD_FAILURE() << "not stopped";
        } catch (const ImportError &error) {
            EXPECT_EQ(error.kind(), ImportError::Kind::Stopped);
            EXPECT_EQ(std::string(error.what()), "interrupted while reading " + std::string(file));
        }
    }
}

TEST_F(Session, ALargeFileIsReportedPieceByPieceWhileItIsRead)
{
    // Blank rows past the table bring the file to over two pieces of reading.
    std::string text = fixtures::boxText;
    // With its line break each blank row is 100 bytes, and it adds no entry.
    const std::string blank = std::string(99, ' ') + '\n';
    // Ends at most 100 bytes past the first chunk and two further ones, so the file takes four
    // reads, the last of them very short.
    while (text.size() <= firstInputChunkBytes + 2 * inputChunkBytes)
        text += blank;
    writeFile("in.txt", text);
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    const ImportReading reading =
        readClassifier(optionsFor("in.txt"), [&calls](std::size_t done, std::size_t total) { calls.emplace_back(done, total); });
    EXPECT_EQ(plain(reading.entries), fixtures::expectedEntries());
    const std::size_t total = 2 * text.size();
    // Four calls for the reads and at least one more for the text, which ends at twice the size.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], std::pair(firstInputChunkBytes, total));
    EXPECT_EQ(calls[1], std::pair(firstInputChunkBytes + inputChunkBytes, total));
    EXPECT_EQ(calls[2], std::pair(firstInputChunkBytes + 2 * inputChunkBytes, total));
    EXPECT_EQ(calls[3], std::pair(text.size(), total));
    EXPECT_EQ(calls.back(), std::pair(total, total));

    // A stop asked after the first piece ends the reading there.
    calls.clear();
    try {
        ImportStop stop;
        (void)readClassifier(optionsFor("in.txt"), stop, [&calls, &stop](std::size_t done, std::size_t total) {
            calls.emplace_back(done, total);
            stop.request();
        });
        ADD_FAILURE() << "not stopped";
    } catch (const ImportError &error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::Stopped);
    }
    // A single call shows that the stop is noticed before the next piece is read.
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{firstInputChunkBytes, total}}));
}

TEST_F(Session, WritingReplacesADatabaseOnlyWhenForcedAndReportsEveryFewThousandEntries)
{
    // The target has to exist before the first attempt, which is made without force and must be
    // refused.
    const std::string old = makeOldDatabase();
    writeFile("in.txt", generated(10'000).published);
    ImportOptions options = optionsFor("in.txt");
    const ImportReading reading = readClassifier(options);
    try {
        writeClassifier(options, reading.entries);
        ADD_FAILURE() << "replaced without force";
    } catch (const ImportError &error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::TargetExists);
        EXPECT_STREQ(error.what(), "BASE/okun.db: exists already; give --force to replace it");
    }
    EXPECT_EQ(TestDir::readFile(Database), old);

    options.force = true;
    std::vector<std::size_t> done;
    writeClassifier(options, reading.entries, [&done](std::size_t part, std::size_t total) {
        EXPECT_EQ(total, 10'000u);
        done.push_back(part);
    });
    // One call before the first entry, then one after each 4096, and a last one for the remaining
    // 1808 entries.
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 4096, 8192, 10'000}));
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
    EXPECT_EQ(viewerRows(), plain(reading.entries));
    // In WAL mode SQLite may keep further files beside the database; in rollback mode the finished
    // file stands alone.
    EXPECT_TRUE(inRollbackMode(Database));
}

struct Interruption
{
    const char *what;
    ImportError::Kind kind;
    std::string message; // its beginning
    bool fileSizeLimit;   // the engine's writes fail past a small size
    bool stopMidway;      // the progress asks to stop after the first few thousand entries
};

TEST_F(Session, AStopOrAFailureMidWriteLeavesTheOldFileAndNothingBeside)
{
    // These bytes are compared after each case, so a case that damaged the old file would also
    // show in the next one.
    const std::string old = makeOldDatabase();
    writeFile("in.txt", generated(20'000).published);
    ImportOptions options = optionsFor("in.txt");
    options.force = true;
    const ImportReading reading = readClassifier(options);
    std::vector<Interruption> cases{
        {"stop asked", ImportError::Kind::Stopped, "interrupted; BASE/okun.db is left as it was", false, true},
    };
#ifndef _WIN32
    // Files may grow to 256 KiB, far less than the new database needs. The system refuses the
    // write as too large, which is no full disk.
    cases.push_back({"write refused", ImportError::Kind::WriteFailed, "cannot write BASE/okun.db: SQL Error: ", true, false});
#endif
    for (const Interruption &c : cases) {
        SCOPED_TRACE(c.what);
        // Counts the progress calls, to show below that none comes after the stop.
        std::size_t calls = 0;
        ImportStop stop;
        const ImportProgress progress = [&calls, &c, &stop](std::size_t done, std::size_t) {
            ++calls;
            if (c.stopMidway && done > 0)
                stop.request();
        };
#ifndef _WIN32
        // By default this signal ends the process when a file grows past its limit. Once it is
        // ignored, the write itself fails, and the engine can report that as an error.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        // Only the soft limit is lowered. An ordinary process cannot raise its hard limit again,
        // so the old value could not be restored.
        small.rlim_cur = 256 * 1024;
        if (c.fileSizeLimit)
            setrlimit(RLIMIT_FSIZE, &small);
#endif
        // Carries the error out of the try block, so that the limit is back in place before any
        // check can end the test.
        std::optional<ImportError> failure;
        try {
            writeClassifier(options, reading.entries, stop, progress);
        } catch (const ImportError &error) {
            failure = error;
        }
#ifndef _WIN32
        // Must come before the checks and the next case, which write files of their own.
        setrlimit(RLIMIT_FSIZE, &before);
#endif
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_TRUE(std::string(failure->what()).starts_with(c.message)) << failure->what();
        EXPECT_TRUE(std::string(failure->what()).ends_with("; BASE/okun.db is left as it was")) << failure->what();
        // The stop is asked in the second call, at 4096 entries after the one at 0, and no third
        // may follow. The refused write has no such fixed count, so it is not checked there.
        if (c.stopMidway) {
            EXPECT_EQ(calls, 2u);
        }
        EXPECT_EQ(TestDir::readFile(Database), old);
        EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
    }
}

// Bytes held in memory are imported as the same bytes in a file are, in each form and encoding,
// by both ways of running the import; the file's name only names them.
TEST_F(Session, BytesInMemoryAreImportedAsTheSameFileIs)
{
    const Generated g = generated(3'000);
    // The row added to in.csv is there to cause a problem; the other inputs must give none, which
    // the loop checks by the file's name.
    const std::pair<const char *, std::string> inputs[] = {
        {"in.txt", g.published},
        {"in.txt", encodeText(fixtures::boxText, TextEncoding::Cp866)},
        {"in.csv", g.delimited + "99;1;a problem\n"},
        {"in.sql", g.sql},
    };
    for (const auto &[file, bytes] : inputs) {
        SCOPED_TRACE(file);
        writeFile(file, bytes);
        ImportOptions options = optionsFor(file);
        const Outcome fromFile = runImport(options);
        ASSERT_TRUE(fromFile.summary) << fromFile.error;
        // The rows are read now, because the database is removed before the run from memory.
        const std::vector<fixtures::Entry> written = fromFile.summary->written ? viewerRows() : std::vector<fixtures::Entry>{};
        const ImportReading readFromFile = readClassifier(options);
        // With the database gone the second run needs no force, and with the input gone it can
        // only be using the bytes in memory.
        fs::remove(Database);
        fs::remove(file);

        // options.input still holds the name of the removed file, which now serves only as a name.
        options.bytes = std::make_shared<const std::string>(bytes);
        const Outcome fromMemory = runImport(options);
        ASSERT_TRUE(fromMemory.summary) << fromMemory.error;
        EXPECT_EQ(fromMemory.summary->form, fromFile.summary->form);
        EXPECT_EQ(fromMemory.summary->encoding, fromFile.summary->encoding);
        EXPECT_EQ(fromMemory.summary->entries, fromFile.summary->entries);
        EXPECT_EQ(fromMemory.summary->written, fromFile.summary->written);
        EXPECT_EQ(fromMemory.problems, fromFile.problems);
        // Compared as a string_view, since two plain char pointers would be compared by address.
        EXPECT_EQ(fromMemory.problems.empty(), std::string_view(file) != "in.csv");
        if (fromFile.summary->written) {
            EXPECT_EQ(viewerRows(), written);
        }
        const ImportReading readFromMemory = readClassifier(options);
        EXPECT_EQ(plain(readFromMemory.entries), plain(readFromFile.entries));
        EXPECT_EQ(readFromMemory.problems.size(), readFromFile.problems.size());
        EXPECT_EQ(readFromMemory.inputLine(2), readFromFile.inputLine(2));
        fs::remove(Database);
    }
}

// Two runs at once in one process, each with its own stop: a writing stopped while an import of
// SQL statements runs beside it (the window's cancelled step and its next one, say). The SQL run
// waits, after reading its file, until the other has been stopped, then runs its statements,
// checks and writes: the other's stop reaches neither its statements nor its writing.
TEST_F(Session, TwoRunsInOneProcessAreStoppedEachByItsOwnStop)
{
    writeFile("in.txt", generated(20'000).published);
    const ImportReading reading = readClassifier(optionsFor("in.txt"));
    const Generated statements = generated(5'000);
    writeFile("in.sql", statements.sql);

    // 1: the SQL run has read its file; 2: the writing has been stopped.
    std::atomic<int> phase{0};
    // Gives up after 2000 waits of 5 ms, about 10 seconds, so that a run that never gets there
    // leads to a failed check and not to a test that hangs.
    const auto waitFor = [&phase](int wanted) {
        for (int i = 0; i < 2000 && phase < wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };

    ImportStop sqlStop;
    ImportOptions sqlOptions = optionsFor("in.sql");
    // This and sqlFailure are written by the SQL thread and read here only after join(), so they
    // need no lock.
    std::optional<ImportSummary> summary;
    std::string sqlFailure;
    std::thread sqlRun([&] {
        std::ostringstream problems;
        try {
            summary = ImportPipeline(sqlOptions, sqlStop, [&](std::size_t, std::size_t) {
                          // Only the first call finds 0: it announces that the file has been read
                          // and waits there. Later calls pass straight through.
                          if (phase == 0) {
                              phase = 1;
                              waitFor(2);
                          }
                      }).run(problems);
        } catch (const ImportError &error) {
            // The error has to be caught inside the thread, as an exception that leaves a thread's
            // function ends the whole process.
            sqlFailure = error.what();
        }
    });

    ImportStop writeStop;
    ImportOptions writeOptions = optionsFor("in.txt");
    // A target of its own, so that the two runs meet only in the process and not in one file.
    writeOptions.database = "BASE/other.db";
    std::string writeFailure;
    try {
        writeClassifier(writeOptions, reading.entries, writeStop, [&](std::size_t done, std::size_t) {
            // Passes over the call at 0 entries, then holds the writing at its first batch until
            // the SQL run is under way, and only then stops it.
            if (done > 0) {
                waitFor(1);
                writeStop.request();
            }
        });
    } catch (const ImportError &error) {
        writeFailure = error.what();
    }
    // Set after the writing has returned, and outside the try, so the SQL thread is released
    // whether or not the writing was stopped.
    phase = 2;
    sqlRun.join();

    EXPECT_EQ(writeFailure, "interrupted; BASE/other.db is left as it was");
    EXPECT_FALSE(sqlStop.requested());
    ASSERT_TRUE(summary) << sqlFailure;
    EXPECT_TRUE(summary->written);
    EXPECT_EQ(summary->entries, 5'000u);
    // The stopped run leaves neither other.db nor an unfinished file, while the other run's
    // database is there.
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
    EXPECT_EQ(viewerRows().size(), 5'000u);
}

// Cyrillic names with blanks, which the 8-bit code page of Windows need not hold: the import
// carries them in UTF-8 there, down to the system's calls, the engine and its loader.
TEST_F(Session, FilesAndFoldersWithCyrillicNamesAreReadAndWritten)
{
    const std::string folder = "Мой справочник";
    const std::string input = "Классификатор ОКУН.txt";
    const std::string database = folder + "/BASE/okun.db";
    // The names are UTF-8 strings throughout; filePath() turns them into paths wherever the test
    // itself calls the file system.
    writeFile(platform::filePath(input), fixtures::boxText);
    fs::create_directories(platform::filePath(folder + "/BASE"));
    // SetUp() installs the engine beside the usual database only, so the folder with the Cyrillic
    // name needs its own copy.
    fs::copy_file(platform::filePath(engineBeside(Database)), platform::filePath(engineBeside(database)));

    ImportOptions options = optionsFor(input);
    options.database = database;
    const ImportReading reading = readClassifier(options);
    EXPECT_EQ(plain(reading.entries), fixtures::expectedEntries());
    writeClassifier(options, reading.entries);
    // The step before has just made this database, so the whole import may only replace it by
    // force.
    options.force = true;
    const Outcome outcome = runImport(options);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_TRUE(outcome.summary->written);

    options.input = "Нет такого файла.txt";
    try {
        (void)readClassifier(options);
        ADD_FAILURE() << "read a file that is not there";
    } catch (const ImportError &error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::InputUnreadable);
        EXPECT_EQ(error.path(), options.input);
    }

    // The viewer in that folder opens what was written.
    fs::current_path(platform::filePath(folder));
    const std::vector<fixtures::Entry> rows = viewerRows();
    fs::current_path(m_dir.path());
    EXPECT_EQ(rows, fixtures::expectedEntries());
}

#ifndef _WIN32

// As the installed launcher picks it.
TEST(UserFolder, IsTheLaunchersOwn)
{
    struct Case
    {
        const char *dataHome; // nullptr: unset
        const char *home;
        std::string folder;
    };
    // An absolute XDG_DATA_HOME wins and gives /data/u/okun. A relative one counts as unset, as
    // does a missing one, and the folder is then made from HOME. With neither there is no folder,
    // and the result is empty.
    const Case cases[] = {
        {"/data/u", "/home/u", "/data/u/okun"},
        {"data/u", "/home/u", "/home/u/.local/share/okun"},
        {nullptr, "/home/u", "/home/u/.local/share/okun"},
        {"", "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        for (const auto &[name, value] : {std::pair{"XDG_DATA_HOME", c.dataHome}, std::pair{"HOME", c.home}}) {
            // A null pointer has to unset the variable, since a variable set to an empty text is a
            // case of its own.
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        EXPECT_EQ(userClassifierFolder(), c.folder);
    }
}

TEST_F(Session, APreparedFolderGetsTheEngineLinkedInOnlyWhereNoneWorks)
{
    struct Case
    {
        const char *what;
        // Runs in the loop just before the call under test, not when the table is built.
        std::function<void()> prepare;
        std::string database;
        std::string target;
        std::optional<std::string> link;   // where the engine beside leads after; nullopt: it is no link
        std::string engineBytes;           // what it holds when it is a file
    };
    const std::string engineName = fs::path(platform::engineLibraryLocation()).filename().string();
    // Any file under the engine's name is kept, whatever it holds: "mine" is no library and still
    // stays. An empty target means that no link is made. A link whose target is missing does not
    // count as an engine and is replaced.
    const std::vector<Case> cases{
        {"folders made", [] {}, "a/b/BASE/okun.db", "/usr/lib/libsqlite3.so.0", "/usr/lib/libsqlite3.so.0", ""},
        {"folder made, no engine asked for", [] {}, "c/BASE/okun.db", "", std::nullopt, ""},
        {"an engine file is kept", [&] { fs::create_directories("d/BASE"); writeFile("d/BASE/" + engineName, "mine"); },
         "d/BASE/okun.db", "/usr/lib/libsqlite3.so.0", std::nullopt, "mine"},
        {"a link that leads nowhere is made anew",
         [&] {
             fs::create_directories("e/BASE");
             fs::create_symlink("/nowhere/libsqlite3.so", "e/BASE/" + engineName);
         },
         "e/BASE/okun.db", OKUN_TEST_ENGINE, OKUN_TEST_ENGINE, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        prepareDatabaseFolder(c.database, c.target);
        const fs::path engine = fs::path(c.database).parent_path() / engineName;
        EXPECT_TRUE(fs::is_directory(fs::path(c.database).parent_path()));
        // Only the folder and the link are prepared; the database itself is left to the import.
        EXPECT_FALSE(fs::exists(c.database));
        if (c.link) {
            // Looks at the link itself and at the text it holds, so the test does not need the
            // linked library to exist on this machine.
            ASSERT_TRUE(fs::is_symlink(engine));
            EXPECT_EQ(fs::read_symlink(engine), *c.link);
        } else {
            EXPECT_FALSE(fs::is_symlink(engine));
            // A missing engine and an empty engineBytes both give an empty text, which covers the
            // case where none was asked for.
            EXPECT_EQ(fs::exists(engine) ? TestDir::readFile(engine) : std::string(), c.engineBytes);
        }
    }
    // A plain file stands where a parent folder is needed, so the folder below it cannot be made,
    // and the error names that folder and not the database.
    writeFile("file", "not a folder");
    try {
        prepareDatabaseFolder("file/BASE/okun.db", "");
        ADD_FAILURE() << "a folder made under a file";
    } catch (const ImportError &error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::NoFolder);
        EXPECT_EQ(error.path(), "file/BASE");
    }
}

struct RefusedWrite
{
    const char *what;
    std::function<std::string()> prepare; // makes the folder and gives the database in it
    std::string path;                     // the failure's path
    std::string message;                  // its beginning
    std::set<std::string> left;           // the folder's files after
};

// What only permissions refuse, so as nobody: a folder it may not write in, and a sticky
// folder where it may make its file but not rename it over root's.
TEST_F(Session, AFolderThatRefusesTheWriteIsNamed)
{
    // Without a way to run as nobody the test is skipped, because root may write to both folders
    // and nothing would be refused.
    if (const std::string why = asnobody::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // The program and the engine are copied to a place that nobody can reach, as the folders they
    // were built in may be closed to that user.
    const fs::path program = asnobody::reachableCopy(OKUN_IMPORT_STEPS, "bin");
    const fs::path engine = asnobody::reachableCopy(OKUN_TEST_ENGINE, "bin");
    writeFile("good.txt", fixtures::boxText);
    // Filled by the second case through a reference, so it has to be declared before the table.
    std::string old;
    // Others may only read and enter "locked", so not even a new file can be made there. In
    // "shared" anyone may make a file, but the sticky bit lets only the owner of a file, the owner
    // of the folder or root replace it, so the write gets as far as the final rename.
    const std::vector<RefusedWrite> cases{
        {"no write permission",
         [] {
             fs::create_directory("locked");
             fs::permissions("locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                           | fs::perms::others_read | fs::perms::others_exec);
             return std::string("locked/okun.db");
         },
         "locked", "cannot write locked/okun.db: ", {}},
        {"sticky folder",
         [this, &old] {
             fs::create_directory("shared");
             fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
             old = makeOldDatabase("shared/okun.db");
             return std::string("shared/okun.db");
         },
         "shared", "cannot put the new database in place of shared/okun.db: Operation not permitted", {"okun.db"}},
    };
    for (const RefusedWrite &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string database = c.prepare();
        // Empty where no database exists, so the same comparison after the run also shows that
        // none was made.
        const std::string before = fs::exists(database) ? TestDir::readFile(database) : std::string();
        EXPECT_EQ(asnobody::run({program.string(), "good.txt", database, engine.string()}, "steps.out", "steps.err"), 1)
            << TestDir::readFile("steps.err");
        std::istringstream out(TestDir::readFile("steps.out"));
        // The program prints the kind of failure, its path and its message on a line each, in this
        // order.
        std::string kind, path, message;
        std::getline(out, kind);
        std::getline(out, path);
        std::getline(out, message);
        EXPECT_EQ(kind, "FolderNotWritable");
        EXPECT_EQ(path, c.path);
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        EXPECT_TRUE(message.ends_with("; " + database + " is left as it was")) << message;
        EXPECT_EQ(fs::exists(database) ? TestDir::readFile(database) : std::string(), before);
        // Lists everything in the folder, so an unfinished database left behind by the refused
        // rename would show up.
        std::set<std::string> left;
        for (const auto &entry : fs::directory_iterator(c.path))
            left.insert(entry.path().filename().string());
        EXPECT_EQ(left, c.left);
    }
    // Shows that the sticky case did start from a real database and did not compare two empty
    // texts.
    EXPECT_FALSE(old.empty());
}

#endif

} // namespace
