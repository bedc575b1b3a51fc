// The text helpers that the published text's and the delimited files' readers share
// (import/sourcetext.h), each against cases written out by hand.
#include "import/sourcetext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sourcetext;

// A text and what a helper makes of it.
struct Made
{
    std::string_view text;
    std::string_view made;
};

// Blanks inside the text stay as they are, so "  a  b \t" gives "a  b" with both inner spaces. A
// no-break space has to be matched as the pair C2 A0: testing single bytes would cut a letter in
// half at either end.
TEST(SourceText, TrimTakesBlanksAndNoBreakSpacesOffBothEndsOnly)
{
    // The degree-sign literals are split before the C because a hex escape takes in the hex digits
    // that follow it, so "\xB0C" would be read as one escape.
    const Made cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"  a  b \t", "a  b"},
        {"\r\f\v x \r", "x"},
        {"\xC2\xA0 код \xC2\xA0", "код"},
        {" \xC2\xA0\xC2\xA0 x\xC2\xA0 \xC2\xA0", "x"},
        {"\xC2\xA0", ""},
        // Bytes that only look like a no-break space's: ° begins with C2, Р ends with A0.
        {"\xC2\xB0" "C", "\xC2\xB0" "C"},
        {"Р", "Р"},
        {" ПР ", "ПР"},
    };
    for (const Made &c : cases)
        EXPECT_EQ(trim(c.text), c.made) << '"' << c.text << '"';
}

// Runs at the ends vanish instead of becoming a space, and line breaks count as blanks: "a\nb \r\n
// c" gives "a b c".
TEST(SourceText, CollapsingMakesEveryRunOfBlanksOneSpace)
{
    const Made cases[] = {
        {"", ""}, {"one two", "one two"}, {"  a   b\t\tc  ", "a b c"}, {"a\nb \r\n c", "a b c"}, {"\xC2\xA0обуви ", "обуви"},
    };
    for (const Made &c : cases)
        EXPECT_EQ(collapsed(c.text), c.made) << '"' << c.text << '"';
    // A piece goes after one space, unless it is blank.
    std::string out = "x";
    // The blanks that begin the piece merge with the separating space, so "x" and "  y  z " join
    // without a double space.
    appendCollapsed(out, "  y  z ");
    EXPECT_EQ(out, "x y z");
    // A blank piece must leave the text untouched; adding the separator first would leave a space
    // at the end.
    appendCollapsed(out, " \t\xC2\xA0");
    EXPECT_EQ(out, "x y z");
    appendCollapsed(out, "\xC2\xA0обуви");
    EXPECT_EQ(out, "x y z обуви");
}

TEST(SourceText, DigitsAndWords)
{
    // Empty text has no digit and counts as false, so a caller need not test for an empty field
    // separately.
    EXPECT_FALSE(allDigits(""));
    EXPECT_TRUE(allDigits("0123456789"));
    EXPECT_FALSE(allDigits("12a"));
    EXPECT_FALSE(allDigits(" 1"));

    // The word has to be followed by the end of the text or by something that doesn't continue it,
    // which is why "Кодекс" fails although it begins with the same letters.
    EXPECT_TRUE(startsWithWord("Код КЧ", "Код"));
    EXPECT_TRUE(startsWithWord("Код", "Код"));
    EXPECT_FALSE(startsWithWord("Кодекс", "Код"));
    EXPECT_FALSE(startsWithWord("", "Код"));
}

