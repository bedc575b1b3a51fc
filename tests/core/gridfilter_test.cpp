// The grid's filtering of the classifier table (the filter dialog's condition, the quick-filter
// choices and their walk) and its selection marks.
#include "data/dt1.h"
#include "ui/main/core/gridfilter.h"
#include "ui/main/core/gridselection.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Keeps events in order of arrival. It is a local of the test while the table belongs to the
// fixture, so it has to be removed as an observer before the test ends.
struct Recorder final : DataSetObserver
{
    std::vector<DataEvent> events;
    void dataSetEvent(DataEvent event) override { events.push_back(event); }
};

// Seven records, numbered 0 to 6 in this order, which is not the order of the codes: 012000 is row
// 4. They include two names that differ by letter case alone, and a NULL name beside an empty one.
const char *const rows = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                         "INSERT INTO OKUN VALUES"
                         "('010000','Бытовые услуги','4'),"
                         "('011000','Ремонт обуви','5'),"
                         "('011100','ремонт ОБУВИ','5'),"
                         "('020000','Услуги транспорта','1'),"
                         "('012000','Shoe repair','7'),"
                         "('030000',NULL,'2'),"
                         "('031000','','5');";

// Walks the shown positions and maps each to its row in the whole table with rowAt. The codes are
// copied, so a list can be compared after the filter has changed.
std::vector<std::string> shownCodes(const ZTable &table)
{
    std::vector<std::string> codes;
    for (int r = 0; r < table.recordCount(); ++r)
        codes.emplace_back(table.displayText(table.rowAt(r), FieldCODE));
    return codes;
}

// A field's value list over the records noted by showing the quick-filter line, as copies.
std::vector<std::string> valuesOf(const QuickFilterRecords &records, const ZTable &table, int field)
{
    const std::vector<std::string_view> values = records.values(table, field);
    return {values.begin(), values.end()};
}

// The connector joins this row to the one after it, so on the last row it has no effect. A field
// of -1 means none is chosen, and the operations are passed with their surrounding spaces.
FilterRow row(int field, std::string operation, std::string operand = {},
              FilterConnector connector = FilterConnector::And)
{
    return {field, std::move(operation), std::move(operand), connector};
}

class GridFilterTest : public testing::Test
{
protected:
    // The filter is attached once the table is open. Tests call this first, since the fixture
    // creates no database by itself.
    void open(const std::string &sql)
    {
        m_dir.makeDatabase(sql);
        m_data.openSequence();
        m_filter.attach(&table());
    }
    ZTable &table() { return m_data.ZTableCODEVDT; }

    // Members are destroyed in reverse order: the filter goes while its table still exists, and
    // the data goes before the folder.
    TestDir m_dir;
    TData1 m_data;
    GridFilter m_filter;
};

using Codes = std::vector<std::string>;
constexpr auto Or = FilterConnector::Or;

} // namespace

TEST_F(GridFilterTest, AppliedRowsLeaveTheRecordsThatMeetThem)
{
    open(rows);
    struct Case
    {
        const char *what;
        std::vector<FilterRow> rows;
        Codes codes;
    };
    // The second case shows that And does not bind tighter. (010000 Or 020000) And CONTR = 1
    // leaves 020000, while the usual precedence would also keep 010000, whose CONTR is 4. In the
    // case with an unused middle row, that row's Or replaces the And above it; with And no record
    // could match.
    const Case cases[] = {
        {"LIKE with a star", {row(FieldCODE, " LIKE ", "01*")}, {"010000", "011000", "011100", "012000"}},
        {"left to right: (c1 Or c2) And c3",
         {row(FieldCODE, " = ", "010000", Or), row(FieldCODE, " = ", "020000"), row(FieldCONTR, " = ", "1")},
         {"020000"}},
        {"left to right: (c1 And c2) Or c3",
         {row(FieldCONTR, " = ", "5"), row(FieldNAME, " = ", "Ремонт обуви", Or), row(FieldCODE, " = ", "030000")},
         {"011000", "011100", "030000"}},
        {"IS NULL on a null name", {row(FieldNAME, " IS NULL ")}, {"030000"}},
        {"IS NOT NULL ignores its operand", {row(FieldNAME, " IS NOT NULL ", "x")},
         {"010000", "011000", "011100", "020000", "012000", "031000"}},
        {"the only used row is row 2", {row(-1, " = ", "010000", Or), row(FieldCODE, " = ", "020000")}, {"020000"}},
        {"a row above an unused one joins by the unused row's connector",
         {row(FieldCODE, " = ", "010000"), row(-1, " = ", "", Or), row(FieldCODE, " = ", "020000")},
         {"010000", "020000"}},
        {"LIKE with a range", {row(FieldCODE, " LIKE ", "01[0-1]?00")}, {"010000", "011000", "011100"}},
        {"LIKE with a negated set", {row(FieldCODE, " LIKE ", "01[!0]*")}, {"011000", "011100", "012000"}},
        {"LIKE with a caret negation and ?", {row(FieldCODE, " LIKE ", "0[^1]?000")}, {"020000", "030000", "031000"}},
        {"LIKE folds Cyrillic case", {row(FieldNAME, " LIKE ", "*ОБУВ?")}, {"011000", "011100"}},
        {"= folds Cyrillic case", {row(FieldNAME, " = ", "БЫТОВЫЕ УСЛУГИ")}, {"010000"}},
        {"LIKE folds Latin case", {row(FieldNAME, " LIKE ", "SHOE*")}, {"012000"}},
        {"a comparison", {row(FieldCODE, " >= ", "020000"), row(FieldCODE, " <> ", "030000")}, {"020000", "031000"}},
    };
    // No reset between cases: applying rows replaces the previous condition, so a leftover would
    // show up as missing codes.
    for (const Case &c : cases) {
        m_filter.applyFilterRows(c.rows);
        EXPECT_TRUE(m_filter.filteringOn()) << c.what;
        EXPECT_EQ(shownCodes(table()), c.codes) << c.what;
    }
}

