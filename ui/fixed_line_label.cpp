/*
 * Lays plain text out so that each line takes exactly lineSpacing pixels, whatever the font's own
 * spacing, with the glyphs centred vertically in that band. layOut does the placement for every
 * caller. sizeHint measures the text unwrapped. heightForWidth goes through cachedHeight, which
 * keeps heights per width until the text, font or wrap mode changes. paintEvent lays the text out
 * again at the contents width and shifts the block by the vertical alignment.
 */
#include "ui/fixed_line_label.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace lumo::ui {

FixedLineLabel::FixedLineLabel(qreal lineHeight, QWidget* parent)
    : QLabel(parent)
    , lineSpacing(lineHeight) {
    // layOut always treats text() as plain characters, so QLabel's own view of the text is kept
    // plain to match it.
    setTextFormat(Qt::PlainText);
}

qreal FixedLineLabel::layOut(QTextLayout& layout, qreal width) const {
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    // A negative width means unbounded, so wrapping stays off even when wordWrap() is set.
    // WrapAtWordBoundaryOrAnywhere breaks a word longer than the line rather than letting it
    // overflow.
    option.setWrapMode(wordWrap() && width >= 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    int index = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // When unbounded, a line may take as many columns as the whole text has characters, so no
        // width ever shortens it.
        if (width >= 0)
            line.setLineWidth(width);
        else
            line.setNumColumns(int(text().size()));
        // The leading is shared above and below the glyphs.
        const qreal glyphs = line.ascent() + line.descent();
        line.setPosition(QPointF(0, index * lineSpacing + std::floor((lineSpacing - glyphs) / 2)));
        ++index;
    }
    layout.endLayout();
    // The height is the line count times the spacing, not the glyphs' extent; text with no lines
    // gives 0.
    return index * lineSpacing;
}

int FixedLineLabel::lineCount(int width) const {
    QTextLayout layout(text());
    layOut(layout, width);
    return layout.lineCount();
}

QSize FixedLineLabel::sizeHint() const {
    // An empty label asks for no room at all.
    if (text().isEmpty())
        return {0, 0};
    QTextLayout layout(text());
    // Laid out with no width limit, so the bounding rectangle gives the natural
    // one-line-per-paragraph width.
    const qreal height = layOut(layout, -1);
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(layout.boundingRect().width())) + margins.left() + margins.right(),
                 int(std::ceil(height)) + margins.top() + margins.bottom());
}

QSize FixedLineLabel::minimumSizeHint() const {
    // A wrapping label can shrink to any width, since heightForWidth supplies the height it then
    // needs.
    return wordWrap() ? QSize(0, 0) : sizeHint();
}

int FixedLineLabel::heightForWidth(int width) const {
    if (text().isEmpty())
        return 0;
    const QMargins margins = contentsMargins();
    // The width is kept at least 1: margins wider than the widget would otherwise give a negative
    // width, which layOut reads as unbounded and lays out without wrapping.
    return cachedHeight(std::max(1, width - margins.left() - margins.right())) + margins.top() +
           margins.bottom();
}

int FixedLineLabel::cachedHeight(int width) const {
    // lineSpacing is fixed at construction, so only the text, the font and the wrap mode can make
    // the stored heights stale.
    if (measuredText != text() || measuredFont != font() || measuredWrap != wordWrap()) {
        measuredText = text();
        measuredFont = font();
        measuredWrap = wordWrap();
        heights.clear();
    }
    const auto known = heights.find(width);
    if (known != heights.end())
        return known->second;
    QTextLayout layout(text());
    // Rounded up so the lines are never clipped: 3 lines of 18.5 give 55.5, stored as 56.
    const int height = int(std::ceil(layOut(layout, width)));
    heights.emplace(width, height);
    return height;
}

void FixedLineLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    QTextLayout layout(text());
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    // With bottom or centre alignment and text taller than the area, top moves above the area's
    // top edge. Without either flag, the text starts at the top.
    if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    else if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // layOut places lines from y = 0, so the whole block is offset here to the contents rectangle.
    layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace lumo::ui
