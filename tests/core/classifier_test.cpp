/*
 * Checks the control-number rule against sums worked by hand, and checks the generated classifier
 * tables that other tests can use as input. The generator tests all go one way:
 * `generateClassifier` writes a database file, then `readRows` or `forEachRow` reads the OKUN
 * table back through the SQLite engine, and the rows are compared with what the arguments asked
 * for. Since the readers call the engine's functions directly, the fixture has to install and load
 * the engine before a test body runs. Expected control numbers of generated rows come from
 * `controlNumber` itself, which is why its own tests use fixed answers.
 */
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/testdir.h"
#include "import/entrychecks.h"
#include "tests/support/generator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ControlCase
{
    const char *code;
    int expected;
};

// Worked by hand: sum of digit x weight, modulo 11.
constexpr ControlCase controlCases[] = {
    // 0*1 + 1*2 + 9*3 + 3*4 + 0*5 + 1*6 = 47 = 4*11 + 3
    {"019301", 3},
    // first pass 0*1 + 1*2 + 9*3 + 3*4 + 0*5 + 4*6 = 65 = 5*11 + 10;
    // second 0*3 + 1*4 + 9*5 + 3*6 + 0*7 + 4*8 = 99 = 9*11
    {"019304", 0},
    // 0*1 + 1*2 + 0*3 + ... = 2
    {"010000", 2},
    // first pass 2*5 = 10; second 2*7 = 14 = 11 + 3
    {"000020", 3},
    // first pass 2*4 + 8*5 + 1*6 = 54 = 4*11 + 10; second 2*6 + 8*7 + 1*8 = 76 = 6*11 + 10, so 0
    {"000281", 0},
    // the eleventh digit is weighted 1 again: 1*1 + 1*1 = 2
    {"10000000001", 2},
    // first pass 1*1 + 1*9 = 10; second pass weights 3, ..., 10, 1: 1*3 + 1*1 = 4
    {"100000001", 4},
    {"", 0},
};

TEST(ControlNumber, FollowsTheWeightedRule)
{
    for (const ControlCase &c : controlCases)
        EXPECT_EQ(controlNumber(c.code), c.expected) << "code " << c.code;
}

TEST(ControlNumber, RejectsCharactersOtherThanDigits)
{
    // A letter, a space, a sign that a number parser would accept, and a Cyrillic О (two bytes in
    // UTF-8) that looks like a zero.
    for (const char *code : {"01930A", "0193 1", "-19301", "01930\xd0\x9e"})
        EXPECT_THROW((void)controlNumber(code), std::invalid_argument) << code;
}

struct Row
{
    std::string code;
    std::string name;
    std::string contr;
};

// Lets gtest compare whole vectors of rows: the vector's own == and != both rest on this operator.
bool operator==(const Row &a, const Row &b)
{
    return a.code == b.code && a.name == b.name && a.contr == b.contr;
}

// An SQL NULL comes back as a null pointer and is read as an empty string, so callers cannot tell
// the two apart.
std::string columnText(sqlite3_stmt *stmt, int column)
{
    const SqliteApi &api = engine::api();
    const auto *text = reinterpret_cast<const char *>(api.column_text(stmt, column));
    // The byte count is asked for after the text, because `column_text` may convert the value and
    // the count must be that of the converted form.
    return text ? std::string(text, static_cast<std::size_t>(api.column_bytes(stmt, column))) : std::string();
}

// Hands rows over one at a time, so that a full table can be checked without being held in memory.
template<typename F>
void forEachRow(const std::string &file, F &&visit)
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    // Read-only and without the create flag, so a missing file is an error rather than a new empty
    // database.
    if (api.open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually gives out a handle even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        api.close(db);
        throw std::runtime_error("cannot open " + file);
    }
    sqlite3_stmt *stmt = nullptr;
    // Rowid order stands for the order of insertion, which the tests of ascending and shuffled
    // codes depend on.
    if (api.prepare_v2(db, "SELECT CODE, NAME, CONTR FROM OKUN ORDER BY rowid", -1, &stmt, nullptr) != SQLITE_OK) {
        // Copied before the close, since the message's memory belongs to the connection.
        const std::string message = api.errmsg(db);
        api.close(db);
        throw std::runtime_error(message);
    }
    while (api.step(stmt) == SQLITE_ROW)
        visit(Row{columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2)});
    // The statement goes first: `sqlite3_close` refuses a connection that still has one open.
    api.finalize(stmt);
    api.close(db);
}

