#pragma once

#include <QStyledItemDelegate>

// The grid's silver lines.
inline const QColor gridLineColour(0xC0, 0xC0, 0xC0);

// A title or indicator cell's face: button colour, a silver line on its right and bottom.
void paintFixedCellFace(QPainter *painter, const QRect &rect, const QPalette &palette);

// Draws the grid's cells: text on one line cut at the cell's edge, silver lines on the right
// and bottom, the current cell in the highlight colours whether or not the grid has the focus,
// and a dotted red frame round it while the grid has the focus. Its editor shows a cell's text
// read-only: it can be selected and copied, never changed.
class GridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    [[nodiscard]] QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

// Frames a rectangle with every second pixel, starting at its top-left corner.
void drawDottedFrame(QPainter *painter, const QRect &rect, const QColor &color);
