/*
 * Presents an import's entries to a Qt view without copying them: the model shares the reading and
 * turns a cell into a QString when data() is asked for it. setReading() swaps the whole reading
 * inside a model reset, and rowOfLine() searches the same entries to find the row for a place in
 * the input.
 */
#include "ui/import/entrytablemodel.h"

#include "ui/guard.h"
#include "ui/main/gridcolumns.h"

#include <algorithm>
#include <utility>

EntryTableModel::EntryTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // Titles and alignments are looked up by column number, so defaultGridColumns() has to list
    // the columns in that order.
    for (const GridColumn &column : defaultGridColumns()) {
        m_titles.push_back(column.title);
        m_alignments.push_back(column.alignment);
    }
}

void EntryTableModel::setReading(std::shared_ptr<const ImportReading> reading)
{
    beginResetModel();
    m_reading = std::move(reading);
    endResetModel();
}

int EntryTableModel::rowOfLine(std::size_t line, std::size_t column) const
{
    if (!m_reading)
        return -1;
    const std::vector<SourceEntry> &entries = m_reading->entries;
    // The readers hand the entries over in the order of their lines, and within a line of their bytes.
    const auto after = std::upper_bound(entries.begin(), entries.end(), line, [column](std::size_t l, const SourceEntry &entry) {
        return l < entry.line || (l == entry.line && column != 0 && column < entry.column);
    });
    if (after == entries.begin())
        return -1;
    return static_cast<int>(after - entries.begin() - 1);
}

int EntryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_reading ? 0 : static_cast<int>(m_reading->entries.size());
}

int EntryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : GridColumnCount;
}

QVariant EntryTableModel::data(const QModelIndex &index, int role) const
{
    // Past this check the row and column are in range and m_reading is not null, since rowCount()
    // is 0 without one.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(m_alignments[static_cast<std::size_t>(index.column())]);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // Converting can throw when memory runs out; the cell is then left blank.
    return guarded(
        [&]() -> QVariant {
            const SourceEntry &entry = m_reading->entries.at(static_cast<std::size_t>(index.row()));
            switch (index.column()) {
            case GridColumnCode:
                return QString::fromStdString(entry.code);
            case GridColumnContr:
                return QString::fromStdString(entry.contr);
            case GridColumnName:
                return QString::fromStdString(entry.name);
            default:
                return {};
            }
        },
        QVariant());
}

QVariant EntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= GridColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_titles[static_cast<std::size_t>(section)];
    return {};
}
