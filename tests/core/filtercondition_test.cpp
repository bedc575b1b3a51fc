/*
 * Tests the filter logic on its own, without a table or a database. It follows the path from the
 * dialog to a decision: operation texts become operations, rows become a list of conditions, a
 * FilterTest checks one value, and a FilterExpression combines the conditions for a record. Values
 * are optional texts throughout, so that null stays distinct from empty text. Most tests are
 * tables of cases, each with its expected result.
 */
#include "ui/main/core/filtercondition.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Value = std::optional<std::string_view>;
using Record = std::array<Value, 3>;

// Short names that keep the case tables below readable.
constexpr auto And = FilterConnector::And;
constexpr auto Or = FilterConnector::Or;

} // namespace

// Lets GoogleTest print a condition readably when a comparison fails. It is found through the
// namespace of FilterCondition, so it has to stand outside the unnamed namespace.
void PrintTo(const FilterCondition &c, std::ostream *out)
{
    *out << "{field " << c.field << ',' << filterOperationText(c.operation) << "'" << c.operand << "' "
         << (c.join == And ? "And" : "Or") << '}';
}

namespace {

TEST(FilterOperation, ReadsExactlyTheNineDialogTexts)
{
    for (std::string_view text : filterOperationTexts) {
        const std::optional<FilterOperation> operation = filterOperationFromText(text);
        // The next line dereferences the result, so a text that is not recognised ends the test.
        ASSERT_TRUE(operation) << text;
        EXPECT_EQ(filterOperationText(*operation), text);
    }
    EXPECT_EQ(filterOperationFromText(" LIKE "), FilterOperation::Like);
    EXPECT_EQ(filterOperationFromText(" IS NOT NULL "), FilterOperation::IsNotNull);
    // The blanks belong to the text and letter case matters, so near misses are refused, not
    // trimmed or folded.
    for (std::string_view text : {"=", " =", "LIKE", " like ", " IS NULL", ""})
        EXPECT_FALSE(filterOperationFromText(text)) << '"' << text << '"';
    EXPECT_FALSE(filterOperationTakesOperand(FilterOperation::IsNull));
    EXPECT_FALSE(filterOperationTakesOperand(FilterOperation::IsNotNull));
    EXPECT_TRUE(filterOperationTakesOperand(FilterOperation::Like));
}

TEST(FilterRows, UsesRowsWithAFieldAndAnOperandJoinedByTheConnectorAbove)
{
    // A row's connector points down to the next row, while a condition's join points up to the
    // condition before it. The remarks count rows from 1, so "row 3" is rows[2].
    std::array<FilterRow, 9> rows;
    rows[0] = {-1, " = ", "", Or};             // blank
    rows[1] = {0, " LIKE ", "01*", And};       // used
    rows[2] = {1, " = ", "", Or};              // no operand: not used
    // The connector comes from the row directly above even though that row is not used itself. The
    // And of rows[1], the last used row, plays no part.
    rows[3] = {2, " IS NULL ", "", And};       // used, joined by row 3's Or
    rows[4] = {1, " IS NOT NULL ", "x", Or};   // used, operand dropped
    rows[5] = {-1, " = ", "5", Or};            // no field: not used
    rows[6] = {2, "=", "5", And};              // not one of the operations: not used
    rows[7] = {2, " <> ", "5", Or};            // used, joined by row 7's And
    rows[8] = {0, " >= ", "02", Or};           // used, joined by row 8's Or

    // The first condition has nothing before it and is expected with And, although the blank row
    // above it says Or.
    const std::vector<FilterCondition> expected = {
        {0, FilterOperation::Like, "01*", And},
        {2, FilterOperation::IsNull, "", Or},
        {1, FilterOperation::IsNotNull, "", And},
        {2, FilterOperation::NotEqual, "5", And},
        {0, FilterOperation::GreaterEqual, "02", Or},
    };
    EXPECT_EQ(usedConditions(rows), expected);

    // Rows in their default state give no conditions.
    const std::array<FilterRow, 9> cleared{};
    EXPECT_TRUE(usedConditions(cleared).empty());
}

TEST(FilterTest, ComparesFoldedTextsAndTreatsNullApart)
{
    struct Case
    {
        FilterOperation operation;
        std::string_view operand;
        Value value;
        bool holds;
    };
    using enum FilterOperation;
    // The value stands on the left of the operation and the operand on the right: Greater with
    // operand "А" and value "б" asks whether "б" is greater than "А". Both sides are folded first.
    // In "9" against "10" the first characters decide, so "9" is the greater.
    const Case cases[] = {
        {Equal, "москва", "МОСКВА", true},
        {Equal, "Moscow", "MOSCOW", true},
        {Equal, "ёлка", "елка", false},
        {Equal, "01", "012", false},
        {NotEqual, "ABC", "abc", false},
        {NotEqual, "abc", "abd", true},
        {Greater, "А", "б", true},
        {Greater, "б", "Б", false},
        {Greater, "9", "10", false},          // texts, not numbers
        {Less, "9", "10", true},
        {Less, "я", "ё", false},              // by code point: ё comes after я
        {GreaterEqual, "ABC", "abc", true},
        {GreaterEqual, "b", "a", false},
        {LessEqual, "abc", "ABC", true},
        {LessEqual, "a", "b", false},
        {Like, "01*", "0123", true},
        {Like, "01*", "1012", false},
        {Like, "*СВЯЗ?", "услуги связи", true},
        {Like, "[0-4]*", "5", false},
        {Equal, "", "", true},
        // A null value has no text: every comparison fails, " <> " and " LIKE " included.
        {Equal, "", std::nullopt, false},
        {NotEqual, "x", std::nullopt, false},
        {Less, "x", std::nullopt, false},
        {Like, "*", std::nullopt, false},
        {IsNull, "", std::nullopt, true},
        {IsNull, "", "", false},              // an empty text is a value
        {IsNotNull, "", std::nullopt, false},
        {IsNotNull, "", "", true},
    };
    for (const Case &c : cases) {
        // holds receives the value directly, so the field number and the connector given here do
        // not affect the result.
        const FilterTest test({0, c.operation, std::string(c.operand), And});
        EXPECT_EQ(test.holds(c.value), c.holds)
            << filterOperationText(c.operation) << " operand " << c.operand << " value " << c.value.value_or("<null>");
    }
}

// Conditions "field i IS NOT NULL" make each condition's truth the record's choice.
FilterCondition present(int field, FilterConnector join = And)
{
    // The empty operand is enough, because this operation takes none.
    return {field, FilterOperation::IsNotNull, "", join};
}

// Any text will do for true, since these conditions only ask whether a value is there.
constexpr Value T = "x";
constexpr Value F = std::nullopt;

TEST(FilterExpression, JoinsStrictlyFromLeftToRight)
{
    struct Case
    {
        std::vector<FilterCondition> conditions;
        Record record;
        bool matches;
    };
    // No conditions at all match any record. The cases that mix And with Or show that And does not
    // bind tighter: for T, F, F the expression "0 Or 1 And 2" is (T Or F) And F, which is false,
    // whereas And first would give T Or (F And F), which is true.
    const Case cases[] = {
        {{}, {F, F, F}, true},
        {{present(0)}, {T, F, F}, true},
        {{present(1)}, {T, F, F}, false},
        {{present(0), present(1, Or), present(2, And)}, {T, F, F}, false}, // (T Or F) And F
        {{present(0), present(1, Or), present(2, And)}, {T, T, F}, false},
        {{present(0), present(1, Or), present(2, And)}, {F, T, T}, true},
        {{present(0), present(1, And), present(2, Or)}, {F, F, T}, true},  // (F And F) Or T
        {{present(0), present(1, And), present(2, Or)}, {T, F, F}, false},
        {{present(0), present(1, And), present(2, And)}, {T, T, T}, true},
        {{present(0), present(1, Or), present(2, Or)}, {F, F, F}, false},
        {{present(0), present(1, Or), present(2, And), present(0, Or), present(1, And)}, {T, F, F}, false},
        {{present(0), present(1, Or), present(2, And), present(0, Or)}, {T, F, F}, true},
    };
    // The index is kept to name the failing case, as the conditions alone would be hard to
    // recognise.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const FilterExpression expression(c.conditions);
        // The expression asks for values by field number through this callback and knows nothing
        // of how a record is stored.
        EXPECT_EQ(expression.matches([&](int field) { return c.record[static_cast<std::size_t>(field)]; }), c.matches)
            << "case " << i;
    }
}

