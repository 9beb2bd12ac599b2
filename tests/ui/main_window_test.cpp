/*
 * Exercises the installer's MainWindow through its visible widgets: window geometry, the custom
 * title bar's hit testing, hover and buttons, the progress display, each question page, keyboard
 * use, layout positions, language switching, long texts, the cancel confirmation, closing and
 * cross-thread dispatch. A typical test builds a fresh window, shows it with showAndSettle so
 * layouts have placed the children, then starts a page coroutine and hands it to record, which
 * stores the page's answer or its cancellation in an Outcome. Widgets are then found by object
 * name with element or by their visible text with findButton, driven with click or key events, and
 * measured in window coordinates with inWindow. The expected rectangles all derive from an 880×520
 * window with a 40-pixel title bar, a 304-pixel banner, and a content panel starting at x=304
 * whose body starts at y=176.
 */
#include "tests/support/log_capture.h"
#include "tests/ui/window_readability.h"
#include "tests/ui/window_test_support.h"
#include "ui/agreement_note.h"
#include "ui/relative_panel.h"
#include "ui/style_builders.h"

#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;

// The language page checks the site's terms page; here it asks nothing of other machines.
const QString localSite = u"http://127.0.0.1:1"_s;

// Equal minimum and maximum sizes are what make the window fixed. The centre uses integer
// division: on a 1920×1080 primary screen at the origin the expected position is ((1920-880)/2,
// (1080-520)/2) = (520, 280).
TEST(MainWindow, IsAFramelessFixedWindowCentredOnThePrimaryScreen) {
    MainWindow window;
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.size(), QSize(880, 520));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.pos(), QPoint(screen.x() + (screen.width() - 880) / 2,
                                   screen.y() + (screen.height() - 520) / 2));
    EXPECT_EQ(window.windowTitle(), text(TextId::installerTitle));
}

TEST(MainWindow, BuildsTheTitleBarAndTheContentSkeleton) {
    MainWindow window;
    // Shown and settled first so that layouts have placed the children before any rectangle is
    // read.
    showAndSettle(window);
    // Records a failure naming any missing element and returns an empty rectangle, so later
    // expectations fail rather than dereference null.
    const auto at = [&window](const char* name) {
        QWidget* widget = element(window, name);
        EXPECT_NE(widget, nullptr) << name;
        return widget ? inWindow(window, widget) : QRect();
    };
    // Under the 40-high title bar the banner takes the left 304 pixels and the content panel the
    // remaining 880-304 = 576. The header is 136 high, so the body starts at 40+136 = 176 and is
    // 520-176 = 344 high. The progress bar is inset 40 on each side of the panel: x = 304+40 =
    // 344, width 576-80 = 496.
    EXPECT_EQ(at("titleBar"), QRect(0, 0, 880, 40));
    EXPECT_EQ(at("bannerImage"), QRect(0, 40, 304, 480));
    EXPECT_EQ(at("logoImage"), QRect(28, 68, 107, 56));
    EXPECT_EQ(at("contentPanel"), QRect(304, 40, 576, 480));
    EXPECT_EQ(at("headerPanel"), QRect(304, 40, 576, 136));
    EXPECT_EQ(at("pageTitle"), QRect(336, 88, 512, 48));
    EXPECT_EQ(at("pageSubtitle"), QRect(336, 136, 512, 32));
    EXPECT_EQ(at("bodyPanel"), QRect(304, 176, 576, 344));
    EXPECT_EQ(at("progressBar"), QRect(344, 278, 496, 4));

    const QRect close = at("closeButton");
    const QRect minimize = at("minimizeButton");
    // QRect's right() and bottom() are inclusive, hence the +1 to reach the outer edge: the close
    // button ends 16 pixels from the window's right edge, and its bottom edge sits at 26, which is
    // 14 above the bar's bottom.
    EXPECT_EQ(close.right() + 1, 880 - 16);
    EXPECT_EQ(close.bottom() + 1, 40 - 14);
    // The minimise button ends 16 pixels left of the close button, with both bottoms aligned.
    EXPECT_EQ(minimize.right() + 1, close.left() - 16);
    EXPECT_EQ(minimize.bottom(), close.bottom());
    const QRect title = at("windowTitleText");
    EXPECT_EQ(title.left(), 16);
    // The title text's vertical centre may be one pixel off the bar's middle at 20, since label
    // heights need not be even.
    EXPECT_NEAR(title.center().y(), 20, 1);
    EXPECT_LT(title.right(), minimize.left());
    EXPECT_EQ(element<QLabel>(window, "windowTitleText")->text(), text(TextId::installerTitle));

    // Before the first page: an empty bar at its minimum and no "-1%".
    auto* bar = element<QProgressBar>(window, "progressBar");
    EXPECT_TRUE(bar->isVisible());
    // With the minimum at -1 the first showProgress with 0 counts as a rise and is displayed,
    // which the progress test below relies on.
    EXPECT_EQ(bar->minimum(), -1);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), -1);
    EXPECT_FALSE(element(window, "progressPercentText")->isVisible());
}

