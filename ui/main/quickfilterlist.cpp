/*
 * Shows a column's values in a popup and reports the row picked. The model puts the empty value in
 * front as an extra row, so row n stands for value n - 1. The constructor selects the starting
 * row, popup() places the window by its cell, and a later change of the current row closes it and
 * emits the row's number. Closing also deletes the popup, so a new one is built for each opening.
 */
#include "ui/guard.h"
#include "ui/main/quickfilterlist.h"

#include <QFont>
#include <QListView>
#include <QScreen>
#include <QVBoxLayout>

QuickFilterListModel::QuickFilterListModel(const std::vector<std::string_view> &values, QString emptyValue, bool emptyItalic,
                                           QObject *parent)
    : QAbstractListModel(parent), m_values(values), m_emptyValue(std::move(emptyValue)), m_emptyItalic(emptyItalic)
{
}

// The list is flat, so a valid parent has no rows. The extra row keeps the count at 1 or more even
// without values, which the constructor relies on when it clamps the starting row.
int QuickFilterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_values.size()) + 1;
}

QVariant QuickFilterListModel::data(const QModelIndex &index, int role) const
{
    return guarded(
        [&]() -> QVariant {
            // A row equal to the number of values is still valid because of the extra row: with 3
            // values, rows 0 to 3 exist and row 3 reads m_values[2].
            if (!index.isValid() || index.row() > static_cast<int>(m_values.size()))
                return {};
            const int row = index.row();
            switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: {
                if (row == 0)
                    return m_emptyValue;
                const std::string_view text = m_values[static_cast<std::size_t>(row - 1)];
                return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            }
            case Qt::FontRole:
                if (row == 0 && m_emptyItalic) {
                    QFont italic;
                    italic.setItalic(true);
                    return italic;
                }
                return {};
            default:
                return {};
            }
        },
        QVariant());
}

QuickFilterList::QuickFilterList(const std::vector<std::string_view> &values, const QString &emptyValue,
                                 bool emptyItalic, int currentRow, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("QuickFilterList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    m_model = new QuickFilterListModel(values, emptyValue, emptyItalic, this);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("QuickFilterListView"));
    // The view may take one row's height for all of them, which keeps a very long list quick to
    // lay out.
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setModel(m_model);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_view);

    const QModelIndex current = m_model->index(std::clamp(currentRow, 0, m_model->rowCount() - 1));
    m_view->setCurrentIndex(current);
    m_view->scrollTo(current, QAbstractItemView::PositionAtCenter);
    setFocusProxy(m_view);

    // Connected only after the starting row is set, so that opening the list does not count as
    // choosing. From then on a move by key chooses just as a click does.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &now) {
        guarded([&] {
            if (!now.isValid())
                return;
            // With WA_DeleteOnClose, close() leaves the deletion to the event loop, so this object
            // and the index are still there for the signal.
            close();
            emit chosen(now.row());
        });
    });
    // The current row again: nothing changes, the list just closes.
    connect(m_view, &QAbstractItemView::clicked, this, &QWidget::close);
    connect(m_view, &QAbstractItemView::activated, this, &QWidget::close);
}

void QuickFilterList::popup(const QRect &cell, int visibleRows)
{
    const int rows = std::min(visibleRows, m_model->rowCount());
    const int rowHeight = m_view->sizeHintForRow(0);
    // The last 2 is the layout's one-pixel margin above and below: 10 rows of 20 pixels in a
    // frameless view give 202.
    const int height = rows * rowHeight + 2 * m_view->frameWidth() + 2;
    QRect area(cell.bottomLeft() + QPoint(0, 1), QSize(cell.width(), height));
    if (const QScreen *screen = QWidget::screen()) {
        const QRect room = screen->availableGeometry();
        // The list flips above the cell only when it would run off the bottom of the screen and
        // fits whole above; otherwise it stays below.
        if (area.bottom() > room.bottom() && cell.top() - height >= room.top())
            area.moveBottom(cell.top() - 1);
    }
    setGeometry(area);
    show();
    m_view->setFocus();
    // Scrolled again because the constructor did so before the list had its final height.
    m_view->scrollTo(m_view->currentIndex(), QAbstractItemView::PositionAtCenter);
}
