#include "tests/ui/window_test_support.h"
#include "ui/agreement_note.h"
#include "ui/glyphs.h"
#include "ui/popup_frame.h"
#include "ui/style_builders.h"

#include <QAccessible>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <functional>
#include <gtest/gtest.h>

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;

// Nothing answers on this port: the terms check and the policy fail at once, offline.
const QString localSite = u"http://127.0.0.1:1"_s;

// A shown, active window whose keys go where a user's would.
struct KeyboardWindow {
    MainWindow window;

    KeyboardWindow() {
        window.setSiteAddress(localSite);
        window.privacyPolicy().setPolicyBase(localSite + u"/policy-"_s);
        showAndSettle(window);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // A key as the window system delivers it: to the focused control, or the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(focus() ? focus() : &window, key, modifiers);
        QApplication::processEvents();
    }
    PopupFrame* popup(const char* name) const { return element<PopupFrame>(window, name); }
    LinkedTextBlock* note() const { return element<LinkedTextBlock>(window, "agreementNote"); }
    // Tab from the last language until focus is on the note's link `index`.
    void tabToNoteLink(int index) {
        findButton(window, languageDisplayName(11))->setFocus(Qt::TabFocusReason);
        for (int presses = 0; presses <= index; ++presses)
            press(Qt::Key_Tab);
        ASSERT_EQ(focus(), note());
        ASSERT_EQ(note()->focusedLink(), index);
    }
};

// Where Tab goes from the current focus, `presses` times: every control reached.
std::vector<QWidget*> tabThrough(KeyboardWindow& keys, int presses) {
    std::vector<QWidget*> reached;
    for (int press = 0; press < presses; ++press) {
        keys.press(Qt::Key_Tab);
        reached.push_back(keys.focus());
    }
    return reached;
}

// What covers the page, how it is opened from the keyboard, and how it is left.
struct Cover {
    const char* name;
    std::function<void(KeyboardWindow&)> open;
    // The widget that covers the page while it is open.
    std::function<QWidget*(KeyboardWindow&)> layer;
    // Controls that Tab must reach inside it.
    std::vector<const char*> reachable;
    Qt::Key leave;
    int focusedLinkAfter;
};

TEST(KeyboardAccess, WhatCoversThePageKeepsFocusAndGivesItBack) {
    const Cover covers[] = {
        {"cancel confirmation",
         [](KeyboardWindow& keys) { keys.press(Qt::Key_Escape); },
         [](KeyboardWindow& keys) { return element(keys.window, "cancelPanel"); },
         {"cancelNo", "cancelYes"},
         Qt::Key_Escape,
         1},
        {"licence",
         [](KeyboardWindow& keys) {
             keys.tabToNoteLink(0);
             keys.press(Qt::Key_Return);
         },
         [](KeyboardWindow& keys) { return keys.popup("eulaView")->panel(); },
         {"eulaDocument"},
         Qt::Key_Escape,
         0},
        {"privacy policy, offline",
         [](KeyboardWindow& keys) {
             keys.tabToNoteLink(1);
             keys.press(Qt::Key_Space);
             ASSERT_TRUE(QTest::qWaitFor(
                 [&keys] { return element(keys.window, "policyRetryButton")->isVisible(); }, 5000));
         },
         [](KeyboardWindow& keys) { return keys.popup("policyView")->panel(); },
         {"policyDocument", "policyRetryButton"},
         Qt::Key_Escape,
         1},
    };
    for (const Cover& cover : covers) {
        SCOPED_TRACE(cover.name);
        KeyboardWindow keys;
        Outcome<Done> language;
        record(keys.window.showLanguagePage(), language);
        QWidget* page = element(keys.window, "pagePanel");
        QWidget* next = element(keys.window, "nextButton");
        // Where the user was: on the note's second link, or where opening the pop-up left them.
        keys.tabToNoteLink(1);

        cover.open(keys);
        QWidget* layer = cover.layer(keys);
        ASSERT_TRUE(layer->isVisible());
        EXPECT_TRUE(layer->isAncestorOf(keys.focus())) << "focus taken when it opens";
        EXPECT_FALSE(page->isVisible()) << "the covered page is out of reach";

        std::vector<QString> names;
        for (QWidget* reached : tabThrough(keys, 9)) {
            ASSERT_TRUE(layer->isAncestorOf(reached)) << reached->objectName().toStdString();
            names.push_back(reached->objectName());
        }
        for (const char* control : cover.reachable)
            EXPECT_NE(std::find(names.begin(), names.end(), QString::fromLatin1(control)),
                      names.end())
                << control;
        // Enter presses whatever it is on inside, never the hidden Next.
        EXPECT_FALSE(next->hasFocus());

        keys.press(cover.leave);
        EXPECT_FALSE(layer->isVisible());
        EXPECT_TRUE(page->isVisible());
        EXPECT_FALSE(element(keys.window, "cancelPanel")->isVisible());
        EXPECT_EQ(keys.focus(), keys.note()) << "focus back where it was";
        EXPECT_EQ(keys.note()->focusedLink(), cover.focusedLinkAfter);
        EXPECT_FALSE(language.value);
        EXPECT_FALSE(keys.window.isClosed());
    }
}

