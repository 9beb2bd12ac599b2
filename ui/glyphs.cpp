/*
 * Builds stroked glyph paths and a push button that paints one of them over its styled face. The
 * button draws its normal background first, then the path translated by origin, using a
 * flat-capped pen of the stored width and colour. It asks for room up to the path's far corner
 * plus half the stroke.
 */
#include "ui/glyphs.h"

#include <QPainter>
#include <cmath>

namespace lumo::ui {

QPainterPath crossGlyph(qreal a, qreal b) {
    QPainterPath path;
    path.moveTo(a, a);
    path.lineTo(b, b);
    path.moveTo(b, a);
    path.lineTo(a, b);
    return path;
}

QPainterPath dashGlyph() {
    QPainterPath path;
    path.moveTo(0, 10);
    path.lineTo(10, 10);
    return path;
}

GlyphButton::GlyphButton(QPainterPath glyph, qreal strokeWidth, QPointF origin, QColor color,
                         QWidget* parent)
    : QPushButton(parent)
    , glyph(std::move(glyph))
    , strokeWidth(strokeWidth)
    , origin(origin)
    , color(color) {}

void GlyphButton::setGlyphColor(const QColor& newColor) {
    // An unchanged colour skips the repaint.
    if (newColor == color)
        return;
    color = newColor;
    update();
}

QSize GlyphButton::sizeHint() const {
    // Like a path element without a size: it reaches from (0, 0) to the far end of its strokes.
    const QPointF end =
        origin + glyph.boundingRect().bottomRight() + QPointF(strokeWidth / 2, strokeWidth / 2);
    // Only the far corner counts: crossGlyph(5, 15) with stroke width 2 and origin (0, 0) gives
    // (15, 15) + (1, 1), so 16 × 16.
    return {static_cast<int>(std::ceil(end.x())), static_cast<int>(std::ceil(end.y()))};
}

void GlyphButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glyph);
}

} // namespace lumo::ui
