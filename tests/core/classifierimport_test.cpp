#include "data/dt1.h"
#include "data/platform.h"
#include "tests/support/asnobody.h"
#include "tests/support/classifierfixtures.h"
#include "tests/support/importrun.h"
#include "tests/support/publishedtextreference.h"
#include "tests/support/testdir.h"
#include "import/entrychecks.h"
#include "tests/support/generator.h"
#include "import/classifierimport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

// The full disk and the interrupted command are made with POSIX process and resource limits.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using namespace importrun;

class Import : public ::testing::Test
{
protected:
    void SetUp() override { m_dir.installEngine(); }

    // An older database in place, to be left byte for byte or replaced whole.
    std::string makeOldDatabase()
    {
        m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                           "INSERT INTO OKUN VALUES ('010000', 'Старая база', '2');");
        return TestDir::readFile(Database);
    }

    TestDir m_dir;
};

} // namespace

namespace {

struct FormCase
{
    const char *name;
    std::string text; // UTF-8
    TextEncoding encoding;
    bool stated; // given with --encoding rather than recognised
    SourceForm form;
};

class ImportForms : public Import, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P(ImportForms, WritesWhatTheViewerShowsWithTheSameCodesNumbersAndNames)
{
    const FormCase &c = GetParam();
    writeFile("input", encodeText(c.text, c.encoding));
    ImportOptions options = optionsFor("input");
    if (c.stated)
        options.encoding = c.encoding;
    const Outcome outcome = runImport(options);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "");
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(outcome.summary->form, c.form);
    EXPECT_EQ(outcome.summary->encoding, c.encoding);
    EXPECT_EQ(outcome.summary->entries, fixtures::expectedEntries().size());
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
    EXPECT_TRUE(inRollbackMode(Database));
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormAndEncoding, ImportForms,
    ::testing::Values(
        FormCase{"BoxUtf8", fixtures::boxText, TextEncoding::Utf8, false, SourceForm::PublishedText},
        FormCase{"BoxCp866", fixtures::boxText, TextEncoding::Cp866, false, SourceForm::PublishedText},
        FormCase{"PipeWindows1251", fixtures::pipeText(), TextEncoding::Windows1251, false, SourceForm::PublishedText},
        FormCase{"SpacesCp866Stated", fixtures::spacedText, TextEncoding::Cp866, true, SourceForm::PublishedText},
        FormCase{"TabsUtf8", fixtures::tabbedText, TextEncoding::Utf8, false, SourceForm::PublishedText},
        FormCase{"SemicolonWindows1251", fixtures::semicolonText, TextEncoding::Windows1251, false, SourceForm::Delimited},
        FormCase{"CommaUtf8Bom", "\xEF\xBB\xBF" + fixtures::commaText, TextEncoding::Utf8, false, SourceForm::Delimited},
        FormCase{"SqlUtf8", sqlOf(fixtures::expectedEntries()), TextEncoding::Utf8, false, SourceForm::Sql}),
    [](const ::testing::TestParamInfo<FormCase> &info) { return std::string(info.param.name); });

// Every check, each on a line of its own, in the form drawn in spaces.
const std::string troubledText = "Код КЧ Наименование услуги\n"         // 1
                                 "010000 2 Бытовые услуги\n"            // 2
                                 "011000 5 Ремонт обуви\n"              // 3
                                 "011100 9 Ремонт обуви мелкий\n"       // 4
                                 "011100 9 Повтор кода\n"               // 5
                                 "011101 5 Неверное число\n"            // 6
                                 "011102 Без числа\n"                   // 7
                                 "021000 7 Нет раздела\n"               // 8
                                 "019401 7 Нет группы\n"                // 9
                                 "0110035 1 Семь цифр\n"                // 10
                                 "011104 0\n"                           // 11
                                 "011105 6 " + std::string(601, 'w') + "\n" // 12
                                 "011103 5 Верная строка\n";            // 13

const std::string troubledReport =
    "in.txt:5: the code 011100 is there already, at line 4\n"
    "in.txt:6: the control number of 011101 is \"5\"; by its code it is 4\n"
    "in.txt:7: 011102 has no control number; by its code it is 9\n"
    "in.txt:8: 021000 comes without its section 020000\n"
    "in.txt:9: 019401 comes without its group 019000\n"
    "in.txt:10: the code \"0110035\" is not six digits\n"
    "in.txt:11: 011104 has no name\n";

