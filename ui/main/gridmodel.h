#pragma once

#include "ui/main/gridcolumns.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

class DataSource;
class ZTable;

// The grid's view of a data source's table. It copies nothing: every cell is read from the
// table's rows when asked for, so a large table costs no more than a small one.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The columns are read, not copied: they must outlive the model.
    explicit GridModel(const std::vector<GridColumn> &columns, QObject *parent = nullptr);
    GridModel(std::vector<GridColumn> &&, QObject * = nullptr) = delete;

    void setDataSource(DataSource *source);
    [[nodiscard]] DataSource *dataSource() const { return m_source; }
    // The table while it is open, else nullptr.
    [[nodiscard]] ZTable *table() const;
    // Takes up the table's records afresh: its rows, their number and the bound fields.
    void reload();
    // The table's field shown in a column; -1 when the table has no such field.
    [[nodiscard]] int fieldOf(int column) const;
    // A column's quick-filter choice changed: its title cell is drawn again.
    void filterChanged(int column);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;

    // How many cell texts the model has converted for the view so far; on a large table the
    // view must ask only for the cells it shows.
    [[nodiscard]] std::uint64_t convertedCells() const { return m_convertedCells; }

private:
    [[nodiscard]] QString cellText(int row, int column) const;

    const std::vector<GridColumn> &m_columns;
    DataSource *m_source = nullptr;
    int m_rowCount = 0;
    std::vector<int> m_fields;
    mutable std::uint64_t m_convertedCells = 0;
};
