// The read-only query: bound parameters, stepping with the end-of-data flag, errors.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds one connection and one query over a table of five rows. Members are destroyed in reverse
// order, so the query goes before the connection it was given a pointer to.
class QueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The rows are inserted out of code order, so the sorted results depend on ORDER BY. The
        // NULL name of 050000 matches no LIKE pattern, not even "%".
        m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                           "INSERT INTO OKUN VALUES ('030000','Услуги связи','1'),('010000','100% скидка','2'),"
                           "('020000','Кафе ''У дома''','3'),('040000','под_черк','4'),('050000',NULL,'5');");
        query().setConnection(&m_connection);
        m_connection.setDatabase("BASE/okun.db");
        m_connection.setLibraryLocation(platform::engineLibraryLocation());
    }
    ZReadOnlyQuery &query() { return m_query; }

    // Closes the query first, so one test can call this repeatedly with new patterns on the same
    // object.
    std::vector<std::string> codesFor(const std::string &pattern)
    {
        query().close();
        query().setSQL("SELECT CODE, NAME FROM OKUN WHERE NAME LIKE ?1 ORDER BY CODE");
        query().setParam(1, pattern);
        query().open();
        std::vector<std::string> result;
        if (query().recordCount() == 0)
            return result;
        for (query().first(); !query().eof(); query().next()) {
            result.emplace_back(*query().fieldValue("CODE"));
            // recNo() counts from 0: with four rows, 3 + 1 equals the count and the loop ends on
            // the last row, without a further next().
            if (query().recNo() + 1 == query().recordCount())
                break;
        }
        return result;
    }

    TestDir m_dir;
    ZConnection m_connection;
    ZReadOnlyQuery m_query;
};

} // namespace

TEST_F(QueryTest, ParametersAreValuesNeverStatementText)
{
    struct Case
    {
        std::string pattern;
        std::vector<std::string> codes;
    };
    const std::vector<Case> cases = {
        {"%", {"010000", "020000", "030000", "040000"}},
        {"%\\%%", {}},                   // no ESCAPE clause: the backslash is literal
        {"100%", {"010000"}},
        {"%''%", {}},                    // two apostrophes stay two characters
        {"%'%", {"020000"}},
        {"под_черк", {"040000"}},
        {"п_д%", {"040000"}},            // "_" matches any one character
        {"%'; DROP TABLE OKUN; --%", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codesFor(c.pattern), c.codes) << c.pattern;
    // Run after the pattern that contains DROP TABLE, this shows that the table and its rows are
    // still there.
    EXPECT_EQ(codesFor("%"), (std::vector<std::string>{"010000", "020000", "030000", "040000"}));
}

TEST_F(QueryTest, NextAfterTheLastRowSetsEndOfDataAndStaysThere)
{
    query().setSQL("SELECT CODE FROM OKUN WHERE CODE LIKE ?1 ORDER BY CODE");
    query().setParam(1, "0%");
    query().open();
    ASSERT_EQ(query().recordCount(), 5);
    EXPECT_FALSE(query().eof());
    // Four steps lead from the first row to the fifth. Standing on the last row is not yet the end
    // of data; only the fifth next() sets the flag.
    for (int i = 1; i < 5; ++i) {
        query().next();
        EXPECT_FALSE(query().eof()) << i;
    }
    // The column is found whatever the case of the name asked for.
    EXPECT_EQ(*query().fieldValue("code"), "050000");
    query().next();
    EXPECT_TRUE(query().eof());
    // Past the end the cursor still rests on the last row, so its value stays readable until
    // first() goes back.
    EXPECT_EQ(*query().fieldValue("CODE"), "050000");
    query().first();
    EXPECT_FALSE(query().eof());
    EXPECT_EQ(*query().fieldValue("CODE"), "010000");
}

TEST_F(QueryTest, NoRowsGiveANullValueAndEndOfData)
{
    query().setSQL("SELECT CODE FROM OKUN WHERE CODE = ?1");
    query().setParam(1, "nothing");
    query().open();
    EXPECT_TRUE(query().eof());
    EXPECT_EQ(query().recNo(), -1);
    EXPECT_FALSE(query().fieldValue("CODE").has_value());
    // On an open query without rows next() is harmless, whereas on a closed one it throws.
    query().next();
    EXPECT_TRUE(query().eof());
}

TEST_F(QueryTest, NullValuesAndUnsetParameters)
{
    // ?2 is left unset, which SQLite treats as NULL. A NULL value, an unset parameter and an
    // unknown column all come back as an empty optional, so a caller can't tell them apart.
    query().setSQL("SELECT NAME, ?2 AS P FROM OKUN WHERE CODE = ?1");
    query().setParam(1, "050000");
    query().open();
    EXPECT_FALSE(query().fieldValue("NAME").has_value());
    EXPECT_FALSE(query().fieldValue("P").has_value());
    EXPECT_FALSE(query().fieldValue("NO_SUCH_COLUMN").has_value());
}

TEST_F(QueryTest, ErrorsCarryTheEnginesTextAndLeaveTheQueryClosed)
{
    query().setSQL("SELECT CODE FROM NOWHERE");
    try {
        query().open();
        FAIL() << "opened";
    } catch (const EDatabaseError &error) {
        EXPECT_STREQ(error.what(), "SQL Error: SQL logic error: no such table: NOWHERE");
    }
    EXPECT_FALSE(query().Active());
    EXPECT_THROW(query().next(), EDatabaseError);
}

TEST_F(QueryTest, TheTableIsUntouchedByHostileText)
{
    const std::string before = TestDir::readFile("BASE/okun.db");
    codesFor("'; DROP TABLE OKUN; --");
    codesFor("%\"; DELETE FROM OKUN; --");
    // Disconnecting first means that the compared bytes include whatever closing the connection
    // might write.
    m_connection.disconnect();
    EXPECT_EQ(TestDir::readFile("BASE/okun.db"), before);
}
