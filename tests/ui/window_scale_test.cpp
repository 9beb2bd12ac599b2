/*
 * Checks that the main window and its title bar render at their logical sizes times
 * QT_SCALE_FACTOR. The parent test starts this same program once per factor and parses the one
 * line its child test prints. The child test is disabled so that a normal run skips it.
 */
#include "tests/ui/window_test_support.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>

namespace lumo::ui {
namespace {

using namespace lumo::ui::test;
using namespace Qt::StringLiterals;

// A scale factor takes effect only before the application exists, so each factor runs this
// test program again with QT_SCALE_FACTOR set; the child reports what it rendered.
TEST(WindowScale, WindowAndTitleBarFollowTheScaleFactor) {
    // Each expected size is 880 by 520 and a 40-pixel title bar times the factor, so 1.5 gives
    // 1320 by 780 and 60.
    const struct {
        QString factor;
        QSize window;
        QSize titleBar;
    } cases[] = {
        {u"1"_s, {880, 520}, {880, 40}},
        {u"1.25"_s, {1100, 650}, {1100, 50}},
        {u"1.5"_s, {1320, 780}, {1320, 60}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.factor.toStdString());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_SCALE_FACTOR"_s, testCase.factor);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        child.setProcessEnvironment(environment);
        // Runs only the child test; the disabled-tests flag is needed because its name starts with
        // DISABLED_.
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=WindowScaleChild.*"_s, u"--gtest_also_run_disabled_tests"_s});
        // A child still running after 60 seconds fails here.
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
        static const QRegularExpression report(
            u"window (\\d+)x(\\d+) title-bar (\\d+)x(\\d+) ratio ([0-9.]+)"_s);
        const QRegularExpressionMatch match = report.match(output);
        ASSERT_TRUE(match.hasMatch()) << output.toStdString();
        EXPECT_EQ(QSize(match.captured(1).toInt(), match.captured(2).toInt()), testCase.window);
        EXPECT_EQ(QSize(match.captured(3).toInt(), match.captured(4).toInt()), testCase.titleBar);
        EXPECT_DOUBLE_EQ(match.captured(5).toDouble(), testCase.factor.toDouble());
    }
}

// Run only by the test above, in a child process.
TEST(WindowScaleChild, DISABLED_ReportsRenderedSizes) {
    MainWindow window;
    showAndSettle(window);
    // The logical size stays 880 by 520; only the grabbed pixmaps grow with the factor.
    EXPECT_EQ(window.size(), QSize(880, 520));
    const QPixmap shot = window.grab();
    const QPixmap titleBar = element(window, "titleBar")->grab();
    std::printf("window %dx%d title-bar %dx%d ratio %g\n", shot.width(), shot.height(),
                titleBar.width(), titleBar.height(), window.devicePixelRatioF());
    // Flushes so the line reaches the parent's pipe before the process ends.
    std::fflush(stdout);
}

} // namespace
} // namespace lumo::ui
