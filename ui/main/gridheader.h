#pragma once

#include <QHeaderView>
#include <QStringList>

#include <vector>

// The grid's title row. Each title is centred; a title too wide for its column breaks between
// words, and the row is as many data-row heights high as the tallest title needs. While the
// quick-filter line is shown, the row grows by the line's height and the lower part of each
// title cell is the column's filter cell.
//
// The header is the one keeper of the columns' widths, places and visibility: the grid, its
// dialogs and commands, and the painting read them here.
class GridHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeader(QWidget *parent = nullptr);

    // The height of one data row, the unit of the title row's height.
    void setLineHeight(int height);
    [[nodiscard]] int lineHeight() const { return m_lineHeight; }
    // The lines of a column's title at its present width.
    [[nodiscard]] QStringList titleLines(int logicalIndex) const;
    // The lines of a column's title at the given width.
    [[nodiscard]] QStringList titleLines(int logicalIndex, int width) const;
    // Lines of the tallest title among the shown columns; at least one.
    [[nodiscard]] int lineCount() const { return m_lineCount; }

    // A column's width; while the column is hidden, the width it shows with again.
    [[nodiscard]] int columnWidth(int logicalIndex) const;
    // Sets a column's width, a hidden column's for when it shows again.
    void setColumnWidth(int logicalIndex, int width);

    // The quick-filter line: shown or hidden, and its height.
    void setFilterLineShown(bool shown);
    [[nodiscard]] bool filterLineShown() const { return m_filterShown; }
    void setFilterLineHeight(int height);
    [[nodiscard]] int filterLineHeight() const { return m_filterHeight; }
    // A column's filter cell in the header's viewport; empty while the line is hidden.
    [[nodiscard]] QRect filterCellRect(int logicalIndex) const;

    [[nodiscard]] QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

signals:
    // The title row's height changed; the view lays itself out again.
    void heightChanged();
    // A press in a column's filter cell.
    void filterCellClicked(int logicalIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateLineCount();
    void keepWidth(int logicalIndex, int oldSize, int newSize);
    void heightChangedBy();
    void paintTitleCell(QPainter *painter, const QRect &rect, int logicalIndex) const;
    void paintFilterCell(QPainter *painter, const QRect &rect, int logicalIndex) const;
    [[nodiscard]] QFont titleFont(int logicalIndex) const;
    [[nodiscard]] int titleHeight() const { return m_lineHeight * m_lineCount; }
    [[nodiscard]] int filterCellAt(const QPoint &position) const;

    int m_lineHeight = 20;
    int m_lineCount = 1;
    bool m_filterShown = false;
    int m_filterHeight = 0;
    // The last width of each column before it was hidden, which the header itself keeps but
    // does not tell.
    std::vector<int> m_hiddenWidths;
};