TEST(KeyboardAccess, EscapeClosesThePopUpBeforeAskingToCancel) {
    KeyboardWindow keys;
    Outcome<Done> language;
    record(keys.window.showLanguagePage(), language);
    keys.tabToNoteLink(0);
    keys.press(Qt::Key_Return);
    PopupFrame* licence = keys.popup("eulaView");
    ASSERT_TRUE(licence->isOpen());

    keys.press(Qt::Key_Escape);
    EXPECT_FALSE(licence->isOpen());
    EXPECT_FALSE(element(keys.window, "cancelPanel")->isVisible());
    keys.press(Qt::Key_Escape);
    EXPECT_TRUE(element(keys.window, "cancelPanel")->isVisible());
    EXPECT_EQ(keys.focus(), element(keys.window, "cancelNo"));
    // In the confirmation Escape is its "No".
    keys.press(Qt::Key_Escape);
    EXPECT_FALSE(element(keys.window, "cancelPanel")->isVisible());
    EXPECT_FALSE(keys.window.isClosed());
    EXPECT_EQ(keys.focus(), keys.note());

    // Its close button is a Tab stop that Space presses.
    keys.press(Qt::Key_Return);
    ASSERT_TRUE(licence->isOpen());
    keys.press(Qt::Key_Tab);
    ASSERT_EQ(keys.focus(), static_cast<QWidget*>(licence->closeButton()));
    keys.press(Qt::Key_Space);
    EXPECT_FALSE(licence->isOpen());
    EXPECT_EQ(keys.focus(), keys.note());
}

TEST(KeyboardAccess, TheLicenceScrollsWithArrowAndPageKeys) {
    KeyboardWindow keys;
    Outcome<Done> language;
    record(keys.window.showLanguagePage(), language);
    keys.tabToNoteLink(0);
    keys.press(Qt::Key_Return);
    QTextBrowser* document = keys.popup("eulaView")->documentText();
    ASSERT_EQ(keys.focus(), document);
    QScrollBar* scroll = document->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), scroll->pageStep()) << "the licence is longer than its view";
    ASSERT_EQ(scroll->value(), 0);

    const struct {
        Qt::Key key;
        std::function<bool(int before, int after)> moved;
    } steps[] = {
        {Qt::Key_Down, [](int before, int after) { return after > before; }},
        {Qt::Key_PageDown,
         [scroll](int before, int after) { return after - before >= scroll->pageStep() / 2; }},
        {Qt::Key_Up, [](int before, int after) { return after < before; }},
        {Qt::Key_PageUp, [](int, int after) { return after == 0; }},
        {Qt::Key_End, [scroll](int, int after) { return after == scroll->maximum(); }},
        {Qt::Key_Home, [](int, int after) { return after == 0; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        const int before = scroll->value();
        keys.press(step.key);
        EXPECT_TRUE(step.moved(before, scroll->value())) << before << " -> " << scroll->value();
    }
}

TEST(KeyboardAccess, TabReachesBothAnswersOfTheDataSharingPage) {
    KeyboardWindow keys;
    Outcome<bool> consent;
    record(keys.window.askIfUserAgreeShareData(), consent);
    auto* share = element<QRadioButton>(keys.window, "shareRadio");
    auto* later = element<QRadioButton>(keys.window, "laterRadio");
    auto* next = element<QPushButton>(keys.window, "nextButton");
    ASSERT_EQ(keys.focus(), share);

    // Before a choice Next is off, and Tab goes round share, its link and decide-later.
    const std::vector<QWidget*> round = tabThrough(keys, 3);
    EXPECT_EQ(round, (std::vector<QWidget*>{element(keys.window, "shareText"), later, share}));

    keys.press(Qt::Key_Space);
    EXPECT_TRUE(share->isChecked());
    EXPECT_TRUE(next->isEnabled());
    tabThrough(keys, 2);
    ASSERT_EQ(keys.focus(), later);
    keys.press(Qt::Key_Space);
    EXPECT_TRUE(later->isChecked());
    EXPECT_FALSE(share->isChecked()) << "the answers stay exclusive";
    keys.press(Qt::Key_Space);
    EXPECT_TRUE(later->isChecked()) << "pressing the chosen answer again keeps it";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(later)->role(), QAccessible::RadioButton);
    keys.press(Qt::Key_Tab);
    ASSERT_EQ(keys.focus(), next);
    keys.press(Qt::Key_Return);
    EXPECT_EQ(consent.value, std::optional(false));
}