std::vector<Row> readRows(const std::string &file)
{
    std::vector<Row> rows;
    forEachRow(file, [&rows](Row row) { rows.push_back(std::move(row)); });
    return rows;
}

bool isValidUtf8(const std::string &text)
{
    // Steps from character to character: the lead byte gives the length, and each byte after it
    // must have the form 10xxxxxx. For 0xD0 0x9E the lead gives 2, and 0x9E & 0xC0 is 0x80. Leads
    // 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 lie beyond U+10FFFF.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return false;
        // Comes before the loop below, which would otherwise read past the end when the last
        // character is cut short.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// А..Я and Ё.
bool startsWithCyrillicCapital(const std::string &text)
{
    if (text.size() < 2)
        return false;
    const auto first = static_cast<unsigned char>(text[0]);
    const auto second = static_cast<unsigned char>(text[1]);
    // А..Я are 0xD0 0x90 to 0xD0 0xAF; Ё, at 0xD0 0x81, lies outside that run.
    return first == 0xd0 && ((second >= 0x90 && second <= 0xaf) || second == 0x81);
}

// With the width fixed, comparing codes as strings gives the same order as comparing them as
// numbers.
bool isSixDigitCode(const std::string &code)
{
    return code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
}

class Generator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The library must be in place before it is loaded from that location.
        m_dir.installEngine();
        engine::load(platform::engineLibraryLocation());
    }

    TestDir m_dir;
};

TEST_F(Generator, FillsTheTableWithWellFormedRows)
{
    constexpr int rows = 5000;
    generateClassifier("gen.db", rows, 42);
    const std::vector<Row> table = readRows("gen.db");
    ASSERT_EQ(table.size(), static_cast<std::size_t>(rows));

    // Gathered over the whole table: no single name needs to have these, but 5000 names together
    // must show each at least once.
    bool latinCapital = false;
    bool digit = false;
    bool cyrillicCapitalInside = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row &row = table[i];
        ASSERT_TRUE(isSixDigitCode(row.code)) << row.code;
        if (i > 0) {
            // Strictly less, so this proves the codes distinct as well as ascending.
            ASSERT_LT(table[i - 1].code, row.code) << "row " << i;
        }
        ASSERT_EQ(row.contr, std::to_string(controlNumber(row.code))) << row.code;
        ASSERT_GE(row.name.size(), minGeneratedNameBytes) << row.name;
        ASSERT_LE(row.name.size(), maxGeneratedNameBytes) << row.name;
        ASSERT_TRUE(isValidUtf8(row.name)) << row.code;
        ASSERT_TRUE(startsWithCyrillicCapital(row.name)) << row.name;
        latinCapital = latinCapital || row.name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
        digit = digit || row.name.find_first_of("0123456789") != std::string::npos;
        // "Л" and "Ю" of an upper-case word after the first letter
        cyrillicCapitalInside = cyrillicCapitalInside || row.name.find("\xd0\x9b\xd0\xae", 2) != std::string::npos;
    }
    EXPECT_TRUE(latinCapital);
    EXPECT_TRUE(digit);
    EXPECT_TRUE(cyrillicCapitalInside);
}

TEST_F(Generator, IsDeterministicForASeed)
{
    generateClassifier("a.db", 300, 7);
    generateClassifier("b.db", 300, 7);
    generateClassifier("c.db", 300, 8);
    // Codes, names and control numbers must all repeat for the same seed; for another seed one
    // difference is enough.
    EXPECT_EQ(readRows("a.db"), readRows("b.db"));
    EXPECT_NE(readRows("a.db"), readRows("c.db"));
}

TEST_F(Generator, GivesDistinctNamesWhenAsked)
{
    constexpr int rows = 20000;
    generateClassifier("distinct.db", rows, 3, GeneratedNames::Distinct);
    const std::vector<Row> table = readRows("distinct.db");
    ASSERT_EQ(table.size(), static_cast<std::size_t>(rows));
    std::set<std::string> names;
    for (const Row &row : table) {
        ASSERT_GE(row.name.size(), minGeneratedNameBytes) << row.name;
        ASSERT_LE(row.name.size(), maxGeneratedNameBytes) << row.name;
        ASSERT_TRUE(startsWithCyrillicCapital(row.name)) << row.name;
        names.insert(row.name);
    }
    // The set drops repeats, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(names.size(), table.size());

}

