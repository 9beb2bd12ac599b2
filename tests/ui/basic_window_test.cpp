/*
 * Checks BasicWindow's page coroutines by clicking the buttons each page shows and reading how the
 * coroutine ended. record awaits a page task and stores either its value or the fact that it threw
 * OperationCancelled in an Outcome. findButton looks up a visible button by its localized label,
 * so each lookup follows the current locale. main gives the run a fresh system root and a logs
 * folder before the QApplication is created.
 */
#include "core/folders.h"
#include "core/localized_strings.h"
#include "tests/support/test_environment.h"
#include "ui/basic_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <optional>

namespace lumo {
namespace {

// Returns the first visible button of type Button whose text is `label`, or nullptr when none
// matches; isVisibleTo skips the buttons of hidden pages.
template <typename Button> Button* findButton(QWidget& window, const QString& label) {
    for (Button* button : window.findChildren<Button*>())
        if (button->text() == label && button->isVisibleTo(&window))
            return button;
    return nullptr;
}

QString text(TextId id) {
    return LocalizedStrings::instance().text(id);
}

// The key is sent straight to the window, not to the focused widget, and is handled before
// sendEvent returns.
void pressEscape(QWidget& window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}

// Records how a page operation ended.
template <typename T> struct Outcome {
    // Empty while the page is still waiting, and also when it was cancelled.
    std::optional<T> value;
    bool cancelled = false;
};

// A QCoro::Task runs eagerly until its first suspension, so the page is already showing when
// record returns. Exceptions other than OperationCancelled are not caught here.
template <typename T> QCoro::Task<> record(QCoro::Task<T> page, Outcome<T>& outcome) {
    try {
        outcome.value = co_await std::move(page);
    } catch (const OperationCancelled&) {
        outcome.cancelled = true;
    }
}

TEST(BasicWindow, ErrorPageAnswersWithTheButtonClicked) {
    BasicWindow window;
    Outcome<int> outcome;
    record(window.showError(QStringLiteral("Something failed")), outcome);
    EXPECT_FALSE(outcome.value);

    QPushButton* openLogs = findButton<QPushButton>(window, text(TextId::openLogs));
    ASSERT_NE(openLogs, nullptr);
    openLogs->click();
    QApplication::processEvents();
    EXPECT_EQ(outcome.value, std::optional(1));
    openLogs->click(); // a second click touches nothing of the finished page
    QApplication::processEvents();
    EXPECT_EQ(outcome.value, std::optional(1));
}

TEST(BasicWindow, LanguagePageSwitchesTheLocaleOnNext) {
    BasicWindow window;
    bool done = false;
    [](BasicWindow& window, bool& done) -> QCoro::Task<> {
        co_await window.showLanguagePage();
        done = true;
    }(window, done);
    // Locale 1's display name labels the German radio button.
    QRadioButton* german = findButton<QRadioButton>(window, languageDisplayName(1));
    ASSERT_NE(german, nullptr);
    german->click();
    findButton<QPushButton>(window, text(TextId::next))->click();
    QApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(LocalizedStrings::instance().locale(), 1);
    // Restores the first locale so the tests that follow start with the same strings.
    LocalizedStrings::instance().setLocale(0);
}

TEST(BasicWindow, ClosingEndsTheWaitingPageAndTellsTheApplicationOnce) {
    BasicWindow window;
    int closedCalls = 0;
    window.setClosedHandler([&closedCalls] { ++closedCalls; });
    Outcome<bool> outcome;
    record(window.askIfUserAgreeShareData(), outcome);

    // A second close must not call the closed handler again.
    window.close();
    window.close();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_TRUE(window.isClosed());
}

TEST(BasicWindow, CancelConfirmationNoKeepsThePageAndYesCleansUpThenCloses) {
    int cleanups = 0;
    BasicWindow window([&cleanups] { ++cleanups; });
    window.show();
    bool closed = false;
    window.setClosedHandler([&closed] { closed = true; });
    Outcome<int> outcome;
    record(window.showAlreadyInstalledPage(), outcome);

    // Escape asks for confirmation and leaves the page waiting.
    pressEscape(window);
    QPushButton* no = findButton<QPushButton>(window, text(TextId::no));
    ASSERT_NE(no, nullptr);
    no->click();
    QApplication::processEvents();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(outcome.value);
    // Answering "No" removes the confirmation while the page keeps waiting.
    EXPECT_EQ(findButton<QPushButton>(window, text(TextId::no)), nullptr);

    window.QWidget::close(); // the window manager's close asks first, like Escape
    EXPECT_FALSE(closed);
    QPushButton* yes = findButton<QPushButton>(window, text(TextId::yes));
    ASSERT_NE(yes, nullptr);
    yes->click();
    QApplication::processEvents();
    // "Yes" runs the cleanup given to the constructor once, then closes the window and cancels the
    // page.
    EXPECT_EQ(cleanups, 1);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(outcome.cancelled);
}

} // namespace
} // namespace lumo

int main(int argc, char** argv) {
    // These run before the QApplication is created, so the window and logs never touch the real
    // system folders.
    lumo::test::useFreshSystemRoot();
    lumo::ensureLogsDir();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