TEST(MainWindow, HitTestTellsCaptionButtonsAndClientApart) {
    MainWindow window;
    showAndSettle(window);
    const QRect close = inWindow(window, element(window, "closeButton"));
    const QRect minimize = inWindow(window, element(window, "minimizeButton"));
    const QRect title = inWindow(window, element(window, "windowTitleText"));
    // Points are in window coordinates and mapped to global ones before the call, because hitTest
    // is given screen positions. The cases probe the edges: the window's own corner, the gap
    // between the buttons, the strip of bar below them, the close button's inclusive top-left
    // pixel, and y=40 as the first row outside the 40-high bar.
    const struct {
        const char* where;
        QPoint point;
        int expected;
    } cases[] = {
        {"title text", title.center(), hitCaption},
        {"empty title bar", {400, 5}, hitCaption},
        {"top left corner", {0, 0}, hitCaption},
        {"between the two buttons", {minimize.right() + 8, close.center().y()}, hitCaption},
        {"below the buttons, still in the bar", {close.center().x(), 35}, hitCaption},
        {"minimise button", minimize.center(), hitMinimizeButton},
        {"close button", close.center(), hitCloseButton},
        {"close button's corner", close.topLeft(), hitCloseButton},
        {"just below the title bar", {400, 40}, hitClient},
        {"banner", {100, 300}, hitClient},
        {"content", {600, 300}, hitClient},
    };
    for (const auto& testCase : cases) {
        // Labels any failure with the case's description.
        SCOPED_TRACE(testCase.where);
        EXPECT_EQ(window.hitTest(window.mapToGlobal(testCase.point)), testCase.expected);
    }
}

TEST(MainWindow, HighlightsTheTitleBarButtonUnderThePointerOnly) {
    MainWindow window;
    showAndSettle(window);
    const QPoint minimize = inWindow(window, element(window, "minimizeButton")).center();
    const QPoint close = inWindow(window, element(window, "closeButton")).center();
    const auto hovered = [&window](const char* name) {
        // Hover is read from the dynamic "titleBarHover" property that the window sets on each
        // caption button.
        return element(window, name)->property("titleBarHover").toBool();
    };
    // On a real display the pointer's events come back from the server a little later.
    const auto moveTo = [&window](QPoint point, const std::function<bool()>& settled) {
        QTest::mouseMove(&window, point);
        (void)QTest::qWaitFor(settled, 2000);
    };

    moveTo(minimize, [&] { return hovered("minimizeButton"); });
    EXPECT_TRUE(hovered("minimizeButton"));
    EXPECT_FALSE(hovered("closeButton"));

    moveTo(close, [&] { return hovered("closeButton"); });
    EXPECT_TRUE(hovered("closeButton"));
    EXPECT_FALSE(hovered("minimizeButton"));

    // (300, 20) is inside the title bar but clear of both buttons, so moving there must clear
    // every highlight.
    moveTo(QPoint(300, 20), [&] { return !hovered("closeButton"); });
    EXPECT_FALSE(hovered("closeButton"));
    EXPECT_FALSE(hovered("minimizeButton"));

    moveTo(close, [&] { return hovered("closeButton"); });
    // Asserted, because the leave check after it proves nothing unless a button was highlighted
    // first.
    ASSERT_TRUE(hovered("closeButton"));
    // A Leave event sent straight to the window, with no pointer motion, must still drop the
    // highlight on both buttons.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    EXPECT_FALSE(hovered("closeButton"));
    EXPECT_FALSE(hovered("minimizeButton"));
}

TEST(MainWindow, TitleBarButtonsMinimiseAndAskBeforeClosing) {
    MainWindow window;
    bool closed = false;
    window.setClosedHandler([&closed] { closed = true; });
    showAndSettle(window);

    // The close button only opens the cancel confirmation; the closed handler stays unfired until
    // the user says yes.
    click(element(window, "closeButton"));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(element(window, "cancelPanel")->isVisible());
    click(element(window, "cancelNo"));
    EXPECT_FALSE(element(window, "cancelPanel")->isVisible());

    // Alt+F4 and the window manager's close arrive as a close event: they ask too.
    EXPECT_FALSE(window.QWidget::close());
    EXPECT_TRUE(element(window, "cancelPanel")->isVisible());
    EXPECT_FALSE(closed);

    click(element(window, "minimizeButton"));
    EXPECT_TRUE(window.isMinimized());
}