// Whether the control shows its keyboard focus (an outline, a yellow ring).
bool outlined(const QWidget* control) {
    return control && control->property("keyboardFocus").toBool();
}

TEST(FocusVisibility, APageOpensFocusedButNotOutlinedUntilTheKeyboardMoves) {
    const struct {
        const char* page;
        std::function<void(MainWindow&)> show;
        const char* focused;
    } pages[] = {
        {"language",
         [](MainWindow& w) {
             static Outcome<Done> outcome;
             record(w.showLanguagePage(), outcome);
         },
         nullptr},
        {"data sharing",
         [](MainWindow& w) {
             static Outcome<bool> outcome;
             record(w.askIfUserAgreeShareData(), outcome);
         },
         "shareRadio"},
        {"error",
         [](MainWindow& w) {
             static Outcome<int> outcome;
             record(w.showError(u"Broken"_s), outcome);
         },
         "okButton"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        KeyboardWindow keys;
        // The user was on the keyboard before: the new page still starts without an outline.
        keys.press(Qt::Key_Tab);
        page.show(keys.window);
        QWidget* focused = keys.focus();
        ASSERT_NE(focused, nullptr);
        if (page.focused) {
            EXPECT_EQ(focused->objectName(), QString::fromLatin1(page.focused));
        }
        EXPECT_FALSE(outlined(focused));
        if (auto* radio = qobject_cast<QRadioButton*>(focused); radio && page.focused) {
            EXPECT_FALSE(radio->isChecked()) << "neither answer looks chosen";
        }

        // Enter and Space work on it all the same; Tab shows where focus goes.
        keys.press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_TRUE(outlined(keys.focus())) << keys.focus()->objectName().toStdString();
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(keys.focus(), focused);
        EXPECT_TRUE(outlined(focused));

        // A click anywhere puts the outline away again.
        QTest::mouseClick(element(keys.window, "bannerImage"), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(outlined(focused));
    }
}

TEST(FocusVisibility, FocusComingBackFromAPopUpLooksAsItDidBefore) {
    KeyboardWindow keys;
    Outcome<Done> language;
    record(keys.window.showLanguagePage(), language);
    keys.tabToNoteLink(2);
    keys.press(Qt::Key_Tab);
    auto* next = element(keys.window, "nextButton");
    ASSERT_EQ(keys.focus(), next);
    ASSERT_TRUE(outlined(next));

    keys.press(Qt::Key_Escape);
    EXPECT_FALSE(outlined(next)) << "the confirmation covers it";
    keys.press(Qt::Key_Escape);
    EXPECT_EQ(keys.focus(), next);
    EXPECT_TRUE(outlined(next));

    // Sent away by the mouse, it comes back without an outline.
    keys.window.onCloseRequested();
    QTest::mouseClick(element(keys.window, "cancelNo"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(keys.focus(), next);
    EXPECT_FALSE(outlined(next));
}

TEST(FocusVisibility, ButtonsDrawNoFocusFrameOfTheToolkitsOwn) {
    KeyboardWindow keys;
    Outcome<int> error;
    record(keys.window.showError(u"Broken"_s), error);
    auto* ok = element<QPushButton>(keys.window, "okButton");
    keys.press(Qt::Key_Tab);
    ASSERT_FALSE(ok->hasFocus());
    const QImage resting = ok->grab().toImage();
    keys.press(Qt::Key_Tab);
    ASSERT_TRUE(ok->hasFocus());
    ASSERT_TRUE(outlined(ok));
    // The outline lies outside the button; the button itself looks as it does at rest.
    EXPECT_EQ(ok->grab().toImage(), resting);
}

} // namespace
} // namespace lumo::ui
