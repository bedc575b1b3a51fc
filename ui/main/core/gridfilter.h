#pragma once

#include "data/ztable.h"
#include "ui/main/core/filtercondition.h"
#include "ui/main/core/quickfiltervalues.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The grid's filtering of its table: the filter dialog's condition, the quick-filter choices
// and the switch that turns both on or off. It installs one record test on the table; a record
// passes when it meets the condition and, for every field with a quick-filter choice, its
// display text equals the choice byte for byte.
class GridFilter final
{
public:
    GridFilter() = default;
    ~GridFilter();
    GridFilter(const GridFilter &) = delete;
    GridFilter &operator=(const GridFilter &) = delete;

    // Takes over the table's record test; the previous table gets its test removed and its
    // filtering switched off; attaching the table already attached changes nothing. The table
    // must outlive the attachment.
    void attach(ZTable *table);
    [[nodiscard]] ZTable *table() const { return m_table; }

    // The switch, which is the table's; switching refreshes the table.
    void setFilteringOn(bool on);
    [[nodiscard]] bool filteringOn() const;
    // Applies the condition and the choices again.
    void apply();

    // The filter dialog's "Apply": the used rows become the condition and filtering is switched
    // on; with none, the condition is emptied and filtering is switched off.
    void applyFilterRows(std::span<const FilterRow> rows);
    // The used rows of the last "Apply", top-aligned, each row's connector being the join of
    // the condition after it, so that applying them again gives the same condition.
    [[nodiscard]] const std::vector<FilterRow> &lastRows() const { return m_lastRows; }
    [[nodiscard]] const FilterExpression &condition() const { return m_condition; }

    // Quick-filter choices by field; nullopt clears a field's choice. Takes effect at apply().
    void setQuickChoice(int field, std::optional<std::string> choice);
    [[nodiscard]] std::optional<std::string_view> quickChoice(int field) const;
    void clearQuickChoices();

    // Showing the quick-filter line: clears the choices; when the table is open, switches
    // filtering on and notes the records it then shows, of which each column's value list is
    // made (see QuickFilterRecords); afterwards the first record is current. With the table
    // closed no record is noted.
    [[nodiscard]] QuickFilterRecords showQuickFilter();

    // The record test the table runs.
    [[nodiscard]] bool passes(const ZTable &table, ZTable::Row row) const;

private:
    ZTable *m_table = nullptr;
    FilterExpression m_condition;
    std::vector<FilterRow> m_lastRows;
    std::vector<std::pair<int, std::string>> m_choices; // by field, ascending
};
