// The find dialog's step over the classifier table, and the walk guard it shares with the
// other record walks.
#include "data/dt1.h"
#include "ui/main/core/gridfind.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps the events in the order they come, so a test can compare the whole list: one repaint too
// many fails as surely as a missing one.
struct Recorder final : DataSetObserver
{
    std::vector<DataEvent> events;
    void dataSetEvent(DataEvent event) override { events.push_back(event); }
};

// Record numbers in the comments.
const char *const rows = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                         "INSERT INTO OKUN VALUES"
                         "('010000','Бытовые услуги','4'),"     // 0
                         "('011000','Ремонт обуви','5'),"       // 1
                         "('011100','ремонт ОБУВИ','5'),"       // 2
                         "('020000','Услуги транспорта','1'),"  // 3
                         "('012000','Shoe Repair','7'),"        // 4
                         "('030000',NULL,'2'),"                 // 5
                         "('001000','Ёлки','3');";              // 6

// GoogleTest builds a new fixture for each test, so a moved record, a filter or a closed table in
// one test cannot reach the next.
class GridFindTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.makeDatabase(rows);
        m_data.openSequence();
    }
    ZTable &table() { return m_data.ZTableCODEVDT; }

    // Declared before m_data and so destroyed after it: the data module goes while the folder
    // object still exists.
    TestDir m_dir;
    TData1 m_data;
};

// The two flags stand here in the opposite order to the fields of FindRequest, and both are bool,
// so a swap in the return below would compile unnoticed. Left out, they ask for the whole text
// with case folded.
FindRequest request(int field, std::string text, FindDirection direction, bool partialKey = false,
                    bool caseSensitive = false)
{
    return {field, std::move(text), caseSensitive, partialKey, direction};
}

} // namespace

TEST_F(GridFindTest, StepsFindTheFirstMatchInTheirDirectionWithoutWrapping)
{
    struct Case
    {
        const char *what;
        int start;
        FindRequest find;
        bool found;
        int recNo;
    };
    using D = FindDirection;
    // Codes beginning with "01" are at records 0, 1, 2 and 4. Forward from 2 therefore passes 3
    // and lands on 4, and Backward from 4 lands on 2. All keeps a current record that matches:
    // from 2 it stays, from 3 it goes to 0. Where nothing is found, recNo repeats start.
    const Case cases[] = {
        {"all: from the first record", 3, request(FieldCODE, "01", D::All, true), true, 0},
        {"all: a matching current record stays", 2, request(FieldCODE, "01", D::All, true), true, 2},
        {"forward: the next match", 0, request(FieldCODE, "01", D::Forward, true), true, 1},
        {"forward: skips non-matching records", 2, request(FieldCODE, "01", D::Forward, true), true, 4},
        {"forward: none after the last match", 4, request(FieldCODE, "01", D::Forward, true), false, 4},
        {"forward: the current record is not tested", 6, request(FieldCODE, "001000", D::Forward), false, 6},
        {"backward: the previous match", 4, request(FieldCODE, "01", D::Backward, true), true, 2},
        {"backward: none before the first match", 0, request(FieldCODE, "01", D::Backward, true), false, 0},
        {"backward: from the last record", 6, request(FieldCODE, "02", D::Backward, true), true, 3},
        {"without partial key the whole text", 0, request(FieldCODE, "01", D::All), false, 0},
        {"the whole text", 0, request(FieldCODE, "020000", D::All), true, 3},
        {"partial key on Cyrillic text", 0, request(FieldNAME, "Ус", D::All, true), true, 3},
        {"Cyrillic case folded", 0, request(FieldNAME, "РЕМОНТ ОБУВИ", D::All), true, 1},
        {"Cyrillic case kept", 0, request(FieldNAME, "ремонт ОБУВИ", D::All, false, true), true, 2},
        {"Cyrillic case kept, no match", 0, request(FieldNAME, "РЕМОНТ ОБУВИ", D::All, false, true), false, 0},
        {"Ё folded", 0, request(FieldNAME, "ёлки", D::All), true, 6},
        {"Latin case folded", 0, request(FieldNAME, "shoe", D::Forward, true), true, 4},
        {"Latin case kept", 0, request(FieldNAME, "shoe", D::Forward, true, true), false, 0},
        {"a null value is empty text", 0, request(FieldNAME, "x", D::All, true), false, 0},
        {"an empty text does nothing", 3, request(FieldCODE, "", D::All, true), false, 3},
    };
    for (const Case &c : cases) {
        // Set for each case, so no case depends on where the one before it landed.
        table().setRecNo(c.start);
        EXPECT_EQ(findStep(table(), c.find), c.found) << c.what;
        EXPECT_EQ(table().recNo(), c.recNo) << c.what;
    }
}

