/*
 * Checks what a screen reader sees of the installer's MainWindow through Qt's accessibility
 * interfaces: the window's role and name, the dialogs that cover the page, pop-up names across
 * languages, title-bar button names, the progress bar's value, and which control has focus when
 * each page appears. describe, nameOf and showing wrap QAccessible queries, and ShownWindow builds
 * a window pointed at a loopback address and shows it before each check. Tests that switch
 * language hold EnglishAfterwards, and each test first shows the page it inspects through the
 * window's own show methods.
 */
#include "core/locale.h"
#include "tests/ui/window_test_support.h"
#include "ui/agreement_note.h"
#include "ui/glyphs.h"
#include "ui/popup_frame.h"

#include <QAccessible>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;

// Used both as the site and as the policy base, so every link the window builds points at this
// machine.
const QString localSite = u"http://127.0.0.1:1"_s;

QAccessibleInterface* describe(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject* object) {
    QAccessibleInterface* description = describe(object);
    // A widget without an accessible interface gets an empty name, so empty-name checks also catch
    // missing interfaces.
    return description ? description->text(QAccessible::Name) : QString();
}

// Whether a screen reader would find it on screen: shown, and shown within its window.
bool showing(QWidget* widget) {
    QAccessibleInterface* description = describe(widget);
    // Both must hold: the accessible state must not say invisible, and the widget itself must be
    // visible.
    return description && !description->state().invisible && widget->isVisible();
}

struct ShownWindow {
    MainWindow window;
    ShownWindow() {
        window.setSiteAddress(localSite);
        // Policy pages are looked up under localSite + "/policy-".
        window.privacyPolicy().setPolicyBase(localSite + u"/policy-"_s);
        showAndSettle(window);
    }
};

TEST(AccessibleTree, TheWindowIsANamedFrameAndWhatCoversThePageIsANamedDialog) {
    EnglishAfterwards english;
    ShownWindow shown;
    MainWindow& window = shown.window;
    QAccessibleInterface* frame = describe(&window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), text(TextId::installerTitle));

    Outcome<Done> language;
    record(window.showLanguagePage(), language);
    // The language page is shown first, so nextButton is visible before any cover opens and can
    // show the covers hide it.
    QWidget* next = element(window, "nextButton");
    ASSERT_TRUE(showing(next));

    // Each cover gives how to open it, how to find its dialog widget, the expected accessible name
    // and how to close it.
    const struct {
        const char* cover;
        std::function<void()> open;
        std::function<QWidget*()> dialog;
        QString name;
        std::function<void()> close;
    } covers[] = {
        {"cancel confirmation", [&] { window.onCloseRequested(); },
         [&] { return element(window, "cancelPanel"); }, text(TextId::confirmCancel),
         [&] { click(element(window, "cancelNo")); }},
        {"licence", [&] { shown.window.findChild<PopupFrame*>(u"eulaView"_s)->open(); },
         [&] { return window.findChild<PopupFrame*>(u"eulaView"_s)->panel(); },
         text(TextId::eulaTitle), [&] { window.findChild<PopupFrame*>(u"eulaView"_s)->close(); }},
        {"privacy policy", [&] { window.openPrivacyPolicy(PolicyLinkSource::agreementNote); },
         [&] { return window.findChild<PopupFrame*>(u"policyView"_s)->panel(); },
         u"Privacy Policy"_s, [&] { window.findChild<PopupFrame*>(u"policyView"_s)->close(); }},
    };
    for (const auto& cover : covers) {
        SCOPED_TRACE(cover.cover);
        cover.open();
        QWidget* dialog = cover.dialog();
        EXPECT_EQ(describe(dialog)->role(), QAccessible::Dialog);
        EXPECT_EQ(nameOf(dialog), cover.name);
        EXPECT_TRUE(showing(dialog));
        // The page under a cover must drop out of the reader's view while the cover is open.
        EXPECT_FALSE(showing(next)) << "the page under it is out of the reader's way";
        // Only visible buttons are checked; each must carry a non-empty accessible name.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible()) {
                EXPECT_FALSE(nameOf(button).isEmpty()) << button->objectName().toStdString();
            }
        cover.close();
        // After each close nextButton must be visible again, so the next cover starts from the
        // same state.
        EXPECT_TRUE(showing(next));
    }
}

TEST(AccessibleTree, ThePopUpsNameTheirDocumentAndCloseButtonAlike) {
    EnglishAfterwards english;
    ShownWindow shown;
    MainWindow& window = shown.window;
    Outcome<Done> language;
    record(window.showLanguagePage(), language);
    // Three locale indexes are tried; clicking a language's button switches the interface before
    // the pop-ups open.
    for (int locale : {0, 1, 7}) {
        SCOPED_TRACE(locale);
        click(findButton(window, languageDisplayName(locale)));
        for (const char* name : {"eulaView", "policyView"}) {
            SCOPED_TRACE(name);
            auto* popup = window.findChild<PopupFrame*>(QString::fromLatin1(name));
            // The policy opens through openPrivacyPolicy, as the agreement note's link does, not
            // through the pop-up's own open.
            if (name == std::string_view("policyView"))
                window.openPrivacyPolicy(PolicyLinkSource::agreementNote);
            else
                popup->open();
            ASSERT_TRUE(popup->isOpen());
            EXPECT_EQ(nameOf(popup->closeButton()), localized(locale, TextId::close));
            // The document text and its panel must share one name, so both are announced the same
            // way.
            EXPECT_EQ(nameOf(popup->documentText()), nameOf(popup->panel()));
            EXPECT_FALSE(nameOf(popup->panel()).isEmpty());
            popup->close();
        }
    }
    // The policy is named by the words of the note's own privacy link.
    auto* policy = window.findChild<PopupFrame*>(u"policyView"_s);
    policy->open();
    EXPECT_EQ(nameOf(policy->panel()),
              element<LinkedTextBlock>(window, "agreementNote")->linkText(1));
}