TEST_F(GridFilterTest, NoUsedRowSwitchesFilteringOffAndForgetsTheCondition)
{
    open(rows);
    m_filter.applyFilterRows(std::vector{row(FieldCODE, " LIKE ", "01*")});
    // Makes sure the condition did restrict the table, otherwise the return to seven below would
    // prove nothing.
    ASSERT_EQ(table().recordCount(), 4);

    // A field without an operand, an operand without a field: neither is used.
    m_filter.applyFilterRows(std::vector{row(FieldCODE, " = "), row(-1, " LIKE ", "0*")});
    EXPECT_FALSE(m_filter.filteringOn());
    EXPECT_EQ(table().recordCount(), 7);
    // Filtering is not merely switched off. The rows and the condition are dropped too, which the
    // step with the quick filter relies on.
    EXPECT_TRUE(m_filter.lastRows().empty());
    EXPECT_TRUE(m_filter.condition().empty());

    // Showing the quick-filter line later brings no forgotten condition back.
    (void)m_filter.showQuickFilter();
    // Showing the line turns filtering on even without a condition. With nothing to test against,
    // all seven records pass.
    EXPECT_TRUE(m_filter.filteringOn());
    EXPECT_EQ(table().recordCount(), 7);
}

TEST_F(GridFilterTest, TheLastRowsGiveTheSameConditionAgain)
{
    open(rows);
    // Two of the six rows have no field. Each is left out and hands its connector to the used row
    // above, so four rows remain, joined by Or, And, Or.
    const std::vector<FilterRow> dialog = {
        row(FieldCODE, " = ", "010000"),
        row(-1, " = ", "ignored", Or),
        row(FieldCODE, " = ", "020000"),
        row(FieldNAME, " IS NULL "),
        row(-1, " = ", "", Or),
        row(FieldCONTR, " LIKE ", "[45]"),
    };
    m_filter.applyFilterRows(dialog);
    // 010000 and 020000 both have a name, so And NAME IS NULL leaves nothing of them. The final Or
    // then brings in the records with CONTR 4 or 5, among them 010000.
    const Codes codes = shownCodes(table());
    // ((010000 Or 020000) And NAME IS NULL) Or CONTR in 4, 5
    EXPECT_EQ(codes, (Codes{"010000", "011000", "011100", "031000"}));

    // A copy, because applying the empty list below clears the rows held by the filter.
    const std::vector<FilterRow> last = m_filter.lastRows();
    ASSERT_EQ(last.size(), 4U);
    EXPECT_EQ(last[0].field, FieldCODE);
    EXPECT_EQ(last[0].operand, "010000");
    // The dialog row itself said And. The Or comes from the unused row below it.
    EXPECT_EQ(last[0].connector, Or);
    EXPECT_EQ(last[1].connector, FilterConnector::And);
    EXPECT_EQ(last[2].operation, " IS NULL ");
    EXPECT_EQ(last[2].connector, Or);
    EXPECT_EQ(last[3].operation, " LIKE ");

    // Wipes the condition first, so that the same codes afterwards can come from the saved rows
    // alone.
    m_filter.applyFilterRows(std::vector<FilterRow>{});
    m_filter.applyFilterRows(last);
    EXPECT_EQ(shownCodes(table()), codes);
    EXPECT_EQ(m_filter.lastRows().size(), 4U);
}