TEST(MainWindow, ProgressNeverMovesBack) {
    MainWindow window;
    showAndSettle(window);
    auto* bar = element<QProgressBar>(window, "progressBar");
    auto* percent = element<QLabel>(window, "progressPercentText");
    auto* caption = element<QLabel>(window, "progressCaption");

    // Standard error is captured so that the values the window refuses can be checked from its log
    // lines.
    testing::internal::CaptureStderr();
    // showProgress sets the page title and caption, empties the subtitle and shows the bar and
    // percentage at the given value.
    window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 0);
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), text(TextId::downloadingPackages1));
    EXPECT_EQ(caption->text(), text(TextId::waitDownloading));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(element<QLabel>(window, "pageSubtitle")->text().isEmpty());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(percent->text(), QStringLiteral("0%"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(percent->isVisible());

    window.setProgress(50);
    // 40 is lower than 50 and an equal 50 is not a rise, so both are refused and logged, leaving
    // the bar at 50.
    window.setProgress(40);
    window.setProgress(50);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(percent->text(), QStringLiteral("50%"));

    // A step shown again after a retry: texts, but no bar until the value rises.
    window.showProgress(TextId::preparingInstallation, TextId::waitPreparing, 33);
    EXPECT_EQ(caption->text(), text(TextId::waitPreparing));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(percent->isVisible());
    EXPECT_EQ(bar->value(), 50);
    window.setProgress(51);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(percent->text(), QStringLiteral("51%"));

    // Past the maximum, the bar and its text agree on 100.
    window.setProgress(250);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(percent->text(), QStringLiteral("100%"));
    const std::string skipped = testing::internal::GetCapturedStderr();
    EXPECT_NE(skipped.find("Skipped progress bar value: 40\n"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("Skipped progress bar value: 50\n"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("Skipped progress bar value: 33\n"), std::string::npos) << skipped;
    // 51 was a real rise, so it must not appear among the refused values.
    EXPECT_EQ(skipped.find("Skipped progress bar value: 51"), std::string::npos) << skipped;

    // Caption under the bar's left end, percentage under its right end.
    showAndSettle(window);
    const QRect barRect = inWindow(window, bar);
    EXPECT_EQ(inWindow(window, caption).topLeft(), QPoint(barRect.left(), barRect.bottom() + 12));
    EXPECT_EQ(inWindow(window, percent).right(), barRect.right());
    EXPECT_EQ(inWindow(window, percent).top(), barRect.bottom() + 12);
}

TEST(MainWindow, InvalidAddressShowsTheSameTextTwiceWithAnEmptyBar) {
    MainWindow window;
    // The window is never shown here; page content is checked directly on the widgets.
    window.showProgress(TextId::invalidAddress, TextId::invalidAddress, 0);
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), text(TextId::invalidAddress));
    EXPECT_EQ(element<QLabel>(window, "progressCaption")->text(), text(TextId::invalidAddress));
    EXPECT_EQ(element<QProgressBar>(window, "progressBar")->value(), 0);
}

// One page operation, the button that answers it and the answer expected.
struct AnswerCase {
    // Description used to label failures.
    const char* page;
    // Starts the page on a given window and returns its coroutine, whose result is the index of
    // the button pressed.
    std::function<QCoro::Task<int>(MainWindow&)> show;
    TextId button;
    int expected;
};

// Adapts a page whose task yields no value into one that yields 0, so such pages fit in the same
// table as button-answering ones.
QCoro::Task<int> asAnswer(QCoro::Task<> page) {
    co_await std::move(page);
    co_return 0;
}

TEST(MainWindow, EveryPageAnswersWithTheButtonClicked) {
    // Answers are button positions: 0, 1 and 2 for open, repair and uninstall, 0 for OK and 1 for
    // Open Logs; single-button pages answer 0.
    const AnswerCase cases[] = {
        {"already installed: open", [](MainWindow& w) { return w.showAlreadyInstalledPage(); },
         TextId::openProduct, 0},
        {"already installed: repair", [](MainWindow& w) { return w.showAlreadyInstalledPage(); },
         TextId::repairApp, 1},
        {"already installed: uninstall", [](MainWindow& w) { return w.showAlreadyInstalledPage(); },
         TextId::uninstallProduct, 2},
        {"previous version",
         [](MainWindow& w) { return asAnswer(w.showPreviousVersionInstalled(u"4.33.138"_s)); },
         TextId::next, 0},
        {"error: OK", [](MainWindow& w) { return w.showError(u"Broken"_s); }, TextId::ok, 0},
        {"error: Open Logs", [](MainWindow& w) { return w.showError(u"Broken"_s); },
         TextId::openLogs, 1},
        {"detailed error",
         [](MainWindow& w) { return w.showErrorDetailed(u"Title"_s, u"Text"_s, u"Hint"_s); },
         TextId::ok, 0},
        {"expired", [](MainWindow& w) { return w.showExpiredInstallerPage(); }, TextId::ok, 0},
        {"language", [](MainWindow& w) { return asAnswer(w.showLanguagePage()); }, TextId::next, 0},
    };
    for (const AnswerCase& testCase : cases) {
        SCOPED_TRACE(testCase.page);
        // A fresh window per case, so a finished page cannot affect the next one.
        MainWindow window;
        window.setSiteAddress(localSite);
        int pagesShown = 0;
        // Each page must emit pageShown exactly once when it starts.
        QObject::connect(&window, &MainWindow::pageShown, [&pagesShown] { ++pagesShown; });
        showAndSettle(window);
        Outcome<int> outcome;
        // record starts the coroutine and fills outcome only once the page answers, so value stays
        // empty until a click.
        record(testCase.show(window), outcome);
        EXPECT_EQ(pagesShown, 1);
        EXPECT_FALSE(outcome.value);
        QAbstractButton* button = findButton(window, text(testCase.button));
        ASSERT_NE(button, nullptr);
        click(button);
        EXPECT_EQ(outcome.value, std::optional(testCase.expected));
        // A further click on the finished page touches nothing.
        click(button);
        EXPECT_EQ(outcome.value, std::optional(testCase.expected));
    }
}

TEST(MainWindow, KeyboardMovesThroughThePageAndPressesItsButtons) {
    MainWindow window;
    showAndSettle(window);
    // Waiting for activation matters because focusWidget only tracks focus in the active window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Outcome<int> outcome;
    record(window.showAlreadyInstalledPage(), outcome);
    QAbstractButton* open = findButton(window, text(TextId::openProduct));
    QAbstractButton* repair = findButton(window, text(TextId::repairApp));
    QAbstractButton* uninstall = findButton(window, text(TextId::uninstallProduct));
    // The first action button receives focus as soon as the page appears, and Tab then walks the
    // buttons in their visual order.
    EXPECT_EQ(QApplication::focusWidget(), open);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), repair);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), uninstall);
    for (QAbstractButton* button : {open, repair, uninstall})
        EXPECT_EQ(button->accessibleName(), button->text());

    QTest::keyClick(repair, Qt::Key_Return);
    // Events are processed before checking, so the answer has reached the coroutine by then.
    QApplication::processEvents();
    EXPECT_EQ(outcome.value, std::optional(1));

    Outcome<int> error;
    record(window.showError(u"Broken"_s), error);
    // Space presses a focused button just as Return does; Open Logs answers 1.
    QTest::keyClick(findButton(window, text(TextId::openLogs)), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(error.value, std::optional(1));

    // Escape from any focused control asks whether to cancel.
    Outcome<int> expired;
    record(window.showExpiredInstallerPage(), expired);
    // Escape is sent to whichever widget has focus; it opens the confirmation, moves focus to "No"
    // and leaves the page unanswered.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(element(window, "cancelPanel")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), element(window, "cancelNo"));
    EXPECT_FALSE(expired.value);
}

