/*
 * Checks the rows of the demo classifier against the rules its data must keep: form and order of
 * the codes, the hierarchy, control numbers, section names, the demo mark and letter case. Before
 * each test the fixture loads the engine, copies the whole table into memory through the SQLite
 * API and closes the database. The tests then work on plain strings and change nothing, so they
 * can run in any order. The helpers take codes apart by digit position and names by UTF-8 byte.
 */
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/testdir.h"
#include "import/entrychecks.h"
#include "tests/support/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One record as text. A null column arrives as an empty string, so the two cannot be told apart
// here.
struct Row
{
    std::string code;
    std::string name;
    std::string contr;
};

std::string columnText(sqlite3_stmt *stmt, int column)
{
    // The returned text belongs to the statement and lasts only until the next step or finalize,
    // hence the copy. Asking for the byte count after the text gives the length of its UTF-8 form.
    const SqliteApi &api = engine::api();
    const auto *text = reinterpret_cast<const char *>(api.column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(api.column_bytes(stmt, column))) : std::string();
}

// The demo classifier as the build laid it out, in rowid order.
class DemoDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.installEngine();
        // The function table is used right below, so the engine has to be loaded first.
        engine::load(platform::engineLibraryLocation());
        const SqliteApi &api = engine::api();
        sqlite3 *db = nullptr;
        const std::string file = OKUN_RUN_DIR "/BASE/okun.db";
        // Read-only mode does not create a missing file, so an absent demo database fails here
        // instead of looking like an empty one. SQLite can hand out a handle even when opening
        // fails, so it is closed on this path too.
        if (api.open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            api.close(db);
            // FAIL returns from SetUp, and the test body is then skipped.
            FAIL() << "cannot open " << file;
        }
        sqlite3_stmt *stmt = nullptr;
        if (api.prepare_v2(db, "SELECT CODE, NAME, CONTR FROM OKUN ORDER BY rowid", -1, &stmt, nullptr) != SQLITE_OK) {
            // The message belongs to the connection and has to be copied before the close.
            const std::string message = api.errmsg(db);
            api.close(db);
            FAIL() << message;
        }
        while (api.step(stmt) == SQLITE_ROW)
            m_rows.push_back({columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2)});
        api.finalize(stmt);
        api.close(db);
        // Without rows, the tests that loop over them would pass without checking anything.
        ASSERT_FALSE(m_rows.empty());
    }

    // Supplies the engine library only; the rows come from the database under OKUN_RUN_DIR.
    TestDir m_dir;
    std::vector<Row> m_rows;
};

bool isCode(const std::string &code)
{
    return code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
}

// The code of the level above: entry NNGSEE -> subgroup NNGS00 -> group NNG000 -> section NN0000.
std::string parentCode(const std::string &code)
{
    // The longest run of zeros has to be tested first, since 010000 also ends with 000 and 00. For
    // example, 019301 gives 019300, that gives 019000, that gives 010000, and a section gives an
    // empty string.
    if (code.ends_with("0000"))
        return {};
    if (code.ends_with("000"))
        return code.substr(0, 2) + "0000";
    if (code.ends_with("00"))
        return code.substr(0, 3) + "000";
    return code.substr(0, 4) + "00";
}

bool isEntry(const std::string &code) { return !code.ends_with("00"); }

// What every invented name begins with, so that the demo never passes for the published classifier.
const std::string demoMark = "Демо: ";

// А..Я and Ё at a byte position.
bool isCyrillicCapitalAt(const std::string &text, std::size_t at)
{
    // Text too short for a two-byte letter counts as no capital, which also keeps the reads in
    // range.
    if (text.size() < at + 2)
        return false;
    // char may be signed, so the bytes are converted before they are compared with values above
    // 0x7f.
    const auto first = static_cast<unsigned char>(text[at]);
    const auto second = static_cast<unsigned char>(text[at + 1]);
    return first == 0xd0 && ((second >= 0x90 && second <= 0xaf) || second == 0x81);
}