TEST_F(Import, ReportsEveryProblemWithItsLineAndWritesNothing)
{
    // A 1,201-byte name: 600 two-byte letters and one more byte.
    std::string text = troubledText;
    const std::string longName = std::string(601, 'w');
    std::string cyrillic;
    for (int i = 0; i < 600; ++i)
        cyrillic += "щ";
    text.replace(text.find(longName), longName.size(), cyrillic + "!");
    writeFile("in.txt", text);
    const std::string expected = troubledReport + "in.txt:12: the name of 011105 is 1201 bytes long; the viewer shows only its first 1200\n";

    for (const bool checkOnly : {true, false}) {
        ImportOptions options = optionsFor("in.txt");
        options.checkOnly = checkOnly;
        const Outcome outcome = runImport(options);
        ASSERT_TRUE(outcome.summary) << outcome.error;
        EXPECT_EQ(outcome.problems, expected);
        EXPECT_EQ(outcome.summary->problems, 8u);
        EXPECT_EQ(outcome.summary->entries, 12u);
        EXPECT_FALSE(outcome.summary->written);
        EXPECT_EQ(databaseFolder(), std::set<std::string>{});
    }
}

TEST_F(Import, ANameOfTheLongestLengthIsWrittenWhole)
{
    // 1,200 bytes in 600 two-byte letters; one byte more is refused (above).
    std::string name;
    for (int i = 0; i < 600; ++i)
        name += "щ";
    writeFile("in.txt", "010000 2 Бытовые услуги\n011000 5 " + name + "\n");
    const Outcome outcome = runImport(optionsFor("in.txt"));
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "");
    ASSERT_TRUE(outcome.summary->written);
    EXPECT_EQ(viewerRows(), (std::vector<fixtures::Entry>{{"010000", "2", "Бытовые услуги"}, {"011000", "5", name}}));
}

TEST(ImportChecks, AWholeClassifierIsCheckedAsAFewEntriesAre)
{
    // Past a few thousand entries the codes are looked up in a table of every code.
    std::ostringstream text;
    std::vector<SourceEntry> entries;
    for (const GeneratedEntry &g : writePublishedText(text, 6000, 5))
        entries.push_back({entries.size() + 1, g.code, g.contr, g.name});
    entries.push_back({6001, "000010", "5", "Повтор"});
    entries.push_back({6002, "021001", "2", "Без группы и раздела"});
    entries[99].contr = "9";
    std::string report;
    for (const SourceProblem &p : checkEntries(entries))
        report += std::to_string(p.line) + ": " + p.message + '\n';
    EXPECT_EQ(report, "100: the control number of 000099 is \"9\"; by its code it is " + std::to_string(controlNumber("000099"))
                          + "\n6001: the code 000010 is there already, at line 11\n"
                            "6002: 021001 comes without its section 020000\n"
                            "6002: 021001 comes without its group 021000\n");
}

TEST_F(Import, SqlRowsAreCheckedByTheirNumber)
{
    writeFile("in.sql", sqlOf({{"010000", "2", "Бытовые услуги"}, {"011000", "4", "Ремонт обуви"}, {"011000", "5", "Снова"}}));
    const Outcome outcome = runImport(optionsFor("in.sql"));
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "in.sql: row 2: the control number of 011000 is \"4\"; by its code it is 5\n"
                                "in.sql: row 3: the code 011000 is there already, at row 2\n");
    EXPECT_FALSE(outcome.summary->written);
    EXPECT_EQ(databaseFolder(), std::set<std::string>{});
}

TEST_F(Import, AcceptedProblemsAreWrittenAsTheyAreAndStillReported)
{
    writeFile("in.txt", "010000 2 Бытовые услуги\n011000 4 Ремонт обуви\n");
    ImportOptions options = optionsFor("in.txt");
    options.acceptProblems = true;
    const Outcome outcome = runImport(options);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.problems, "in.txt:2: the control number of 011000 is \"4\"; by its code it is 5\n");
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(viewerRows(), (std::vector<fixtures::Entry>{{"010000", "2", "Бытовые услуги"}, {"011000", "4", "Ремонт обуви"}}));
}