TEST(FilterExpression, ReadsTheConditionsFields)
{
    // Reads as (code begins with 01 And control number is 5) Or name contains "связи".
    const std::vector<FilterCondition> conditions = {
        {0, FilterOperation::Like, "01*", And},
        {2, FilterOperation::Equal, "5", And},
        {1, FilterOperation::Like, "*связи*", Or},
    };
    const FilterExpression expression(conditions);
    EXPECT_EQ(expression.conditions(), conditions);
    EXPECT_FALSE(expression.empty());

    const auto matches = [&](Record record) {
        return expression.matches([&](int field) { return record[static_cast<std::size_t>(field)]; });
    };
    // Meets the first two conditions; the next two records each break one of them and have no
    // matching name to make up for it.
    EXPECT_TRUE(matches({"012000", "Бытовые услуги", "5"}));
    EXPECT_FALSE(matches({"012000", "Бытовые услуги", "4"}));
    EXPECT_FALSE(matches({"022000", "Бытовые услуги", "5"}));
    EXPECT_TRUE(matches({"022000", "Услуги СВЯЗИ", "4"}));
    // The null code and control number fail their conditions, but the last Or still lets the name
    // decide.
    EXPECT_TRUE(matches({std::nullopt, "услуги связи", std::nullopt}));
    EXPECT_FALSE(matches({std::nullopt, std::nullopt, std::nullopt}));
}

} // namespace
