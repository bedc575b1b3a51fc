// The records as the grid saves them: each CSV field's quoting and neutralising, a save that
// replaces a file whole, one that fails and leaves what was there, the open classifier refused,
// and a folder the user cannot write, met as that user.
#include "data/dt1.h"
#include "data/platform.h"
#include "tests/support/asnobody.h"
#include "tests/support/testdir.h"
#include "ui/main/core/recordexport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The second name starts with a minus and holds a semicolon and quotes, so one record needs both
// the apostrophe and the quoting when it is saved as CSV.
const char *const services = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                             "INSERT INTO OKUN VALUES ('010100', 'Ремонт обуви', '5'),"
                             "('020100', '-Прокат; \"лодок\"', '2');";

// Comparing whole sets makes a leftover file fail a test as surely as a missing one, and the order
// in which the folder is walked does not matter.
std::set<std::string> filesIn(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(platform::filePath(folder)))
        names.insert(platform::pathText(entry.path().filename()));
    return names;
}

TEST(CsvFieldTest, QuotesWhatSplitsAFieldAndNeutralisesFormulas)
{
    // A formula sign counts at the start of a field, so a=b-c stays as it is. The apostrophe goes
    // inside the quotes: =A1;B1 becomes "'=A1;B1".
    const struct
    {
        std::string text;
        std::string written;
    } cases[] = {
        {"", ""},
        {"010100", "010100"},
        {"Ремонт обуви", "Ремонт обуви"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"=1+1", "'=1+1"},
        {"+7", "'+7"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"=A1;B1", "\"'=A1;B1\""},
        {"a=b-c", "a=b-c"},
        {"'quoted", "'quoted"},
        {"tab\tinside", "tab\tinside"},
    };
    for (const auto &c : cases) {
        // The text already in the string shows that the field is appended and that what stands
        // before it is neither cleared nor quoted.
        std::string out = "x;";
        appendCsvField(out, c.text);
        EXPECT_EQ(out, "x;" + c.written) << c.text;
    }
}

TEST(ExportPiecesTest, PiecesJoinedAreTheWholeTextAndHtmlForAnySplit)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 11) "
                     "INSERT INTO OKUN SELECT printf('%06d', i), 'Услуга <' || i || '>', '5' FROM n;");
    TData1 data;
    data.openSequence();
    const ZTable &table = data.ZTableCODEVDT;
    const std::vector<ExportColumn> columns{{FieldNAME, "Наименование"}, {FieldCODE, "Код"}};
    // A range is the first record counted from zero, the number of records, and whether the titles
    // come first. {3, 5, false} is records 4 to 8 without titles, and {10, 1, true} is the last of
    // the eleven with them. Twenty pieces are more than there are records, so the split must also
    // cope with having too little to share out.
    const ExportRange ranges[] = {shownRecords(table), {3, 5, false}, {10, 1, true}};
    for (const ExportRange &range : ranges) {
        for (const std::size_t pieces : {1u, 2u, 3u, 7u, 20u}) {
            SCOPED_TRACE(std::to_string(range.first) + "+" + std::to_string(range.count) + " in " + std::to_string(pieces));
            for (const ExportKind kind : {ExportKind::Text, ExportKind::Html}) {
                std::vector<std::string> parts(pieces);
                // Pieces are stored by their place, so the order in which they are handed over
                // does not affect the result. at() throws if a place is outside the number of
                // pieces asked for.
                exportInPieces(kind, table, columns, range, pieces,
                               [&](std::size_t place, std::string &&piece) { parts.at(place) = std::move(piece); });
                std::string joined;
                for (const std::string &part : parts)
                    joined += part;
                EXPECT_EQ(joined, kind == ExportKind::Text ? exportText(table, columns, range)
                                                           : exportHtml(table, columns, range));
            }
        }
    }
    // The loop above compares the export with itself, so this fixes the actual text once: tabs
    // between columns, a line break between rows and none after the last.
    EXPECT_EQ(exportText(table, columns, {3, 2, true}), "Наименование\tКод\nУслуга <4>\t000004\nУслуга <5>\t000005");
}

// Each test gets a fresh database of two records, opened as the table that save() exports. m_dir
// is declared before m_data, so the folder object is built first and destroyed last.
class SaveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.makeDatabase(services);
        m_data.openSequence();
    }
    void save(ExportFormat format, const std::string &path)
    {
        // The database's location goes along so that a save aimed at the open classifier can be
        // recognised and refused.
        saveRecords(m_data.ZTableCODEVDT, m_columns, shownRecords(m_data.ZTableCODEVDT), format, path,
                    platform::databaseLocation());
    }

    TestDir m_dir;
    TData1 m_data;
    const std::vector<ExportColumn> m_columns{{FieldCODE, "Код"}, {FieldNAME, "Наименование"}};
};