TEST(MainWindow, PagesArePlacedAsDesigned) {
    MainWindow window;
    window.setSiteAddress(localSite);
    showAndSettle(window);
    // Returns a button's rectangle in window coordinates, or an empty one after reporting the
    // missing text.
    const auto buttonAt = [&window](TextId id) {
        QAbstractButton* button = findButton(window, text(id));
        EXPECT_NE(button, nullptr) << text(id).toStdString();
        return button ? inWindow(window, button) : QRect();
    };

    Outcome<int> installed;
    record(window.showAlreadyInstalledPage(), installed);
    showAndSettle(window);
    // The 156×24 action buttons are centred in the content panel, 304 + (576-156)/2 = 514, and
    // start at the body's top, one every 40 pixels.
    EXPECT_EQ(buttonAt(TextId::openProduct), QRect(514, 176, 156, 24));
    EXPECT_EQ(buttonAt(TextId::repairApp), QRect(514, 216, 156, 24));
    EXPECT_EQ(buttonAt(TextId::uninstallProduct), QRect(514, 256, 156, 24));
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), text(TextId::latestInstalled));
    EXPECT_EQ(element<QLabel>(window, "pageSubtitle")->text(), text(TextId::selectAction));

    Outcome<Done> previous;
    record(window.showPreviousVersionInstalled(u"4.33.138"_s), previous);
    showAndSettle(window);
    // Bottom-right buttons are 124×24: 740+124 = 864 leaves 16 pixels to the right edge, and
    // 464+24 = 488 leaves 32 to the bottom.
    EXPECT_EQ(buttonAt(TextId::next), QRect(740, 464, 124, 24));
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), text(TextId::olderVersionInstalled));

    Outcome<int> error;
    record(window.showError(u"Something failed"_s), error);
    showAndSettle(window);
    EXPECT_EQ(buttonAt(TextId::ok), QRect(740, 464, 124, 24));
    // Open Logs sits 16 pixels left of OK: 600+124 = 724 = 740-16.
    EXPECT_EQ(buttonAt(TextId::openLogs), QRect(600, 464, 124, 24));
    const QRect icon = inWindow(window, element(window, "warningIcon"));
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // The icon's top is the body's top, 40+176 = 216, and its centre is the content panel's
    // middle, 304+288 = 592.
    EXPECT_EQ(icon.top(), 40 + 176);
    EXPECT_NEAR(icon.center().x(), 304 + 288, 1);
    EXPECT_TRUE(element<QLabel>(window, "pageTitle")->text().isEmpty());
    const auto texts = element(window, "warningMessage")->findChildren<QLabel*>();
    ASSERT_EQ(texts.size(), 3); // icon, heading, message
    EXPECT_EQ(texts[1]->text(), text(TextId::installationFailed));
    // The heading starts 20 pixels below the 32-pixel icon, at 216+32+20 = 268, and the message
    // follows directly below it.
    EXPECT_EQ(inWindow(window, texts[1]).top(), 40 + 176 + 32 + 20);
    EXPECT_EQ(texts[2]->text(), u"Something failed"_s);
    EXPECT_EQ(inWindow(window, texts[2]).top(), inWindow(window, texts[1]).bottom() + 1);

    Outcome<int> detailed;
    record(window.showErrorDetailed(u"Title"_s, u"Text"_s, QString()), detailed);
    showAndSettle(window);
    const auto detailTexts = element(window, "warningMessage")->findChildren<QLabel*>();
    // The detailed error keeps four labels even with an empty hint; the text starts 10 pixels
    // below the heading, since bottom() is inclusive and +11 therefore means a 10-pixel gap.
    ASSERT_EQ(detailTexts.size(), 4); // the empty hint still has its block
    EXPECT_EQ(detailTexts[3]->text(), QString());
    EXPECT_EQ(inWindow(window, detailTexts[2]).top(),
              inWindow(window, detailTexts[1]).bottom() + 11);
    EXPECT_EQ(buttonAt(TextId::ok), QRect(740, 464, 124, 24));
    // The detailed error offers only OK.
    EXPECT_EQ(findButton(window, text(TextId::openLogs)), nullptr);

    Outcome<Done> language;
    record(window.showLanguagePage(), language);
    showAndSettle(window);
    EXPECT_EQ(buttonAt(TextId::next), QRect(740, 464, 124, 24));
    const QRect english = inWindow(window, findButton(window, languageDisplayName(0)));
    const QRect german = inWindow(window, findButton(window, languageDisplayName(1)));
    const QRect korean = inWindow(window, findButton(window, languageDisplayName(6)));
    // Language entries start at the body's top, 88 pixels into the content panel at x=392. Entry 1
    // sits under entry 0 with an 8-pixel gap, and entry 6 heads a second column 44 pixels to the
    // right that must end within the same 88-pixel margin, at most x=792.
    EXPECT_EQ(english.topLeft(), QPoint(304 + 88, 176));
    EXPECT_EQ(german.top(), english.bottom() + 1 + 8);
    EXPECT_EQ(korean.top(), english.top());
    EXPECT_EQ(korean.left(), english.right() + 1 + 44);
    EXPECT_LE(korean.right() + 1, 880 - 88);
    const QRect note = inWindow(window, element(window, "agreementNote"));
    // The agreement note spans from 16 pixels into the panel to 32 pixels before the Next button,
    // and ends 24 pixels above the window's bottom edge.
    EXPECT_EQ(note.left(), 304 + 16);
    EXPECT_EQ(note.right() + 1, 740 - 32);
    EXPECT_EQ(note.bottom() + 1, 520 - 24);
    EXPECT_GT(note.top(), korean.bottom());

    Outcome<bool> consent;
    record(window.askIfUserAgreeShareData(), consent);
    showAndSettle(window);
    // Its height follows the text's first line (ShareOption.TheRingIsLevelWithTheFirstLine...).
    EXPECT_EQ(inWindow(window, element(window, "shareRadio")).left(), 336);
    const QRect shareText = inWindow(window, element(window, "shareText"));
    // The radio ring is at x=336 and the share text starts 24 pixels to its right, at 360; that
    // text reaches the window's last column, 879.
    EXPECT_EQ(shareText.topLeft(), QPoint(360, 198));
    EXPECT_EQ(shareText.right(), 879);
    const QRect details = inWindow(window, element(window, "detailsText"));
    EXPECT_EQ(details.left(), 360);
    // The details text keeps a 32-pixel right margin, and both it and the "later" option sit 16
    // pixels below the block before them.
    EXPECT_EQ(details.right() + 1, 880 - 32);
    EXPECT_EQ(details.top(), shareText.bottom() + 1 + 16);
    const QRect later = inWindow(window, element(window, "laterRadio"));
    EXPECT_EQ(later.left(), 336);
    EXPECT_EQ(later.top(), details.bottom() + 1 + 16);
    EXPECT_EQ(buttonAt(TextId::next), QRect(740, 464, 124, 24));
}