TEST(AccessibleTree, TitleBarButtonsAreNamedInEveryLanguage) {
    EnglishAfterwards english;
    ShownWindow shown;
    MainWindow& window = shown.window;
    Outcome<Done> language;
    record(window.showLanguagePage(), language);
    QWidget* close = element(window, "closeButton");
    QWidget* minimize = element(window, "minimizeButton");
    EXPECT_EQ(nameOf(close), u"Close"_s);
    EXPECT_EQ(nameOf(minimize), u"Minimize"_s);
    // Starts at 1 and requires names that differ from the English ones, so a language whose labels
    // never update fails.
    for (int locale = 1; locale < uiLocaleCount; ++locale) {
        SCOPED_TRACE(localeName(locale).toStdString());
        click(findButton(window, languageDisplayName(locale)));
        EXPECT_EQ(nameOf(close), localized(locale, TextId::close));
        EXPECT_EQ(nameOf(minimize), localized(locale, TextId::minimize));
        EXPECT_NE(nameOf(close), u"Close"_s);
        EXPECT_NE(nameOf(minimize), u"Minimize"_s);
    }
}

TEST(AccessibleTree, TheProgressPageFocusesItsNamedBarWhichTellsItsValue) {
    ShownWindow shown;
    MainWindow& window = shown.window;
    auto* bar = element<QProgressBar>(window, "progressBar");
    // The bar starts at 5; setProgress later moves it to 40 against a maximum of 100.
    window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 5);
    EXPECT_EQ(QApplication::focusWidget(), bar);
    EXPECT_EQ(nameOf(bar), text(TextId::waitDownloading));
    QAccessibleValueInterface* value = describe(bar)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 5);
    window.setProgress(40);
    EXPECT_EQ(value->currentValue().toInt(), 40);
    EXPECT_EQ(value->maximumValue().toInt(), 100);

    // A step shown again keeps the bar hidden until it moves on: its caption takes focus.
    window.showProgress(TextId::preparingInstallation, TextId::waitPreparing, 33);
    QWidget* caption = element(window, "progressCaption");
    // The bar stays hidden after this call, so focus must fall on the caption instead.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), caption);
    EXPECT_EQ(nameOf(caption), text(TextId::waitPreparing));
    EXPECT_TRUE(describe(caption)->state().focused);
}

TEST(AccessibleTree, EveryPageHasAFocusedControlWhenItAppears) {
    // Each entry shows one page on a fresh window.
    const struct {
        const char* page;
        std::function<void(MainWindow&)> show;
    } pages[] = {
        {"language",
         [](MainWindow& w) {
             // The lambdas capture nothing, so a static Outcome gives record an object that
             // outlives both the call and the window.
             static Outcome<Done> o;
             record(w.showLanguagePage(), o);
         }},
        {"data sharing",
         [](MainWindow& w) {
             static Outcome<bool> o;
             record(w.askIfUserAgreeShareData(), o);
         }},
        {"already installed",
         [](MainWindow& w) {
             static Outcome<int> o;
             record(w.showAlreadyInstalledPage(), o);
         }},
        {"previous version",
         [](MainWindow& w) {
             static Outcome<Done> o;
             record(w.showPreviousVersionInstalled(u"4.33.138"_s), o);
         }},
        {"progress",
         [](MainWindow& w) {
             w.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 0);
         }},
        {"error",
         [](MainWindow& w) {
             static Outcome<int> o;
             record(w.showError(u"Broken"_s), o);
         }},
        {"detailed error",
         [](MainWindow& w) {
             static Outcome<int> o;
             record(w.showErrorDetailed(u"Title"_s, u"Text"_s, u"Hint"_s), o);
         }},
        {"expired",
         [](MainWindow& w) {
             static Outcome<int> o;
             record(w.showExpiredInstallerPage(), o);
         }},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        // A new window for each page, so focus left by an earlier page cannot carry over.
        ShownWindow shown;
        shown.window.activateWindow();
        // QApplication::focusWidget only reports focus inside the active window, so the window
        // must be active before the page is shown.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
        page.show(shown.window);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The focused control must lie inside the page panel, not in the title bar or elsewhere in
        // the window.
        EXPECT_TRUE(element(shown.window, "pagePanel")->isAncestorOf(focused));
        EXPECT_TRUE(focused->isVisible());
        QAccessibleInterface* description = describe(focused);
        EXPECT_TRUE(description->state().focused);
        // The focused control must also have a non-empty name, so the reader announces something
        // when the page appears.
        EXPECT_FALSE(description->text(QAccessible::Name).isEmpty());
    }
}

} // namespace
} // namespace lumo::ui
