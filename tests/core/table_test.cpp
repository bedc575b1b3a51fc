// The classifier table: reading values, navigation, bookmarks, locate, filtering, notifications.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps the events in the order they came. The observed objects belong to the fixture and outlive
// a test's local recorder, so each test that adds one removes it again before it ends.
struct Recorder final : DataSetObserver
{
    std::vector<DataEvent> events;
    void dataSetEvent(DataEvent event) override { events.push_back(event); }
};

// Works on whole pieces because a Cyrillic letter is two bytes and can't be given to std::string's
// filling constructor.
std::string repeat(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Walks the shown records, not the stored rows: recordCount() and the numbers that rowAt() takes
// both follow the filter.
std::vector<std::string> codes(const ZTable &table)
{
    std::vector<std::string> result;
    for (int r = 0; r < table.recordCount(); ++r)
        result.emplace_back(table.displayText(table.rowAt(r), FieldCODE));
    return result;
}

class TableTest : public testing::Test
{
protected:
    // The database has to be there before openSequence() opens the table over it.
    void open(const std::string &sql)
    {
        m_dir.makeDatabase(sql);
        m_data.openSequence();
    }
    ZTable &table() { return m_data.ZTableCODEVDT; }

    // Declared before the data module so that it is destroyed after it, when the table no longer
    // needs the folder.
    TestDir m_dir;
    TData1 m_data;
};

// Records 0 to 4. The code 011000 stands in 1 and 4 with different names, and the second one
// follows 020000, so the rows are not in code order.
const char *const fiveRows = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                             "INSERT INTO OKUN VALUES ('010000','Бытовые услуги','4'),('011000','Ремонт обуви','5'),"
                             "('011100','Ремонт обуви','5'),('020000','Услуги транспорта','1'),"
                             "('011000','Второй 011000','9');";

} // namespace

TEST_F(TableTest, ReadsValuesAsTextCutToTheFieldSizes)
{
    const std::string longName = repeat("ж", 700);              // 1400 bytes
    const std::string longCode = "0123456789012345678901234567"; // 28 bytes
    // OKUN has extra columns and another column order, so the fields must be found by name. CODE
    // has no type, which keeps 19301 an integer in the file; it must still read as text.
    open("CREATE TABLE OKUN (ID INTEGER PRIMARY KEY, NAME TEXT, EXTRA BLOB, CODE, CONTR TEXT, MORE TEXT);"
         "INSERT INTO OKUN (ID, NAME, CODE, CONTR, MORE) VALUES (5, '" + longName + "', '" + longCode + "', '12345', 'x'),"
         "(3, 'Целый код', 19301, NULL, 'y'), (9, NULL, NULL, '7', 'z');");

    ASSERT_EQ(table().recordCount(), 3);
    // rowid order: 3, 5, 9
    EXPECT_EQ(table().displayText(0, FieldCODE), "19301");
    // A null can be told from empty text by value(), but not by displayText(), which gives "" for
    // both.
    EXPECT_FALSE(table().value(0, FieldCONTR).has_value());
    EXPECT_EQ(table().displayText(0, FieldCONTR), "");

    // The sizes are in bytes: 1,200 for NAME, which is 600 two-byte letters out of 700, then 24
    // for CODE and 4 for CONTR.
    EXPECT_EQ(table().displayText(1, FieldNAME), repeat("ж", 600));
    EXPECT_EQ(table().displayText(1, FieldCODE), longCode.substr(0, 24));
    EXPECT_EQ(table().displayText(1, FieldCONTR), "1234");

    EXPECT_FALSE(table().value(2, FieldNAME).has_value());
    EXPECT_FALSE(table().value(2, FieldCODE).has_value());
    EXPECT_EQ(table().displayText(2, FieldCONTR), "7");
}

TEST_F(TableTest, AMissingColumnReadsEmptyWithoutError)
{
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT); INSERT INTO OKUN VALUES ('1','a'),('2','b');");
    ASSERT_EQ(table().recordCount(), 2);
    for (ZTable::Row row = 0; row < 2; ++row) {
        // A missing column gives empty text, not null, and locate() relies on the same difference
        // when the key column is the missing one.
        ASSERT_TRUE(table().value(row, FieldCONTR).has_value());
        EXPECT_EQ(*table().value(row, FieldCONTR), "");
    }
    EXPECT_EQ(table().displayText(1, FieldNAME), "b");
}