TEST(MainWindow, ConsentNeedsAChoiceAndAnswersTheLastOne) {
    MainWindow window;
    showAndSettle(window);
    Outcome<bool> outcome;
    record(window.askIfUserAgreeShareData(), outcome);
    QAbstractButton* next = findButton(window, text(TextId::next));
    auto* share = element<QRadioButton>(window, "shareRadio");
    ASSERT_NE(next, nullptr);
    // Next stays disabled until some option is chosen, and nothing is chosen at first.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(share->isChecked());
    EXPECT_FALSE(share->accessibleName().isEmpty());

    // The whole share text chooses sharing.
    click(element(window, "shareText"));
    EXPECT_TRUE(share->isChecked());
    EXPECT_TRUE(next->isEnabled());
    // Choosing "decide later" unchecks sharing, so the answer reflects the last choice, false.
    click(findButton(window, text(TextId::decideLater)));
    EXPECT_FALSE(share->isChecked());
    click(next);
    EXPECT_EQ(outcome.value, std::optional(false));

    Outcome<bool> again;
    record(window.askIfUserAgreeShareData(), again);
    click(element(window, "shareRadio"));
    click(findButton(window, text(TextId::next)));
    EXPECT_EQ(again.value, std::optional(true));
}

TEST(MainWindow, LanguagePageSwitchesEveryVisibleTextAtOnce) {
    // Kept for the whole test, since the test changes the locale held by
    // LocalizedStrings::instance() for every other test as well.
    EnglishAfterwards english;
    MainWindow window;
    window.setSiteAddress(localSite);
    showAndSettle(window);
    Outcome<Done> outcome;
    record(window.showLanguagePage(), outcome);
    EXPECT_TRUE(findButton<QRadioButton>(window, languageDisplayName(0))->isChecked());
    // There is no entry for display name 12.
    EXPECT_EQ(findButton(window, languageDisplayName(12)), nullptr);

    // A click applies the language at once, before Next: the page title, the window title and the
    // Next button are all retranslated, and the button's accessible name follows its new text.
    click(findButton(window, languageDisplayName(7)));
    EXPECT_EQ(LocalizedStrings::instance().locale(), 7);
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), text(TextId::selectLanguage));
    EXPECT_EQ(element<QLabel>(window, "windowTitleText")->text(), text(TextId::installerTitle));
    QAbstractButton* next = element<QAbstractButton>(window, "nextButton");
    EXPECT_EQ(next->text(), u"次へ"_s);
    EXPECT_EQ(next->accessibleName(), next->text());
    // The retranslated agreement note must not contain the sequence "<<".
    EXPECT_FALSE(element<LinkedTextBlock>(window, "agreementNote")->text().contains(u"<<"_s));

    click(findButton(window, languageDisplayName(0)));
    EXPECT_EQ(next->text(), u"Next"_s);
    // Switching languages never answers the page; only Next does, and the locale last chosen is
    // kept.
    EXPECT_FALSE(outcome.value);
    click(next);
    EXPECT_TRUE(outcome.value);
    EXPECT_EQ(LocalizedStrings::instance().locale(), 0);
}

