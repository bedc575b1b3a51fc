// What the viewer's connection lets a classifier do: the engine's scratch files kept in memory
// by the program's file layer, the functions and statements a view may use, and the limits on
// what one value may hold.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "data/readingconfinement.h"
#include "data/readonlyfiles.h"
#include "data/sqliteengine.h"
#include "tests/support/testdir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// --- Scratch files, against a string as their model ------------------------------------------

class ScratchFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.installEngine();
        engine::load(platform::engineLibraryLocation());
        m_vfs = engine::api().vfs_find(readonlyfiles::vfsName());
        ASSERT_NE(m_vfs, nullptr);
        m_storage.resize(static_cast<std::size_t>(m_vfs->szOsFile));
        m_file = reinterpret_cast<sqlite3_file *>(m_storage.data());
        const int flags = SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                        | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE;
        ASSERT_EQ(m_vfs->xOpen(m_vfs, nullptr, m_file, flags, nullptr), SQLITE_OK);
    }
    void TearDown() override
    {
        if (m_file && m_file->pMethods)
            m_file->pMethods->xClose(m_file);
        EXPECT_EQ(readonlyfiles::scratchBytesHeld(), 0u);
    }

    void write(const std::string &bytes, sqlite3_int64 offset)
    {
        ASSERT_EQ(m_file->pMethods->xWrite(m_file, bytes.data(), int(bytes.size()), offset), SQLITE_OK);
        if (m_model.size() < offset + bytes.size())
            m_model.resize(static_cast<std::size_t>(offset) + bytes.size(), '\0');
        m_model.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    }
    void truncate(sqlite3_int64 size)
    {
        ASSERT_EQ(m_file->pMethods->xTruncate(m_file, size), SQLITE_OK);
        m_model.resize(static_cast<std::size_t>(size), '\0');
    }
    // Reads [offset, offset + amount) and checks it against the model, zeros past its end.
    void expectRead(sqlite3_int64 offset, int amount)
    {
        std::string bytes(static_cast<std::size_t>(amount), 'x');
        const int rc = m_file->pMethods->xRead(m_file, bytes.data(), amount, offset);
        std::string expected(static_cast<std::size_t>(amount), '\0');
        if (std::size_t(offset) < m_model.size())
            expected.replace(0, std::min(expected.size(), m_model.size() - std::size_t(offset)),
                             m_model.substr(std::size_t(offset), std::size_t(amount)));
        EXPECT_EQ(rc, std::size_t(offset) + std::size_t(amount) <= m_model.size() ? SQLITE_OK : SQLITE_IOERR_SHORT_READ)
            << "at " << offset << " for " << amount;
        EXPECT_TRUE(bytes == expected) << "at " << offset << " for " << amount;
        sqlite3_int64 size = -1;
        m_file->pMethods->xFileSize(m_file, &size);
        EXPECT_EQ(size, sqlite3_int64(m_model.size()));
    }

    TestDir m_dir;
    sqlite3_vfs *m_vfs = nullptr;
    std::vector<std::max_align_t> m_storage;
    sqlite3_file *m_file = nullptr;
    std::string m_model;
};

TEST_F(ScratchFile, ReadsBackWhatWasWrittenAcrossBlocksGapsAndTruncations)
{
    constexpr sqlite3_int64 block = 65536;
    std::minstd_rand random(7);
    const auto bytes = [&](std::size_t count) {
        std::string text(count, '\0');
        for (char &c : text)
            c = char(random());
        return text;
    };
    write(bytes(100), 0);
    write(bytes(2 * block + 10), block - 5); // across two block boundaries
    write(bytes(10), 5 * block + 3);         // after a gap never written
    expectRead(0, 100);
    expectRead(block - 20, 40);
    expectRead(3 * block, int(2 * block + 13)); // the gap reads as zeros
    expectRead(5 * block, 100);                 // past the end: a short read
    truncate(block + 1);
    expectRead(block - 1, 2);
    expectRead(block, 10);
    write(bytes(3), 3 * block);                 // grows again after the truncation
    expectRead(block, int(2 * block + 3));
    truncate(0);
    expectRead(0, 10);
}

TEST_F(ScratchFile, RefusesToOutgrowItsBound)
{
    const std::string piece(1 << 20, 'a');
    int rc = SQLITE_OK;
    std::size_t written = 0;
    while (written <= readonlyfiles::scratchBytes
           && (rc = m_file->pMethods->xWrite(m_file, piece.data(), int(piece.size()), sqlite3_int64(written)))
                  == SQLITE_OK)
        written += piece.size();
    EXPECT_EQ(rc, SQLITE_FULL);
    EXPECT_LE(readonlyfiles::scratchBytesHeld(), readonlyfiles::scratchBytes);
}

// --- The connection ------------------------------------------------------------------------------

const char *const RawTable = "CREATE TABLE raw (kod TEXT, naim TEXT, kch TEXT);"
                             "INSERT INTO raw VALUES (' 010000 ', 'УСЛУГИ СВЯЗИ', NULL), ('020000', 'Ремонт', '2');";

struct ViewCase
{
    const char *name;
    std::string view;    // what OKUN is
    std::string refused; // what the open's message says; empty: it opens
};

