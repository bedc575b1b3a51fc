/*
 * Turns the rows of the filter dialog into conditions and tests field values against them.
 * usedConditions drops incomplete rows and settles the connectors; FilterExpression then keeps one
 * FilterTest per condition, and its matches template combines their results.
 */
#include "ui/main/core/filtercondition.h"

#include "ui/main/core/textfold.h"

#include <utility>

std::optional<FilterOperation> filterOperationFromText(std::string_view text)
{
    for (std::size_t i = 0; i < filterOperationTexts.size(); ++i) {
        // The match is exact, surrounding spaces included: "=" without them gives nullopt.
        if (filterOperationTexts[i] == text)
            return static_cast<FilterOperation>(i);
    }
    return std::nullopt;
}

std::string_view filterOperationText(FilterOperation operation)
{
    return filterOperationTexts[static_cast<std::size_t>(operation)];
}

bool filterOperationTakesOperand(FilterOperation operation)
{
    return operation != FilterOperation::IsNull && operation != FilterOperation::IsNotNull;
}

std::vector<FilterCondition> usedConditions(std::span<const FilterRow> rows)
{
    std::vector<FilterCondition> conditions;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FilterRow &row = rows[i];
        const std::optional<FilterOperation> operation = filterOperationFromText(row.operation);
        if (row.field < 0 || !operation)
            continue;
        const bool takesOperand = filterOperationTakesOperand(*operation);
        // An empty operand makes the row unused, so a comparison with empty text cannot be
        // expressed here.
        if (takesOperand && row.operand.empty())
            continue;
        // The connector comes from the row directly above even if that row was skipped: a used row
        // with Or, a blank row with And, then a used row gives And. A non-empty `conditions` means
        // i is at least 1, so i - 1 is in range.
        conditions.push_back({
            row.field,
            *operation,
            takesOperand ? row.operand : std::string(),
            conditions.empty() ? FilterConnector::And : rows[i - 1].connector,
        });
    }
    return conditions;
}

FilterTest::FilterTest(FilterCondition condition) : m_condition(std::move(condition))
{
    // The pattern is built once here rather than for every value tested. It reads m_condition
    // because the parameter has already been moved from.
    if (m_condition.operation == FilterOperation::Like)
        m_pattern.emplace(m_condition.operand);
}

bool FilterTest::holds(std::optional<std::string_view> value) const
{
    // The null tests come first, since the check below fails every null value.
    switch (m_condition.operation) {
    case FilterOperation::IsNull:
        return !value;
    case FilterOperation::IsNotNull:
        return value.has_value();
    default:
        break;
    }
    if (!value)
        return false;
    if (m_pattern)
        return m_pattern->matches(*value);
    // Values are compared as text, not as numbers: "10" is less than "9".
    const int order = textfold::compareFolded(*value, m_condition.operand);
    switch (m_condition.operation) {
    case FilterOperation::Equal:
        return order == 0;
    case FilterOperation::Greater:
        return order > 0;
    case FilterOperation::Less:
        return order < 0;
    case FilterOperation::GreaterEqual:
        return order >= 0;
    case FilterOperation::LessEqual:
        return order <= 0;
    case FilterOperation::NotEqual:
        return order != 0;
    default:
        return false;
    }
}

FilterExpression::FilterExpression(std::span<const FilterCondition> conditions)
{
    m_tests.reserve(conditions.size());
    for (const FilterCondition &condition : conditions)
        m_tests.emplace_back(condition);
}

std::vector<FilterCondition> FilterExpression::conditions() const
{
    std::vector<FilterCondition> result;
    result.reserve(m_tests.size());
    for (const FilterTest &test : m_tests)
        result.push_back(test.condition());
    return result;
}