TEST(MainWindow, LanguagePageStartsOnTheCurrentLanguage) {
    EnglishAfterwards english;
    // Set before the window exists, so the page must preselect this locale rather than entry 0.
    LocalizedStrings::instance().setLocale(10);
    MainWindow window;
    window.setSiteAddress(localSite);
    Outcome<Done> outcome;
    record(window.showLanguagePage(), outcome);
    auto* chinese = findButton<QRadioButton>(window, languageDisplayName(10));
    EXPECT_TRUE(chinese->isChecked());
    EXPECT_EQ(element<QLabel>(window, "pageTitle")->text(), text(TextId::selectLanguage));
    click(findButton(window, text(TextId::next)));
    EXPECT_TRUE(outcome.value);
    EXPECT_EQ(LocalizedStrings::instance().locale(), 10);
}

TEST(MainWindow, PreviousVersionSubtitleTakesTheVersionAsItIs) {
    EnglishAfterwards english;
    const struct {
        int locale;
        QString version;
        QString expected;
    } cases[] = {
        {0, u"4.33.138"_s, u"Click \"Next\" to uninstall Lumo v.4.33.138 and install Lumo5."_s},
        {0, u"4.%1.0 %2"_s, u"Click \"Next\" to uninstall Lumo v.4.%1.0 %2 and install Lumo5."_s},
        {2, u"4.33.138"_s,
         u"Cliquez sur «\u00A0Suivant\u00A0» pour désinstaller le logiciel Lumo v.\u00A04.33.138 "
         u"et installer le logiciel Lumo5."_s},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.version.toStdString());
        LocalizedStrings::instance().setLocale(testCase.locale);
        MainWindow window;
        Outcome<Done> outcome;
        record(window.showPreviousVersionInstalled(testCase.version), outcome);
        EXPECT_EQ(element<QLabel>(window, "pageSubtitle")->text(), testCase.expected);
    }
}