TEST_F(Import, AnExistingDatabaseIsReplacedOnlyWhenForcedAndOnlyByACleanInput)
{
    const std::string old = makeOldDatabase();
    writeFile("good.txt", fixtures::boxText);
    writeFile("bad.txt", "010000 3 Бытовые услуги\n");

    Outcome outcome = runImport(optionsFor("good.txt"));
    EXPECT_EQ(outcome.error, "BASE/okun.db: exists already; give --force to replace it");
    EXPECT_EQ(TestDir::readFile(Database), old);

    ImportOptions forced = optionsFor("bad.txt");
    forced.force = true;
    outcome = runImport(forced);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_FALSE(outcome.summary->written);
    EXPECT_EQ(TestDir::readFile(Database), old);

    ImportOptions checking = optionsFor("good.txt");
    checking.checkOnly = true;
    outcome = runImport(checking);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_FALSE(outcome.summary->written);
    EXPECT_EQ(TestDir::readFile(Database), old);

    forced.input = "good.txt";
    outcome = runImport(forced);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
}

struct BadInput
{
    const char *what;
    std::string input;                                   // the file name given
    std::function<void()> prepare;                       // makes the input
    std::function<void(ImportOptions &)> adjust;         // other options
    std::string message;
};

TEST_F(Import, EveryBadInputHasAClearMessageAndLeavesTheDatabaseAsItWas)
{
    const auto file = [](const std::string &name, std::string bytes) {
        return [name, bytes] { writeFile(name, bytes); };
    };
    // Past the first megabyte, where only the cells that are kept are checked.
    std::ostringstream generated;
    (void)writePublishedText(generated, 6000, 3);
    const std::string longText = generated.str() + "│999999│ 2│\xD1\xF2\xF0\xE8\xE6\xEA\xE0│\n";
    const std::string lateLine = std::to_string(std::count(longText.begin(), longText.end(), '\n'));
    // The other forms are checked whole before they are read; good rows follow the bad one.
    const auto pastTheFirstMegabyte = [](std::string text, const std::string &row, const std::string &badRow) {
        while (text.size() <= (std::size_t(1) << 20))
            text += row;
        const std::string line = std::to_string(std::count(text.begin(), text.end(), '\n') + 1);
        return std::pair{text + badRow + row + row, line};
    };
    const auto [lateRows, lateRowsLine] =
        pastTheFirstMegabyte("", "010000;2;Бытовые услуги\n", "011000;5;Ремонт \xEE\xE1\xF3\xE2\xE8\n");
    const auto [lateSql, lateSqlLine] =
        pastTheFirstMegabyte("BEGIN;\nCREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n",
                             "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');\n",
                             "INSERT INTO OKUN VALUES ('011000', 'Ремонт \xEE\xE1\xF3\xE2\xE8', '5');\n");
    // Past the first piece of a text read a piece at a time (a few megabytes): every fault is
    // told as when the text is read whole before anything else, a zero byte or a read error first.
    std::ostringstream large;
    (void)writePublishedText(large, 12000, 5);
    const std::string big = large.str();
    const std::string bigLines = std::to_string(std::count(big.begin(), big.end(), '\n'));
    const std::string tooLong = std::string(maxLineBytes + 1, 'x') + "\n";
    const auto nothing = [] {};
    const auto none = [](ImportOptions &) {};
    const auto noEngine = [](ImportOptions &o) {
        fs::create_directory("other");
        o.database = "other/okun.db";
    };
#ifdef _WIN32
    const std::string noEngineMessage = "no SQLite engine at other\\sqlite3.dll; name it with --engine=LIBRARY";
#else
    const std::string noEngineMessage = "no SQLite engine at other/libsqlite3.so; name it with --engine=LIBRARY";
#endif
    const std::vector<BadInput> cases{
        {"missing", "nope.txt", nothing, none, "nope.txt: no such file"},
        {"folder", "dir", [] { fs::create_directory("dir"); }, none, "dir: is a folder, not a file"},
        {"empty", "in.txt", file("in.txt", "\n  \n"), none, "in.txt: no entries: the file is empty"},
        {"no entries", "in.txt", file("in.txt", "Классификатор\nбез единой строки с кодом\n"), none,
         "in.txt: no entries: none of its first lines is a classifier entry (published text, a delimited row or an SQL "
         "statement)"},
        {"not UTF-8 as stated", "in.txt", file("in.txt", "010000 2 Бытовые услуги\n011000 5 \xD0\xE5\xEC\xEE\xED\xF2\n"),
         [](ImportOptions &o) { o.encoding = TextEncoding::Utf8; },
         "in.txt:2: byte 0xD0 is not UTF-8 text; if the file is windows-1251, cp866 or koi8-r, say so with --encoding"},
        {"not UTF-8 far into the file", "in.txt", file("in.txt", longText), none,
         "in.txt:" + lateLine + ": byte 0xD1 is not UTF-8 text; if the file is windows-1251, cp866 or koi8-r, say so with --encoding"},
        {"delimited rows not UTF-8 far into the file", "in.csv", file("in.csv", lateRows), none,
         "in.csv:" + lateRowsLine + ": byte 0xEE is not UTF-8 text; if the file is windows-1251, cp866 or koi8-r, say so with --encoding"},
        {"statements not UTF-8 far into the file", "in.sql", file("in.sql", lateSql), none,
         "in.sql:" + lateSqlLine + ": byte 0xEE is not UTF-8 text; if the file is windows-1251, cp866 or koi8-r, say so with --encoding"},
        {"no windows-1251 character", "in.txt", file("in.txt", "010000 2 \x98\n"),
         [](ImportOptions &o) { o.encoding = TextEncoding::Windows1251; },
         "in.txt:1: byte 0x98 is no character of windows-1251; state the file's encoding with --encoding"},
        {"zero byte", "in.txt", file("in.txt", std::string("010000 2 Бытовые услуги\n") + '\0'), none,
         "in.txt:2: a zero byte; this is not a text file"},
        {"line too long", "in.txt", file("in.txt", "010000 2 Бытовые услуги\n" + std::string(70000, 'x') + "\n"), none,
         "in.txt:2: the line is longer than 65536 bytes; this is not a classifier's text"},
        {"no folder for the database", "in.txt", file("in.txt", fixtures::boxText),
         [](ImportOptions &o) { o.database = "nofolder/okun.db"; }, "nofolder/okun.db: the folder nofolder does not exist"},
        {"database is a folder", "in.txt", file("in.txt", fixtures::boxText), [](ImportOptions &o) { o.database = "BASE"; },
         "BASE: is a folder; give the database file's name"},
        {"no engine beside the database", "in.txt",
         [] {
             writeFile("in.txt", fixtures::boxText);
             fs::create_directory("other");
         },
         [](ImportOptions &o) { o.database = "other/okun.db"; },
#ifdef _WIN32
         "no SQLite engine at other\\sqlite3.dll; name it with --engine=LIBRARY"},
#else
         "no SQLite engine at other/libsqlite3.so; name it with --engine=LIBRARY"},
#endif
        {"not UTF-8 past the first piece", "in.txt", file("in.txt", big + "│999999│ 2│\xD1\xF2\xF0\xE8│\n" + big), none,
         "in.txt:" + std::to_string(std::stoul(bigLines) + 1)
             + ": byte 0xD1 is not UTF-8 text; if the file is windows-1251, cp866 or koi8-r, say so with --encoding"},
        {"a line too long past the first piece", "in.txt", file("in.txt", big + tooLong + big), none,
         "in.txt:" + std::to_string(std::stoul(bigLines) + 1) + ": the line is longer than 65536 bytes; this is not a classifier's text"},
        {"a zero byte at the end, after a line too long", "in.txt", file("in.txt", big + tooLong + big + '\0'), none,
         "in.txt:" + std::to_string(2 * std::stoul(bigLines) + 2) + ": a zero byte; this is not a text file"},
        {"a zero byte past the first piece", "in.txt", file("in.txt", big + '\0' + big), none,
         "in.txt:" + std::to_string(std::stoul(bigLines) + 1) + ": a zero byte; this is not a text file"},
        {"no engine, and a line too long past the first piece", "in.txt", file("in.txt", big + tooLong), noEngine,
         noEngineMessage},
        {"no engine, and a zero byte past the first piece", "in.txt", file("in.txt", big + big + '\0'), noEngine,
         "in.txt:" + std::to_string(2 * std::stoul(bigLines) + 1) + ": a zero byte; this is not a text file"},
        {"failing statements", "in.sql",
         file("in.sql", "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n"
                        "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');\n"
                        "INSERT INTO NOWHERE\n  VALUES (1);\n"),
         none, "in.sql:3: the statement \"INSERT INTO NOWHERE VALUES (1)\" fails: SQL Error: SQL logic error: no such table: NOWHERE"},
        {"statements without the table", "in.sql", file("in.sql", "BEGIN;\nCOMMIT;\n"), none,
         "in.sql: the statements make no table OKUN (CODE, NAME, CONTR): SQL Error: SQL logic error: no such table: OKUN"},
    };
    const std::string old = makeOldDatabase();
    for (const BadInput &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        ImportOptions options = optionsFor(c.input);
        options.force = true;
        c.adjust(options);
        const Outcome outcome = runImport(options);
        EXPECT_FALSE(outcome.summary);
        EXPECT_EQ(outcome.error, c.message);
        EXPECT_EQ(TestDir::readFile(Database), old);
        EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
    }
}

