/*
 * Checks, with GoogleTest expectations, that no visible button or label under a widget is clipped,
 * unnamed, too narrow or overlapped. Rectangles are compared in window coordinates, and anything
 * inside the widget named titleBar is left out.
 */
#pragma once

#include "tests/ui/window_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace lumo::ui::test {

// Formats a rectangle for failure messages; QRect(10, 20, 30, 40) reads "(10, 20, 30 x 40)".
inline std::string describe(const QRect& rect) {
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// False when the window has no child named titleBar, so then nothing is skipped.
inline bool inTitleBar(const QWidget& window, const QWidget* widget) {
    const QWidget* titleBar = element(window, "titleBar");
    return titleBar && titleBar->isAncestorOf(widget);
}

// Checks what a user must be able to read and press below `root`: every button fully on
// screen, named for assistive tools and wide enough for its text; no text under a button or
// under another text. With `wholeTexts`, every text also shows all its lines uncut.
inline void expectReadable(const QWidget& window, const QWidget& root, bool wholeTexts) {
    std::vector<const QWidget*> buttons;
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || inTitleBar(window, button))
            continue;
        const std::string name = button->accessibleName().toStdString();
        SCOPED_TRACE("button " + name);
        EXPECT_FALSE(button->accessibleName().isEmpty());
        // The clipped part equals the full rectangle only when no parent and no window edge cuts
        // the button off.
        EXPECT_EQ(visibleInWindow(window, button), inWindow(window, button));
        if (auto* push = qobject_cast<const QPushButton*>(button)) {
            // Requires 16 pixels beyond the text's advance, so text 60 pixels wide needs a button
            // at least 76 wide.
            EXPECT_LE(push->fontMetrics().horizontalAdvance(push->text()) + 16, push->width());
        }
        if (auto* radio = qobject_cast<const QRadioButton*>(button);
            radio && !radio->text().isEmpty()) {
            EXPECT_LE(radio->sizeHint().width(), radio->width());
            EXPECT_LE(radio->fontMetrics().height(), radio->height());
        }
        // Each button is compared only with the ones already kept, so every pair is checked once.
        for (const QWidget* other : buttons)
            EXPECT_FALSE(inWindow(window, other).intersects(inWindow(window, button)));
        buttons.push_back(button);
    }

    std::vector<const QLabel*> texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || inTitleBar(window, label))
            continue;
        SCOPED_TRACE("text " + label->text().left(40).toStdString());
        // A text is judged by its visible part, while buttons keep their full rectangles.
        const QRect shown = visibleInWindow(window, label);
        for (const QWidget* button : buttons)
            EXPECT_FALSE(shown.intersects(inWindow(window, button)))
                << "under " << button->accessibleName().toStdString() << " at "
                << describe(inWindow(window, button)) << ", text at " << describe(shown);
        for (const QLabel* other : texts)
            EXPECT_FALSE(shown.intersects(visibleInWindow(window, other)))
                << "over " << other->text().left(40).toStdString();
        texts.push_back(label);
        if (!wholeTexts)
            continue;
        EXPECT_EQ(shown, inWindow(window, label));
        // A wrapped label needs the height its text takes at its current width; rich text that
        // does not wrap is not measured.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        } else if (label->textFormat() == Qt::PlainText) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width());
        }
    }
}

} // namespace lumo::ui::test