TEST_F(TableTest, NavigatesWithBeginningAndEndFlags)
{
    open(fiveRows);
    Recorder recorder;
    table().addObserver(&recorder);

    EXPECT_TRUE(table().bof());
    EXPECT_FALSE(table().eof());
    // With no earlier record nothing moves, so observers must hear nothing either.
    table().prior(); // asked to move before the first
    EXPECT_EQ(table().recNo(), 0);
    EXPECT_TRUE(recorder.events.empty());
    table().next();
    EXPECT_FALSE(table().bof());
    EXPECT_FALSE(table().eof());
    table().last();
    EXPECT_EQ(table().recNo(), 4);
    // last() sets the end flag at once, though the last record is the current one.
    EXPECT_TRUE(table().eof());
    table().next();
    EXPECT_EQ(table().recNo(), 4);
    table().first();
    EXPECT_TRUE(table().bof());
    // One event each for next(), last() and first(). The prior() at the beginning and the next()
    // at the end changed nothing and sent none.
    EXPECT_EQ((std::vector<DataEvent>{DataEvent::RecordMoved, DataEvent::RecordMoved, DataEvent::RecordMoved}),
              recorder.events);
    // A number past the end is brought back to the last record, here from 99 to 4.
    table().setRecNo(99);
    EXPECT_EQ(table().recNo(), 4);
    table().removeObserver(&recorder);
}

TEST_F(TableTest, AnEmptyOrClosedTableIsAtBothEnds)
{
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);");
    EXPECT_EQ(table().recordCount(), 0);
    // No current record is -1, while first(), last() and locate() are still allowed on an open,
    // empty table.
    EXPECT_EQ(table().recNo(), -1);
    EXPECT_TRUE(table().bof());
    EXPECT_TRUE(table().eof());
    table().first();
    table().last();
    EXPECT_FALSE(table().locate(std::string_view("1")));

    table().close();
    EXPECT_TRUE(table().bof());
    EXPECT_TRUE(table().eof());
    // Closed is not the same as empty: the end flags can still be asked for, but moving and
    // locating throw.
    EXPECT_THROW(table().first(), EDatabaseError);
    EXPECT_THROW(table().locate(std::nullopt), EDatabaseError);
}

TEST_F(TableTest, LocateFindsTheWholeValueInRecordOrderAmongShownRecords)
{
    open(std::string(fiveRows) + "INSERT INTO OKUN VALUES (NULL, 'без кода', '0');");
    struct Case
    {
        // No value stands for a null key, which is a different question from the empty text.
        std::optional<std::string_view> key;
        bool found;
        int recNo;
    };
    // The cases build on one another: a failed locate leaves the record alone, so its expected
    // number is the one from the case before. Changing their order changes the expectations.
    const Case cases[] = {
        {"011000", true, 1},      // the first of two equal codes
        {"0110", false, 1},       // no partial key: the record stays where the last locate put it
        {"011000 ", false, 1},
        {"020000", true, 3},
        {std::nullopt, true, 5},  // a null key finds the null code
        {"", false, 5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(table().locate(c.key), c.found) << (c.key ? *c.key : "null");
        EXPECT_EQ(table().recNo(), c.recNo) << (c.key ? *c.key : "null");
    }

    // Hide the first 011000: the second one is found.
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldNAME) != "Ремонт обуви"; });
    table().setFiltered(true);
    EXPECT_TRUE(table().locate(std::string_view("011000")));
    // Record numbers count shown rows, so the row has to be asked for through rowAt(). With rows 1
    // and 2 hidden, this record is number 2, although its row is 4.
    EXPECT_EQ(table().displayText(table().rowAt(table().recNo()), FieldNAME), "Второй 011000");
    // The code exists, but its one row is hidden, and hidden rows are not found.
    EXPECT_FALSE(table().locate(std::string_view("011100")));
}