TEST(MainWindow, VeryLongTextsWrapAndNeverReachTheButtons) {
    // Roughly 4,000 characters of breakable text, plus a 300-character word with no break
    // opportunity.
    const QString sentence = u"An unusually long explanation that keeps on going. "_s.repeated(80);
    const QString word = u"x"_s.repeated(300);
    const struct {
        const char* page;
        std::function<QCoro::Task<int>(MainWindow&)> show;
    } cases[] = {
        {"error", [&](MainWindow& w) { return w.showError(sentence); }},
        {"error with an unbreakable word",
         [&](MainWindow& w) { return w.showError(word + u" "_s + sentence); }},
        {"detailed error",
         [&](MainWindow& w) { return w.showErrorDetailed(sentence, sentence, sentence); }},
        {"previous version",
         [&](MainWindow& w) { return asAnswer(w.showPreviousVersionInstalled(sentence)); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.page);
        MainWindow window;
        showAndSettle(window);
        Outcome<int> outcome;
        record(testCase.show(window), outcome);
        showAndSettle(window);
        expectReadable(window, window, false);
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(u"unusually"_s)) {
                // Every visible label carrying the long text must stay inside the content panel
                // with a 16-pixel margin: from x=320 up to 864.
                EXPECT_GE(inWindow(window, label).left(), 304 + 16);
                EXPECT_LE(inWindow(window, label).right(), 880 - 16);
            }
        }
        // Error pages answer through OK and the previous-version page through Next; both answer 0.
        QAbstractButton* button = findButton(window, text(TextId::ok))
                                      ? findButton(window, text(TextId::ok))
                                      : findButton(window, text(TextId::next));
        click(button);
        EXPECT_EQ(outcome.value, std::optional(0));
    }
}