TEST_F(SaveTest, ACsvReplacesTheFileWholeAndLeavesNothingBeside)
{
    fs::create_directory("out");
    {
        // The old file is far longer than the new one, so a save that wrote over its start would
        // leave a tail of x for the comparison to find. The block closes the stream before the
        // save.
        std::ofstream old("out/records.csv");
        old << std::string(100000, 'x');
    }
    save(ExportFormat::Csv, "out/records.csv");
    EXPECT_EQ(TestDir::readFile("out/records.csv"),
              "\xEF\xBB\xBF"
              "Код;Наименование\r\n010100;Ремонт обуви\r\n020100;\"'-Прокат; \"\"лодок\"\"\"\r\n");
    save(ExportFormat::Workbook, "out/records.xlsx");
    // A workbook is a ZIP archive, and these are the first two bytes of one.
    EXPECT_EQ(TestDir::readFile("out/records.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(filesIn("out"), (std::set<std::string>{"records.csv", "records.xlsx"}));
}

// Names travel in UTF-8, and on Windows they hold more than the system's 8-bit code page can.
TEST_F(SaveTest, AFolderAndAFileNamedInCyrillicKeepTheirNames)
{
    const std::string folder = "Выгрузка услуг";
    fs::create_directory(platform::filePath(folder));
    save(ExportFormat::Csv, folder + "/записи.csv");
    save(ExportFormat::Workbook, folder + "/записи.xlsx");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"записи.csv", "записи.xlsx"}));
    // The path goes through filePath here too, because on Windows a plain narrow string would be
    // read in the system's code page.
    EXPECT_EQ(TestDir::readFile(platform::filePath(folder + "/записи.csv")),
              "\xEF\xBB\xBF"
              "Код;Наименование\r\n010100;Ремонт обуви\r\n020100;\"'-Прокат; \"\"лодок\"\"\"\r\n");
    EXPECT_EQ(TestDir::readFile(platform::filePath(folder + "/записи.xlsx")).substr(0, 2), "PK");
}

TEST_F(SaveTest, AFailureIsToldWithThePathAndLeavesWhatWasThere)
{
    const std::string before = TestDir::readFile(platform::databaseLocation());
    // The last two cases name the same database in different ways, so comparing the paths as text
    // would miss the second.
    const struct
    {
        const char *path;
        ExportFormat format;
        const char *words;
    } cases[] = {
        {"missing/records.csv", ExportFormat::Csv, "No such file or directory"},
        {"missing/records.xlsx", ExportFormat::Workbook, "No such file or directory"},
#ifdef _WIN32
        {"BASE", ExportFormat::Csv, "Access denied"}, // Windows's words for a folder opened as a file
#else
        {"BASE", ExportFormat::Csv, "Is a directory"},
#endif
        {"BASE/okun.db", ExportFormat::Csv, "открытый классификатор"},
        {"BASE/../BASE/okun.db", ExportFormat::Workbook, "открытый классификатор"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        try {
            save(c.format, c.path);
            // Reaching this line means that no error was thrown. The failure is recorded without
            // leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "saved";
        } catch (const ExportError &error) {
            const std::string message = error.what();
            // The message must quote the path just as the caller gave it, even the one with the
            // detour through "..".
            EXPECT_NE(message.find(std::string("«") + c.path + "»"), std::string::npos) << message;
            EXPECT_NE(message.find(c.words), std::string::npos) << message;
        }
    }
    EXPECT_EQ(TestDir::readFile(platform::databaseLocation()), before);
    // BASE holds the engine's library beside the database, so both are expected and nothing else.
    EXPECT_EQ(filesIn("BASE"),
              (std::set<std::string>{fs::path(platform::engineLibraryLocation()).filename().string(), "okun.db"}));
    // A missing folder is reported, not created.
    EXPECT_FALSE(fs::exists("missing"));
}

// A sheet holds 1,048,575 records below its title row: a workbook of one more is refused before
// anything is written, and CSV takes them all.
TEST(SaveLimit, AWorkbookOfMoreRecordsThanASheetHoldsIsRefusedBeforeWriting)
{
    TestDir dir;
    // 1048576 is one more than the limit. The names are null because only the code column is
    // exported.
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1048576) "
                     "INSERT INTO OKUN SELECT printf('%06d', i), NULL, NULL FROM n;");
    TData1 data;
    data.openSequence();
    const ZTable &table = data.ZTableCODEVDT;
    ASSERT_EQ(table.recordCount(), 1048576);
    const std::vector<ExportColumn> columns{{FieldCODE, "Код"}};
    fs::create_directory("out");
    try {
        saveRecords(table, columns, shownRecords(table), ExportFormat::Workbook, "out/records.xlsx",
                    platform::databaseLocation());
        ADD_FAILURE() << "saved";
    } catch (const ExportError &error) {
        const std::string message = error.what();
        // The message gives both the limit and the number of records shown.
        EXPECT_NE(message.find("не более 1 048 575 записей, а показано 1048576"), std::string::npos) << message;
    }
    EXPECT_TRUE(filesIn("out").empty());

    saveRecords(table, columns, shownRecords(table), ExportFormat::Csv, "out/records.csv", platform::databaseLocation());
    const std::string csv = TestDir::readFile("out/records.csv");
    // Every line ends in a line break, the last included: 1048576 records and the title make
    // 1048577.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1048577) << "the title and every record";
    // The width of six in printf is a minimum, so codes of seven digits come out whole.
    EXPECT_TRUE(csv.ends_with("\r\n1048575\r\n1048576\r\n"));
}

