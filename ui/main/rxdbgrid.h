#pragma once

#include "data/dataset.h"
#include "ui/main/core/gridfilter.h"
#include "ui/main/core/gridselection.h"
#include "ui/main/core/recordexport.h"
#include "ui/main/gridcolumns.h"
#include "ui/main/gridkeystrokes.h"
#include "ui/main/quickfiltercontroller.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DataSource;
class GridDelegate;
class GridHeader;
class GridIndicator;
class GridModel;
class QAbstractButton;
class QDialog;
class QMenu;
struct GridDialogColumn;

// What the grid allows beyond its data options. rdgFilter is the quick-filter line being shown.
enum TRxDBGridOption : unsigned {
    rdgAllowColumnsForm = 0x1,
    rdgAllowDialogFind = 0x2,
    rdgAllowQuickFilter = 0x4,
    rdgFilter = 0x8,
};
Q_DECLARE_FLAGS(TOptionsRx, TRxDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOptionsRx)

// The classifier grid. It shows the records of a data source's table and is one with it:
// moving in the grid moves the table's current record, and moving the table moves the grid.
// The table is read-only, so the grid edits, inserts and deletes nothing.
//
// Ten keyboard commands, looked up in KeyStrokes while the grid has the focus, work on the
// table: find, columns, filter and sort dialogs, the quick-filter line under the titles, three
// selection commands and fitting the column widths. Beyond them, Ctrl+C copies the current cell,
// and the context menu (the right button, the menu key, Shift+F10) copies the current record or
// every shown record, or saves the shown records to a CSV file or a workbook.
class TRxDBGrid : public QTableView, public DataSetObserver
{
    Q_OBJECT

public:
    // Runs a modal dialog and returns its result.
    using DialogRunner = std::function<int(QDialog &)>;

    explicit TRxDBGrid(QWidget *parent = nullptr);
    ~TRxDBGrid() override;

    void setDataSource(DataSource *source);
    [[nodiscard]] DataSource *dataSource() const { return m_dataSource; }

    // The columns in model order: what each shows and how. Their widths, places and visibility
    // are the title row's (titleHeader()).
    [[nodiscard]] const std::vector<GridColumn> &columns() const { return m_columns; }
    void setColumnVisible(int column, bool visible);

    // The height of every data row and the unit of the title row's height.
    [[nodiscard]] int dataRowHeight() const { return m_rowHeight; }
    // The column that stays current when the record changes (a model column).
    [[nodiscard]] int currentColumn() const { return m_currentColumn; }

    [[nodiscard]] GridModel *gridModel() const { return m_model.get(); }
    [[nodiscard]] GridHeader *titleHeader() const { return m_titles; }
    [[nodiscard]] GridIndicator *indicator() const { return m_indicator; }

    void dataSetEvent(DataEvent event) override;

    [[nodiscard]] TOptionsRx OptionsRx() const;
    void setOptionsRx(TOptionsRx options);
    [[nodiscard]] std::vector<TRxDBGridKeyStroke> &KeyStrokes() { return m_keyStrokes; }
    [[nodiscard]] const std::vector<TRxDBGridKeyStroke> &KeyStrokes() const { return m_keyStrokes; }
    void runCommand(TRxDBGridCommand command);

    // The quick-filter line and, per column, its value list (without the empty value; made when
    // first wanted, of the records shown when the line was shown) and choice. A choice of
    // nullopt or an empty text clears the column's choice; the table applies its filtering again.
    [[nodiscard]] bool quickFilterShown() const { return m_quickFilter->lineShown(); }
    [[nodiscard]] const std::vector<std::string_view> &quickFilterValues(int column)
    {
        return m_quickFilter->values(column);
    }
    [[nodiscard]] std::optional<QString> quickFilterChoice(int column) const { return m_quickFilter->choice(column); }
    void setQuickFilterChoice(int column, std::optional<std::string> choice)
    {
        m_quickFilter->setChoice(column, std::move(choice));
    }
    // The open value list, if any.
    [[nodiscard]] QuickFilterList *quickFilterList() const { return m_quickFilter->list(); }

    [[nodiscard]] const GridFilter &gridFilter() const { return m_filter; }
    [[nodiscard]] const GridSelection &selection() const { return m_selection; }

    // How the dialogs are run: modally, unless a runner is given.
    void setDialogRunner(DialogRunner runner) { m_dialogRunner = std::move(runner); }

    // Runs the context menu at a point on the screen.
    using MenuRunner = std::function<void(QMenu &, const QPoint &)>;
    // How the context menu is run: at the point, until it closes, unless a runner is given.
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

    // The most records a save takes into a workbook before it offers CSV instead: what a
    // sheet holds below its title row, unless a test sets fewer.
    void setWorkbookRecordLimit(int limit) { m_workbookRecordLimit = limit; }

    // The visible columns in their order on the screen: their fields and titles.
    [[nodiscard]] std::vector<ExportColumn> exportColumns() const;
    // Whether there is anything to copy or save: the table open and a column shown.
    [[nodiscard]] bool canExport() const;
    // The context menu's commands. Each does nothing while canExport() is false.
    void copyCurrentCell();
    void copyCurrentRecord();
    void copyShownRecords();
    void saveShownRecords();

protected:
    // Keys go first to the grid's own navigation and editing handling, then to
    // handleCommandKey; a key that neither consumes goes on to the parent.
    void keyPressEvent(QKeyEvent *event) override;
    // The grid's keyboard commands (Ctrl with a key) plug in here. Returns true when a
    // command ran and the key is consumed.
    virtual bool handleCommandKey(QKeyEvent *event);

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showFindDialog();
    void showColumnsDialog();
    void showFilterDialog();
    void showSortDialog();
    void optimizeColumnsWidth();
    [[nodiscard]] std::vector<GridDialogColumn> dialogColumns() const;
    int runDialog(QDialog &dialog);

    bool handleGridKey(QKeyEvent *event);
    // The context menu at a point of the viewport.
    void showContextMenu(const QPoint &position);
    void copyRecords(bool shown);
    void saveRecordsAs(bool csv, const QString &suggestion);
    void followTable();
    void updateRowHeight();
    void updateCurrentCell();
    [[nodiscard]] int shownColumn(int column) const;

    std::vector<GridColumn> m_columns = defaultGridColumns();
    GridFilter m_filter; // the model reads its quick-filter choices
    std::unique_ptr<GridModel> m_model;
    GridDelegate *m_delegate = nullptr;
    GridHeader *m_titles = nullptr;
    GridIndicator *m_indicator = nullptr;
    QAbstractButton *m_corner = nullptr;
    DataSource *m_dataSource = nullptr;
    int m_rowHeight = 0;
    int m_currentColumn = GridColumnCode;
    bool m_following = false;

    // rdgFilter is never set here: the quick filter keeps whether its line is shown.
    TOptionsRx m_optionsRx = rdgAllowColumnsForm | rdgAllowDialogFind | rdgAllowQuickFilter;
    std::vector<TRxDBGridKeyStroke> m_keyStrokes = defaultGridKeyStrokes();
    GridSelection m_selection;
    std::unique_ptr<QuickFilterController> m_quickFilter; // uses the columns, model, titles and filter above
    DialogRunner m_dialogRunner;
    MenuRunner m_menuRunner;
    int m_workbookRecordLimit = workbookRecordLimit;
};
