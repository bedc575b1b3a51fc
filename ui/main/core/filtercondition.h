#pragma once

#include "ui/main/core/wildcard.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The filter dialog's conditions and their test of one record.
enum class FilterOperation { Equal, Greater, Less, GreaterEqual, LessEqual, NotEqual, Like, IsNull, IsNotNull };
enum class FilterConnector { And, Or };

// The operations as the dialog lists and names them, in FilterOperation order.
inline constexpr std::array<std::string_view, 9> filterOperationTexts = {
    " = ", " > ", " < ", " >= ", " <= ", " <> ", " LIKE ", " IS NULL ", " IS NOT NULL ",
};

[[nodiscard]] std::optional<FilterOperation> filterOperationFromText(std::string_view text);
[[nodiscard]] std::string_view filterOperationText(FilterOperation operation);
[[nodiscard]] bool filterOperationTakesOperand(FilterOperation operation);

// One row of the dialog as the user left it; the connector joins it to the row below.
struct FilterRow
{
    int field = -1; // -1: blank
    std::string operation{filterOperationTexts[0]};
    std::string operand;
    FilterConnector connector = FilterConnector::And;
};

// A used row: a field, an operation, and an operand unless the operation takes none.
struct FilterCondition
{
    int field = -1;
    FilterOperation operation = FilterOperation::Equal;
    std::string operand;
    FilterConnector join = FilterConnector::And; // to the conditions before it; unused for the first

    bool operator==(const FilterCondition &) const = default;
};

// The used rows in order, each joined by the connector of the dialog row directly above it
// (the first one by And, which has no effect).
[[nodiscard]] std::vector<FilterCondition> usedConditions(std::span<const FilterRow> rows);

// A condition on a field value (nullopt for null). The comparisons fold letter case (see
// textfold) and order by code point; " LIKE " matches the whole text against a Wildcard.
// A null value fails every comparison, " <> " and " LIKE " included: it has no text to
// compare; only " IS NULL " holds for it.
class FilterTest final
{
public:
    explicit FilterTest(FilterCondition condition);

    [[nodiscard]] const FilterCondition &condition() const { return m_condition; }
    [[nodiscard]] bool holds(std::optional<std::string_view> value) const;

private:
    FilterCondition m_condition;
    std::optional<Wildcard> m_pattern;
};

// The joined conditions, evaluated strictly from left to right with equal weight for And and
// Or: c1 Or c2 And c3 is (c1 Or c2) And c3. Without conditions every record passes.
class FilterExpression final
{
public:
    FilterExpression() = default;
    explicit FilterExpression(std::span<const FilterCondition> conditions);

    [[nodiscard]] bool empty() const { return m_tests.empty(); }
    [[nodiscard]] std::vector<FilterCondition> conditions() const;

    // fieldValue(int field) returns the record's value of that field, nullopt for null.
    template<typename FieldValue>
    [[nodiscard]] bool matches(FieldValue &&fieldValue) const
    {
        bool result = true;
        for (std::size_t i = 0; i < m_tests.size(); ++i) {
            const FilterTest &test = m_tests[i];
            const bool join = test.condition().join == FilterConnector::Or;
            if (i > 0 && result == join)
                continue; // (true Or c) and (false And c) do not depend on c
            result = test.holds(fieldValue(test.condition().field));
        }
        return result;
    }

private:
    std::vector<FilterTest> m_tests;
};
