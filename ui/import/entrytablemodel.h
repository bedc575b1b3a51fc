#pragma once

#include "import/importsession.h"

#include <QAbstractTableModel>

#include <memory>

// The entries an import has read, one a row, in the viewer's grid's columns and titles
// (GridColumnId): code, control number, name. Cells are converted as the view asks for them.
class EntryTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryTableModel)

public:
    explicit EntryTableModel(QObject *parent = nullptr);

    // Shows the entries of `reading`; null shows none.
    void setReading(std::shared_ptr<const ImportReading> reading);

    // The row of the entry that begins on `line` of the input, else the row of the entry whose
    // text runs over that line (the last one that begins before it); -1 when none does. With a
    // `column`, the byte in a long line (SourceEntry::column), the last entry that begins at it
    // or before.
    [[nodiscard]] int rowOfLine(std::size_t line, std::size_t column = 0) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const ImportReading> m_reading;
    std::vector<QString> m_titles;
    std::vector<Qt::Alignment> m_alignments;
};