TEST_F(Import, ALargeTextIsWrittenAsTheReaderThatFirstStoodReadsIt)
{
    // Rows that make problems before, between and after a few megabytes of entries, so that they
    // fall in different pieces of the text, and an entry whose group comes only at the end.
    std::ostringstream generated;
    (void)writePublishedText(generated, 12000, 11);
    const std::string text = "│      │ 4│              │\n│012000│ 3│Без раздела     │\n" + generated.str()
                             + "│      │  │хвост без кода│\n│009001│ 1│Без группы  до конца│\n" + generated.str()
                             + "│009000│ 7│Группа после своей услуги│\n";
    writeFile("in.txt", text);
    ImportOptions options = optionsFor("in.txt");
    options.acceptProblems = true;
    const Outcome outcome = runImport(options);
    ASSERT_TRUE(outcome.summary) << outcome.error;

    const publishedreference::Reading expected = publishedreference::referenceReading(text, true);
    ASSERT_EQ(expected.fault, "");
    std::string report;
    for (const SourceProblem &p : expected.problems)
        report += "in.txt:" + std::to_string(p.line) + ": " + p.message + '\n';
    EXPECT_EQ(outcome.problems, report);
    EXPECT_EQ(outcome.summary->problems, expected.problems.size());
    EXPECT_GT(expected.problems.size(), 12000u); // every code of the second copy is there already
    std::vector<fixtures::Entry> entries;
    for (const SourceEntry &e : expected.entries)
        entries.push_back({e.code, e.contr, e.name});
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(outcome.summary->entries, entries.size());
    EXPECT_TRUE(viewerRows() == entries);
}

