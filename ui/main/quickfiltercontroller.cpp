/*
 * Joins the grid's model, title row and filtering into a quick-filter line with drop-down lists.
 * Showing the line notes the records the filter hands back, and a column's values are made from
 * them on first request. A drop-down opens on those values, and the row chosen in it comes back
 * through setChoice(), which stores the choice in the filtering and has it applied. The table is
 * reached through the model, and the noted records count only while it is the same table they came
 * from.
 */
#include "ui/main/quickfiltercontroller.h"

#include "data/ztable.h"
#include "ui/guard.h"
#include "ui/main/core/gridfilter.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridmodel.h"

#include <QWidget>

#include <algorithm>

// There is one value list per column, sized here and not resized later, so a reference returned by
// values() keeps naming the same vector.
QuickFilterController::QuickFilterController(QWidget &grid, std::vector<GridColumn> &columns, GridModel &model,
                                             GridHeader &titles, GridFilter &filter)
    : m_grid(grid), m_columns(columns), m_model(model), m_titles(titles), m_filter(filter), m_values(columns.size())
{
}

void QuickFilterController::attachFilter()
{
    if (ZTable *table = m_model.table())
        m_filter.attach(table);
}

void QuickFilterController::setLineShown(bool shown)
{
    m_lineShown = shown;
    m_titles.setFilterLineShown(shown);
}

void QuickFilterController::hideLine()
{
    setLineShown(false);
    closeList();
}

void QuickFilterController::closeList()
{
    if (m_list)
        m_list->close();
}

void QuickFilterController::show()
{
    setLineShown(true);
    // The order matters: the open list closes before the values it shows are emptied, and the old
    // records go before the new ones are noted, since forgetValues() would wipe those too.
    closeList();
    forgetValues();
    attachFilter();
    m_records = m_filter.showQuickFilter();
    m_recordsTable = m_filter.table();
    for (size_t column = 0; column < m_columns.size(); ++column)
        m_model.filterChanged(static_cast<int>(column));
}

void QuickFilterController::hide()
{
    hideLine();
    attachFilter();
    m_filter.setFilteringOn(false);
}

void QuickFilterController::forgetValues()
{
    // Emptied in place: a list that is closing still refers to them.
    for (ValueList &list : m_values) {
        list.made = false;
        list.values = {};
    }
    m_records = {};
    m_recordsTable = nullptr;
}

const std::vector<std::string_view> &QuickFilterController::values(int column)
{
    static const std::vector<std::string_view> none;
    if (column < 0 || column >= static_cast<int>(m_values.size()))
        return none;
    ValueList &list = m_values[static_cast<size_t>(column)];
    const ZTable *table = m_model.table();
    // Records noted from another table are not used; the column then stays unmade, so a later call
    // tries again.
    if (!list.made && table && table == m_recordsTable) {
        const int field = m_model.fieldOf(column);
        if (field >= 0)
            list.values = m_records.values(*table, field);
        // Set for a column without a field too: its empty list stands until forgetValues().
        list.made = true;
    }
    return list.values;
}

std::optional<QString> QuickFilterController::choice(int column) const
{
    const std::optional<std::string_view> choice = m_model.quickChoice(column);
    if (!choice)
        return std::nullopt;
    return QString::fromUtf8(choice->data(), static_cast<qsizetype>(choice->size()));
}

void QuickFilterController::setChoice(int column, std::optional<std::string> choice)
{
    const int field = m_model.fieldOf(column);
    if (field < 0)
        return;
    if (choice && choice->empty())
        choice.reset();
    m_filter.setQuickChoice(field, std::move(choice));
    m_model.filterChanged(column);
    // With the table closed the choice is still stored and its title cell redrawn; only the
    // filtering has to wait.
    if (!m_model.table())
        return;
    attachFilter();
    m_filter.apply();
}

void QuickFilterController::openList(int column)
{
    if (!m_model.table() || !m_lineShown || column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    closeList();
    const GridColumn &settings = m_columns[static_cast<size_t>(column)];
    const std::vector<std::string_view> &values = this->values(column);
    int currentRow = 0;
    if (const std::optional<std::string_view> choice = m_model.quickChoice(column)) {
        // Row 0 is the empty value, so list rows run one ahead of the values: a choice found at
        // position 1 opens on row 2. A choice that is not among the values opens on row 0.
        const auto at = std::find(values.begin(), values.end(), *choice);
        if (at != values.end())
            currentRow = static_cast<int>(at - values.begin()) + 1;
    }
    auto *list =
        new QuickFilterList(values, settings.filterEmptyValue, settings.filterEmptyItalic, currentRow, &m_grid);
    m_list = list;
    QObject::connect(list, &QuickFilterList::chosen, &m_grid, [this, column](int row) {
        guarded([&] {
            // The values are fetched again at the time of choosing. Row 2 gives shown[1], copied
            // into a string of its own; row 0, or a row past the end, clears the choice.
            const std::vector<std::string_view> &shown = this->values(column);
            if (row <= 0 || row > static_cast<int>(shown.size()))
                setChoice(column, std::nullopt);
            else
                setChoice(column, std::string(shown[static_cast<size_t>(row - 1)]));
        });
    });
    const QRect cell = m_titles.filterCellRect(column);
    const QRect global(m_titles.viewport()->mapToGlobal(cell.topLeft()), cell.size());
    list->popup(global, settings.filterDropDownRows > 0 ? settings.filterDropDownRows : gridFilterDefaultRows);
}
