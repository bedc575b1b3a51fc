/*
 * Presents the open table's records as rows of text and the column settings as fonts, colours and
 * titles. The row count and each column's field number are taken together in reload(), and later
 * reads go through them to the table. The header's filter texts come from the filter's choices
 * instead, looked up by field, so whoever changes a choice has to call filterChanged() for the
 * title row to follow.
 */
#include "ui/main/gridmodel.h"

#include "ui/faultpoint.h"
#include "ui/guard.h"
#include "ui/main/core/gridfilter.h"

#include "data/datasource.h"
#include "data/ztable.h"

#include <QBrush>

// A field number of -1 marks a column without a field. All start that way, so cells stay empty
// until the first reload().
GridModel::GridModel(const std::vector<GridColumn> &columns, const GridFilter *filter, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns), m_filter(filter), m_fields(columns.size(), -1)
{
}

// A null source is accepted: the rows go, while the columns and their titles stay.
void GridModel::setDataSource(DataSource *source)
{
    m_source = source;
    reload();
}

// Null stands for no source, no table and a closed table alike, so callers need a single test.
ZTable *GridModel::table() const
{
    ZTable *table = m_source ? m_source->DataSet() : nullptr;
    return table && table->Active() ? table : nullptr;
}

void GridModel::reload()
{
    // Rows and field numbers change inside one reset, so views drop their old indexes before
    // reading again; GridHeader also recounts its title lines on the reset.
    beginResetModel();
    const ZTable *open = table();
    m_rowCount = open ? open->recordCount() : 0;
    // A closed table keeps its fields, and so the columns their quick-filter choices.
    const ZTable *bound = m_source ? m_source->DataSet() : nullptr;
    m_fields.assign(m_columns.size(), -1);
    if (bound) {
        for (size_t column = 0; column < m_columns.size(); ++column)
            m_fields[column] = bound->fieldIndex(m_columns[column].fieldName);
    }
    endResetModel();
}

// Any column outside the list gives -1, the same as an unbound one: with three columns, column 3
// is treated as having no field.
int GridModel::fieldOf(int column) const
{
    return column >= 0 && column < static_cast<int>(m_fields.size()) ? m_fields[static_cast<size_t>(column)] : -1;
}

// Counts as they are kept: nothing here can fail.
int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QString GridModel::cellText(int row, int column) const
{
    // The row count is taken at the last reload; while the table's notifications are held
    // back it may already show fewer records.
    const ZTable *open = table();
    // If 100 records were counted and the table now has 98, rows 98 and 99 come out empty instead
    // of being read past the end.
    const int field = fieldOf(column);
    if (!open || field < 0 || row >= open->recordCount())
        return {};
    const std::string_view text = open->displayText(open->rowAt(row), field);
    ++m_convertedCells;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes, those of another model and those out of range, which the
    // unchecked access to m_columns below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridColumn &column = m_columns[static_cast<size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return guarded([&] { return cellText(index.row(), index.column()); }, QString());
    case Qt::TextAlignmentRole:
        return static_cast<int>(column.alignment);
    case Qt::FontRole:
        return column.font;
    case Qt::ForegroundRole:
        if (column.color)
            return QBrush(*column.color);
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return guarded(
        [&]() -> QVariant {
            faultpoint::here("header data");
            // The indicator column (the vertical header) carries no text.
            if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_columns.size()))
                return {};
            const GridColumn &column = m_columns[static_cast<size_t>(section)];
            switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return column.title;
            case Qt::TextAlignmentRole:
                return static_cast<int>(Qt::AlignCenter);
            case Qt::FontRole:
                return column.titleFont;
            case Qt::ForegroundRole:
                if (column.titleColor)
                    return QBrush(*column.titleColor);
                return {};
            case GridFilterTextRole: {
                // Only a missing choice shows the empty value. A choice that is itself an empty
                // string still counts as one: the cell is then blank and not italic.
                const std::optional<std::string_view> choice = quickChoice(section);
                return choice ? QString::fromUtf8(choice->data(), static_cast<qsizetype>(choice->size()))
                              : column.filterEmptyValue;
            }
            case GridFilterItalicRole:
                return !quickChoice(section).has_value() && column.filterEmptyItalic;
            default:
                return {};
            }
        },
        QVariant());
}

// Choices are kept by field, not by column, so an unbound column has none; a model without a
// filter has none either.
std::optional<std::string_view> GridModel::quickChoice(int column) const
{
    const int field = fieldOf(column);
    if (!m_filter || field < 0)
        return std::nullopt;
    return m_filter->quickChoice(field);
}

// Refreshes the title cell only. It does not touch the rows, which are counted anew in reload().
void GridModel::filterChanged(int column)
{
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Constant flags: nothing here can fail.
Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable only so that the in-place editor opens; the editor is read-only and sets nothing.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}
