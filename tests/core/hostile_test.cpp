// Hostile texts in the search box and in the grid dialogs' text functions: very long texts,
// nothing but wildcards or spaces, emoji, right-to-left script, control characters, unpaired
// brackets. Each must give its plain answer, without an engine error and in bounded time.
#include "data/dataerror.h"
#include "data/dt1.h"
#include "data/platform.h"
#include "data/readingconfinement.h"
#include "tests/support/testdir.h"
#include "ui/main/core/classifiersearch.h"
#include "ui/main/core/filtercondition.h"
#include "ui/main/core/gridfind.h"
#include "ui/main/core/quickfiltervalues.h"
#include "ui/main/core/searchtext.h"
#include "ui/main/core/wildcard.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// times counts pieces, not bytes: repeat("я", 5000) is 10000 bytes long, as the letter takes two
// bytes in UTF-8. Zero times gives an empty text.
std::string repeat(const std::string &piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// One code point in four UTF-8 bytes, so code that counts bytes instead of characters shows up at
// once.
const std::string Emoji = "😀";
// Equal to the whole name in row 030000 below, so that a search for a complete field can hit it.
const std::string Arabic = "خدمات البريد";
// Ten thousand characters in 20000 bytes, all small letters, so the runs of capitals further down
// equal it only once case is folded.
const std::string TenThousandYa = repeat("я", 10000);
// The longest search text the engine's pattern limit lets through.
constexpr std::size_t LongestText = readingconfinement::likePatternLimit - 2;

// The order of the rows counts: the search cases expect the codes in this order, and the find
// cases name a record by its place here, from 0 for 010000 to 5 for 060000. The first row is the
// plain one that a later search for "связи" must still find. The control character is made by the
// engine's char(1), and the three spaces inside the last name are the only run of three in the
// table.
const char *const Classifier = "CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);"
                               "INSERT INTO OKUN VALUES"
                               "('010000', 'Услуги связи', '1'),"
                               "('020000', 'Ремонт 😀 обуви', '2'),"
                               "('030000', 'خدمات البريد', '3'),"
                               "('040000', 'Услуги [связи (почта', '4'),"
                               "('050000', 'Сто' || char(1) || 'п', '5'),"
                               "('060000', 'Три   пробела', '6');";

class HostileTest : public testing::Test
{
protected:
    // The database has to be made first, since openSequence() works on the file.
    void SetUp() override
    {
        m_dir.makeDatabase(Classifier);
        m_data.openSequence();
    }

    // Declared before m_data and therefore destroyed after it, so the tables are gone while the
    // folder object still exists.
    TestDir m_dir;
    TData1 m_data;
};

// --- The search box -------------------------------------------------------------------------

struct SearchCase
{
    // Becomes the ending of the test's name, so within its list it must be unique and hold only
    // ASCII letters, digits or underscores.
    const char *name;
    std::string text;
    // Either empty or two codes: the test indexes it with the press, and a single code would be
    // read past its end on the second one. A text with one hit therefore names that code twice.
    std::vector<std::string> landsOn; // the first two presses; none: nothing found
};

// GoogleTest finds this through the argument's type and prints the name when a case fails; without
// it the struct would be shown as raw bytes.
void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

// WithParamInterface is added to the fixture because HostileTest already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class HostileSearch : public HostileTest, public testing::WithParamInterface<SearchCase>
{
};

// Presses the search twice with one text. Where there are two hits the second press must move on
// to the next row; where there is one it must stay on it or come back to it, and where there is
// none it must fail both times.
TEST_P(HostileSearch, FindsWhatTheTextMeansAndNothingElse)
{
    const SearchCase &c = GetParam();
    // Carried from press to press: at 0 the search builds its query, then sets it to 1 so that the
    // next press goes on through the same result.
    std::int16_t started = 0;
    for (std::size_t press = 0; press < 2; ++press) {
        const bool found = classifierSearchStep(m_data, c.text, started);
        EXPECT_EQ(started, 1);
        if (c.landsOn.empty()) {
            EXPECT_FALSE(found);
            EXPECT_EQ(m_data.ZTableCODEVDT.recNo(), 0);
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(m_data.ZTableCODEVDT.currentValue(FieldCODE), c.landsOn[press]);
        }
    }
    // The text reached the engine as parameter values only: the table is still there.
    started = 0;
    EXPECT_TRUE(classifierSearchStep(m_data, "связи", started));
}

// A typed % or _ acts as a wildcard, so "%_%" and "_" fit every name and the two presses land on
// the first two rows. Brackets, the backslash and the apostrophe stand for themselves: "[связи"
// hits only 040000, and "\\" hits nothing. The engine's limit counts bytes, which is why the text
// of "я" has half as many letters as the ASCII one. A lone 0xD0 finds nothing although many of the
// Cyrillic letters in the names begin with that byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostileSearch,
    testing::Values(
        // The longest texts the engine takes: a '%' at each end makes them as long as its limit.
        SearchCase{"TheLongestText", repeat("я", LongestText / 2), {}},
        SearchCase{"TheLongestAsciiText", std::string(LongestText, 'a'), {}},
        SearchCase{"TheLongestRunOfPercentSigns", std::string(LongestText, '%'), {"010000", "020000"}},
        SearchCase{"OnlyWildcards", "%_%", {"010000", "020000"}},
        SearchCase{"ASingleUnderscore", "_", {"010000", "020000"}},
        SearchCase{"ThreeSpaces", "   ", {"060000", "060000"}},
        SearchCase{"OneSpace", " ", {"010000", "020000"}},
        SearchCase{"Emoji", Emoji, {"020000", "020000"}},
        SearchCase{"EmojiAlone", repeat(Emoji, 3), {}},
        SearchCase{"RightToLeft", "البريد", {"030000", "030000"}},
        SearchCase{"RightToLeftMarks", "\u200F\u202Eсвязи", {}},
        SearchCase{"AControlCharacter", "\x01", {"050000", "050000"}},
        SearchCase{"AnUnpairedBracket", "[связи", {"040000", "040000"}},
        SearchCase{"AClosingBracket", "(почта", {"040000", "040000"}},
        SearchCase{"ABackslash", "\\", {}},
        SearchCase{"AnApostrophe", "'", {}},
        SearchCase{"Statements", "'; DROP TABLE OKUN; --", {}},
        SearchCase{"ALoneLeadByte", "\xD0", {}},
        SearchCase{"InvalidBytes", "\xFF\xFE", {}}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// A text longer than the engine takes in a LIKE pattern is refused by the engine; the error
// goes to the error box and the next press builds the query again.
TEST_F(HostileTest, ATextBeyondTheEnginesPatternLimitIsItsError)
{
    std::int16_t started = 0;
    // The "я" adds two bytes to the longest text, so with a '%' at each end the pattern is two
    // bytes over the limit.
    const std::string text = std::string(LongestText, 'a') + "я";
    try {
        classifierSearchStep(m_data, text, started);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_STREQ(e.what(), "SQL Error: SQL logic error: LIKE or GLOB pattern too complex");
    }
    // Left at 1, it would make the next press step through a query that never ran.
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(classifierSearchStep(m_data, "связи", started));
}

// Only the first letter of the capitalised form stays a capital, hence one "Я" and 9999 "я". Each
// result is compared whole, all 20000 bytes of it.
TEST(HostileSearchText, TenThousandCapitalsGiveTenThousandSmallLetters)
{
    const searchtext::Variants v = searchtext::variants(repeat("Я", 10000));
    EXPECT_EQ(v.lower, TenThousandYa);
    EXPECT_EQ(v.capitalised, "Я" + repeat("я", 9999));
}

// --- The filter dialog's LIKE ---------------------------------------------------------------

struct PatternCase
{
    const char *name;
    std::string pattern;
    std::string text;
    bool matches;
};

void PrintTo(const PatternCase &c, std::ostream *os)
{
    *os << c.name;
}

// Wildcard works on strings alone, so these cases need neither a folder nor a database.
class HostilePattern : public testing::TestWithParam<PatternCase>
{
};

TEST_P(HostilePattern, Matches)
{
    const PatternCase &c = GetParam();
    EXPECT_EQ(Wildcard(c.pattern).matches(c.text), c.matches);
}

// A "]" right after "[" or "[!" is a member of the set and does not close it, so "[]]" matches
// "]", while in "[]" nothing closes the set and both characters are text.
// AStarRetriedAtEveryLetter is the costly one: trying about 5000 starting places with up to 5000
// letters each comes to some 25 million comparisons before the answer is no. The zero byte cases
// give their length, as a plain literal would end at the zero. A byte that is not UTF-8 counts as
// one character for "?".
INSTANTIATE_TEST_SUITE_P(
    Patterns, HostilePattern,
    testing::Values(
        // A "[" that nothing closes is an ordinary character, and so is everything after it.
        PatternCase{"AnOpeningBracket", "[", "[", true},
        PatternCase{"AnOpeningBracketIsNoSet", "[abc", "a", false},
        PatternCase{"AnOpeningBracketAndText", "[abc", "[ABC", true},
        PatternCase{"AnOpeningBracketAndNegation", "[!", "[!", true},
        PatternCase{"BracketsOnly", "[[[[", "[[[[", true},
        PatternCase{"AClosingBracket", "]", "]", true},
        PatternCase{"AnEmptyPairIsText", "[]", "[]", true},
        PatternCase{"ABracketAsTheMember", "[]]", "]", true},
        PatternCase{"NotABracket", "[!]]", "a", true},
        PatternCase{"AnOpeningBracketAsTheMember", "[[]", "[", true},
        PatternCase{"AnOpenRangeIsText", "[a-", "[A-", true},
        PatternCase{"AReversedRangeIsEmpty", "[z-a]", "m", false},
        PatternCase{"AStarThenABracket", "*[", "текст[", true},
        // Long runs: stars collapse, each "?" takes one character, however many bytes it has.
        PatternCase{"TenThousandStars", std::string(10000, '*'), TenThousandYa, true},
        PatternCase{"TenThousandQuestionMarks", std::string(10000, '?'), TenThousandYa, true},
        PatternCase{"OneQuestionMarkTooMany", std::string(10001, '?'), TenThousandYa, false},
        PatternCase{"AStarRetriedAtEveryLetter", "*" + repeat("я", 5000) + "b", TenThousandYa, false},
        PatternCase{"ManyStars", repeat("*я", 5000) + "*", TenThousandYa, true},
        PatternCase{"TenThousandLettersFolded", repeat("Я", 10000), TenThousandYa, true},
        PatternCase{"AnEmojiIsOneCharacter", "?", Emoji, true},
        PatternCase{"AnEmojiIsNotTwo", "??", Emoji, false},
        PatternCase{"EmojiInASet", "*[😀]*", "Ремонт 😀 обуви", true},
        PatternCase{"RightToLeft", "*البريد", Arabic, true},
        PatternCase{"RightToLeftIsNotReversed", "*ديربلا*", Arabic, false},
        PatternCase{"ControlCharacters", "\x01*\x7F", "\x01\t\r\n\x7F", true},
        PatternCase{"AZeroByte", std::string("a\0?", 3), std::string("a\0b", 3), true},
        PatternCase{"OnlySpaces", "   ", "   ", true},
        PatternCase{"OnlySpacesNotTwo", "   ", "  ", false},
        PatternCase{"InvalidBytes", "\xFF?", "\xFF\xFE", true}),
    [](const testing::TestParamInfo<PatternCase> &info) { return std::string(info.param.name); });

// --- The filter dialog's conditions, the find dialog and the quick filter's lists -----------

TEST(HostileFilter, ConditionsOnHostileOperandsAndValues)
{
    const std::string huge = repeat("Я", 10000);
    // Each connector joins its row to the next one, so the last row's has no effect. The rows are
    // combined strictly from the top down, And binding no tighter than Or.
    const std::vector<FilterRow> rows = {
        {0, " LIKE ", "[", FilterConnector::Or},
        {1, " = ", huge, FilterConnector::Or},
        {2, " > ", Emoji, FilterConnector::And},
        {2, " <> ", "\x01", FilterConnector::And},
    };
    const FilterExpression expression(usedConditions(rows));
    struct Record
    {
        std::optional<std::string> code, name, contr;
        bool passes;
    };
    // ((CODE LIKE "[" Or NAME = huge) Or CONTR > emoji) And CONTR <> \x01
    const std::vector<Record> records = {
        {"[", "", "😁", true},
        {"x", TenThousandYa, "\x02", true}, // equal in every letter but their case
        {"x", TenThousandYa + "я", "\x02", false},
        {"x", "", "😁", true},               // the next emoji is after the operand
        {"]", Arabic, "😀", false},          // the emoji is not after itself
        {"[", "", "\x01", false},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Record &r : records) {
        const bool passes = expression.matches([&](int field) -> std::optional<std::string_view> {
            // All branches are fields of the record itself, so no copy is made here and the view
            // returned below points into r, which outlives the call.
            const std::optional<std::string> &value = field == 0 ? r.code : field == 1 ? r.name : r.contr;
            return value ? std::optional<std::string_view>(*value) : std::nullopt;
        });
        EXPECT_EQ(passes, r.passes) << r.code.value_or("null") << " / " << r.contr.value_or("null");
    }
}

TEST_F(HostileTest, FindStepsWithHostileTexts)
{
    struct Case
    {
        std::string text;
        int field;
        bool partialKey;
        int lands; // the record; -1: nothing found, the current record stays
    };
    // With partialKey the text has to begin the field, so three spaces find nothing although the
    // last name has them in its middle. Without it the whole field must be equal, apart from case.
    // The star is an ordinary character here, unlike in the filter's patterns.
    const std::vector<Case> cases = {
        {TenThousandYa, FieldNAME, false, -1},
        {TenThousandYa, FieldNAME, true, -1},
        {"Ремонт 😀", FieldNAME, true, 1},
        {"РЕМОНТ 😀 ОБУВИ", FieldNAME, false, 1},
        {Arabic, FieldNAME, false, 2},
        {"Услуги [", FieldNAME, true, 3},
        {"Сто\x01", FieldNAME, true, 4},
        {"Три   ", FieldNAME, true, 5},
        {"   ", FieldNAME, true, -1},
        {"*", FieldNAME, false, -1},
        {"\xD0", FieldCODE, true, -1},
    };
    ZTable &table = m_data.ZTableCODEVDT;
    for (const Case &c : cases) {
        // Puts each case at record 0, so a miss, which leaves the record alone, is expected at
        // max(-1, 0) = 0.
        table.first();
        const bool found = findStep(table, {c.field, c.text, false, c.partialKey, FindDirection::All});
        // Cuts the 20000-byte texts down to 40 bytes in a failure message.
        EXPECT_EQ(found, c.lands >= 0) << c.text.substr(0, 40);
        EXPECT_EQ(table.recNo(), std::max(c.lands, 0)) << c.text.substr(0, 40);
    }
}

TEST(HostileQuickFilter, ListsHostileTextsOnceEachInFoldedOrder)
{
    QuickFilterValues values;
    const std::string longA = repeat("a", 10000);
    for (const std::string &text : {longA, repeat("A", 10000), longA + "b", Emoji, Arabic, std::string("\x01"),
                                    std::string("\0", 1), std::string("   "), std::string("\xFF"), std::string(), Emoji})
        values.add(text);
    // Eleven texts go in and nine come out: the emoji was added twice, and the two runs of "a" and
    // "A" fold to one value, shown in capitals. The order is that of the folded bytes, so the
    // empty text comes first, a prefix comes before its longer text, and 0xFF is last.
    const std::vector<std::string> expected = {std::string(), std::string("\0", 1), std::string("\x01"), "   ",
                                               repeat("A", 10000), longA + "b", Arabic, Emoji, "\xFF"};
    EXPECT_EQ(values.take(), expected);
}

// --- Stored values ------------------------------------------------------------------------

// Fields that hold no bytes at all still read every row: each value is empty, a null is null.
TEST(StoredValues, FieldsOfNoBytesReadEveryRow)
{
    TestDir dir;
    dir.makeDatabase("CREATE TABLE T (A TEXT, B TEXT); INSERT INTO T VALUES ('x', NULL), ('', 'yy'), (NULL, 'z');");
    // Declared before the table, which is given a pointer to it, so that it outlives the table.
    ZConnection connection;
    connection.setDatabase("BASE/okun.db");
    connection.setLibraryLocation(platform::engineLibraryLocation());
    ZTable table;
    table.setConnection(&connection);
    table.setTableName("T");
    // The zeros give the field no room for bytes, so even the stored 'x' must read as an empty
    // text.
    table.addField("A", 0, 0);
    table.addField("B", 0, 0);
    table.open();
    // Fatal on failure, because the loop below reads rows 0 to 2 without asking again.
    ASSERT_EQ(table.rowCountAll(), 3u);
    // One pair per inserted row, for A and B: ('x', NULL) gives {false, true}.
    const std::vector<std::pair<bool, bool>> nulls = {{false, true}, {false, false}, {true, false}};
    for (ZTable::Row row = 0; row < 3; ++row) {
        for (int field = 0; field < 2; ++field) {
            const bool null = field == 0 ? nulls[row].first : nulls[row].second;
            EXPECT_EQ(table.value(row, field), null ? std::nullopt : std::optional<std::string_view>(""))
                << "row " << row << " field " << field;
        }
    }
}

} // namespace