TEST_F(TableTest, LocateInATableStoredInCodeOrder)
{
    // Stored in code order, the rows serve as their own index; the answers must not change.
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
         "INSERT INTO OKUN VALUES (NULL,'без кода','0'),('010000','a','1'),('011000','b','2'),('011000','c','3'),"
         "('011000','d','4'),('0111','e','5'),('020000','f','6');");
    struct Case
    {
        std::optional<std::string_view> key;
        bool found;
        int recNo;
    };
    // The misses try the places where a search in sorted rows could go wrong: "0110" falls between
    // two codes, "020001" after the last, and "" and "000000" between the null row and the first
    // code. As text, "0111" sorts after "011000".
    const Case cases[] = {
        {"011000", true, 2}, {"0110", false, 2}, {"0111", true, 5}, {std::nullopt, true, 0},
        {"020000", true, 6}, {"020001", false, 6}, {"", false, 6}, {"000000", false, 6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(table().locate(c.key), c.found) << (c.key ? *c.key : "null");
        EXPECT_EQ(table().recNo(), c.recNo) << (c.key ? *c.key : "null");
    }
    // Leaves d, e and f. The upper limit hides the null row, whose Cyrillic name compares greater
    // than "z" byte by byte. Of the three rows with 011000 the first two are hidden, so the search
    // must go on past them to the third.
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { const auto name = t.displayText(row, FieldNAME);
        return name >= "d" && name < "z";
    });
    table().setFiltered(true);
    EXPECT_TRUE(table().locate(std::string_view("011000")));
    EXPECT_EQ(table().currentDisplayText(FieldNAME), "d");
    EXPECT_FALSE(table().locate(std::string_view("010000")));
    EXPECT_FALSE(table().locate(std::nullopt));
}

TEST_F(TableTest, LocateWithoutAKeyColumnMatchesOnlyEmptyText)
{
    open("CREATE TABLE OKUN (NAME TEXT, CONTR TEXT); INSERT INTO OKUN VALUES ('a','1'),('b','2');");
    // Moves away from the first record, so that the successful locate below shows as a move back
    // to 0.
    table().last();
    // The missing column reads as empty text in every row, so a null key finds nothing and the key
    // "" matches the first record.
    EXPECT_FALSE(table().locate(std::nullopt));
    EXPECT_TRUE(table().locate(std::string_view("")));
    EXPECT_EQ(table().recNo(), 0);
}

TEST_F(TableTest, FilteringShowsOnlyPassingRecordsAndKeepsTheCurrentOne)
{
    open(fiveRows);
    Recorder recorder;
    table().addObserver(&recorder);
    table().setRecNo(2); // 011100
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCODE).starts_with("011"); });
    EXPECT_EQ(table().recordCount(), 5); // set, not yet switched on
    table().setFiltered(true);
    EXPECT_EQ(codes(table()), (std::vector<std::string>{"011000", "011100", "011000"}));
    // The current row is still 011100; its number changes from 2 to 1 because row 0 is now hidden.
    EXPECT_EQ(table().recNo(), 1);
    EXPECT_EQ(recorder.events.back(), DataEvent::DataChanged);

    // The current record no longer passes: the first shown becomes current.
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCONTR) != "5"; });
    // The filter was replaced while switched on, and refresh() applies the new one to the rows. It
    // leaves rows 0, 3 and 4, and the current row 2 is not among them.
    table().refresh();
    EXPECT_EQ(codes(table()), (std::vector<std::string>{"010000", "020000", "011000"}));
    EXPECT_EQ(table().recNo(), 0);
    table().last();
    EXPECT_TRUE(table().eof());

    table().setFiltered(false);
    EXPECT_EQ(table().recordCount(), 5);
    // The current row stays current when the hidden ones come back: it was number 2 of three and
    // is now number 4 of five.
    EXPECT_EQ(table().recNo(), 4);

    // Nothing passes.
    table().setFilterRecord([](const ZTable &, ZTable::Row) { return false; });
    table().setFiltered(true);
    EXPECT_EQ(table().recordCount(), 0);
    // A filter that lets nothing through leaves the table in the same state as one without rows.
    EXPECT_EQ(table().recNo(), -1);
    EXPECT_TRUE(table().bof() && table().eof());
    table().removeObserver(&recorder);
}

TEST_F(TableTest, BookmarksReturnToTheRecord)
{
    open(fiveRows);
    table().setRecNo(3);
    const auto mark = table().bookmark();
    table().first();
    table().gotoBookmark(mark);
    EXPECT_EQ(table().recNo(), 3);

    // Rows 0, 1, 2 and 4 stay shown, so there still is a record number 3, but it is another row. A
    // bookmark therefore has to remember the row and not the number, or the jump below would land
    // on the wrong record.
    table().setFilterRecord([](const ZTable &, ZTable::Row row) { return row != 3; });
    table().setFiltered(true);
    table().gotoBookmark(mark); // hidden: stays
    EXPECT_EQ(table().recNo(), 0);
}

