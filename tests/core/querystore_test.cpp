// How the read-only query keeps its rows: every kept column of many, values longer than a row
// store's chunk, and the bounds on its rows and bytes with their messages.
#include "data/dataerror.h"
#include "data/platform.h"
#include "data/zconnection.h"
#include "data/zreadonlyquery.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class QueryStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO OKUN SELECT printf('%06d', i), 'name ' || i, CASE WHEN i % 3 = 0 THEN NULL ELSE i % 10 END FROM n;");
        m_query.setConnection(&m_connection);
        m_connection.setDatabase("BASE/okun.db");
        m_connection.setLibraryLocation(platform::engineLibraryLocation());
    }

    std::string openError()
    {
        try {
            m_query.open();
        } catch (const EDatabaseError &error) {
            return error.what();
        }
        return "opened";
    }

    TestDir m_dir;
    ZConnection m_connection;
    ZReadOnlyQuery m_query;
};

} // namespace

TEST_F(QueryStoreTest, EveryKeptColumnOfManyReadsBackInEveryRow)
{
    // Seven columns, nulls among them: more than one row of the store for each row of the result.
    m_query.setSQL("SELECT CODE, NAME, CONTR, CODE || '-a' AS A, NULL AS B, NAME || '-c' AS C, CONTR AS D "
                   "FROM OKUN ORDER BY CODE");
    m_query.open();
    ASSERT_EQ(m_query.recordCount(), 3000);
    for (int i = 1; i <= 3000; ++i) {
        SCOPED_TRACE(i);
        char code[8];
        std::snprintf(code, sizeof code, "%06d", i);
        const std::optional<std::string> contr = i % 3 == 0 ? std::nullopt : std::optional<std::string>(std::to_string(i % 10));
        EXPECT_EQ(m_query.fieldValue("CODE"), std::optional<std::string_view>(code));
        EXPECT_EQ(m_query.fieldValue("NAME"), std::optional<std::string_view>("name " + std::to_string(i)));
        EXPECT_EQ(m_query.fieldValue("CONTR"), contr);
        EXPECT_EQ(m_query.fieldValue("A"), std::optional<std::string_view>(std::string(code) + "-a"));
        EXPECT_EQ(m_query.fieldValue("B"), std::nullopt);
        EXPECT_EQ(m_query.fieldValue("C"), std::optional<std::string_view>("name " + std::to_string(i) + "-c"));
        EXPECT_EQ(m_query.fieldValue("d"), contr);
        m_query.next();
    }
    EXPECT_TRUE(m_query.eof());

    // Only the kept columns are held; the others read as unknown.
    m_query.close();
    m_query.setKeptColumns({"C", "CODE"});
    m_query.open();
    EXPECT_EQ(m_query.fieldValue("CODE"), std::optional<std::string_view>("000001"));
    EXPECT_EQ(m_query.fieldValue("C"), std::optional<std::string_view>("name 1-c"));
    EXPECT_EQ(m_query.fieldValue("NAME"), std::nullopt);
}

TEST_F(QueryStoreTest, ValuesLongerThanAChunkAreKeptWhole)
{
    // Two values of 1.5 MiB in one row are more than a chunk of the store holds (in rowid order,
    // which is code order: sorted, the row would be longer than the engine allows).
    const std::string a(1'500'000, 'a');
    const std::string b(1'500'000, 'b');
    m_query.setSQL("SELECT CODE, ?1 AS A, ?2 AS B, ?1 AS E FROM OKUN WHERE rowid <= 3");
    m_query.setParam(1, a);
    m_query.setParam(2, b);
    m_query.open();
    ASSERT_EQ(m_query.recordCount(), 3);
    for (const char *code : {"000001", "000002", "000003"}) {
        EXPECT_EQ(m_query.fieldValue("CODE"), std::optional<std::string_view>(code));
        EXPECT_EQ(m_query.fieldValue("A"), std::optional<std::string_view>(a));
        EXPECT_EQ(m_query.fieldValue("B"), std::optional<std::string_view>(b));
        EXPECT_EQ(m_query.fieldValue("E"), std::optional<std::string_view>(a));
        m_query.next();
    }
}

TEST_F(QueryStoreTest, TheBoundsOnRowsAndBytesStopTheQueryWithTheirMessages)
{
    m_query.setSQL("SELECT CODE, NAME FROM OKUN ORDER BY CODE");
    m_connection.setBounds({.rows = 2999});
    EXPECT_EQ(openError(), "Too many records in the query's result: a classifier has far fewer than 2999");
    EXPECT_FALSE(m_query.Active());

    m_connection.setBounds({.rows = 3000});
    EXPECT_EQ(openError(), "opened");
    EXPECT_EQ(m_query.recordCount(), 3000);
    m_query.close();

    // Three rows of 1.5 MiB are more than 4 MiB; two are not.
    m_query.setSQL("SELECT CODE, ?1 AS A FROM OKUN WHERE CODE <= ?2 ORDER BY CODE");
    m_query.setParam(1, std::string(1'500'000, 'a'));
    m_connection.setBounds({.bytes = std::size_t{4} << 20});
    m_query.setParam(2, "000003");
    EXPECT_EQ(openError(), "Too much text in the query's result: a classifier holds far less than 4 MiB");
    EXPECT_FALSE(m_query.Active());
    m_query.setParam(2, "000002");
    EXPECT_EQ(openError(), "opened");
    EXPECT_EQ(m_query.recordCount(), 2);
}
