#pragma once

#include "data/dataset.h"
#include "ui/main/gridcolumns.h"

#include <QTableView>

#include <memory>
#include <vector>

class DataSource;
class GridDelegate;
class GridHeader;
class GridIndicator;
class GridModel;
class QAbstractButton;

// The classifier grid. It shows the records of a data source's table and is one with it:
// moving in the grid moves the table's current record, and moving the table moves the grid.
// The table is read-only, so the grid edits, inserts and deletes nothing.
class TRxDBGrid : public QTableView, public DataSetObserver
{
    Q_OBJECT

public:
    explicit TRxDBGrid(QWidget *parent = nullptr);
    ~TRxDBGrid() override;

    void setDataSource(DataSource *source);
    [[nodiscard]] DataSource *dataSource() const { return m_dataSource; }

    // The columns in model order with their present width, visibility and place.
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

private:
    bool handleGridKey(QKeyEvent *event);
    void followTable();
    void updateRowHeight();
    void applyColumns();
    void updateCurrentCell();
    [[nodiscard]] int shownColumn(int column) const;

    std::vector<GridColumn> m_columns = defaultGridColumns();
    std::unique_ptr<GridModel> m_model;
    GridDelegate *m_delegate = nullptr;
    GridHeader *m_titles = nullptr;
    GridIndicator *m_indicator = nullptr;
    QAbstractButton *m_corner = nullptr;
    DataSource *m_dataSource = nullptr;
    int m_rowHeight = 0;
    int m_currentColumn = GridColumnCode;
    bool m_following = false;
};
