#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <map>

class QTextLayout;

namespace lumo::ui {

// A plain-text label whose lines stand a fixed distance apart, whatever the face's own line
// spacing; the glyphs sit in the middle of each line. With word wrap on, a word longer than
// the width is broken rather than cut.
class FixedLineLabel : public QLabel {
public:
    FixedLineLabel(qreal lineHeight, QWidget* parent = nullptr);

    qreal lineHeight() const { return lineSpacing; }
    // The number of lines the text takes at `width`.
    int lineCount(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of at most `width` pixels (unbounded when negative); answers
    // the height of the lines together.
    qreal layOut(QTextLayout& layout, qreal width) const;

    // The height at each width asked for, kept while the text, font and wrapping stay: a
    // layout pass asks for the same measures many times.
    int cachedHeight(int width) const;

    qreal lineSpacing;
    mutable QString measuredText;
    mutable QFont measuredFont;
    mutable bool measuredWrap = false;
    mutable std::map<int, int> heights;
};

} // namespace lumo::ui