TEST(MainWindow, CancelConfirmationCoversTheProgressPageWhichKeepsGoing) {
    int cleanups = 0;
    // The constructor's callback is the cleanup that must run only when the user confirms
    // cancelling.
    MainWindow window([&cleanups] { ++cleanups; });
    bool closed = false;
    window.setClosedHandler([&closed] { closed = true; });
    showAndSettle(window);
    window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 10);

    window.onCloseRequested();
    showAndSettle(window);
    QWidget* cancelPanel = element(window, "cancelPanel");
    EXPECT_TRUE(cancelPanel->isVisible());
    // The confirmation covers the whole content panel, so the point (592, 280) in its middle
    // belongs to it.
    EXPECT_EQ(inWindow(window, cancelPanel), QRect(304, 40, 576, 480));
    EXPECT_TRUE(cancelPanel->isAncestorOf(window.childAt(QPoint(592, 280))) ||
                window.childAt(QPoint(592, 280)) == cancelPanel);
    EXPECT_EQ(inWindow(window, element(window, "cancelNo")), QRect(600, 464, 124, 24));
    EXPECT_EQ(inWindow(window, element(window, "cancelYes")), QRect(740, 464, 124, 24));
    EXPECT_EQ(element<QLabel>(window, "cancelQuestion")->text(), text(TextId::confirmCancel));
    // The question starts at 40+228 = 268, below the icon placed at the body's top.
    EXPECT_EQ(inWindow(window, element(window, "cancelQuestion")).top(), 40 + 228);
    EXPECT_EQ(inWindow(window, element(window, "warningIcon")).topLeft().y(), 40 + 176);

    // Progress arriving while the confirmation is open still updates the hidden page, and "No"
    // reveals it at 60%.
    window.setProgress(60);
    click(element(window, "cancelNo"));
    EXPECT_FALSE(cancelPanel->isVisible());
    EXPECT_EQ(element<QProgressBar>(window, "progressBar")->value(), 60);
    EXPECT_EQ(element<QLabel>(window, "progressPercentText")->text(), u"60%"_s);
    EXPECT_TRUE(element(window, "progressPercentText")->isVisible());
    EXPECT_EQ(cleanups, 0);

    // Opened again, it is built anew; "Yes" cleans up, then closes.
    window.onCloseRequested();
    // "Yes" runs the cleanup once, calls the closed handler and hides the window.
    click(element(window, "cancelYes"));
    EXPECT_EQ(cleanups, 1);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(window.isClosed());
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindow, CancelConfirmationOverAnErrorPage) {
    int cleanups = 0;
    MainWindow window([&cleanups] {
        ++cleanups;
        // The cleanup throws, yet closing must still complete: the handler fires once and the
        // window ends closed.
        throw std::runtime_error("folder in use");
    });
    int closedCalls = 0;
    window.setClosedHandler([&closedCalls] { ++closedCalls; });
    showAndSettle(window);
    Outcome<int> outcome;
    record(window.showError(u"Broken"_s), outcome);
    const QPoint middle(592, 300);
    QWidget* errorPanel = element(window, "errorPanel");
    QWidget* cancelPanel = element(window, "cancelPanel");
    // childAt shows which panel lies on top at the middle of the content area.
    EXPECT_TRUE(errorPanel->isAncestorOf(window.childAt(middle)));

    click(element(window, "closeButton"));
    showAndSettle(window);
    EXPECT_TRUE(cancelPanel->isAncestorOf(window.childAt(middle)));
    click(element(window, "cancelNo"));
    // "No" returns to the error page unanswered, with its Open Logs button still present.
    EXPECT_TRUE(errorPanel->isAncestorOf(window.childAt(middle)));
    EXPECT_TRUE(findButton(window, text(TextId::openLogs)));
    EXPECT_FALSE(outcome.value);

    // A page started under the confirmation stays under it; an error page covers it.
    window.onCloseRequested();
    Outcome<int> installed;
    record(window.showAlreadyInstalledPage(), installed);
    showAndSettle(window);
    // A page started while the confirmation is open is placed beneath it.
    EXPECT_TRUE(cancelPanel->isAncestorOf(window.childAt(QPoint(592, 190))));
    Outcome<int> second;
    record(window.showError(u"Second"_s), second);
    showAndSettle(window);
    // An error page, by contrast, is placed above the confirmation.
    EXPECT_TRUE(errorPanel->isAncestorOf(window.childAt(middle)));
    // Asked again, the confirmation comes back on top.
    window.onCloseRequested();
    showAndSettle(window);
    EXPECT_TRUE(cancelPanel->isAncestorOf(window.childAt(middle)));

    click(element(window, "cancelYes"));
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_TRUE(window.isClosed());
    // Closing cancels the error page that was still waiting for an answer.
    EXPECT_TRUE(second.cancelled);
}

TEST(MainWindow, ClosingEndsWaitingPagesAndTellsTheApplicationOnce) {
    MainWindow window;
    int closedCalls = 0;
    window.setClosedHandler([&closedCalls] { ++closedCalls; });
    Outcome<int> outcome;
    record(window.showAlreadyInstalledPage(), outcome);

    // MainWindow's own close ends the window without asking, even though the window was never
    // shown; the second call changes nothing.
    window.close();
    window.close();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(closedCalls, 1);
    // A page asked for after the end can never be answered: it ends at once.
    Outcome<int> late;
    record(window.showError(u"late"_s), late);
    EXPECT_TRUE(late.cancelled);
    // The window manager's close no longer asks.
    EXPECT_TRUE(window.QWidget::close());
    EXPECT_FALSE(element(window, "cancelPanel")->isVisible());
}

TEST(MainWindow, DispatchRunsActionsOnTheUiThreadFromAnyThread) {
    MainWindow window;
    lumo::test::LogCapture log;
    QThread* ranOn = nullptr;
    // The worker only queues actions; they run when the UI thread processes events, which is why
    // ranOn is still null after join.
    std::thread worker([&window, &ranOn] {
        window.dispatchToUIThread([&ranOn] { ranOn = QThread::currentThread(); });
        window.dispatchToUIThread([] { throw std::runtime_error("broken action"); });
    });
    worker.join();
    EXPECT_EQ(ranOn, nullptr);
    QApplication::processEvents();
    // The queued action ran on the application's main thread, and the throwing action was caught
    // there and logged rather than propagated.
    EXPECT_EQ(ranOn, QApplication::instance()->thread());
    EXPECT_TRUE(log.contains(u"Exception in dispatched UI thread action"_s))
        << log.text().toStdString();
}

} // namespace
} // namespace lumo::ui