void PrintTo(const ViewCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClassifierView : public testing::TestWithParam<ViewCase>
{
};

TEST_P(ClassifierView, OpensWithWhatAClassifierNeedsAndNothingElse)
{
    const ViewCase &c = GetParam();
    TestDir dir;
    dir.makeDatabase(std::string(RawTable) + "CREATE VIEW OKUN AS " + c.view + ";");
    TData1 data;
    const std::string message = openMessage(data);
    if (c.refused.empty()) {
        ASSERT_EQ(message, "(opened)");
        EXPECT_EQ(data.ZTableCODEVDT.recordCount(), 2);
    } else {
        EXPECT_TRUE(message.starts_with("SQL Error: ") && message.find(c.refused) != std::string::npos) << message;
    }
}

const std::string Refused = "not authorized";
// Refused by the engine's untrusted schema before the authorizer is asked.
const std::string Unsafe = "unsafe use of virtual table";

INSTANTIATE_TEST_SUITE_P(
    Views, ClassifierView,
    testing::Values(
        ViewCase{"EveryAllowedFunction",
                 "SELECT substr(kod, 2, 6) AS CODE, lower(upper(naim)) AS NAME, coalesce(kch, ifnull(NULL, "
                 "nullif('1', '2'))) AS CONTR FROM raw WHERE length(naim) > 0 AND naim LIKE '%' "
                 "AND substring(naim, 1) <> ''",
                 ""},
        ViewCase{"AnAggregate",
                 "SELECT a.kod AS CODE, b.naim AS NAME, (SELECT count(*) FROM raw) AS CONTR FROM raw a JOIN raw b "
                 "ON a.kod = b.kod",
                 Refused}, // count is not on the list
        ViewCase{"AJoin", "SELECT a.kod AS CODE, b.naim AS NAME, a.kch AS CONTR FROM raw a JOIN raw b USING (kod)", ""},
        ViewCase{"Printf", "SELECT printf('%.*c', 999000000, 'x') AS CODE, naim AS NAME, kch AS CONTR FROM raw",
                 Refused},
        ViewCase{"Replace", "SELECT replace(kod, '0', 'x') AS CODE, naim AS NAME, kch AS CONTR FROM raw", Refused},
        ViewCase{"TrimWithASet", "SELECT trim(kod, ' ') AS CODE, naim AS NAME, kch AS CONTR FROM raw", Refused},
        ViewCase{"Instr", "SELECT kod AS CODE, naim AS NAME, instr(naim, 'С') AS CONTR FROM raw", Refused},
        ViewCase{"Zeroblob", "SELECT zeroblob(10) AS CODE, naim AS NAME, kch AS CONTR FROM raw", Refused},
        ViewCase{"ThePragmaOfTheFilesPath",
                 "SELECT file AS CODE, name AS NAME, seq AS CONTR FROM pragma_database_list, raw", Unsafe},
        ViewCase{"TheEnginesBuild", "SELECT compile_options AS CODE, 'x' AS NAME, '1' AS CONTR FROM "
                                    "pragma_compile_options, raw LIMIT 2",
                 Unsafe},
        ViewCase{"ARecursiveQuery",
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                 "SELECT kod AS CODE, naim AS NAME, kch AS CONTR FROM raw, n",
                 Refused}),
    [](const testing::TestParamInfo<ViewCase> &info) { return std::string(info.param.name); });

// A stored value longer than its field is cut to the field, up to the engine's length limit;
// one beyond it is refused, as is a value computed beyond it.
TEST(ValueLength, StoredValuesUpToTheLimitAreCutAndLongerOnesRefused)
{
    const auto classifierWithNameOf = [](int bytes) {
        return "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
               "INSERT INTO OKUN VALUES ('010000', substr(hex(zeroblob("
             + std::to_string(bytes) + ")), 1, " + std::to_string(bytes) + "), '1');";
    };
    {
        TestDir dir;
        dir.makeDatabase(classifierWithNameOf(readingconfinement::lengthLimit));
        TData1 data;
        ASSERT_EQ(openMessage(data), "(opened)");
        EXPECT_EQ(data.ZTableCODEVDT.currentDisplayText(FieldNAME), std::string(1200, '0'));
    }
    {
        TestDir dir;
        dir.makeDatabase(classifierWithNameOf(readingconfinement::lengthLimit + 1));
        TData1 data;
        EXPECT_EQ(openMessage(data), "SQL Error: string or blob too big: string or blob too big");
    }
}

// A search that matches more than the engine sorts in memory sorts through scratch files,
// which the file layer keeps: the matches come in code order all the same.
TEST(ScratchSort, ASearchOfManyMatchesComesInCodeOrder)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                     "INSERT INTO OKUN SELECT printf('%06d', (i * 7919) % 100000), 'Услуги ' || hex(randomblob(40)), "
                     "'1' FROM n;");
    TData1 data;
    ASSERT_EQ(openMessage(data), "(opened)");
    ZReadOnlyQuery &query = data.ZReadOnlyQueryFind;
    query.setSQL("SELECT CODE, NAME FROM OKUN WHERE NAME LIKE ?1 ORDER BY CODE");
    query.setParam(1, "%Услуги%");
    query.open();
    ASSERT_EQ(query.recordCount(), 100000);
    for (int row = 0; row < 100000; ++row, query.next())
        ASSERT_EQ(query.fieldValue("CODE"), (std::string(6 - std::to_string(row).size(), '0') + std::to_string(row)))
            << "row " << row;
    query.close();
    EXPECT_EQ(readonlyfiles::scratchBytesHeld(), 0u);
}

} // namespace

namespace {

// The engine's names for a database in memory and a temporary one name no file: the connection
// opens them as the engine does and makes nothing in the current folder.
TEST(ConnectionNames, TheEnginesOwnNamesMakeNoFile)
{
    TestDir dir;
    dir.installEngine();
    for (const std::string name : {":memory:", ""}) {
        ZConnection connection;
        connection.setLibraryLocation(platform::engineLibraryLocation());
        connection.setDatabase(name);
        connection.connect();
        EXPECT_TRUE(connection.Connected()) << name;
        connection.disconnect();
    }
    EXPECT_FALSE(std::filesystem::exists(":memory:"));
}

} // namespace
