#pragma once

#include "core/cancellation.h"
#include "core/localized_strings.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace lumo::ui::test {

inline QString text(TextId id) {
    return LocalizedStrings::instance().text(id);
}

// A text of another language; the UI language stays as it is.
inline QString localized(int locale, TextId id) {
    LocalizedStrings& strings = LocalizedStrings::instance();
    const int current = strings.locale();
    strings.setLocale(locale);
    QString value = strings.text(id);
    strings.setLocale(current);
    return value;
}

// Restores English for the tests that follow.
struct EnglishAfterwards {
    ~EnglishAfterwards() { LocalizedStrings::instance().setLocale(0); }
};

// How a page operation ended.
template <typename T> struct Outcome {
    std::optional<T> value;
    bool cancelled = false;
};
struct Done {};

template <typename T> QCoro::Task<> record(QCoro::Task<T> page, Outcome<T>& outcome) {
    try {
        outcome.value = co_await std::move(page);
    } catch (const OperationCancelled&) {
        outcome.cancelled = true;
    }
}

inline QCoro::Task<> record(QCoro::Task<> page, Outcome<Done>& outcome) {
    try {
        co_await std::move(page);
        outcome.value = Done{};
    } catch (const OperationCancelled&) {
        outcome.cancelled = true;
    }
}

// The visible button or radio button showing `label`, or null.
template <typename Button = QAbstractButton>
Button* findButton(const QWidget& window, const QString& label) {
    for (Button* button : window.findChildren<Button*>())
        if (button->text() == label && button->isVisibleTo(&window))
            return button;
    return nullptr;
}

template <typename Widget = QWidget> Widget* element(const QWidget& window, const char* name) {
    return window.findChild<Widget*>(QString::fromLatin1(name));
}

inline QRect inWindow(const QWidget& window, const QWidget* widget) {
    return {widget->mapTo(&window, QPoint(0, 0)), widget->size()};
}

// The part of `widget` that is not cut off by its parents.
inline QRect visibleInWindow(const QWidget& window, const QWidget* widget) {
    QRect visible = inWindow(window, widget);
    for (const QWidget* parent = widget->parentWidget(); parent && parent != &window;
         parent = parent->parentWidget())
        visible &= inWindow(window, parent);
    return visible & window.rect();
}

// Shown, laid out and with its pictures decoded where they exist.
inline void showAndSettle(MainWindow& window) {
    if (!window.isVisible()) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QApplication::processEvents();
    QApplication::processEvents();
}

// Clicks like a user and lets the queued answer arrive.
inline void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    QApplication::processEvents();
}

} // namespace lumo::ui::test
