/*
 * Lays out and draws the grid's title row: wrapped titles on top and, when switched on, a strip of
 * filter cells below them. The row's height is the data-row height times the line count, plus the
 * filter strip. Changed widths, section counts, titles or models lead to a recount of the lines,
 * and a height that really changed is announced through heightChangedBy. Painting and mouse
 * handling use the same split at titleHeight(), so a press lands on the part that is drawn there.
 * Widths of hidden columns are kept aside, because Qt reports a hidden section as 0 wide.
 */
#include "ui/main/gridheader.h"

#include "ui/guard.h"

#include "ui/main/griddelegate.h"

#include "ui/main/gridcolumns.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>

GridHeader::GridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    // A drag stops at 2 pixels, which lets keepWidth read a new size of 0 as a section being
    // hidden.
    setMinimumSectionSize(2);
    setDefaultAlignment(Qt::AlignCenter);
    connect(this, &QHeaderView::sectionResized, this, guardedSlot(this, &GridHeader::keepWidth));
    connect(this, &QHeaderView::sectionResized, this, guardedSlot(this, &GridHeader::updateLineCount));
    connect(this, &QHeaderView::sectionCountChanged, this, guardedSlot(this, &GridHeader::updateLineCount));
}

void GridHeader::setModel(QAbstractItemModel *model)
{
    // The wildcard also cuts the connections QHeaderView made itself, so this has to come before
    // the base call: after it, model() would already be the new model and its fresh connections
    // would be lost.
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QHeaderView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::headerDataChanged, this, guardedSlot(this, &GridHeader::updateLineCount));
        connect(model, &QAbstractItemModel::modelReset, this, guardedSlot(this, &GridHeader::updateLineCount));
    }
    updateLineCount();
}

// Hiding a column 110 wide reports 110 to 0, and 110 is stored. Showing it again reports 0 to 110,
// which the first test ignores, so the stored value is not overwritten.
void GridHeader::keepWidth(int logicalIndex, int oldSize, int newSize)
{
    // Hiding a section first resizes it to nothing; no drag or command makes a width of 0.
    if (newSize != 0 || oldSize <= 0 || logicalIndex < 0)
        return;
    if (m_hiddenWidths.size() <= static_cast<size_t>(logicalIndex))
        m_hiddenWidths.resize(static_cast<size_t>(logicalIndex) + 1, 0);
    m_hiddenWidths[static_cast<size_t>(logicalIndex)] = oldSize;
}

// Gives 0 for an index out of range and for a hidden column whose width was never recorded.
int GridHeader::columnWidth(int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= count())
        return 0;
    if (!isSectionHidden(logicalIndex))
        return sectionSize(logicalIndex);
    const auto at = static_cast<size_t>(logicalIndex);
    return at < m_hiddenWidths.size() ? m_hiddenWidths[at] : 0;
}

void GridHeader::setColumnWidth(int logicalIndex, int width)
{
    if (logicalIndex < 0 || logicalIndex >= count())
        return;
    // A hidden section takes the width silently, for when it shows again.
    if (isSectionHidden(logicalIndex)) {
        if (m_hiddenWidths.size() <= static_cast<size_t>(logicalIndex))
            m_hiddenWidths.resize(static_cast<size_t>(logicalIndex) + 1, 0);
        m_hiddenWidths[static_cast<size_t>(logicalIndex)] = width;
    }
    // For a section that is already hidden Qt only notes the size and emits no sectionResized, so
    // keepWidth would not hear of it; that is why the width is stored by hand above.
    resizeSection(logicalIndex, width);
}

// Call this after the new value is stored: the layout asks sizeHint() again, and that is computed
// from the fields.
void GridHeader::heightChangedBy()
{
    updateGeometry();
    emit heightChanged();
    viewport()->update();
}

void GridHeader::setLineHeight(int height)
{
    if (height == m_lineHeight)
        return;
    m_lineHeight = height;
    heightChangedBy();
}

void GridHeader::setFilterLineShown(bool shown)
{
    if (shown == m_filterShown)
        return;
    m_filterShown = shown;
    heightChangedBy();
}

void GridHeader::setFilterLineHeight(int height)
{
    if (height == m_filterHeight)
        return;
    m_filterHeight = height;
    // The height of a hidden line is no part of sizeHint(), so it is only remembered until the
    // line is shown.
    if (m_filterShown)
        heightChangedBy();
}

// The left edge follows horizontal scrolling, and the top is the first pixel below the titles: two
// title lines of 20 pixels put it at 40.
QRect GridHeader::filterCellRect(int logicalIndex) const
{
    if (!m_filterShown || logicalIndex < 0 || logicalIndex >= count() || isSectionHidden(logicalIndex))
        return {};
    return {sectionViewportPosition(logicalIndex), titleHeight(), sectionSize(logicalIndex), m_filterHeight};
}

// Returns -1 outside the filter strip and past the last column. With one title line of 20 and a
// filter height of 22, y from 20 to 41 counts as the strip.
int GridHeader::filterCellAt(const QPoint &position) const
{
    if (!m_filterShown || position.y() < titleHeight() || position.y() >= titleHeight() + m_filterHeight)
        return -1;
    return logicalIndexAt(position.x());
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    guarded([&] {
        // The filter cell opens its list; titles are moved and resized from their upper part only.
        const int logical = event->button() == Qt::LeftButton ? filterCellAt(event->position().toPoint()) : -1;
        if (logical >= 0) {
            event->accept();
            emit filterCellClicked(logical);
            return;
        }
        QHeaderView::mousePressEvent(event);
    });
}

