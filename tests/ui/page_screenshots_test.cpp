#include "core/locale.h"
#include "tests/support/http_test_server.h"
#include "tests/ui/window_readability.h"
#include "tests/ui/window_test_support.h"
#include "ui/agreement_note.h"
#include "ui/popup_frame.h"

#include <QDir>
#include <QPixmap>
#include <functional>
#include <gtest/gtest.h>

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;

// Waits until the pictures on screen have been decoded, so the shot shows them.
void waitForPictures(const QWidget& window) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&window] {
            for (const char* name : {"bannerImage", "logoImage", "warningIcon"}) {
                const auto* picture = element<QLabel>(window, name);
                if (picture && picture->isVisible() && picture->pixmap().isNull())
                    return false;
            }
            return true;
        },
        3000))
        << "pictures not shown";
}

// Where the pages' answers would go; they stay unanswered.
struct Outcomes {
    Outcome<Done> done;
    Outcome<bool> choice;
    Outcome<int> answer;
};

// The texts with links are no labels; they get the same checks: whole, and clear of the
// buttons.
void expectLinkedTextsReadable(const QWidget& window) {
    for (const LinkedTextBlock* block : window.findChildren<LinkedTextBlock*>()) {
        if (!block->isVisible())
            continue;
        SCOPED_TRACE("text " + block->text().left(40).toStdString());
        const QRect shown = visibleInWindow(window, block);
        EXPECT_EQ(shown, inWindow(window, block));
        EXPECT_LE(block->heightForWidth(block->width()), block->height());
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            if (button->isVisible() && !inTitleBar(window, button)) {
                EXPECT_FALSE(shown.intersects(inWindow(window, button)))
                    << button->accessibleName().toStdString();
            }
        }
    }
}

struct Page {
    const char* name;
    // Builds the page; answers the part of the window to check (null: the whole window).
    std::function<const QWidget*(MainWindow&, Outcomes&)> show;
};

// Each run leaves a picture of every page in every UI language in the build's
// test-artifacts folder, named page-locale.png, to be looked at. Every page is also
// checked for readability in every language.
TEST(PageScreenshots, EveryPageInEveryLanguage) {
    EnglishAfterwards english;
    const QString folder = QStringLiteral(LUMO_TEST_ARTIFACTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The site's pages are checked by the agreement note; none of them is found here.
    lumo::test::HttpTestServer site;
    const Page pages[] = {
        {"language",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.showLanguagePage(), outcomes.done);
             return nullptr;
         }},
        {"eula",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.showLanguagePage(), outcomes.done);
             showAndSettle(window);
             auto* note = element<LinkedTextBlock>(window, "agreementNote");
             QTest::mouseClick(note, Qt::LeftButton, {}, note->linkRect(0).center());
             auto* eula = element<PopupFrame>(window, "eulaView");
             EXPECT_TRUE(eula->isOpen());
             return eula->panel();
         }},
        {"consent",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.askIfUserAgreeShareData(), outcomes.choice);
             return nullptr;
         }},
        {"progress",
         [](MainWindow& window, Outcomes&) -> const QWidget* {
             window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 0);
             window.setProgress(42);
             return nullptr;
         }},
        {"already-installed",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.showAlreadyInstalledPage(), outcomes.answer);
             return nullptr;
         }},
        {"previous-version",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.showPreviousVersionInstalled(u"4.33.138"_s), outcomes.done);
             return nullptr;
         }},
        {"error",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.showError(text(TextId::modulesFailed)), outcomes.answer);
             return nullptr;
         }},
        {"error-detailed",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.showErrorDetailed(text(TextId::installationFailed),
                                             text(TextId::connectFailed),
                                             text(TextId::checkConnection)),
                    outcomes.answer);
             return nullptr;
         }},
        {"expired",
         [](MainWindow& window, Outcomes& outcomes) -> const QWidget* {
             record(window.showExpiredInstallerPage(), outcomes.answer);
             return nullptr;
         }},
        {"cancel",
         [](MainWindow& window, Outcomes&) -> const QWidget* {
             window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 0);
             window.setProgress(42);
             window.onCloseRequested();
             return element(window, "cancelPanel");
         }},
    };
    for (int locale = 0; locale < uiLocaleCount; ++locale) {
        LocalizedStrings::instance().setLocale(locale);
        for (const Page& page : pages) {
            const QString file =
                u"%1/%2-%3.png"_s.arg(folder, QString::fromLatin1(page.name), localeName(locale));
            SCOPED_TRACE(file.toStdString());
            // A window per page: what a page leaves behind must not decide the next shot.
            Outcomes outcomes;
            MainWindow window;
            window.setSiteAddress(site.urlString({}));
            showAndSettle(window);
            const QWidget* root = page.show(window, outcomes);
            showAndSettle(window);
            waitForPictures(window);
            expectReadable(window, root ? *root : window, true);
            if (!root)
                expectLinkedTextsReadable(window);
            EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
        }
    }
}

} // namespace
} // namespace lumo::ui
