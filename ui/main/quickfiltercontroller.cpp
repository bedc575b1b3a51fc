#include "ui/main/quickfiltercontroller.h"

#include "data/datasource.h"
#include "data/ztable.h"
#include "ui/guard.h"
#include "ui/main/core/gridfilter.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridmodel.h"

#include <QWidget>

#include <algorithm>

QuickFilterController::QuickFilterController(QWidget &grid, std::vector<GridColumn> &columns, GridModel &model,
                                             GridHeader &titles, GridFilter &filter)
    : m_grid(grid), m_columns(columns), m_model(model), m_titles(titles), m_filter(filter), m_values(columns.size())
{
}

ZTable *QuickFilterController::dataSet() const
{
    DataSource *source = m_model.dataSource();
    return source ? source->DataSet() : nullptr;
}

void QuickFilterController::attachFilter()
{
    if (m_filter.table() != dataSet())
        m_filter.attach(dataSet());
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
    for (size_t column = 0; column < m_columns.size(); ++column) {
        m_columns[column].filterChoice.reset();
        m_model.filterChanged(static_cast<int>(column));
    }
    closeList();
    forgetValues();
    attachFilter();
    m_records = m_filter.showQuickFilter();
    m_recordsTable = m_filter.table();
}

void QuickFilterController::hide()
{
    hideLine();
    if (!dataSet())
        return;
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
    if (!list.made && table && table == m_recordsTable) {
        const int field = m_model.fieldOf(column);
        if (field >= 0)
            list.values = m_records.values(*table, field);
        list.made = true;
    }
    return list.values;
}

std::optional<QString> QuickFilterController::choice(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return std::nullopt;
    return m_columns[static_cast<size_t>(column)].filterChoice;
}

void QuickFilterController::setChoice(int column, std::optional<std::string> choice)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    if (choice && choice->empty())
        choice.reset();
    GridColumn &settings = m_columns[static_cast<size_t>(column)];
    settings.filterChoice = choice ? std::optional<QString>(QString::fromStdString(*choice)) : std::nullopt;
    m_model.filterChanged(column);
    const int field = m_model.fieldOf(column);
    if (field < 0)
        return;
    attachFilter();
    m_filter.setQuickChoice(field, std::move(choice));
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
    if (settings.filterChoice) {
        const std::string choice = settings.filterChoice->toStdString();
        const auto at = std::find(values.begin(), values.end(), std::string_view(choice));
        if (at != values.end())
            currentRow = static_cast<int>(at - values.begin()) + 1;
    }
    auto *list =
        new QuickFilterList(values, settings.filterEmptyValue, settings.filterEmptyItalic, currentRow, &m_grid);
    m_list = list;
    QObject::connect(list, &QuickFilterList::chosen, &m_grid, [this, column](int row) {
        guarded([&] {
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
