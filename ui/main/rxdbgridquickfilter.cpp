/*
 * Runs the quick-filter line: collects the values each column offers, remembers the choice made
 * and passes it to m_filter. showQuickFilter fills m_filterValues, openFilterList pops up one
 * column's entry, and the row picked there ends in setQuickFilterChoice. Choices and value lists
 * are indexed by column while m_filter works with fields, so fieldOf translates between them.
 * openFilterList relies on m_filterValues having an entry for each column, which showQuickFilter
 * provides.
 */
#include "ui/main/rxdbgrid.h"
#include "ui/faultpoint.h"
#include "ui/guard.h"
#include "data/datasource.h"
#include "data/ztable.h"
#include "ui/main/columnsdlg.h"
#include "ui/main/core/gridfind.h"
#include "ui/main/filterdlg.h"
#include "ui/main/finddlg.h"
#include "ui/main/griddelegate.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridindicator.h"
#include "ui/main/gridmodel.h"
#include "ui/main/gridtextwidth.h"
#include "ui/main/quickfilterlist.h"
#include "ui/main/sortdlg.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>

// The grid's quick-filter line: its value lists and choices.

void TRxDBGrid::setFilterLineShown(bool shown)
{
    // The option flag and the header are changed together so they agree. An open value list
    // belongs to a cell of the line, so it closes with it.
    m_optionsRx.setFlag(rdgFilter, shown);
    m_titles->setFilterLineShown(shown);
    if (!shown && m_filterList)
        m_filterList->close();
}

void TRxDBGrid::showQuickFilter()
{
    setFilterLineShown(true);
    // Showing the line starts afresh: earlier choices are dropped, and the model is told for each
    // column.
    for (size_t column = 0; column < m_columns.size(); ++column) {
        m_columns[column].filterChoice.reset();
        m_model->filterChanged(static_cast<int>(column));
    }
    // Sized by column, so one without a field keeps an empty list, as do all of them when no table
    // is open.
    std::vector<std::vector<std::string>> values(m_columns.size());
    attachFilter();
    std::vector<int> fields;
    // Runs parallel to fields and leads each result back to its column. If columns 0, 1, 2 have
    // fields 4, -1, 7, then fields is {4, 7} and this is {0, 2}, so lists[1] lands in values[2].
    std::vector<size_t> columnOfField;
    if (openTable()) {
        for (size_t column = 0; column < m_columns.size(); ++column) {
            const int field = m_model->fieldOf(static_cast<int>(column));
            if (field >= 0) {
                fields.push_back(field);
                columnOfField.push_back(column);
            }
        }
    }
    std::vector<std::vector<std::string>> lists = m_filter.showQuickFilter(fields);
    for (size_t i = 0; i < lists.size() && i < columnOfField.size(); ++i)
        values[columnOfField[i]] = std::move(lists[i]);
    m_filterValues = std::move(values);
}

void TRxDBGrid::hideQuickFilter()
{
    setFilterLineShown(false);
    // The line is hidden even without a data set; only switching the filtering off needs one. The
    // columns' stored choices stay until the line is next shown.
    if (!dataSet())
        return;
    attachFilter();
    m_filter.setFilteringOn(false);
}

const std::vector<std::string> &TRxDBGrid::quickFilterValues(int column) const
{
    // Gives the returned reference something lasting to refer to when the column is out of range.
    static const std::vector<std::string> none;
    return column >= 0 && column < static_cast<int>(m_filterValues.size()) ? m_filterValues[static_cast<size_t>(column)]
                                                                           : none;
}

std::optional<QString> TRxDBGrid::quickFilterChoice(int column) const
{
    // An invalid column and a column without a choice give the same answer.
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return std::nullopt;
    return m_columns[static_cast<size_t>(column)].filterChoice;
}

void TRxDBGrid::setQuickFilterChoice(int column, std::optional<std::string> choice)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    // An empty text counts as no choice, so it clears the column's choice.
    if (choice && choice->empty())
        choice.reset();
    GridColumn &settings = m_columns[static_cast<size_t>(column)];
    // Stored before the field check, so a column without a field still keeps its choice although
    // nothing is filtered. It also has to precede the std::move below, which gives the text away.
    settings.filterChoice = choice ? std::optional<QString>(QString::fromStdString(*choice)) : std::nullopt;
    m_model->filterChanged(column);
    const int field = m_model->fieldOf(column);
    if (field < 0)
        return;
    attachFilter();
    m_filter.setQuickChoice(field, std::move(choice));
    m_filter.apply();
}

void TRxDBGrid::openFilterList(int column)
{
    if (!openTable() || !quickFilterShown() || column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    if (m_filterList)
        m_filterList->close();
    const GridColumn &settings = m_columns[static_cast<size_t>(column)];
    const std::vector<std::string> &values = m_filterValues[static_cast<size_t>(column)];
    // Row 0 means no choice and the values start at row 1. A choice found at index 1 selects row
    // 2, and one no longer among the values falls back to row 0.
    int currentRow = 0;
    if (settings.filterChoice) {
        const std::string choice = settings.filterChoice->toStdString();
        const auto at = std::find(values.begin(), values.end(), choice);
        if (at != values.end())
            currentRow = static_cast<int>(at - values.begin()) + 1;
    }
    auto *list = new QuickFilterList(values, settings.filterEmptyValue, settings.filterEmptyItalic, currentRow, this);
    m_filterList = list;
    // The values are looked up again when a row is picked, since showQuickFilter may have replaced
    // them. Row 2 maps back to index 1; row 0 or a row past the end clears the choice.
    connect(list, &QuickFilterList::chosen, this, [this, column](int row) {
        guarded([&] {
            const std::vector<std::string> &shown = m_filterValues[static_cast<size_t>(column)];
            if (row <= 0 || row > static_cast<int>(shown.size()))
                setQuickFilterChoice(column, std::nullopt);
            else
                setQuickFilterChoice(column, shown[static_cast<size_t>(row - 1)]);
        });
    });
    // The cell is in the header viewport's coordinates, so its corner is mapped to the screen for
    // the popup. A row count of zero or less selects the default.
    const QRect cell = m_titles->filterCellRect(column);
    const QRect global(m_titles->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    list->popup(global, settings.filterDropDownRows > 0 ? settings.filterDropDownRows : gridFilterDefaultRows);
}