TEST_F(Import, AFormThatTheFirstMegabytesDoNotTellIsReadWhole)
{
    // The first row reads as the published text drawn in tabs; only the quoted fields of the
    // last, after megabytes of blank lines, tell a tab-separated file.
    std::string text = "010000\t2\tБытовые услуги\n";
    for (int i = 0; i < 40; ++i)
        text += std::string(60000, ' ') + "\n";
    writeFile("in.txt", text + "\"019000\"\t\"7\"\t\"Прочие услуги\"\n");
    ImportOptions options = optionsFor("in.txt");
    options.acceptProblems = true;
    const Outcome outcome = runImport(options);
    ASSERT_TRUE(outcome.summary) << outcome.error;
    EXPECT_EQ(outcome.summary->form, SourceForm::Delimited);
    EXPECT_TRUE(outcome.summary->written);
    EXPECT_EQ(viewerRows(), (std::vector<fixtures::Entry>{{"010000", "2", "Бытовые услуги"}, {"019000", "7", "Прочие услуги"}}));
}

#ifndef _WIN32
// A generated published text of this many entries takes long enough to write that a test can
// stop it halfway.
constexpr int halfwayRows = 200'000;

void writeGeneratedText(const std::string &file, int rows)
{
    std::ofstream out(file, std::ios::binary);
    (void)writePublishedText(out, rows, 7);
}

