#pragma once

#include "ui/main/core/quickfiltervalues.h"
#include "ui/main/gridcolumns.h"
#include "ui/main/quickfilterlist.h"

#include <QPointer>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GridFilter;
class GridHeader;
class GridModel;
class QWidget;
class ZTable;

// The grid's quick-filter line under the titles: whether it is shown, each column's value list
// and the drop-down list open on one of them. The value lists are the texts the table showed
// when the line was last shown: showing it notes those records, and a column's list is made of
// their texts when it is first wanted (a million names take too long to sort on every showing).
// The lists are views into the table's text, so they go when the table closes. The choices live
// in the grid's filtering (GridFilter), by field; the title row reads them through the model.
//
// The grid owns the controller and everything it is given; the controller reaches the table only
// through the model, whose data source is the grid's.
class QuickFilterController final
{
public:
    // The grid is the parent of the value lists and the context of their connections.
    QuickFilterController(QWidget &grid, std::vector<GridColumn> &columns, GridModel &model, GridHeader &titles,
                          GridFilter &filter);
    Q_DISABLE_COPY_MOVE(QuickFilterController)

    [[nodiscard]] bool lineShown() const { return m_lineShown; }
    // The line alone, as the grid's options set it: an open value list, the choices and the
    // filtering stay as they are.
    void setLineShown(bool shown);
    // Hides the line and closes an open value list; the choices go on restricting the records.
    void hideLine();

    // Shows the line and clears every choice; with the table open, switches filtering on and
    // notes the records it shows, whose texts make the value lists. Showing it again while shown
    // starts afresh.
    void show();
    // Hides the line and switches filtering off; the choices are kept, without effect.
    void hide();
    // The table closed: its texts, and so the value lists and the noted records, are gone.
    void forgetValues();

    // A column's value list without the empty value, made now if not yet made; empty for a
    // column out of range or unbound, and while the table is closed.
    [[nodiscard]] const std::vector<std::string_view> &values(int column);
    [[nodiscard]] std::optional<QString> choice(int column) const;
    // nullopt or an empty text clears the column's choice; the table, while open, applies its
    // filtering again. A column bound to no field has no choice.
    void setChoice(int column, std::optional<std::string> choice);

    // Opens a column's value list under its filter cell, closing one already open; nothing
    // while the table is closed or the line is hidden. A row chosen there becomes the choice.
    void openList(int column);
    void closeList();
    [[nodiscard]] QuickFilterList *list() const { return m_list; }

private:
    // With the table open, the filter takes over its record test (again, if the table changed).
    void attachFilter();

    struct ValueList
    {
        bool made = false;
        std::vector<std::string_view> values;
    };

    QWidget &m_grid;
    std::vector<GridColumn> &m_columns;
    GridModel &m_model;
    GridHeader &m_titles;
    GridFilter &m_filter;
    bool m_lineShown = false;
    QuickFilterRecords m_records;
    const ZTable *m_recordsTable = nullptr;
    std::vector<ValueList> m_values;
    QPointer<QuickFilterList> m_list;
};
