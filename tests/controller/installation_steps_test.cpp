#include "controller/installation_steps.h"
#include "core/folders.h"
#include "core/logger.h"
#include "tests/controller/scripted_doubles.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <map>

namespace lumo::test {
namespace {

using namespace std::chrono_literals;

// Answers the package manager's command lines by their last word; records what it started.
struct PackageManagerScript : ProgramRunner {
    std::map<QString, int> exitCodes; // last word -> exit code (0 when absent)
    QStringList started;
    QStringList commands;          // of console programs
    bool productToolFails = false; // the installed product's own package manager
    int packagesFolderPresentAtInit = 0;
    // The installed product's answer to get-config.
    std::optional<CapturedRun> configuration =
        CapturedRun{R"({"data":{"first":"RepositoryUrl","second":["https://own.example/"]}})", 0};

    bool runAsCurrentUser(const QString&) override { return false; }
    bool runProgram(const QString& command, const QString&) override {
        started.append(command);
        return true;
    }
    std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString&,
                  const std::function<void(const QByteArray&)>& onOutput) override {
        commands.append(command);
        if (command.contains(" get-config "))
            return configuration;
        const QString last = command.section(u' ', -1);
        if (last == u"init" && QDir(packagesDir()).exists())
            ++packagesFolderPresentAtInit;
        if (last == u"--format=json")
            onOutput("{\"data\":{\"percents\":50}}\n");
        if (productToolFails && command.startsWith("\"/opt/Velmora Lumo/"))
            return CapturedRun{QStringLiteral("no route to repository"), 1};
        const auto code = exitCodes.find(last);
        return CapturedRun{QStringLiteral("output"), code == exitCodes.end() ? 0 : code->second};
    }
    bool stopProcesses(const QString&) override { return false; }
};

QList<MetaData> metaDataOf(const TestRepository& repository) {
    MetaData metaData;
    metaData.bootstrapUri = QUrl(repository.fileUrl() + "bootstrap/lumpkg.zip");
    metaData.bootstrapSha2Uri = QUrl(repository.fileUrl() + "bootstrap/lumpkg.zip.sha2");
    metaData.packagesUri = QUrl(repository.fileUrl() + "packages/");
    return {metaData};
}

struct InstallationRun {
    Journal journal;
    ScriptedWindow window{journal};
    ScriptedServices script{journal};
    PackageManagerScript packageManager;
    InstallationSteps steps{packageManager, 1ms};
    TestRepository good;
    TestRepository broken;
    std::unique_ptr<Controller> controller;
    std::optional<QCoro::Task<>> flow;

    InstallationRun() {
        good.writeMetaData();
        good.writeBootstrap({{"lumpkg", 0100000, 0755, "#!/bin/sh\n"}});
        broken.writeMetaData();
        broken.writeBootstrap({{"lumpkg", 0100000, 0755, "#!/bin/sh\n"}});
        broken.writeChecksumLine(QByteArray(64, '0') + "  lumpkg.zip\n");
        script.installSequence = &steps;
    }

