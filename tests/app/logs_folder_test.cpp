#include "tests/app/installer_run.h"
#include "tests/support/immutable_attribute.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Outcome = lumo::test::InstallerOutcome;

// A quiet run without repositories: it gets past start-up and ends by itself.
Outcome runQuietly(const QString& root) {
    return lumo::test::runInstallerProgram(root, {"--quiet", "--no-default-repo"});
}

// What must hold when the logs folder could not be made for the reason `error`: the reason on
// standard error, and a run that still gets past start-up (working folders made, the flow
// reached its end, exit code 0) with its messages on standard error only.
void expectStartUpGoesOn(const QString& root, const Outcome& outcome, int error) {
    const QString notice = QStringLiteral("Failed to create logs dir: %1 %2\n")
                               .arg(error)
                               .arg(QString::fromLocal8Bit(std::strerror(error)));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.standardError.count(notice), 1) << outcome.standardError.toStdString();
    EXPECT_FALSE(outcome.standardError.contains("Failed to initialize temp directories"));
    // The flow ran: the quiet run's own end, mirrored to standard error, comes after the notice.
    const qsizetype end =
        outcome.standardError.indexOf("Invalid repositories provided, or no internet connection.");
    EXPECT_GT(end, outcome.standardError.indexOf(notice)) << outcome.standardError.toStdString();
    EXPECT_TRUE(QDir(root + "/var/opt/Velmora/Lumo5 Initial Installer/Privacy Policy").exists());
    EXPECT_FALSE(QDir(root + "/var/opt/Velmora/Logs/Lumo5 Initial Installer").exists());
}

// A file where the parent folder should be stops root as well.
TEST(LogsFolder, ParentThatIsAFileIsReportedAndStartUpGoesOn) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("var/opt/Velmora")));
    ASSERT_TRUE(lumo::test::writeFile(root.filePath("var/opt/Velmora/Logs"), "not a folder\n"));
    expectStartUpGoesOn(root.path(), runQuietly(root.path()), ENOTDIR);
}

TEST(LogsFolder, ImmutableParentIsReportedAndStartUpGoesOn) {
    QTemporaryDir root;
    const QString parent = root.filePath("var/opt/Velmora/Logs");
    ASSERT_TRUE(QDir().mkpath(parent));
    if (!lumo::test::setImmutable(parent, true))
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    const Outcome outcome = runQuietly(root.path());
    lumo::test::setImmutable(parent, false);
    expectStartUpGoesOn(root.path(), outcome, EPERM);
}

} // namespace