TEST_F(TableTest, AWalkWithControlsDisabledNotifiesOnceAtTheEnd)
{
    open(fiveRows);
    Recorder recorder;
    table().addObserver(&recorder);
    // The calls nest: notifications resume when enableControls() has been called as often as
    // disableControls().
    table().disableControls();
    table().disableControls();
    for (table().first(); !table().eof(); table().next()) {
    }
    table().enableControls();
    EXPECT_TRUE(recorder.events.empty());
    table().enableControls();
    // The moves of the whole walk are merged into one DataChanged, sent by the outermost
    // enableControls().
    EXPECT_EQ(recorder.events, (std::vector<DataEvent>{DataEvent::DataChanged}));

    recorder.events.clear();
    table().disableControls();
    table().enableControls(); // nothing happened: nothing to say
    EXPECT_TRUE(recorder.events.empty());
    table().close();
    EXPECT_EQ(recorder.events, (std::vector<DataEvent>{DataEvent::Closed}));
    table().removeObserver(&recorder);
}

TEST_F(TableTest, RefusesEveryChange)
{
    open(fiveRows);
    EXPECT_FALSE(table().canModify());
    EXPECT_THROW(table().edit(), EDatabaseError);
    EXPECT_THROW(table().insert(), EDatabaseError);
    EXPECT_THROW(table().append(), EDatabaseError);
    EXPECT_THROW(table().deleteRecord(), EDatabaseError);
    // The refused calls must also leave the records as they were.
    EXPECT_EQ(table().recordCount(), 5);
}

TEST_F(TableTest, DataSourceRelaysTheTablesNotifications)
{
    open(fiveRows);
    Recorder recorder;
    // The recorder listens to the data source alone, so whatever it receives has come from the
    // table through it. It is added after the first opening, which is why the list begins with the
    // move.
    m_data.DatasourceCODEVDT.addObserver(&recorder);
    table().next();
    table().close();
    table().open();
    EXPECT_EQ(recorder.events, (std::vector<DataEvent>{DataEvent::RecordMoved, DataEvent::Closed, DataEvent::Opened}));
    m_data.DatasourceCODEVDT.removeObserver(&recorder);
}

TEST_F(TableTest, ManyRowsSpanSeveralChunksIntact)
{
    // About 6 MiB of text in 2 MiB chunks, which take a row only while 1,228 bytes (the most a
    // row can hold) are left: records 2073 and 4145 begin the second and third chunk. Rows must
    // not be torn where one chunk ends.
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
         "INSERT INTO OKUN SELECT printf('%06d', i), printf('%d-', i) || substr(hex(zeroblob(500)), 1, 1000), i % 10 FROM n;");
    ASSERT_EQ(table().recordCount(), 6000);
    // The first and last record, and those on both sides of the two chunk ends: 2072 and 4144 are
    // the last rows of their chunks, 2073 and 4145 the first of the next.
    for (const int recNo : {0, 2072, 2073, 2074, 4144, 4145, 5999}) {
        const ZTable::Row row = table().rowAt(recNo);
        // Counting in the SQL starts at 1, so record 2072 holds the number 2073: code "002073", a
        // name that begins with "2073-" and the control number 3.
        const std::string code = std::to_string(recNo + 1);
        EXPECT_EQ(table().displayText(row, FieldCODE), std::string(6 - code.size(), '0') + code);
        EXPECT_TRUE(table().displayText(row, FieldNAME).starts_with(code + "-"));
        // The number, a hyphen and a thousand zeros, since hex() writes two digits for each of the
        // 500 zero bytes. A row torn at a chunk's end would differ in length or in its fields.
        EXPECT_EQ(table().displayText(row, FieldNAME).size(), code.size() + 1 + 1000);
        EXPECT_EQ(table().displayText(row, FieldCONTR), std::to_string((recNo + 1) % 10));
        EXPECT_TRUE(table().locate(table().displayText(row, FieldCODE)));
        EXPECT_EQ(table().recNo(), recNo);
    }
}

