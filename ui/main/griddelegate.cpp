/*
 * Paints the grid's cells by hand and supplies the read-only editor that lies over them. Text,
 * font, colour and alignment come from the model's roles; the current cell and the focus come from
 * the view. Painting and editor share cellInterior(), so neither the background nor the editor
 * covers the grid lines on the right and bottom edges. The dotted frame and the fixed cell face
 * are free functions that need only a painter.
 */
#include "ui/guard.h"
#include "ui/main/griddelegate.h"

#include "ui/main/gridcolumns.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QLineEdit>
#include <QPainter>

namespace {

// The cell without the grid lines on its right and bottom edges.
QRect cellInterior(const QRect &rect)
{
    return rect.adjusted(0, 0, -1, -1);
}

} // namespace

void drawDottedFrame(QPainter *painter, const QRect &rect, const QColor &color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QList<QPoint> dots;
    const auto dot = [&](int x, int y) {
        // Parity is counted from the rectangle's own corner, so the pattern doesn't shift with the
        // cell's position. A 4 by 3 frame at (0, 0) gets (0, 0), (2, 0), (0, 2), (2, 2) and (3,
        // 1).
        if (((x - rect.left()) + (y - rect.top())) % 2 == 0)
            dots.append(QPoint(x, y));
    };
    for (int x = rect.left(); x <= rect.right(); ++x) {
        dot(x, rect.top());
        // In a rectangle one pixel high the top and bottom edges are the same row, which must not
        // be added twice. The test for left and right below does the same for one pixel of width.
        if (rect.bottom() != rect.top())
            dot(x, rect.bottom());
    }
    // The corners belong to the horizontal edges, so the sides leave out the first and last row.
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        dot(rect.left(), y);
        if (rect.right() != rect.left())
            dot(rect.right(), y);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is a cosmetic pen: one device pixel under whatever scale the painter has.
    painter->setPen(QPen(color, 0));
    painter->drawPoints(dots.constData(), static_cast<int>(dots.size()));
    painter->restore();
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    guarded([&] {
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // Without an item view behind the option, no cell counts as current.
        const bool current = view && index == view->currentIndex();
        const QRect cell = option.rect;
        const QRect inner = cellInterior(cell);

        painter->save();
        painter->setClipRect(cell);
        const QPalette &palette = option.palette;
        QColor textColor;
        if (current) {
            // The Active colour group is named outright, so the highlight does not fade when the
            // window or grid is inactive.
            painter->fillRect(inner, palette.brush(QPalette::Active, QPalette::Highlight));
            textColor = palette.color(QPalette::Active, QPalette::HighlightedText);
        } else {
            painter->fillRect(inner, palette.brush(QPalette::Base));
            const QVariant foreground = index.data(Qt::ForegroundRole);
            textColor = foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                        : palette.color(QPalette::WindowText);
        }

        const QVariant font = index.data(Qt::FontRole);
        // resolve() takes from the option's font whatever the cell's font leaves unset.
        painter->setFont(font.canConvert<QFont>() ? font.value<QFont>().resolve(option.font) : option.font);
        painter->setPen(textColor);
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        const QRect textArea = inner.adjusted(gridCellPadding, 0, -gridCellPadding, 0);
        // Text is clipped to the interior so that a long one can't run over the grid lines. The
        // clip is widened to the whole cell again before the lines are drawn.
        painter->setClipRect(inner);
        painter->drawText(textArea, static_cast<int>(alignment | Qt::TextSingleLine),
                          index.data(Qt::DisplayRole).toString());

        painter->setClipRect(cell);
        painter->setPen(gridLineColour);
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        // current is true only with a view, so the pointer needs no test of its own here.
        if (current && view->hasFocus())
            drawDottedFrame(painter, inner, Qt::red);
        painter->restore();
    });
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Rows have a fixed height and columns their own widths: nothing is measured per cell.
    return option.rect.size();
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return guarded(
        [&]() -> QWidget * {
            auto *editor = new QLineEdit(parent);
            editor->setObjectName(QStringLiteral("GridEditor"));
            editor->setReadOnly(true);
            editor->setFrame(false);
            const QVariant font = index.data(Qt::FontRole);
            if (font.canConvert<QFont>())
                editor->setFont(font.value<QFont>());
            const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
            // Only the horizontal part comes from the model; vertically the text is always
            // centred.
            editor->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
            return editor;
        },
        static_cast<QWidget *>(nullptr));
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    guarded([&] {
        if (auto *lineEdit = qobject_cast<QLineEdit *>(editor)) {
            lineEdit->setText(index.data(Qt::EditRole).toString());
            // The whole text starts out selected, ready to be copied.
            lineEdit->selectAll();
        }
    });
}

void GridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The table is read-only: the editor never hands anything back.
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The editor leaves the right and bottom grid lines uncovered.
    editor->setGeometry(cellInterior(option.rect));
}

// Leaves the painter with the silver pen, so callers must set their own pen afterwards and restore
// the painter if they need its old state.
void paintFixedCellFace(QPainter *painter, const QRect &rect, const QPalette &palette)
{
    painter->fillRect(rect, palette.brush(QPalette::Button));
    painter->setPen(gridLineColour);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}