#ifndef _WIN32
// A write that fails half-way (the file grows past the process's limit on a file's size, as on a
// full disk) leaves the file there as it was, or no file where there was none, and nothing beside.
TEST(SaveFailure, AWriteThatFailsHalfWayLeavesTheOldFileOrNone)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                     "INSERT INTO OKUN SELECT printf('%06d', i), 'Услуга номер ' || i, '5' FROM n;");
    fs::create_directory("out");
    const std::string old = "old records\r\n";
    for (const char *form : {"csv", "xlsx"}) {
        for (const bool existing : {true, false}) {
            // The two runs use different names, so the file left by the first cannot pass for one
            // left by the second.
            const std::string target = std::string(existing ? "out/records." : "out/new.") + form;
            SCOPED_TRACE(target);
            if (existing) {
                std::ofstream file(target);
                file << old;
            }
            // Bash counts this limit in units of 1024 bytes, so a file may grow to 4 KiB, far less
            // than 3000 records take as CSV. Going past it normally kills the process with
            // SIGXFSZ; the ignored signal stays ignored across exec, so the write fails with an
            // error that the writer can report. The limit binds the child alone, and writer.err
            // lies outside the folder that is checked at the end.
            const std::string command = std::string("bash -c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$@\"' ")
                + OKUN_EXPORT_WRITE + " " + form + " " + target + " 2>writer.err";
            EXPECT_NE(std::system(command.c_str()), 0);
            const std::string message = TestDir::readFile("writer.err");
            EXPECT_NE(message.find("«" + target + "»"), std::string::npos) << message;
            EXPECT_NE(message.find("too large"), std::string::npos) << message;
            if (existing)
                EXPECT_TRUE(TestDir::readFile(target) == old) << "the file there was changed";
            else
                EXPECT_FALSE(fs::exists(target)) << "the records written before the failure were left";
        }
    }
    // The two files are the old ones from the runs with an existing target; no out/new file and no
    // partial file may be among them.
    EXPECT_EQ(filesIn("out"), (std::set<std::string>{"records.csv", "records.xlsx"}));
}

TEST(SaveRights, AFolderTheUserCannotWriteIsToldAndKeepsItsFile)
{
    if (const std::string why = asnobody::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TestDir dir;
    dir.makeDatabase(services);
    const fs::path writer = asnobody::reachableCopy(OKUN_EXPORT_WRITE, "bin");
    // root's folder, which others may enter and read, holding a file that anybody may write.
    fs::create_directory("locked");
    const std::string old = "Код;Наименование\r\n";
    {
        std::ofstream file("locked/records.csv");
        file << old;
    }
    // Others may write this file but cannot add, rename or remove entries in its folder. Opening
    // it directly would therefore succeed, so the refusal expected for CSV shows that the save
    // needs the folder and does not overwrite the file in place. For the workbook there is no file
    // yet, and creating one is refused.
    fs::permissions("locked/records.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_all
                                              | fs::perms::others_read | fs::perms::others_write);
    fs::permissions("locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                  | fs::perms::others_read | fs::perms::others_exec);

    for (const char *form : {"csv", "xlsx"}) {
        SCOPED_TRACE(form);
        const std::string target = std::string("locked/records.") + form;
        EXPECT_EQ(asnobody::run({writer.string(), form, target}, "writer.out", "writer.err"), 1);
        const std::string message = TestDir::readFile("writer.err");
        EXPECT_NE(message.find("«" + target + "»"), std::string::npos) << message;
        EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    }
    // The refused workbook must leave no file, and the refused CSV nothing beside the old one.
    EXPECT_EQ(filesIn("locked"), std::set<std::string>{"records.csv"});
    EXPECT_EQ(TestDir::readFile("locked/records.csv"), old);
}
#endif

} // namespace
