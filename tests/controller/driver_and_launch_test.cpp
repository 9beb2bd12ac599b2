#include "controller/main_installer_launch.h"
#include "controller/package_manager_driver.h"
#include "core/folders.h"
#include "core/single_instance_mutex.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>
#include <map>

namespace lumo {
namespace {

// Answers each command by its last word with a scripted exit code and output.
struct RecordingRunner : ProgramRunner {
    QStringList commands;
    std::map<QString, std::pair<int, QByteArray>> answers; // last word -> (exit code, output)
    bool starts = true;
    QString pathAtStart;
    std::optional<bool> lockFreeAtStart;

    bool runAsCurrentUser(const QString& command) override {
        commands.append(command);
        return starts;
    }
    bool runProgram(const QString& command, const QString& workingFolder) override {
        commands.append(command + " @" + workingFolder);
        pathAtStart = qEnvironmentVariable("PATH");
        SingleInstanceMutex other{QString::fromUtf16(instanceLockName)};
        lockFreeAtStart = other.tryLock();
        return starts;
    }
    std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString&,
                  const std::function<void(const QByteArray&)>& onOutput) override {
        commands.append(command);
        const auto answer = answers.find(command.section(u' ', -1));
        const auto [code, output] =
            answer == answers.end() ? std::pair<int, QByteArray>{0, {}} : answer->second;
        // Output arrives in two pieces, each call with everything so far.
        if (!output.isEmpty()) {
            onOutput(output.left(output.size() / 2));
            onOutput(output);
        }
        return CapturedRun{QString::fromUtf8(output), code};
    }
    bool stopProcesses(const QString&) override { return false; }
};

TEST(ParseProgress, LargestWholePercentOfJsonLinesWins) {
    struct Case {
        QByteArray output;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"{\"data\":{\"percents\":10}}\nnot json\n{\"data\":{\"percents\":55.9}}", 0, 55},
        {"{\"data\":{\"percents\":\"70\"}}", 0, 0},
        {"{\"data\":{\"percents\":30}}", 55, 55},
        {"{\"data\":{\"percents\":-5}}\n{\"data\":[1]}\n{\"percents\":9}", 0, 0},
        {"{\"data\":{\"percents\":120}}", 0, 120},
        {"{\"data\":{\"percents\":1e300}}", 3, 3},
        {"{\"data\":{\"percents\":42}}", 0, 42}, // unterminated last line counts
    };
    for (const Case& test : cases) {
        int percent = test.start;
        std::mutex lock;
        parseProgress(test.output, percent, lock);
        EXPECT_EQ(percent, test.expected) << test.output.constData();
    }
}

TEST(InstallInstallerPackage, RunsTheStepsInOrderAndStopsAtTheFirstFailure) {
    const QString manager = QStringLiteral("/m");
    const QString tool =
        "\"/m/lumpkg\" --installdir=\"/data/packages\" --tempdir=\"/data/packages/tmp\" ";
    int percent = 0;
    std::mutex lock;
    {
        RecordingRunner runner;
        runner.answers["--format=json"] = {
            0, "{\"data\":{\"percents\":40}}\n\n{\"data\":{\"percents\":100}}\n"};
        runner.answers["--version"] = {0, "  lumpkg 1.0.0\n"};
        const test::LogCapture log;
        EXPECT_TRUE(installInstallerPackage(runner, "https://a/p/ file:///b/p/", manager,
                                            "/data/packages", percent, lock));
        EXPECT_EQ(
            runner.commands,
            (QStringList{tool + "init", tool + "set-config RepositoryUrl https://a/p/ file:///b/p/",
                         tool + "update", "\"/m/lumpkg\" --version",
                         tool + "install lumo-installer --format=json"}));
        EXPECT_EQ(percent, 100);
        EXPECT_TRUE(log.contains("Package manager version: lumpkg 1.0.0"));
    }
    {
        RecordingRunner runner;
        runner.answers["init"] = {1, "first\n\n\nsecond\n"};
        const test::LogCapture log;
        EXPECT_FALSE(installInstallerPackage(runner, "https://a/p/", manager, "/data/packages",
                                             percent, lock));
        EXPECT_EQ(runner.commands, (QStringList{tool + "init", "\"/m/lumpkg\" --version"}));
        EXPECT_EQ(log.text().count("Package manager failed:"), 1);
        EXPECT_TRUE(log.text().contains("Package manager failed:\n  " + tool +
                                        "init\n  code: 1\n  out:\nfirst\nsecond\n"))
            << log.text().toStdString();
    }
}

TEST(LaunchMainInstaller, CommandLinesPathAndLock) {
    struct Case {
        const char* name;
        std::optional<InstallOptions> options;
        std::optional<QString> quietParamsPath;
        QString action;
        QString extra;
        QString expectedTail;
    };
    const Case cases[] = {
        {"interactive", std::nullopt, std::nullopt, "install", "",
         " --action=install --locale=de_DE"},
        {"quiet", defaultInstallOptions(), std::nullopt, "install", "",
         " --action=install --locale=de_DE --quiet"},
        {"quiet parameters", defaultInstallOptions(), QString("/tmp/p.json"), "install", "",
         " --action=install --locale=de_DE --quiet-params=\"/tmp/p.json\""},
        {"unreadable parameters are not quiet", std::nullopt, QString("/tmp/p.json"), "install", "",
         " --action=install --locale=de_DE"},
        {"complete repair", defaultInstallOptions(), std::nullopt, "repair",
         "--repair=complete --installdir=\"/opt/Lumo\"",
         " --action=repair --locale=de_DE --quiet --repair=complete --installdir=\"/opt/Lumo\""},
    };
    const QByteArray pathBefore = qgetenv("PATH");
    for (const Case& test : cases) {
        RecordingRunner runner;
        SingleInstanceMutex lock{QString::fromUtf16(instanceLockName)};
        ASSERT_TRUE(lock.tryLock());
        EXPECT_TRUE(launchMainInstaller(runner, "/m", test.action, "de_DE", test.extra, lock,
                                        test.options, test.quietParamsPath));
        ASSERT_EQ(runner.commands.size(), 1);
        EXPECT_EQ(runner.commands.first(),
                  '"' + mainInstallerPath() + '"' + test.expectedTail + " @" + packagesDir())
            << test.name;
        EXPECT_EQ(runner.pathAtStart, "/m:" + QString::fromLocal8Bit(pathBefore));
        EXPECT_EQ(runner.lockFreeAtStart, std::optional(true));
        EXPECT_EQ(qgetenv("PATH"), pathBefore);
    }
    RecordingRunner failing;
    failing.starts = false;
    SingleInstanceMutex lock{QString::fromUtf16(instanceLockName)};
    const test::LogCapture log;
    EXPECT_FALSE(launchMainInstaller(failing, "/m", "install", "en_US", "", lock, std::nullopt,
                                     std::nullopt));
    EXPECT_TRUE(log.contains("Failed to start the Main Installer"));
}

} // namespace
} // namespace lumo
