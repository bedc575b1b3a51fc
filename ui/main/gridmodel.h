#pragma once

#include "ui/main/gridcolumns.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class DataSource;
class GridFilter;
class ZTable;

// The grid's view of a data source's table. It copies nothing: every cell is read from the
// table's rows when asked for, so a large table costs no more than a small one.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The columns, and the filtering whose quick-filter choices the title row shows, are read,
    // not copied: they must outlive the model. Without a filtering no column has a choice.
    explicit GridModel(const std::vector<GridColumn> &columns, const GridFilter *filter = nullptr,
                       QObject *parent = nullptr);
    GridModel(std::vector<GridColumn> &&, const GridFilter * = nullptr, QObject * = nullptr) = delete;

    void setDataSource(DataSource *source);
    [[nodiscard]] DataSource *dataSource() const { return m_source; }
    // The table while it is open, else nullptr.
    [[nodiscard]] ZTable *table() const;
    // Takes up the table's records afresh: its rows, their number and the bound fields.
    void reload();
    // The table's field shown in a column, open or closed; -1 when the table has no such field.
    [[nodiscard]] int fieldOf(int column) const;
    // A column's quick-filter choice: the filtering's choice for the column's field.
    [[nodiscard]] std::optional<std::string_view> quickChoice(int column) const;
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
    const GridFilter *m_filter = nullptr;
    DataSource *m_source = nullptr;
    int m_rowCount = 0;
    std::vector<int> m_fields;
    mutable std::uint64_t m_convertedCells = 0;
};
