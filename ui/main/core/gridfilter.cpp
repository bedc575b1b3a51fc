/*
 * Holds two filters, the dialog's condition and the choices by field, which the table consults
 * through one callback, passes(). Changing them alters only the state here; the records shown
 * follow once the table is refreshed or its filtering switched. applyFilterRows() and
 * showQuickFilter() do that themselves, while setQuickChoice() leaves it to apply().
 */
#include "ui/main/core/gridfilter.h"

#include "ui/main/core/gridfind.h"

#include <algorithm>

GridFilter::~GridFilter()
{
    // The installed test captures this, so it must leave the table before the members are gone.
    attach(nullptr);
}

void GridFilter::attach(ZTable *table)
{
    if (m_table == table)
        return;
    if (m_table) {
        m_table->setFilterRecord({});
        m_table->setFiltered(false);
    }
    m_table = table;
    if (m_table)
        m_table->setFilterRecord([this](const ZTable &t, ZTable::Row row) { return passes(t, row); });
}

void GridFilter::setFilteringOn(bool on)
{
    if (m_table)
        m_table->setFiltered(on);
}

bool GridFilter::filteringOn() const
{
    return m_table && m_table->Filtered();
}

void GridFilter::apply()
{
    if (m_table)
        m_table->refresh();
}

void GridFilter::applyFilterRows(std::span<const FilterRow> rows)
{
    const std::vector<FilterCondition> conditions = usedConditions(rows);
    m_condition = FilterExpression(conditions);
    m_lastRows.clear();
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const FilterCondition &c = conditions[i];
        // A join belongs to the later condition but the dialog keeps it on the row above, so it
        // moves up one: a, Or b, And c gives rows with Or, And, And.
        m_lastRows.push_back({
            c.field,
            std::string(filterOperationText(c.operation)),
            c.operand,
            i + 1 < conditions.size() ? conditions[i + 1].join : FilterConnector::And,
        });
    }
    if (!m_table)
        return;
    if (conditions.empty()) {
        m_table->setFiltered(false);
    } else if (m_table->Filtered()) {
        m_table->refresh();
    } else {
        m_table->setFiltered(true);
    }
}

void GridFilter::setQuickChoice(int field, std::optional<std::string> choice)
{
    // Keeps m_choices ascending with one entry per field; the same position serves lookup and
    // insertion.
    const auto at = std::lower_bound(m_choices.begin(), m_choices.end(), field,
                                     [](const auto &entry, int f) { return entry.first < f; });
    const bool present = at != m_choices.end() && at->first == field;
    if (!choice) {
        if (present)
            m_choices.erase(at);
    } else if (present) {
        at->second = std::move(*choice);
    } else {
        m_choices.insert(at, {field, std::move(*choice)});
    }
}

std::optional<std::string_view> GridFilter::quickChoice(int field) const
{
    for (const auto &[f, text] : m_choices)
        if (f == field)
            return text;
    return std::nullopt;
}

void GridFilter::clearQuickChoices()
{
    m_choices.clear();
}

QuickFilterRecords GridFilter::showQuickFilter()
{
    // Cleared before the refresh below, so that no earlier choice narrows the records noted.
    clearQuickChoices();
    if (!m_table || !m_table->Active())
        return {};
    ZTable &table = *m_table;
    TableWalk walk(table);
    if (table.Filtered())
        table.refresh();
    else
        table.setFiltered(true);
    QuickFilterRecords records(table);
    table.first();
    return records;
}

bool GridFilter::passes(const ZTable &table, ZTable::Row row) const
{
    // Choices compare the display text, the condition the field's value. An empty choice still
    // filters: only an empty display text equals it.
    for (const auto &[field, text] : m_choices)
        if (table.displayText(row, field) != text)
            return false;
    return m_condition.matches([&](int field) { return table.value(row, field); });
}
