#pragma once

#include <QHeaderView>

// The grid's indicator column: a narrow fixed column at the left edge, with a black
// triangle in the current record's row and no row numbers.
class GridIndicator final : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int indicatorWidth = 12;

    explicit GridIndicator(QWidget *parent = nullptr);

    // -1 for no current record.
    void setCurrentRow(int row);
    [[nodiscard]] int currentRow() const { return m_currentRow; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int m_currentRow = -1;
};
