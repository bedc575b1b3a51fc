// The search step over a real classifier: stepping, wrapping, no match, filters, null keys.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "tests/support/testdir.h"
#include "ui/main/core/classifiersearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test works on one real database file and one search state. The inserted rows are
// deliberately out of code order, so the ascending codes the tests expect cannot come from
// insertion order.
class SearchStep : public testing::Test
{
protected:
    // The extra rows are spliced into the VALUES list, so a non-empty argument must begin with a
    // comma.
    void open(const std::string &extraRows = "")
    {
        m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                           "INSERT INTO OKUN VALUES"
                           "('030200','Услуги связи по передаче данных','1'),"
                           "('010000','Бытовые услуги','4'),"
                           "('030000','Услуги связи','7'),"
                           "('030100','Почтовые услуги связи','2'),"
                           "('070000','Ёлочные базары','5'),"
                           "('012000','Ремонт ЭВМ и TV','6')" + extraRows + ";");
        m_data.openSequence();
    }
    // Runs a step and returns the current code, or "(not found)".
    std::string step(const std::string &text)
    {
        if (!classifierSearchStep(m_data, text, m_findStarted))
            return "(not found)";
        return std::string(m_data.ZTableCODEVDT.currentDisplayText(FieldCODE));
    }
    std::vector<std::string> steps(const std::string &text, int count)
    {
        std::vector<std::string> codes;
        for (int i = 0; i < count; ++i)
            codes.push_back(step(text));
        return codes;
    }

    TestDir m_dir;
    // Declared after the directory and so destroyed before it, which ends the data object's life
    // while its database folder still exists.
    TData1 m_data;
    // Carried from press to press: 0 begins a new search, and a step that runs sets it to 1. A
    // test must put it back to 0 before it changes the text.
    std::int16_t m_findStarted = 0;
};

} // namespace

TEST_F(SearchStep, VisitsTheMatchesInCodeOrderAndWrapsRound)
{
    open();
    // Lower-case and capitalised forms of the words, and codes that begin with the text.
    EXPECT_EQ(steps("услуги связи", 4), (std::vector<std::string>{"030000", "030100", "030200", "030000"}));
    EXPECT_EQ(m_findStarted, 1);

    m_findStarted = 0; // the text changed
    EXPECT_EQ(steps("03", 4), (std::vector<std::string>{"030000", "030100", "030200", "030000"}));
    m_findStarted = 0;
    // The capitalised form lowers the remaining letters, so "ЁЛОЧНЫЕ" reaches "Ёлочные базары",
    // while "эвм" below gives "Эвм" and misses "ЭВМ". A single match wraps onto itself.
    EXPECT_EQ(steps("ЁЛОЧНЫЕ", 2), (std::vector<std::string>{"070000", "070000"}));
    m_findStarted = 0;
    EXPECT_EQ(steps("tv", 1), (std::vector<std::string>{"012000"})); // ASCII letters match in any case
    m_findStarted = 0;
    EXPECT_EQ(steps("эвм", 1), (std::vector<std::string>{"(not found)"})); // Cyrillic only as typed or capitalised
}

TEST_F(SearchStep, NoMatchLeavesTheTableWhereItWasAtEveryPress)
{
    open();
    // Starting on the third record tells "stayed where it was" apart from "went back to the
    // first".
    m_data.ZTableCODEVDT.setRecNo(3);
    EXPECT_EQ(steps("нет такого", 3), (std::vector<std::string>{"(not found)", "(not found)", "(not found)"}));
    EXPECT_EQ(m_data.ZTableCODEVDT.recNo(), 3);
    EXPECT_EQ(m_findStarted, 1);
}

TEST_F(SearchStep, WildcardsInTheTextKeepTheirMeaningAndQuotesAreText)
{
    open();
    EXPECT_EQ(steps("%", 7), (std::vector<std::string>{"010000", "012000", "030000", "030100", "030200", "070000",
                                                       "010000"}));
    m_findStarted = 0;
    // The underscore stands for one character, so the pattern fits 030100.
    EXPECT_EQ(step("0_0100"), "030100");
    const std::string before = TestDir::readFile("BASE/okun.db");
    m_findStarted = 0;
    EXPECT_EQ(step("'; DROP TABLE OKUN; --"), "(not found)");
    // Closing comes before the second read, so the comparison also covers anything written on
    // closing.
    m_data.windowCloseSequence();
    EXPECT_EQ(TestDir::readFile("BASE/okun.db"), before);
}

TEST_F(SearchStep, AMatchHiddenByTheFilterIsNotFoundAndTheNextPressGoesOn)
{
    open();
    // The search still steps onto the hidden 030100, fails to locate it in the table, and
    // continues from there to 030200.
    m_data.ZTableCODEVDT.setFilterRecord(
        [](const ZTable &t, ZTable::Row row) { return t.displayText(row, FieldCODE) != "030100"; });
    m_data.ZTableCODEVDT.setFiltered(true);
    EXPECT_EQ(steps("услуги связи", 4), (std::vector<std::string>{"030000", "(not found)", "030200", "030000"}));
}

TEST_F(SearchStep, WithoutAMatchTheNullKeyFindsARecordWithoutCode)
{
    open(",(NULL,'Без кода','0')");
    EXPECT_EQ(step("нет такого"), "");
    // The displayed code is empty for a null, so only the missing value proves which record was
    // found.
    EXPECT_FALSE(m_data.ZTableCODEVDT.currentValue(FieldCODE).has_value());
}

TEST_F(SearchStep, AnErrorWhileBuildingLeavesTheSearchFresh)
{
    // There is no OKUN table here, so the search fails before its flag is set and the next press
    // would start afresh.
    m_dir.makeDatabase("CREATE TABLE OTHER (X TEXT);");
    EXPECT_THROW(classifierSearchStep(m_data, "x", m_findStarted), EDatabaseError);
    EXPECT_EQ(m_findStarted, 0);
    EXPECT_TRUE(m_data.ZConnectionDict.Connected()); // the query connected on its own
}
