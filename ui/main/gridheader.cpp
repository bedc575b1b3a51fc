#include "ui/main/gridheader.h"

#include "ui/main/gridcolumns.h"

#include <QBrush>
#include <QPainter>

GridHeader::GridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(2);
    setDefaultAlignment(Qt::AlignCenter);
    connect(this, &QHeaderView::sectionResized, this, &GridHeader::updateLineCount);
    connect(this, &QHeaderView::sectionCountChanged, this, &GridHeader::updateLineCount);
}

void GridHeader::setModel(QAbstractItemModel *model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QHeaderView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::headerDataChanged, this, &GridHeader::updateLineCount);
        connect(model, &QAbstractItemModel::modelReset, this, &GridHeader::updateLineCount);
    }
    updateLineCount();
}

void GridHeader::setLineHeight(int height)
{
    if (height == m_lineHeight)
        return;
    m_lineHeight = height;
    updateGeometry();
    emit heightChanged();
    viewport()->update();
}

QFont GridHeader::titleFont(int logicalIndex) const
{
    const QVariant font = model() ? model()->headerData(logicalIndex, orientation(), Qt::FontRole) : QVariant();
    return font.canConvert<QFont>() ? font.value<QFont>().resolve(this->font()) : this->font();
}

QStringList GridHeader::titleLines(int logicalIndex) const
{
    if (!model())
        return {};
    const QString title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {QString()};
    const QFontMetrics metrics(titleFont(logicalIndex));
    const int room = sectionSize(logicalIndex) - 2 * gridCellPadding - 1;
    // Greedy breaking gives each line at least one word, so never more lines than words.
    QStringList lines{words.front()};
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString joined = lines.back() + QLatin1Char(' ') + words[i];
        if (metrics.horizontalAdvance(joined) <= room)
            lines.back() = joined;
        else
            lines.append(words[i]);
    }
    return lines;
}

void GridHeader::updateLineCount()
{
    int lines = 1;
    for (int logical = 0; logical < count(); ++logical) {
        // A section being hidden is first resized to nothing.
        if (!isSectionHidden(logical) && sectionSize(logical) > 0)
            lines = std::max(lines, static_cast<int>(titleLines(logical).size()));
    }
    if (lines == m_lineCount)
        return;
    m_lineCount = lines;
    updateGeometry();
    emit heightChanged();
    viewport()->update();
}

QSize GridHeader::sizeHint() const
{
    return {length(), m_lineHeight * m_lineCount};
}

void GridHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    // Past the last column the title row shows the grid's background, as the rows do.
    const int end = length() - offset();
    if (end < viewport()->width()) {
        QPainter painter(viewport());
        painter.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()), palette().brush(QPalette::Base));
    }
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, palette().brush(QPalette::Button));
    painter->setPen(QColor(0xC0, 0xC0, 0xC0));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const QVariant foreground = model() ? model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole) : QVariant();
    painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                    : palette().color(QPalette::WindowText));
    painter->setFont(titleFont(logicalIndex));
    const QStringList lines = titleLines(logicalIndex);
    const int lineSpacing = painter->fontMetrics().height();
    const QRect textArea = rect.adjusted(gridCellPadding, 0, -gridCellPadding - 1, -1);
    int top = textArea.top() + (textArea.height() - lineSpacing * static_cast<int>(lines.size())) / 2;
    for (const QString &line : lines) {
        painter->drawText(QRect(textArea.left(), top, textArea.width(), lineSpacing),
                          Qt::AlignCenter | Qt::TextSingleLine, line);
        top += lineSpacing;
    }
    painter->restore();
}
