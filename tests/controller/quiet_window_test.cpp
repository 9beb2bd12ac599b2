#include "controller/quiet_window.h"
#include "core/cancellation.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace lumo {
namespace {

// Awaited inside a coroutine, as the controller awaits pages (waitFor never ends on a task that
// throws).
template <typename Task> QCoro::Task<bool> awaitCancellation(Task task) {
    try {
        co_await std::move(task);
    } catch (const OperationCancelled&) {
        co_return true;
    }
    co_return false;
}

template <typename Task> bool endsCancelled(Task task) {
    return QCoro::waitFor(awaitCancellation(std::move(task)));
}

TEST(QuietWindow, PagesHaveNobodyToAnswerThemAndEndCancelled) {
    QuietWindow window;
    EXPECT_TRUE(endsCancelled(window.showLanguagePage()));
    EXPECT_TRUE(endsCancelled(window.showExpiredInstallerPage()));
    EXPECT_TRUE(endsCancelled(window.showAlreadyInstalledPage()));
    EXPECT_TRUE(endsCancelled(window.showPreviousVersionInstalled(QStringLiteral("5.0"))));
    EXPECT_TRUE(endsCancelled(window.askIfUserAgreeShareData()));
    EXPECT_TRUE(endsCancelled(window.showError(QStringLiteral("failed"))));
    EXPECT_TRUE(endsCancelled(window.showErrorDetailed({}, {}, {})));
}

TEST(QuietWindow, ProgressNeverMovesBackAndReportsWhatItDrops) {
    QuietWindow window;
    testing::internal::CaptureStderr();
    window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 0);
    window.setProgress(40);
    window.setProgress(40);
    window.setProgress(30);
    window.showProgress(TextId::preparingInstallation, TextId::waitPreparing, 35);
    window.setProgress(250);
    const std::string skipped = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.progress(), 100);
    EXPECT_EQ(skipped, "Skipped progress bar value: 40\n"
                       "Skipped progress bar value: 30\n"
                       "Skipped progress bar value: 35\n");
}

TEST(QuietWindow, ClosingEndsTheApplicationOnce) {
    QuietWindow window;
    int ended = 0;
    window.setClosedHandler([&ended] { ++ended; });
    EXPECT_FALSE(window.isClosed());
    window.close();
    window.close();
    EXPECT_TRUE(window.isClosed());
    EXPECT_EQ(ended, 1);
}

} // namespace
} // namespace lumo