TEST_F(GridFindTest, RepeatedForwardStepsVisitEveryMatchThenStay)
{
    const FindRequest find = request(FieldCODE, "01", FindDirection::Forward, true);
    std::vector<int> visited;
    table().first();
    // The first record matches but Forward starts after it.
    while (findStep(table(), find))
        visited.push_back(table().recNo());
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 4}));
    // The loop ended on a step that failed; one more must fail too and not begin again at record
    // 0.
    EXPECT_FALSE(findStep(table(), find));
    EXPECT_EQ(table().recNo(), 4);

    const FindRequest all = request(FieldCODE, "01", FindDirection::All, true);
    // Record 5 holds "030000", which does not match, so All goes to the first match, 0. There the
    // current record matches and the second step stays put, so All cannot be used to go from match
    // to match.
    table().setRecNo(5);
    EXPECT_TRUE(findStep(table(), all));
    EXPECT_EQ(table().recNo(), 0);
    EXPECT_TRUE(findStep(table(), all));
    EXPECT_EQ(table().recNo(), 0);
}

TEST_F(GridFindTest, WalksOnlyTheShownRecords)
{
    // Drops records 1 and 2, the two whose CONTR is "5".
    table().setFilterRecord([](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCONTR) != "5"; });
    table().setFiltered(true);
    // Shown: 010000, 020000, 012000, 030000, 001000.
    table().first();
    // Without the filter the next match after 010000 would be 011000. The code is compared rather
    // than the record number, so the check does not depend on how a filtered table counts.
    EXPECT_TRUE(findStep(table(), request(FieldCODE, "01", FindDirection::Forward, true)));
    EXPECT_EQ(table().currentDisplayText(FieldCODE), "012000");
    // The name is in the table, but in a hidden record.
    EXPECT_FALSE(findStep(table(), request(FieldNAME, "Ремонт обуви", FindDirection::All)));
    EXPECT_EQ(table().currentDisplayText(FieldCODE), "012000");
}

TEST_F(GridFindTest, AStepRepaintsOnceAndAFailedOneNotAtAll)
{
    Recorder recorder;
    table().addObserver(&recorder);
    // The match is at record 5, several records on from the start, yet the observer hears of a
    // single change.
    EXPECT_TRUE(findStep(table(), request(FieldCODE, "03", FindDirection::All, true)));
    EXPECT_EQ(recorder.events, std::vector<DataEvent>{DataEvent::DataChanged});
    EXPECT_FALSE(table().controlsDisabled());

    recorder.events.clear();
    EXPECT_FALSE(findStep(table(), request(FieldCODE, "99", FindDirection::All, true)));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(table().recNo(), 5);
    EXPECT_FALSE(table().controlsDisabled());
    // The recorder is a local while the table belongs to the fixture, so it must be taken off
    // before the test returns.
    table().removeObserver(&recorder);
}

TEST_F(GridFindTest, AClosedTableIsNotSearched)
{
    table().close();
    // Four records would match in the open table, so false comes from its being closed.
    EXPECT_FALSE(findStep(table(), request(FieldCODE, "01", FindDirection::All, true)));
}

TEST_F(GridFindTest, AWalkEndedByAnErrorReturnsToItsRecordAndRepaints)
{
    // The moves below go to records 0, 1 and 6, so being on 2 afterwards shows that the walk
    // itself went back.
    table().setRecNo(2);
    Recorder recorder;
    table().addObserver(&recorder);
    // The walk is destroyed while the exception unwinds the block, before the macro catches it, so
    // the record and the controls can be checked right after.
    EXPECT_THROW(
        {
            TableWalk walk(table());
            table().first();
            table().next();
            table().last();
            throw std::runtime_error("read failed");
        },
        std::runtime_error);
    EXPECT_EQ(table().recNo(), 2);
    EXPECT_FALSE(table().controlsDisabled());
    EXPECT_EQ(recorder.events, std::vector<DataEvent>{DataEvent::DataChanged});

    // Without an error the walk leaves the record where it ends.
    {
        // The inner block ends the walk before the record is checked.
        TableWalk walk(table());
        table().last();
    }
    EXPECT_EQ(table().recNo(), 6);
    table().removeObserver(&recorder);
}