TEST_F(GridFilterTest, QuickFilterListsTheShownTextsAndFiltersByTheChoice)
{
    std::string sql = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT); INSERT INTO OKUN VALUES ";
    for (int i = 0; i < 30; ++i) {
        // Since 7 and 10 share no factor, each digit occurs three times in 30 records, in the
        // order 0, 7, 4, 1 and so on. Digit 5 falls on records 5, 15 and 25, which are odd and so
        // spelled Услуга.
        const int digit = (i * 7) % 10;
        sql += std::string(i ? "," : "") + "('" + std::to_string(100000 + i) + "','" + (i % 2 ? "Услуга" : "УСЛУГА")
            + "','" + std::to_string(digit) + "')";
    }
    open(sql + ";");
    // Starts away from the first record, so that the return to 0 is visible. The observer is added
    // afterwards and does not see this move.
    table().setRecNo(17);
    Recorder recorder;
    table().addObserver(&recorder);

    const QuickFilterRecords records = m_filter.showQuickFilter();
    EXPECT_EQ(records.size(), 30U);
    const Codes digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // The digits were stored out of order and repeated, so this checks both the sorting and the
    // removal of duplicates.
    EXPECT_EQ(valuesOf(records, table(), FieldCONTR), digits);
    EXPECT_EQ(valuesOf(records, table(), FieldNAME), (Codes{"УСЛУГА"})); // letter case aside, once
    EXPECT_TRUE(m_filter.filteringOn());
    EXPECT_EQ(table().recNo(), 0);
    // Exactly one event for the whole step, so neither the return to the first record nor the
    // switch of filtering may report separately.
    EXPECT_EQ(recorder.events, std::vector<DataEvent>{DataEvent::DataChanged});
    table().removeObserver(&recorder);

    m_filter.setQuickChoice(FieldCONTR, "5");
    m_filter.apply();
    ASSERT_EQ(table().recordCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(table().displayText(table().rowAt(r), FieldCONTR), "5");
    // The lists are of the records noted when the line was shown, not of those shown now.
    EXPECT_EQ(valuesOf(records, table(), FieldCONTR), digits);

    // The choice is compared byte for byte, not by folded case.
    m_filter.setQuickChoice(FieldNAME, "услуга");
    m_filter.apply();
    // No record is spelled in lower case throughout, so none is left, although the dialog's =
    // would have matched all of them.
    EXPECT_EQ(table().recordCount(), 0);
    m_filter.setQuickChoice(FieldNAME, "Услуга");
    m_filter.apply();
    // Both choices hold together: the three records with digit 5 also have this spelling.
    EXPECT_EQ(shownCodes(table()), (Codes{"100005", "100015", "100025"}));

    // nullopt takes a field's choice away, and with both gone nothing restricts the table.
    m_filter.setQuickChoice(FieldCONTR, std::nullopt);
    m_filter.setQuickChoice(FieldNAME, std::nullopt);
    m_filter.apply();
    EXPECT_EQ(table().recordCount(), 30);

    m_filter.setQuickChoice(FieldCONTR, "5");
    m_filter.apply();
    m_filter.setFilteringOn(false);
    EXPECT_EQ(table().recordCount(), 30);
    EXPECT_EQ(m_filter.quickChoice(FieldCONTR), "5"); // kept, without effect
    (void)m_filter.showQuickFilter();
    // Showing the line again starts without choices. That is why all 30 records stay visible even
    // though filtering is on again.
    EXPECT_EQ(m_filter.quickChoice(FieldCONTR), std::nullopt);
    EXPECT_EQ(table().recordCount(), 30);
}