TEST_F(Import, AFullDiskHalfwayLeavesTheOldFileByteForByte)
{
    const std::string old = makeOldDatabase();
    writeGeneratedText("in.txt", 20'000);
    ImportOptions options = optionsFor("in.txt");
    options.force = true;

    // Files may grow to 256 KiB, far less than the new database needs: the engine's write
    // fails as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const Outcome outcome = runImport(options);
    setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_FALSE(outcome.summary);
    EXPECT_TRUE(outcome.error.starts_with("cannot write BASE/okun.db: SQL Error: ")) << outcome.error;
    EXPECT_TRUE(outcome.error.ends_with("; BASE/okun.db is left as it was")) << outcome.error;
    EXPECT_EQ(TestDir::readFile(Database), old);
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
}

// Runs okunmkdb with its output in okunmkdb.out and okunmkdb.err; returns its pid.
pid_t startOkunmkdb(const std::vector<std::string> &arguments) { return startProgram(OKUN_MKDB, arguments); }

int runOkunmkdb(const std::vector<std::string> &arguments) { return exitCodeOf(startOkunmkdb(arguments)); }

TEST_F(Import, CtrlCHalfwayLeavesTheOldFileByteForByte)
{
    const std::string old = makeOldDatabase();
    writeGeneratedText("in.txt", halfwayRows);
    const pid_t pid = startOkunmkdb({"--force", "in.txt", Database});
    // Once the temporary file is there the rows are being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const std::string &name : databaseFolder())
            writing = writing || name.find(".import-") != std::string::npos;
        if (!writing)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(writing);
    kill(pid, SIGINT);
    EXPECT_EQ(exitCodeOf(pid), 1);
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"), "okunmkdb: interrupted; BASE/okun.db is left as it was\n");
    EXPECT_EQ(TestDir::readFile(Database), old);
    EXPECT_EQ(databaseFolder(), std::set<std::string>{"okun.db"});
}

TEST_F(Import, TheCommandsExitCodesAndReport)
{
    writeFile("good.txt", fixtures::boxText);
    writeFile("bad.txt", troubledText);
    EXPECT_EQ(runOkunmkdb({}), 2);
    EXPECT_EQ(runOkunmkdb({"--encoding=koi8-u", "good.txt", Database}), 2);
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"), "okunmkdb: unknown encoding \"koi8-u\"; use utf-8, windows-1251, cp866 or koi8-r\n");

    EXPECT_EQ(runOkunmkdb({"--check", "bad.txt", Database}), 1);
    EXPECT_EQ(TestDir::readFile("okunmkdb.out"), "bad.txt: published text in utf-8, 12 entries, 7 problems\n");
    EXPECT_TRUE(TestDir::readFile("okunmkdb.err").starts_with("bad.txt:5: the code 011100 is there already"));

    EXPECT_EQ(runOkunmkdb({"bad.txt", Database}), 1);
    EXPECT_TRUE(TestDir::readFile("okunmkdb.err")
                    .ends_with("okunmkdb: nothing written; correct the input, or give --accept-problems to write it as "
                               "it is\n"));
    EXPECT_FALSE(fs::exists(Database));

    EXPECT_EQ(runOkunmkdb({"--check", "good.txt", Database}), 0);
    EXPECT_FALSE(fs::exists(Database));
    EXPECT_EQ(runOkunmkdb({"good.txt", Database}), 0);
    EXPECT_EQ(TestDir::readFile("okunmkdb.out"), "good.txt: published text in utf-8, 7 entries, 0 problems\n"
                                                 "BASE/okun.db: written\n");
    EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
}

struct CommandCase
{
    const char *what;
    std::function<void()> prepare;
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
    std::string err;
    std::vector<fixtures::Entry> rows; // what the viewer shows after; none when nothing is written
};

