/*
 * Lets the user reorder and tick columns in a list widget, which itself holds the whole state of
 * the edit. Each item carries its column's index in the constructor's span, so title, check and
 * index travel together when a row moves. places() reads the rows back from top to bottom, and the
 * caller's columns are left untouched.
 */
#include "ui/main/columnsdlg.h"

#include "ui/guard.h"

#include "ui_columnsdlg.h"

#include <QListWidgetItem>

namespace {

constexpr int ColumnRole = Qt::UserRole;

} // namespace

TColumnsDialog::TColumnsDialog(std::span<const GridDialogColumn> columns, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TColumnsDialog>())
{
    m_ui->setupUi(this);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto *item = new QListWidgetItem(columns[i].title, m_ui->ListColumns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(columns[i].visible ? Qt::Checked : Qt::Unchecked);
        // With columns A, B, C and C moved up once, places() gives the indexes 0, 2, 1.
        item->setData(ColumnRole, static_cast<int>(i));
    }
    if (m_ui->ListColumns->count() > 0)
        m_ui->ListColumns->setCurrentRow(0);

    connect(m_ui->ButtonUp, &QAbstractButton::clicked, this, [this] { guarded([this] { moveSelected(-1); }); });
    connect(m_ui->ButtonDown, &QAbstractButton::clicked, this, [this] { guarded([this] { moveSelected(1); }); });
    connect(m_ui->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TColumnsDialog::~TColumnsDialog() = default;

void moveCurrentListRow(QListWidget *list, int step)
{
    const int from = list->currentRow();
    const int to = from + step;
    // currentRow() is -1 when no entry is current; a move past either end leaves the list as it
    // is.
    if (from < 0 || to < 0 || to >= list->count())
        return;
    // takeItem passes ownership here and insertItem gives it back. `to` needs no correction for
    // the shortened list: moving row 1 of 3 down leaves two items, and inserting at 2 appends.
    QListWidgetItem *item = list->takeItem(from);
    list->insertItem(to, item);
    list->setCurrentRow(to);
}

void TColumnsDialog::moveSelected(int step)
{
    moveCurrentListRow(m_ui->ListColumns, step);
}

std::vector<TColumnsDialog::Place> TColumnsDialog::places() const
{
    std::vector<Place> result;
    for (int row = 0; row < m_ui->ListColumns->count(); ++row) {
        const QListWidgetItem *item = m_ui->ListColumns->item(row);
        result.push_back({item->data(ColumnRole).toInt(), item->checkState() == Qt::Checked});
    }
    return result;
}