// The second press of a quick double click arrives here. It is swallowed over a filter cell, so
// that the base class does not take it for a double click on a title or a column edge, and no
// second filterCellClicked is sent.
void GridHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    guarded([&] {
        if (filterCellAt(event->position().toPoint()) >= 0) {
            event->accept();
            return;
        }
        QHeaderView::mouseDoubleClickEvent(event);
    });
}

// Attributes the model's font leaves unset are filled in from the header's own font. Measuring and
// painting both use this font, or the breaks would not fit the drawn text.
QFont GridHeader::titleFont(int logicalIndex) const
{
    const QVariant font = model() ? model()->headerData(logicalIndex, orientation(), Qt::FontRole) : QVariant();
    return font.canConvert<QFont>() ? font.value<QFont>().resolve(this->font()) : this->font();
}

QStringList GridHeader::titleLines(int logicalIndex) const
{
    return titleLines(logicalIndex, sectionSize(logicalIndex));
}

// A blank title still gives one empty line, while a missing model gives none. A single word wider
// than the room is not split; painting clips it.
QStringList GridHeader::titleLines(int logicalIndex, int width) const
{
    if (!model())
        return {};
    const QString title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {QString()};
    const QFontMetrics metrics(titleFont(logicalIndex));
    // Must equal the width of textArea in paintTitleCell: padding on both sides and one pixel for
    // the line on the right, so a column of 110 has room for 105.
    const int room = width - 2 * gridCellPadding - 1;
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

// Titles needing one and two lines give a count of 2 for the whole row. Returning early on an
// equal count keeps a column drag from making the view lay itself out at every step.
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
    heightChangedBy();
}

QSize GridHeader::sizeHint() const
{
    return {length(), titleHeight() + (m_filterShown ? m_filterHeight : 0)};
}

void GridHeader::paintEvent(QPaintEvent *event)
{
    guarded([&] {
        QHeaderView::paintEvent(event);
        // Past the last column the title row shows the grid's background, as the rows do.
        const int end = length() - offset();
        if (end < viewport()->width()) {
            QPainter painter(viewport());
            painter.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()), palette().brush(QPalette::Base));
        }
    });
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (rect.isValid())
        guarded([&] { paintTitleCell(painter, rect, logicalIndex); });
}

void GridHeader::paintTitleCell(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The painter is shared by all sections, so the clip, pen and font set here must not reach the
    // next one.
    painter->save();
    painter->setClipRect(rect);
    paintFixedCellFace(painter, rect, palette());

    const QVariant foreground = model() ? model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole) : QVariant();
    painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                    : palette().color(QPalette::WindowText));
    painter->setFont(titleFont(logicalIndex));
    const QStringList lines = titleLines(logicalIndex);
    const int lineSpacing = painter->fontMetrics().height();
    QRect textArea = rect.adjusted(gridCellPadding, 0, -gridCellPadding - 1, -1);
    // QRect's bottom is inclusive, hence the -1. Without this the title would be centred over the
    // filter cell as well.
    if (m_filterShown)
        textArea.setBottom(rect.top() + titleHeight() - 1);
    // Centres the block of lines: two lines of 17 in an area of 40 leave 6 pixels, so the first
    // starts 3 down. A block taller than the area starts above it and is clipped.
    int top = textArea.top() + (textArea.height() - lineSpacing * static_cast<int>(lines.size())) / 2;
    for (const QString &line : lines) {
        painter->drawText(QRect(textArea.left(), top, textArea.width(), lineSpacing),
                          Qt::AlignCenter | Qt::TextSingleLine, line);
        top += lineSpacing;
    }
    painter->restore();
    if (m_filterShown)
        paintFilterCell(painter, QRect(rect.left(), rect.top() + titleHeight(), rect.width(), m_filterHeight), logicalIndex);
}

void GridHeader::paintFilterCell(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Drawn as a drop-down list box, since a click opens the column's value list.
    painter->save();
    painter->setClipRect(rect);
    QStyleOptionComboBox box;
    box.initFrom(this);
    // Leaves a margin on the right and at the bottom, so the silver lines of the cell's face stay
    // visible round the box.
    box.rect = rect.adjusted(1, 0, -2, -1);
    box.state |= QStyle::State_Enabled;
    box.editable = false;
    box.frame = true;
    box.subControls = QStyle::SC_All;
    style()->drawComplexControl(QStyle::CC_ComboBox, &box, painter, this);

    const QVariant italic = model() ? model()->headerData(logicalIndex, orientation(), GridFilterItalicRole) : QVariant();
    QFont font = this->font();
    font.setItalic(italic.toBool());
    painter->setFont(font);
    painter->setPen(palette().color(QPalette::ButtonText));
    // Asks the style for the text area of this same box, so the text keeps clear of the arrow; the
    // box has to be filled in first.
    const QRect textArea = style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, this);
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), GridFilterTextRole).toString() : QString();
    painter->drawText(textArea.adjusted(gridCellPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text);
    painter->restore();
}
