/*
 * Carries out the grid's commands, from the dialogs to the selection and the column widths.
 * runCommand picks the action, and the dialogs run through runDialog, which lets a given runner
 * take the place of exec(). The dialogs know columns by their place on the screen, as
 * dialogColumns lists them, while the grid's own members use model columns, so each dialog that
 * reports or receives a column needs a translation between the two.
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
#include "ui/main/sortdlg.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>

// The grid's keyboard commands and the dialogs they open.

void TRxDBGrid::runCommand(TRxDBGridCommand command)
{
    using enum TRxDBGridCommand;
    // Options can switch off the find and columns dialogs and the showing of the quick-filter
    // line. Hiding that line, the filter and sort dialogs, the selection commands and the width
    // fitting do not depend on them.
    switch (command) {
    case rxgcShowFindDlg:
        if (m_optionsRx.testFlag(rdgAllowDialogFind))
            showFindDialog();
        break;
    case rxgcShowColumnsDlg:
        if (m_optionsRx.testFlag(rdgAllowColumnsForm))
            showColumnsDialog();
        break;
    case rxgcShowFilterDlg:
        showFilterDialog();
        break;
    case rxgcShowSortDlg:
        showSortDialog();
        break;
    case rxgcShowQuickFilter:
        if (m_optionsRx.testFlag(rdgAllowQuickFilter))
            m_quickFilter->show();
        break;
    case rxgcHideQuickFilter:
        m_quickFilter->hide();
        break;
    case rxgcSelectAll:
        if (ZTable *table = m_model->table())
            m_selection.selectAll(*table);
        break;
    case rxgcDeSelectAll:
        if (ZTable *table = m_model->table())
            m_selection.deselectAll(*table);
        break;
    case rxgcInvertSelection:
        if (ZTable *table = m_model->table())
            m_selection.invertSelection(*table);
        break;
    case rxgcOptimizeColumnsWidth:
        optimizeColumnsWidth();
        break;
    }
}

// The callers keep their dialogs on the stack, so a runner must be done with the dialog when it
// returns.
int TRxDBGrid::runDialog(QDialog &dialog)
{
    return m_dialogRunner ? m_dialogRunner(dialog) : dialog.exec();
}

// An entry's index is its place on the screen, not its model column. Hidden columns are included,
// marked as not visible.
std::vector<GridDialogColumn> TRxDBGrid::dialogColumns() const
{
    std::vector<GridDialogColumn> columns;
    for (int place = 0; place < m_titles->count(); ++place) {
        const int logical = m_titles->logicalIndex(place);
        columns.push_back({m_columns[static_cast<size_t>(logical)].title, m_model->fieldOf(logical), !isColumnHidden(logical)});
    }
    return columns;
}

void TRxDBGrid::showFindDialog()
{
    const std::vector<GridDialogColumn> columns = dialogColumns();
    // The current column is turned into a screen place to match the list. The callback asks for
    // the table at each search, since it may have closed while the dialog was open.
    TFindDialog dialog(columns, m_titles->visualIndex(m_currentColumn), m_model->table() != nullptr,
                       [this](const FindRequest &request) {
                           if (ZTable *table = m_model->table())
                               findStep(*table, request);
                       },
                       this);
    runDialog(dialog);
}

void TRxDBGrid::showColumnsDialog()
{
    const std::vector<GridDialogColumn> columns = dialogColumns();
    // The screen order before any move, needed to read the dialog's answer: its column numbers
    // index this old order, and moving sections changes what logicalIndex returns.
    std::vector<int> logicalAt;
    for (int place = 0; place < m_titles->count(); ++place)
        logicalAt.push_back(m_titles->logicalIndex(place));
    TColumnsDialog dialog(columns, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    const std::vector<TColumnsDialog::Place> places = dialog.places();
    for (int place = 0; place < static_cast<int>(places.size()); ++place) {
        const int logical = logicalAt[static_cast<size_t>(places[static_cast<size_t>(place)].column)];
        // Filling from the left never disturbs places already set. With old order 2, 0, 1 and the
        // answer 1, 0, 2, the model columns wanted are 0, 2, 1: moving column 0 to the front
        // already gives that order, and the later moves change nothing.
        m_titles->moveSection(m_titles->visualIndex(logical), place);
        setColumnVisible(logical, places[static_cast<size_t>(place)].visible);
    }
    // If the current cell's column was just hidden, this moves the cell to a visible one.
    followTable();
}

void TRxDBGrid::showFilterDialog()
{
    ZTable *table = m_model->table();
    if (!table)
        return;
    // The quick-filter choices stay and go on restricting the records.
    m_quickFilter->hideLine();
    const std::vector<GridDialogColumn> columns = dialogColumns();
    TFilterDialog dialog(columns, m_filter.lastRows(), this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    const std::vector<FilterRow> rows = dialog.rows();
    // Reached only on acceptance; a cancelled dialog leaves the filter as it was. The filter is
    // attached to the table before the rows are applied.
    m_filter.attach(table);
    m_filter.applyFilterRows(rows);
}

void TRxDBGrid::showSortDialog()
{
    if (!m_model->table())
        return;
    // The table cannot be sorted: whatever is chosen changes nothing.
    const std::vector<GridDialogColumn> columns = dialogColumns();
    TSortDialog dialog(columns, this);
    runDialog(dialog);
}

void TRxDBGrid::optimizeColumnsWidth()
{
    ZTable *table = m_model->table();
    if (!table || m_columns.empty())
        return;
    TableWalk walk(*table);
    const int records = table->recordCount();
    for (size_t column = 0; column < m_columns.size(); ++column) {
        const int logical = static_cast<int>(column);
        const GridColumn &settings = m_columns[column];
        // The title is broken into lines at the present width, and only its last line is measured,
        // so a long title need not widen the column.
        const QStringList lines = m_titles->titleLines(logical, m_titles->columnWidth(logical));
        const QFont titleFont = settings.titleFont.resolve(m_titles->font());
        const int titleWidth = lines.isEmpty() ? 0 : QFontMetrics(titleFont, m_titles).horizontalAdvance(lines.back());
        int width = std::max(titleWidth + 8, 20);

        const int field = m_model->fieldOf(logical);
        // A column without a field, or a table without records, keeps the width found from the
        // title.
        if (field >= 0 && records > 0) {
            WidestTextMeter meter(settings.font.resolve(font()), viewport());
            const int widest = meter.widest(static_cast<size_t>(records), [&](size_t record) {
                return table->displayText(table->rowAt(static_cast<int>(record)), field);
            });
            width = std::max(width, widest + 6);
        }
        m_titles->setColumnWidth(logical, width); // a hidden column's for when it shows again
    }
}