TEST(SourceText, AnExcerptIsCutAfterSixtyBytesAtACharactersStart)
{
    // Each ж takes two bytes in UTF-8, so thirty of them are exactly sixty bytes and still fit
    // uncut.
    std::string cyrillic30;
    for (int i = 0; i < 30; ++i)
        cyrillic30 += "ж";
    const std::string cyrillic29 = cyrillic30.substr(0, 58);
    const struct
    {
        // These are owning strings because several cases are built from temporaries, and views of
        // those would dangle once the array is initialized.
        std::string text;
        std::string excerpt;
    } cases[] = {
        {"short", "short"},
        {std::string(60, 'a'), std::string(60, 'a')},
        {std::string(61, 'a'), std::string(60, 'a') + "..."},
        {cyrillic30, cyrillic30},
        {cyrillic30 + "ж", cyrillic30 + "..."},
        // The sixtieth byte ends in the middle of a letter, which goes whole.
        {"a" + cyrillic30, "a" + cyrillic29 + "..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(excerpt(c.text), c.excerpt) << c.text;
}

TEST(SourceText, BordersAndLineShapes)
{
    const struct
    {
        std::string_view text;
        bool box;
        // The length in bytes of the vertical border at that place, or 0 if there is none: 1 for
        // the ASCII bar, 3 for a box character. The ASCII bar is vertical without being a box
        // character, so the two answers are independent.
        std::size_t vertical;
    } characters[] = {
        {"|", false, 1},   {"│", true, 3}, {"┃", true, 3}, {"║", true, 3}, {"─", true, 0},
        {"═", true, 0},    {"┼", true, 0}, {"a", false, 0}, {"\xE2\x96\x80", false, 0}, // ▀, past the box characters
        {"\xE2\x94", false, 0},                                                            // cut short
    };
    for (const auto &c : characters) {
        EXPECT_EQ(isBoxAt(c.text, 0), c.box) << c.text;
        EXPECT_EQ(verticalAt(c.text, 0), c.vertical) << c.text;
    }

    const struct
    {
        std::string_view line;
        // Vertical borders with blanks between them are still Blank, while a form feed alone is a
        // Rule even though trim() takes it for a blank.
        LineShape shape;
    } lines[] = {
        {"", LineShape::Blank},          {"   \t", LineShape::Blank},       {"│      │  │      │", LineShape::Blank},
        {"|  |  |", LineShape::Blank},   {"\xC2\xA0 \t", LineShape::Blank}, {"├──────┼──┤", LineShape::Rule},
        {"+----+--+", LineShape::Rule},  {"====", LineShape::Rule},         {"____", LineShape::Rule},
        {"\f", LineShape::Rule},         {"│ 01 │", LineShape::Cells},      {"  x", LineShape::Cells},
        {"│ ▀ │", LineShape::Cells},
    };
    for (const auto &c : lines)
        EXPECT_EQ(shapeOf(c.line), c.shape) << '"' << c.line << '"';
}

TEST(SourceText, ALineIsSplitIntoCodeControlNumberAndName)
{
    const struct
    {
        std::string_view line;
        // A part that isn't recognized is left empty and its text stays in the name: in "011000
        // 123 имя" three digits are too long for a control number, so the name is "123 имя".
        // Without borders an indented line has no code at all, but between borders blanks around
        // the code are dropped.
        std::string_view code, contr, name;
    } cases[] = {
        // Between borders.
        {"│011000│ 5 │Ремонт обуви│", "011000", "5", "Ремонт обуви"},
        {"|011000|5|Name|", "011000", "5", "Name"},
        {"011000|5|Имя", "011000", "5", "Имя"},
        {"  ║ 011000 ║ 5 ║ Имя ║  ", "011000", "5", "Имя"},
        {"│011000│ 5 │Имя │ с чертой│", "011000", "5", "Имя │ с чертой"},
        {"│011000│Имя│", "011000", "", "Имя"},
        {"│      │  │Продолжение│", "", "", "Продолжение"},
        {"│ 011000 5 Имя │", "011000", "5", "Имя"},
        // In spaces and tabs.
        {"011000 5 Ремонт обуви", "011000", "5", "Ремонт обуви"},
        {"011000\t05\tИмя", "011000", "05", "Имя"},
        {"011000 123 имя", "011000", "", "123 имя"},
        {"011000", "011000", "", ""},
        {"0110001 Имя", "0110001", "", "Имя"},
        {"01100x 5 y", "01100", "", "x 5 y"},
        {"1234 5 x", "", "", "1234 5 x"},
        {"  011000 5 отступ", "", "", "011000 5 отступ"},
        {"Ремонт", "", "", "Ремонт"},
    };
    for (const auto &c : cases) {
        const Cells cells = splitCells(c.line);
        EXPECT_EQ(cells.code, c.code) << c.line;
        EXPECT_EQ(cells.contr, c.contr) << c.line;
        EXPECT_EQ(cells.name, c.name) << c.line;
    }
}

TEST(SourceText, ColumnTitlesAndTheHeaderTheyMake)
{
    const struct
    {
        std::string_view title;
        // Titles match whatever their case, Cyrillic included, and with runs of blanks collapsed;
        // "Codes" shows that a longer word is not taken for its beginning.
        std::optional<Column> column;
    } titles[] = {
        {"Код", ColumnCode},          {" КОД ", ColumnCode},          {"code", ColumnCode},
        {"КЧ", ColumnContr},          {"Контрольное  число", ColumnContr}, {"CONTR", ColumnContr},
        {"Наименование услуги", ColumnName}, {"name", ColumnName},    {"Цена", std::nullopt},
        {"Codes", std::nullopt},      {"", std::nullopt},
    };
    for (const auto &c : titles)
        EXPECT_EQ(columnByTitle(c.title), c.column) << c.title;

    const struct
    {
        std::string_view line;
        // No value means that the line is not a delimited file's header. One title is not enough,
        // as "CODE;x" shows.
        std::optional<char> separator;
    } headers[] = {
        {"CODE;CONTR;NAME", ';'},
        {"code,name", ','},
        {"Код\tНаименование", '\t'},
        // The published text's own titles stay the published text's.
        {"Код\tКЧ\tНаименование", std::nullopt},
        {"011000;5;Ремонт обуви", std::nullopt},
        {"CODE;x", std::nullopt},
        // Split at ';', no field is a title; at ',', two are.
        {"CODE,NAME;x", ','},
    };
    for (const auto &c : headers)
        EXPECT_EQ(headerSeparator(c.line), c.separator) << c.line;
}

} // namespace
