/*
 * Lets the user build an ordered list of sort fields by moving items between two list widgets. The
 * same QListWidgetItem travels back and forth, carrying its column index and direction in data
 * roles, while its visible text is rebuilt from m_titles. The row order of ListSortFields is the
 * sort order, and sortFields reads the result from the items, so no second copy of the choice has
 * to be kept in step.
 */
#include "ui/main/sortdlg.h"

#include "ui/guard.h"

#include "ui_sortdlg.h"

#include <QListWidgetItem>

namespace {

// Identifies an item wherever it is: row numbers change with each move, and the text gains a
// direction suffix.
constexpr int ColumnRole = Qt::UserRole;
constexpr int DescendingRole = Qt::UserRole + 1;

} // namespace

TSortDialog::TSortDialog(std::span<const GridDialogColumn> columns, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TSortDialog>())
{
    m_ui->setupUi(this);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        m_titles.push_back(columns[i].title);
        // Passing the list as parent also appends the item, so rows start in ascending column
        // order, which removeSelected depends on.
        auto *item = new QListWidgetItem(columns[i].title, m_ui->ListColumns);
        item->setData(ColumnRole, static_cast<int>(i));
    }
    // With a row selected from the start, the add button works at once.
    if (m_ui->ListColumns->count() > 0)
        m_ui->ListColumns->setCurrentRow(0);

    connect(m_ui->ButtonAdd, &QAbstractButton::clicked, this, guardedSlot(this, &TSortDialog::addSelected));
    connect(m_ui->ButtonRemove, &QAbstractButton::clicked, this, guardedSlot(this, &TSortDialog::removeSelected));
    connect(m_ui->ButtonUp, &QAbstractButton::clicked, this, [this] { guarded([this] { moveSelected(-1); }); });
    connect(m_ui->ButtonDown, &QAbstractButton::clicked, this, [this] { guarded([this] { moveSelected(1); }); });
    connect(m_ui->ButtonDirection, &QAbstractButton::clicked, this, guardedSlot(this, &TSortDialog::toggleDirection));
    connect(m_ui->ListColumns, &QListWidget::itemDoubleClicked, this, guardedSlot(this, &TSortDialog::addSelected));
    connect(m_ui->ListSortFields, &QListWidget::itemDoubleClicked, this, guardedSlot(this, &TSortDialog::toggleDirection));
    connect(m_ui->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here because the header only declares Ui::TSortDialog, and unique_ptr needs the complete
// type to delete it.
TSortDialog::~TSortDialog() = default;

void TSortDialog::addSelected()
{
    const int row = m_ui->ListColumns->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to go into the other list or be
    // deleted.
    QListWidgetItem *item = m_ui->ListColumns->takeItem(row);
    // A column always enters as ascending, even if it was descending when last removed. The role
    // has to be set before showDirection reads it.
    item->setData(DescendingRole, false);
    showDirection(item);
    m_ui->ListSortFields->addItem(item);
    m_ui->ListSortFields->setCurrentItem(item);
}

void TSortDialog::removeSelected()
{
    const int row = m_ui->ListSortFields->currentRow();
    if (row < 0)
        return;
    QListWidgetItem *item = m_ui->ListSortFields->takeItem(row);
    const int column = item->data(ColumnRole).toInt();
    // Drops the direction suffix by restoring the plain title.
    item->setText(m_titles[static_cast<std::size_t>(column)]);
    // Back to its place among the columns not sorted on.
    int place = 0;
    // Stops at the first larger column index, which keeps the list ascending. Returning column 3
    // to 0, 1, 4 gives place 2 and the order 0, 1, 3, 4.
    while (place < m_ui->ListColumns->count() && m_ui->ListColumns->item(place)->data(ColumnRole).toInt() < column)
        ++place;
    m_ui->ListColumns->insertItem(place, item);
    m_ui->ListColumns->setCurrentItem(item);
}

void TSortDialog::moveSelected(int step)
{
    // The step is -1 from the up button and 1 from the down button.
    moveCurrentListRow(m_ui->ListSortFields, step);
}

void TSortDialog::toggleDirection()
{
    QListWidgetItem *item = m_ui->ListSortFields->currentItem();
    if (!item)
        return;
    item->setData(DescendingRole, !item->data(DescendingRole).toBool());
    showDirection(item);
}

void TSortDialog::showDirection(QListWidgetItem *item) const
{
    // Starting from the stored title rather than the current text keeps suffixes from piling up on
    // repeated toggles.
    const QString &title = m_titles[static_cast<std::size_t>(item->data(ColumnRole).toInt())];
    item->setText(title + (item->data(DescendingRole).toBool() ? QStringLiteral(" (descending)")
                                                                : QStringLiteral(" (ascending)")));
}

std::vector<TSortDialog::SortField> TSortDialog::sortFields() const
{
    std::vector<SortField> result;
    // The top row comes first. If column 2 descending stands above column 0 ascending, the result
    // is {2, true}, {0, false}; with nothing added it is empty.
    for (int row = 0; row < m_ui->ListSortFields->count(); ++row) {
        const QListWidgetItem *item = m_ui->ListSortFields->item(row);
        result.push_back({item->data(ColumnRole).toInt(), item->data(DescendingRole).toBool()});
    }
    return result;
}