std::size_t characters(const std::string &text)
{
    // In UTF-8 each byte after the first of a character has the form 10xxxxxx. Leaving those out
    // counts characters: the demo mark has 10 bytes but 6 characters.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

TEST_F(DemoDatabase, CodesAreUniqueSixDigitCodesInHierarchicalOrder)
{
    std::set<std::string> seen;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const std::string &code = m_rows[i].code;
        // Later steps cut the code at fixed positions, so a malformed one ends the test here.
        ASSERT_TRUE(isCode(code)) << "row " << i << ": " << code;
        ASSERT_TRUE(seen.insert(code).second) << "twice: " << code;
        if (i > 0) {
            // All codes have six digits, so comparing them as text orders them as numbers.
            EXPECT_LT(m_rows[i - 1].code, code) << "row " << i;
        }
        const std::string parent = parentCode(code);
        if (!parent.empty()) {
            // seen holds just the rows read so far, so the parent has to come earlier, not merely
            // exist.
            EXPECT_TRUE(seen.contains(parent)) << code << " comes without its parent " << parent;
        }
    }
}

TEST_F(DemoDatabase, EveryControlNumberFollowsTheRule)
{
    for (const Row &row : m_rows)
        EXPECT_EQ(row.contr, std::to_string(controlNumber(row.code))) << row.code;
}

TEST_F(DemoDatabase, HoldsEverySectionAndEnoughEntries)
{
    const std::vector<std::pair<std::string, std::string>> sections{
        {"010000", "Бытовые услуги"},
        {"020000", "Услуги пассажирского транспорта"},
        {"030000", "Услуги связи"},
        {"040000", "Жилищные услуги"},
        {"050000", "Коммунальные услуги"},
        {"060000", "Услуги учреждений культуры"},
        {"070000", "Туристские и экскурсионные услуги"},
        {"080000", "Услуги физической культуры и спорта"},
        {"090000", "Медицинские услуги"},
        {"100000", "Санаторно-оздоровительные услуги"},
        {"110000", "Ветеринарные услуги"},
        {"120000", "Услуги правового характера"},
        {"130000", "Услуги банков"},
        {"140000", "Услуги в системе образования"},
        {"150000", "Услуги торговли и общественного питания"},
        {"160000", "Прочие услуги"},
    };
    for (const auto &[code, name] : sections) {
        const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&code](const Row &r) { return r.code == code; });
        // Ends the test before the iterator is dereferenced.
        ASSERT_NE(row, m_rows.end()) << "no section " << code;
        EXPECT_EQ(row->name, demoMark + name);
        // Each section reaches down to at least one entry.
        EXPECT_TRUE(std::any_of(m_rows.begin(), m_rows.end(), [&code](const Row &r) {
            return isEntry(r.code) && r.code.starts_with(code.substr(0, 2));
        })) << "section " << code << " has no entries";
    }
    EXPECT_GE(std::count_if(m_rows.begin(), m_rows.end(), [](const Row &r) { return isEntry(r.code); }), 300);
}

TEST_F(DemoDatabase, EveryNameNotFromThePublishedEditionIsMarkedAsADemonstration)
{
    const std::vector<std::pair<std::string, std::string>> published{
        {"019300", "Парикмахерские и косметические услуги, оказываемые организациями коммунально-бытового назначения"},
        {"019301", "Стрижка волос простая (машинкой)"},
    };
    for (const Row &row : m_rows) {
        const auto known = std::find_if(published.begin(), published.end(), [&row](const auto &p) { return p.first == row.code; });
        // The listed codes must match their text in full; all other names need the mark.
        if (known != published.end())
            EXPECT_EQ(row.name, known->second);
        else
            EXPECT_TRUE(row.name.starts_with(demoMark)) << row.code << " \"" << row.name << '"';
    }
}

TEST_F(DemoDatabase, NamesAreInSentenceCase)
{
    std::size_t longest = 0;
    for (const Row &row : m_rows) {
        EXPECT_TRUE(isCyrillicCapitalAt(row.name, 0)) << row.code << " \"" << row.name << '"';
        // A Cyrillic capital takes two bytes, so byte 2 is where the second character starts.
        EXPECT_FALSE(isCyrillicCapitalAt(row.name, 2)) << row.code << " \"" << row.name << '"';
        longest = std::max(longest, characters(row.name));
    }
    // Wide enough that the name column has to cut it.
    EXPECT_GE(longest, 90U);
}

} // namespace