TEST_F(GridFilterTest, TheConditionAndTheQuickChoicesBothRestrict)
{
    open(rows);
    m_filter.applyFilterRows(std::vector{row(FieldCODE, " LIKE ", "01*")});
    const QuickFilterRecords records = m_filter.showQuickFilter();
    // Only the records that meet the condition are listed.
    EXPECT_EQ(records.size(), 4U);
    // The four records are 010000, 011000, 011100 and 012000 with CONTR 4, 5, 5 and 7, so the
    // repeated 5 is listed once.
    EXPECT_EQ(valuesOf(records, table(), FieldCONTR), (Codes{"4", "5", "7"}));
    // Four records give three names, since the two spellings of Ремонт обуви count as one. The
    // Latin name sorts before the Cyrillic ones.
    EXPECT_EQ(valuesOf(records, table(), FieldNAME), (Codes{"Shoe repair", "Бытовые услуги", "Ремонт обуви"}));
    m_filter.setQuickChoice(FieldCONTR, "5");
    m_filter.apply();
    EXPECT_EQ(shownCodes(table()), (Codes{"011000", "011100"}));
    EXPECT_EQ(valuesOf(records, table(), FieldCODE), (Codes{"010000", "011000", "011100", "012000"}));

    // A new condition keeps the choice.
    m_filter.applyFilterRows(std::vector{row(FieldCODE, " LIKE ", "0[13]*")});
    // The pattern alone would admit six codes. The kept choice of 5 cuts them to three, 031000
    // among them.
    EXPECT_EQ(shownCodes(table()), (Codes{"011000", "011100", "031000"}));

    m_filter.setFilteringOn(false);
    EXPECT_EQ(table().recordCount(), 7);
    m_filter.applyFilterRows(std::vector{row(FieldCODE, " = ", "011000")});
    EXPECT_TRUE(m_filter.filteringOn());
    // 011000 has CONTR 5, so it meets the earlier choice as well as the new condition.
    EXPECT_EQ(shownCodes(table()), (Codes{"011000"}));
}

TEST_F(GridFilterTest, QuickFilterOnAClosedTableListsNothing)
{
    open(rows);
    // Set beforehand so that its removal can be seen: the choices are cleared even when there are
    // no records to list.
    m_filter.setQuickChoice(FieldCONTR, "5");
    table().close();
    EXPECT_EQ(m_filter.showQuickFilter().size(), 0U);
    EXPECT_EQ(m_filter.quickChoice(FieldCONTR), std::nullopt);
}

TEST_F(GridFilterTest, DetachingRemovesTheRecordTest)
{
    open(rows);
    m_filter.applyFilterRows(std::vector{row(FieldCODE, " = ", "020000")});
    ASSERT_EQ(table().recordCount(), 1);
    m_filter.attach(nullptr);
    EXPECT_FALSE(table().Filtered());
    EXPECT_EQ(table().recordCount(), 7);
    // Turning the table's own switch back on shows that the test itself is gone. Had it been
    // merely disabled, one record would be left.
    table().setFiltered(true);
    EXPECT_EQ(table().recordCount(), 7);
}

TEST_F(GridFilterTest, SelectionMarksTheShownRecordsAndLeavesTheCurrentOne)
{
    open(rows);
    m_filter.applyFilterRows(std::vector{row(FieldCONTR, " = ", "5")}); // rows 1, 2, 6
    table().setRecNo(1);
    Recorder recorder;
    table().addObserver(&recorder);
    GridSelection selection;
    // Goes over the rows of the whole table, hidden ones included, because marks belong to rows
    // and not to shown positions.
    const auto marked = [&] {
        std::vector<ZTable::Row> result;
        for (ZTable::Row r = 0; r < table().rowCountAll(); ++r)
            if (selection.isSelected(r))
                result.push_back(r);
        return result;
    };
    using Rows = std::vector<ZTable::Row>;

    selection.selectAll(table());
    EXPECT_EQ(marked(), (Rows{1, 2, 6}));
    m_filter.setFilteringOn(false);
    table().setRecNo(2);
    // The move just above is a RecordMoved candidate, so it is dropped before the steps that must
    // not cause one.
    recorder.events.clear();
    selection.invertSelection(table());
    // With filtering off, all seven rows are shown and inverted: 1, 2 and 6 lose their marks and
    // the other four gain one.
    EXPECT_EQ(marked(), (Rows{0, 3, 4, 5}));
    EXPECT_EQ(selection.count(), 4U);
    m_filter.applyFilterRows(std::vector{row(FieldCODE, " LIKE ", "0[12]*")}); // rows 0 to 4
    selection.deselectAll(table());
    // Rows 0, 3 and 4 were shown and lose their marks. Row 5, code 030000, was hidden by the
    // filter and keeps its mark.
    EXPECT_EQ(marked(), (Rows{5}));
    EXPECT_EQ(table().currentDisplayText(FieldCODE), "011100");
    // Other events are allowed here; what is ruled out is a report that the current record moved.
    EXPECT_TRUE(std::find(recorder.events.begin(), recorder.events.end(), DataEvent::RecordMoved)
                == recorder.events.end());
    table().removeObserver(&recorder);

    table().close();
    // Needs no table, so marks can be dropped after the table has closed.
    selection.clear();
    EXPECT_EQ(selection.count(), 0U);
    selection.selectAll(table()); // nothing while closed
    EXPECT_EQ(selection.count(), 0U);
}
