/*
 * Paints the program's small pictures as vector shapes behind a QIcon. glyphIcon() wraps an engine
 * that knows only its glyph; Qt then asks it for a pixmap or for direct painting at some size and
 * mode, and both end in paint(). The on/off state changes nothing, while the disabled mode turns
 * the picture grey.
 */
#include "ui/glyphicon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

class GlyphEngine final : public QIconEngine
{
public:
    explicit GlyphEngine(Glyph glyph) : m_glyph(glyph) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Drawn on a 16 x 16 grid, scaled to the largest square that fits the rectangle.
        const qreal side = std::min(rect.width(), rect.height());
        // Centres the square: in a 24 x 16 rectangle the side is 16 and the picture starts 4 to
        // the right.
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 16, side / 16);
        const QColor colour = mode == QIcon::Disabled ? QColor(0xA0, 0xA0, 0xA0)
            : m_glyph == Glyph::Tick                  ? QColor(0x1E, 0x8C, 0x1E)
                                                      : QColor(0x20, 0x20, 0x20);
        if (m_glyph == Glyph::Tick) {
            QPainterPath tick;
            tick.moveTo(3, 8.5);
            tick.lineTo(6.5, 12);
            tick.lineTo(13, 4.5);
            painter->setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(tick);
        } else {
            // The arrows point right; the backward ones are their mirror images.
            if (m_glyph == Glyph::First || m_glyph == Glyph::Prior) {
                // Together these map x to 16 - x, so an arrow's tip at 11.5 lands at 4.5. The
                // shift has to come first: after the scale it would go the other way.
                painter->translate(16, 0);
                painter->scale(-1, 1);
            }
            const bool bar = m_glyph == Glyph::First || m_glyph == Glyph::Last;
            // With a bar the shape starts further left, to span 3.5 to 12.5 and stay near the
            // middle.
            const qreal left = bar ? 3.5 : 5;
            const QPointF arrow[] = {{left, 3}, {left + 6.5, 8}, {left, 13}};
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawPolygon(arrow, 3);
            if (bar)
                painter->drawRect(QRectF(left + 7, 3, 2, 10));
        }
        painter->restore();
    }

    // The default leaves the pixmap's background undefined.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new GlyphEngine(m_glyph); }

private:
    Glyph m_glyph;
};

} // namespace

QIcon glyphIcon(Glyph glyph)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(glyph));
}