// Shuffled, the rows keep their names, and the codes are distinct, one in each row's slice of
// the code range, but out of order.
TEST_F(Generator, ShufflesTheCodesWhenAsked)
{
    constexpr int rows = 5000;
    generateClassifier("ordered.db", rows, 9);
    generateClassifier("shuffled.db", rows, 9, GeneratedNames::MayRepeat, GeneratedOrder::Shuffled);
    const std::vector<Row> ordered = readRows("ordered.db");
    const std::vector<Row> shuffled = readRows("shuffled.db");
    ASSERT_EQ(shuffled.size(), ordered.size());
    std::set<int> slices;
    int descents = 0;
    for (std::size_t i = 0; i < shuffled.size(); ++i) {
        const Row &row = shuffled[i];
        ASSERT_EQ(row.name, ordered[i].name);
        ASSERT_TRUE(isSixDigitCode(row.code)) << row.code;
        ASSERT_EQ(row.contr, std::to_string(controlNumber(row.code))) << row.code;
        // The code range is cut into as many equal slices as there are rows. With a million codes
        // and 5000 rows a slice is 200 wide, and 012345 falls into slice 61. As many slices as
        // rows means one code in each.
        slices.insert(std::stoi(row.code) / (maxGeneratedRows / rows));
        // Counts the neighbours that go down; the test on `i` keeps the first row from looking
        // before the start.
        descents += i > 0 && row.code < shuffled[i - 1].code ? 1 : 0;
    }
    EXPECT_EQ(slices.size(), shuffled.size());
    // A random order goes down at about half of its steps, so a quarter leaves ample room for
    // chance, while ascending codes give 0.
    EXPECT_GT(descents, rows / 4);
}

TEST_F(Generator, CodesStayWithinSixDigitsAtTheLimits)
{
    // Zero rows must still make the table, or reading it would throw; 3 and 7 do not divide the
    // code range evenly.
    for (const int rows : {0, 1, 3, 7}) {
        const std::string file = "small" + std::to_string(rows) + ".db";
        generateClassifier(file, rows, 1);
        const std::vector<Row> table = readRows(file);
        ASSERT_EQ(table.size(), static_cast<std::size_t>(rows));
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_TRUE(isSixDigitCode(table[i].code)) << table[i].code;
            if (i > 0) {
                EXPECT_LT(table[i - 1].code, table[i].code);
            }
        }
    }

    // A full table uses every code once.
    generateClassifier("full.db", maxGeneratedRows, 1, GeneratedNames::Distinct);
    std::size_t count = 0;
    std::string firstWrong;
    forEachRow("full.db", [&](const Row &row) {
        char expected[8];
        // The running count is also the expected code: the first row must be 000000, the 43rd
        // 000042. Six digits and the terminator fit the buffer.
        std::snprintf(expected, sizeof expected, "%06zu", count++);
        // Only the first mismatch is kept, so a broken generator gives one message rather than one
        // for every row.
        if (firstWrong.empty() && (row.code != expected || row.name.size() > maxGeneratedNameBytes))
            firstWrong = row.code + " " + row.name;
    });
    EXPECT_EQ(count, static_cast<std::size_t>(maxGeneratedRows));
    EXPECT_EQ(firstWrong, "");
}

TEST_F(Generator, RejectsRowCountsOutsideTheCodeRange)
{
    EXPECT_THROW(generateClassifier("bad.db", -1, 1), std::invalid_argument);
    // One past the limit; the limit itself is accepted, as the full table above shows.
    EXPECT_THROW(generateClassifier("bad.db", maxGeneratedRows + 1, 1), std::invalid_argument);
}

TEST_F(Generator, ReportsAnExistingTable)
{
    generateClassifier("twice.db", 10, 1);
    EXPECT_THROW(generateClassifier("twice.db", 10, 1), std::runtime_error);
    // The refused second call must neither add to the first table nor empty it.
    EXPECT_EQ(readRows("twice.db").size(), 10U);
}

TEST_F(Generator, ExecuteSqlRunsStatementsAndReportsTheEnginesMessage)
{
    // Two statements in one string: the row read back shows that execution goes on past the first
    // semicolon.
    executeSql("sql.db", "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                         "INSERT INTO OKUN VALUES ('010000', 'Бытовые услуги', '2');");
    EXPECT_EQ(readRows("sql.db"), (std::vector<Row>{{"010000", "Бытовые услуги", "2"}}));

    try {
        executeSql("sql.db", "INSERT INTO MISSING VALUES (1)");
        // Reached only when nothing was thrown; it records the failure and leaves the test.
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        // Looks for the engine's own words anywhere in the message, so the text around them is
        // free to change.
        EXPECT_NE(std::string(error.what()).find("no such table: MISSING"), std::string::npos) << error.what();
    }
}

} // namespace