// Without a filter, then with the rows numbered (in NAME) below hiddenBelow hidden: locate
// finds for each code the record that a walk through the records finds first.
void expectLocateFindsTheFirstShownRecord(ZTable &table, int hiddenBelow, int everyNthCode)
{
    // NAME must hold a plain decimal number, as std::stoi throws on anything else.
    const auto numberOf = [](const ZTable &t, ZTable::Row row) { return std::stoi(std::string(t.displayText(row, FieldNAME))); };
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "all rows");
        if (filtered) {
            table.setFilterRecord([&](const ZTable &t, ZTable::Row row) { return numberOf(t, row) >= hiddenBelow; });
            table.setFiltered(true);
        }
        // emplace() leaves an existing key alone, so walking the records upwards keeps the first
        // shown record of each code. That makes the map an answer found independently of the key
        // index.
        std::map<std::string, int, std::less<>> first;
        for (int recNo = 0; recNo < table.recordCount(); ++recNo)
            first.emplace(table.displayText(table.rowAt(recNo), FieldCODE), recNo);
        int code = 0;
        for (const auto &[key, recNo] : first) {
            // The walk is over sorted codes, and taking one in everyNthCode keeps large tables
            // quick to test; 1 tries them all.
            if (code++ % everyNthCode != 0)
                continue;
            ASSERT_TRUE(table.locate(std::string_view(key))) << key;
            ASSERT_EQ(table.recNo(), recNo) << key;
            ASSERT_EQ(table.displayText(table.rowAt(table.recNo()), FieldCODE), key);
        }
        // Neither key is in the tables that the tests below build: one is a code they leave out,
        // the other is too short to be a whole code.
        EXPECT_FALSE(table.locate(std::string_view("100003")));
        EXPECT_FALSE(table.locate(std::string_view("00000")));
    }
}

TEST_F(TableTest, LocateOutOfCodeOrderOverManyRowsFindsTheFirstShownRecord)
{
    // More rows than one block of row references holds, out of code order, each code in three
    // rows far apart (NAME holds the row's number); hiding the first third of the rows leaves
    // each code's second row first.
    open("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) "
         "INSERT INTO OKUN SELECT printf('%06d', (i * 7919) % 100003), i, NULL FROM n;");
    // 100003 is prime, so the first 100,003 rows have different codes in scattered order, and the
    // sequence then repeats: rows 5, 100,008 and 200,011 share a code.
    ASSERT_EQ(table().recordCount(), 300000);
    // Hiding the rows below 100003 takes away exactly one full round of codes. Every 97th code
    // leaves about a thousand to look up.
    expectLocateFindsTheFirstShownRecord(table(), 100003, 97);
}

TEST_F(TableTest, ACodeRepeatedInManyRowsOutOfCodeOrderOpensAndLocates)
{
    // A damaged or hostile file can hold one code in row after row. Such rows share their place
    // in the key index; the open must not grow with the square of their number (on 200,000
    // rows that would take minutes), and locate still finds the first shown one.
    struct Case
    {
        const char *what;
        const char *codeOfRow; // SQL over the row's number i
    };
    // In the first case the single 999999 at the start breaks the code order, so the rows can't
    // serve as their own index. In the second the codes run down from 000050 to 000001, over and
    // over.
    const Case cases[] = {
        {"one code after another", "CASE WHEN i = 0 THEN '999999' ELSE '000001' END"},
        {"fifty codes, each in 4,000 rows", "printf('%06d', 50 - i % 50)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The second case rebuilds the table in the same database, so the open one is closed
        // first; the SQL drops the old OKUN for the same reason.
        m_data.ZTableCODEVDT.close();
        open(std::string("DROP TABLE IF EXISTS OKUN; CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999) "
                         "INSERT INTO OKUN SELECT ")
             + c.codeOfRow + ", i, NULL FROM n;");
        ASSERT_EQ(table().recordCount(), 200000);
        // With one code after another, the first shown row for 000001 is number 150,000, behind
        // 149,999 hidden rows with the same code. Row 0, the one with 999999, is hidden as well
        // and drops out of the filtered round.
        expectLocateFindsTheFirstShownRecord(table(), 150000, 1);
        // The helper's first round expects the rows unfiltered, so the filter must be off before
        // the next case.
        table().setFiltered(false);
    }
}