TEST_F(Import, TheCommandsOptionsTakeEffect)
{
    const std::string engine = platform::engineLibraryLocation();
    // The engine's file is removed before it is written over: this process may have it loaded.
    const auto notAnEngine = [engine] {
        fs::remove(engine);
        writeFile(engine, "not a library\n");
    };
    const std::string dosText = encodeText("010000;2;уют\n011000;5;суть\n", TextEncoding::Cp866);
    const std::string koiText = encodeText("010000;2;Бытовые услуги\n011000;5;Ремонт обуви\n", TextEncoding::Koi8R);
    const std::vector<CommandCase> cases{
        {"problems accepted", [] { writeFile("in.txt", "010000 2 Бытовые услуги\n011000 4 Ремонт обуви\n"); },
         {"--accept-problems", "in.txt", Database}, 0,
         "in.txt: published text in utf-8, 2 entries, 1 problem\nBASE/okun.db: written\n",
         "in.txt:2: the control number of 011000 is \"4\"; by its code it is 5\n",
         {{"010000", "2", "Бытовые услуги"}, {"011000", "4", "Ремонт обуви"}}},
        // Letters that both tables have at these bytes: left to itself the import takes windows-1251.
        {"encoding stated", [&] { writeFile("in.csv", dosText); }, {"--encoding=cp866", "in.csv", Database}, 0,
         "in.csv: delimited file in cp866, 2 entries, 0 problems\nBASE/okun.db: written\n", "",
         {{"010000", "2", "уют"}, {"011000", "5", "суть"}}},
        {"encoding recognised", [&] { writeFile("in.csv", dosText); }, {"in.csv", Database}, 0,
         "in.csv: delimited file in windows-1251, 2 entries, 0 problems\nBASE/okun.db: written\n", "",
         {{"010000", "2", "гов"}, {"011000", "5", "бгвм"}}},
        {"koi8-r stated", [&] { writeFile("in.csv", koiText); }, {"--encoding=KOI8-R", "in.csv", Database}, 0,
         "in.csv: delimited file in koi8-r, 2 entries, 0 problems\nBASE/okun.db: written\n", "",
         {{"010000", "2", "Бытовые услуги"}, {"011000", "5", "Ремонт обуви"}}},
        {"engine named",
         [&] {
             notAnEngine();
             fs::create_directory("elsewhere");
             fs::copy_file(OKUN_TEST_ENGINE, "elsewhere/libsqlite3.so");
         },
         {"--engine=elsewhere/libsqlite3.so", "good.txt", Database}, 0,
         "good.txt: published text in utf-8, 7 entries, 0 problems\nBASE/okun.db: written\n", "", fixtures::expectedEntries()},
        {"engine beside the database not loadable", notAnEngine, {"good.txt", Database}, 1, "",
         "okunmkdb: the SQLite engine BASE/libsqlite3.so cannot be loaded; name another with --engine=LIBRARY\n", {}},
        {"named engine not loadable", [] { writeFile("notalibrary.so", "not a library\n"); },
         {"--engine=notalibrary.so", "good.txt", Database}, 1, "",
         "okunmkdb: the SQLite engine notalibrary.so cannot be loaded; name another with --engine=LIBRARY\n", {}},
    };
    writeFile("good.txt", fixtures::boxText);
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(runOkunmkdb(c.arguments), c.exitCode);
        EXPECT_EQ(TestDir::readFile("okunmkdb.out"), c.out);
        EXPECT_EQ(TestDir::readFile("okunmkdb.err"), c.err);
        fs::remove(engine);
        m_dir.installEngine();
        EXPECT_EQ(fs::exists(Database), !c.rows.empty());
        if (fs::exists(Database)) {
            EXPECT_EQ(viewerRows(), c.rows);
        }
        fs::remove(Database);
    }
}

struct UserFolderCase
{
    const char *what;
    std::function<void()> prepare;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> arguments; // the command's own, before INPUT DATABASE
    std::string input;
    std::string database;
    bool installed; // run from the installed layout rather than the build tree
    int exitCode;
    std::string made; // the folder that the command reports making; empty: none
    std::string err;
};

