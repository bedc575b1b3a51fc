#pragma once

#include <QHeaderView>
#include <QStringList>

// The grid's title row. Each title is centred; a title too wide for its column breaks between
// words, and the row is as many data-row heights high as the tallest title needs.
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
    // Lines of the tallest title among the shown columns; at least one.
    [[nodiscard]] int lineCount() const { return m_lineCount; }

    [[nodiscard]] QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

signals:
    // The title row's height changed; the view lays itself out again.
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    void updateLineCount();
    [[nodiscard]] QFont titleFont(int logicalIndex) const;

    int m_lineHeight = 20;
    int m_lineCount = 1;
};
