#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QPushButton>

namespace lumo::ui {

// Two strokes crossing: (a, a) to (b, b) and (b, a) to (a, b).
QPainterPath crossGlyph(qreal a, qreal b);
// One stroke from (0, 10) to (10, 10).
QPainterPath dashGlyph();

// A push button that draws a stroked vector glyph over its styled background. The glyph's
// colour is set by the button's owner, never by the button's own states.
class GlyphButton : public QPushButton {
    Q_OBJECT
public:
    // The glyph is drawn unscaled, its coordinates shifted by `origin`.
    GlyphButton(QPainterPath glyph, qreal strokeWidth, QPointF origin, QColor color,
                QWidget* parent = nullptr);

    QColor glyphColor() const { return color; }
    void setGlyphColor(const QColor& newColor);

    // The glyph's extent, stroke included.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath glyph;
    qreal strokeWidth;
    QPointF origin;
    QColor color;
};

} // namespace lumo::ui