// okunmkdb installed as the package lays it out (bin/okunmkdb, share/okun/BASE/ holding the
// demo's engine link): a first classifier in the user's folder that the launcher opens gets
// that folder made and the engine linked in as the launcher links it. Nothing is made anywhere
// else, nor when nothing is written.
TEST_F(Import, TheUsersFolderIsMadeWithTheEngineTheLauncherLinks)
{
    const fs::path base = fs::canonical(".");
    const fs::path program = base / "inst/bin/okunmkdb";
    fs::create_directories(program.parent_path());
    fs::copy_file(OKUN_MKDB, program);
    const fs::path demoEngine = base / "inst/share/okun" / platform::engineLibraryLocation();
    fs::create_directories(demoEngine.parent_path());
    const fs::path engine = fs::absolute(OKUN_TEST_ENGINE);
    fs::create_symlink(engine, demoEngine);
    fs::create_directory("home");
    writeFile("good.txt", fixtures::boxText);
    writeFile("in.txt", troubledText);

    const std::string home = (base / "home").string();
    const std::string homeFolder = home + "/.local/share/okun/BASE";
    const std::string dataFolder = (base / "data/okun/BASE").string();
    const std::vector<std::pair<std::string, std::string>> homeOnly{{"HOME", home}, {"XDG_DATA_HOME", ""}};
    const std::string good = "good.txt: published text in utf-8, 7 entries, 0 problems\n";
    const std::vector<UserFolderCase> cases{
        {"under HOME", [] {}, homeOnly, {}, "good.txt", homeFolder + "/okun.db", true, 0, homeFolder, ""},
        {"under XDG_DATA_HOME", [] {}, {{"HOME", home}, {"XDG_DATA_HOME", (base / "data").string()}}, {}, "good.txt",
         dataFolder + "/okun.db", true, 0, dataFolder, ""},
        {"a relative XDG_DATA_HOME is not the launcher's", [] {}, {{"HOME", home}, {"XDG_DATA_HOME", "data"}}, {},
         "good.txt", "data/okun/BASE/okun.db", true, 1, "",
         "okunmkdb: data/okun/BASE/okun.db: the folder data/okun/BASE does not exist\n"},
        {"a folder elsewhere", [] {}, homeOnly, {}, "good.txt", "other/BASE/okun.db", true, 1, "",
         "okunmkdb: other/BASE/okun.db: the folder other/BASE does not exist\n"},
        {"problems: nothing written, nothing made", [] {}, homeOnly, {}, "in.txt", homeFolder + "/okun.db", true, 1, "",
         troubledReport + "okunmkdb: nothing written; correct the input, or give --accept-problems to write it as it is\n"},
        {"only checking", [] {}, homeOnly, {"--check"}, "good.txt", homeFolder + "/okun.db", true, 0, "", ""},
        {"no demo beside the program", [] {}, homeOnly, {}, "good.txt", homeFolder + "/okun.db", false, 1, "",
         "okunmkdb: " + homeFolder + "/okun.db: the folder " + homeFolder + " does not exist\n"},
        // A relative link of the demo's leads from its own folder, for the launcher as for okunmkdb.
        {"the demo's link relative",
         [&] {
             fs::remove(demoEngine);
             fs::create_symlink(fs::relative(engine, demoEngine.parent_path()), demoEngine);
         },
         homeOnly, {}, "good.txt", homeFolder + "/okun.db", true, 0, homeFolder, ""},
    };
    for (const UserFolderCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {c.input, c.database});
        EXPECT_EQ(exitCodeOf(startProgram(c.installed ? program.string() : std::string(OKUN_MKDB), arguments, c.environment)),
                  c.exitCode);
        EXPECT_EQ(TestDir::readFile("okunmkdb.err"), c.err);
        const bool checking = !c.arguments.empty();
        const bool written = c.exitCode == 0 && !checking;
        const std::string report = TestDir::readFile("okunmkdb.out");
        const fs::path demoTarget = fs::read_symlink(demoEngine);
        const fs::path target = demoTarget.is_absolute() ? demoTarget : (demoEngine.parent_path() / demoTarget).lexically_normal();
        if (!c.made.empty()) {
            EXPECT_EQ(report, good + c.made + ": made, its engine linked to " + target.string() + "\n" + c.database
                                  + ": written\n");
            const fs::path link = fs::path(c.made) / fs::path(platform::engineLibraryLocation()).filename();
            ASSERT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(fs::read_symlink(link), target);
            fs::current_path(fs::path(c.made).parent_path());
            EXPECT_EQ(viewerRows(), fixtures::expectedEntries());
            fs::current_path(base);
        } else if (checking) {
            EXPECT_EQ(report, good);
        }
        EXPECT_EQ(written, !c.made.empty());
        // Nothing is made, or left, but the written classifier's folder.
        EXPECT_EQ(fs::exists(home + "/.local"), written && c.made.starts_with(home));
        EXPECT_EQ(fs::exists("data"), written && c.made.starts_with(dataFolder));
        EXPECT_FALSE(fs::exists("other"));
        fs::remove_all(home + "/.local");
        fs::remove_all("data");
    }
}

TEST_F(Import, ARenameThatFailsLeavesTheOldFileAndNoTemporaryFile)
{
    if (const std::string why = asnobody::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path program = asnobody::reachableCopy(OKUN_MKDB, "bin");
    const fs::path engine = asnobody::reachableCopy(OKUN_TEST_ENGINE, "bin");
    // In a sticky folder only a file's owner may replace it: nobody writes its new file there
    // but cannot rename it over root's.
    fs::create_directory("shared");
    fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
    const std::string database = "shared/okun.db";
    m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                       "INSERT INTO OKUN VALUES ('010000', 'Старая база', '2');",
                       database);
    const std::string old = TestDir::readFile(database);
    writeFile("good.txt", fixtures::boxText);

    EXPECT_EQ(asnobody::run({program.string(), "--force", "--engine=" + engine.string(), "good.txt", database},
                            "okunmkdb.out", "okunmkdb.err"),
              1);
    EXPECT_EQ(TestDir::readFile("okunmkdb.err"), "okunmkdb: cannot put the new database in place of shared/okun.db: "
                                                 "Operation not permitted; shared/okun.db is left as it was\n");
    EXPECT_EQ(TestDir::readFile(database), old);
    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator("shared"))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"okun.db"});
}

#endif

} // namespace
