/*
 * Paints the grid's row-marker column as a vertical header whose sections the user can neither
 * click, move nor resize. Setting the current row stores it and asks for a repaint; the base
 * class's paint pass then has each visible section drawn and compared with the stored row.
 */
#include "ui/faultpoint.h"
#include "ui/guard.h"
#include "ui/main/gridindicator.h"

#include "ui/main/griddelegate.h"

#include <QPainter>
#include <QPolygon>

GridIndicator::GridIndicator(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    // The style's own minimum section size would otherwise keep low rows from getting their
    // height.
    setMinimumSectionSize(1);
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedWidth(indicatorWidth);
}

void GridIndicator::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    viewport()->update();
}

QSize GridIndicator::sizeHint() const
{
    return {indicatorWidth, length()};
}

void GridIndicator::paintEvent(QPaintEvent *event)
{
    guarded([&] {
        QHeaderView::paintEvent(event);
        // Below the last row the indicator column shows the grid's background, as the rows do.
        const int end = length() - offset();
        // With three rows of 20 pixels, no scrolling and a viewport 100 high, end is 60 and the
        // lower 40 pixels are filled.
        if (end < viewport()->height()) {
            QPainter painter(viewport());
            painter.fillRect(QRect(0, end, viewport()->width(), viewport()->height() - end), palette().brush(QPalette::Base));
        }
    });
}

void GridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    guarded([&] {
        if (!rect.isValid())
            return;
        faultpoint::here("indicator paint");
        painter->save();
        painter->setClipRect(rect);
        paintFixedCellFace(painter, rect, palette());
        // The -1 of no current record matches no section, so no triangle appears. In a section 12
        // wide and 20 high at the origin the corners are (3,5), (7,9) and (3,13).
        if (logicalIndex == m_currentRow) {
            const int x = rect.left() + (rect.width() - 1 - 5) / 2;
            const int y = rect.top() + (rect.height() - 1) / 2;
            const QPolygon triangle({QPoint(x, y - 4), QPoint(x + 4, y), QPoint(x, y + 4)});
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(Qt::black);
            painter->setBrush(Qt::black);
            painter->drawPolygon(triangle);
        }
        painter->restore();
    });
}