    // Runs a flow to its end, quiet unless `options` is empty.
    bool run(std::optional<InstallOptions> options = defaultInstallOptions()) {
        controller = std::make_unique<Controller>(window, script.services(),
                                                  QStringList{good.fileUrl()}, QString(), true);
        flow.emplace(controller->process(std::move(options), std::nullopt));
        QElapsedTimer watchdog;
        watchdog.start();
        while (controller->isRunning() || !window.isClosed()) {
            if (watchdog.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
};

TEST(InstallationSteps, BootstrapIsRetriedAfterAFailedAttempt) {
    InstallationRun run;
    // The flow reads the list once before the steps; the first bootstrap attempt gets the
    // broken repository, the second the good one.
    run.script.metaDataLists = {metaDataOf(run.good), metaDataOf(run.broken), metaDataOf(run.good)};
    const LogCapture log;
    ASSERT_TRUE(run.run());
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.count("Download failed, retrying in 10 seconds..."), 1);
    EXPECT_TRUE(containsInOrder(lines, {"Download failed, retrying in 10 seconds...",
                                        "Initial installer version: 1.22.16",
                                        "Started the Main Installer"}));
    ASSERT_EQ(run.packageManager.started.size(), 1);
    EXPECT_TRUE(
        run.packageManager.started.first().endsWith("--action=install --locale=en_US --quiet"));
    EXPECT_EQ(run.controller->progressPercent, 50);
}

TEST(InstallationSteps, ThreeFailedBootstrapsEndOnTheConnectionErrorPath) {
    InstallationRun run;
    run.script.metaDataLists = {metaDataOf(run.broken)};
    const LogCapture log;
    ASSERT_TRUE(run.run());
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.count("Download failed, retrying in 10 seconds..."), 2);
    EXPECT_TRUE(lines.contains("Download failed 3 times. Stop"));
    EXPECT_TRUE(run.packageManager.started.isEmpty());
    EXPECT_TRUE(run.journal.contains("window.close"));
}

TEST(InstallationSteps, PackageManagerFailuresAreRetriedWithAFreshPackagesFolder) {
    InstallationRun run;
    run.script.metaDataLists = {metaDataOf(run.good)};
    run.packageManager.exitCodes["init"] = 1;
    QDir().mkpath(packagesDir());
    const LogCapture log;
    ASSERT_TRUE(run.run());
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.count("Initial installer version: 1.22.16"), 3);
    EXPECT_EQ(lines.count("Download failed, retrying in 10 seconds..."), 2);
    EXPECT_TRUE(lines.contains("Download failed 3 times. Stop"));
    EXPECT_EQ(run.packageManager.packagesFolderPresentAtInit, 0);
    EXPECT_TRUE(run.packageManager.started.isEmpty());
}

// The user asks to repair the installed product, which asks for a regular repair.
void chooseRegularRepair(InstallationRun& run) {
    run.script.metaDataLists = {metaDataOf(run.good)};
    run.script.product =
        InstalledProduct{"5.1.0", "/opt/Velmora Lumo", "", "Lumo", "/opt/Velmora Lumo/uninstall"};
    run.script.repairMode = RepairMode::Regular;
    run.window.answers["showLanguagePage"] = 0;
    run.window.answers["showAlreadyInstalledPage"] = 1;
}

TEST(InstallationSteps, RegularRepairUsesTheProductsToolAndSkipsTheBootstrap) {
    InstallationRun run;
    chooseRegularRepair(run);
    const LogCapture log;
    ASSERT_TRUE(run.run(std::nullopt));
    EXPECT_FALSE(log.contains("Initial installer version: 1.22.16"));
    EXPECT_FALSE(QFile::exists(managerDir() + "/lumpkg")); // no bootstrap package unpacked
    EXPECT_TRUE(run.journal.contains("window.showProgress(17,5,33)"));
    ASSERT_EQ(run.packageManager.started.size(), 1);
    EXPECT_TRUE(run.packageManager.started.first().endsWith(
        "--action=repair --locale=en_US --repair=regular --installdir=\"/opt/Velmora Lumo\""));
    EXPECT_TRUE(
        run.packageManager.commands.last().startsWith("\"/opt/Velmora Lumo/lumpkg/lumpkg\""));
    EXPECT_EQ(run.journal.last(), "window.close");
}

TEST(InstallationSteps, FailedRegularRepairRepairsCompletely) {
    const std::pair<const char*, std::function<void(PackageManagerScript&)>> failures[] = {
        {"installation fails", [](PackageManagerScript& tool) { tool.productToolFails = true; }},
        {"configuration unreadable",
         [](PackageManagerScript& tool) {
             tool.configuration = CapturedRun{"<html>", 0};
         }},
        {"tool missing", [](PackageManagerScript& tool) { tool.configuration.reset(); }},
    };
    for (const auto& [name, fail] : failures) {
        InstallationRun run;
        chooseRegularRepair(run);
        fail(run.packageManager);
        ASSERT_TRUE(run.run(std::nullopt)) << name;
        ASSERT_EQ(run.packageManager.started.size(), 1) << name;
        EXPECT_TRUE(run.packageManager.started.first().endsWith(
            "--action=repair --locale=en_US --repair=complete --installdir=\"/opt/Velmora Lumo\""))
            << name;
    }
}

} // namespace
} // namespace lumo::test
