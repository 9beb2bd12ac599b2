/*
 * Runs InstallationSteps inside a real Controller against scripted doubles and checks the retries,
 * repair choices, progress and cancellation that result. PackageManagerScript stands in for the
 * program runner: it answers console commands by their last word, records what was started,
 * returns the installed product's configuration, and can block an install until stopProcesses is
 * called. ScriptedValidator records repository URLs and refuses chosen ones, and TestRepository
 * supplies file repositories with a good or broken bootstrap. InstallationRun wires these
 * together, starts controller->process and turns the Qt event loop until the flow ends. Tests then
 * read the log lines, the window journal and the recorded commands.
 */
#include "controller/installation_steps.h"
#include "core/folders.h"
#include "core/logger.h"
#include "tests/controller/scripted_doubles.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <vector>

namespace lumo::test {
namespace {

using namespace std::chrono_literals;

// Answers the package manager's command lines by their last word; records what it started.
struct PackageManagerScript : ProgramRunner {
    std::map<QString, int> exitCodes; // last word -> exit code (0 when absent)
    QStringList started;
    QStringList commands;          // of console programs
    bool productToolFails = false; // the installed product's own package manager
    // Counts init commands that found the packages folder already present; it stays 0 when the
    // folder is removed before each init.
    int packagesFolderPresentAtInit = 0;
    // The installed product's answer to get-config.
    std::optional<CapturedRun> configuration =
        CapturedRun{R"({"data":{"first":"RepositoryUrl","second":["https://own.example/"]}})", 0};

    // Returned by runProgram, so false makes every start of the main installer fail.
    bool programsStart = true;
    // What stopProcesses reports when no install is blocked waiting to be stopped.
    bool stopEndsProcesses = false;
    // Time of each stop, so the pause that follows a successful stop can be measured.
    std::vector<std::chrono::steady_clock::time_point> stops;

    // Always refuses, so nothing in these tests runs as the current user.
    bool runAsCurrentUser(const QString&) override { return false; }
    // Detached programs are only recorded; tests inspect the command line for its arguments.
    bool runProgram(const QString& command, const QString&) override {
        started.append(command);
        return programsStart;
    }
    // The installation of the package runs until the package manager is stopped, as a slow
    // one would.
    bool installRunsUntilStopped = false;
    // Guards installing and stoppedWhileInstalling, which both the worker running runAndCapture
    // and the test thread touch; stopped wakes the blocked install.
    std::mutex stopLock;
    std::condition_variable stopped;
    bool installing = false;
    bool stoppedWhileInstalling = false;

    // Polled by the test through turnUntil, so it cancels only once the install is blocked.
    bool isInstalling() {
        std::lock_guard guard(stopLock);
        return installing;
    }

    std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString&,
                  const std::function<void(const QByteArray&)>& onOutput) override {
        commands.append(command);
        // The install is the command that ends in --format=json. When installRunsUntilStopped is
        // set, it blocks for up to 20 s until stopProcesses flags it, then returns 137 as a killed
        // process would.
        if (installRunsUntilStopped && command.endsWith(" --format=json")) {
            std::unique_lock guard(stopLock);
            installing = true;
            stopped.wait_for(guard, 20s, [this] { return stoppedWhileInstalling; });
            installing = false;
            return CapturedRun{QStringLiteral("Killed"), 137};
        }
        // get-config goes to the installed product's tool; an empty configuration makes it look as
        // if that tool could not run.
        if (command.contains(" get-config "))
            return configuration;
        // The last space-separated word, e.g. init or --format=json, picks the exit code.
        const QString last = command.section(u' ', -1);
        // The folder is checked at the moment init runs, so a removal done before init leaves the
        // count at 0.
        if (last == u"init" && QDir(packagesDir()).exists())
            ++packagesFolderPresentAtInit;
        // Feeds one progress line of 50 through the output callback; the controller's
        // progressPercent later shows it.
        if (last == u"--format=json")
            onOutput("{\"data\":{\"percents\":50}}\n");
        // When productToolFails is set, commands through the product's own tool under /opt/Velmora
        // Lumo fail with code 1.
        if (productToolFails && command.startsWith("\"/opt/Velmora Lumo/"))
            return CapturedRun{QStringLiteral("no route to repository"), 1};
        const auto code = exitCodes.find(last);
        // A last word with no entry in exitCodes exits with 0.
        return CapturedRun{QStringLiteral("output"), code == exitCodes.end() ? 0 : code->second};
    }
    // Each call is timed first. A blocked install is released and reported as stopped; otherwise
    // the answer is stopEndsProcesses.
    bool stopProcesses(const QString&) override {
        stops.push_back(std::chrono::steady_clock::now());
        {
            std::lock_guard guard(stopLock);
            if (installing) {
                stoppedWhileInstalling = true;
                stopped.notify_all();
                return true;
            }
        }
        return stopEndsProcesses;
    }
};

// Lets https and file repositories through; a plain http one only when it is not refused.
struct ScriptedValidator : RepositoryValidator {
    QStringList refused;
    QStringList checked;
    // Records every URL it is handed; one refused URL anywhere in the list makes the whole call
    // return false.
    QCoro::Task<bool> validateRepositories(QStringList repositories) override {
        checked += repositories;
        for (const QString& url : repositories)
            if (refused.contains(url))
                co_return false;
        co_return true;
    }
};

// Builds a one-entry list whose bootstrap archive, its .sha2 file and its packages folder all sit
// under the repository's file URL.
QList<MetaData> metaDataOf(const TestRepository& repository) {
    MetaData metaData;
    metaData.bootstrapUri = QUrl(repository.fileUrl() + "bootstrap/lumpkg.zip");
    metaData.bootstrapSha2Uri = QUrl(repository.fileUrl() + "bootstrap/lumpkg.zip.sha2");
    metaData.packagesUri = QUrl(repository.fileUrl() + "packages/");
    return {metaData};
}

// Member order matters: window, script and steps take references to members declared before them.
struct InstallationRun {
    Journal journal;
    ScriptedWindow window{journal};
    ScriptedServices script{journal};
    PackageManagerScript packageManager;
    ScriptedValidator validator;
    InstallationSteps steps{packageManager, validator, 1ms};
    TestRepository good;
    TestRepository broken;
    std::unique_ptr<Controller> controller;
    std::optional<QCoro::Task<>> flow;

    InstallationRun() {
        // Both repositories get metadata and a bootstrap archive holding a one-line lumpkg script.
        // The broken one differs only by the checksum line written below, which is what makes a
        // bootstrap from it fail in these tests.
        good.writeMetaData();
        good.writeBootstrap({{"lumpkg", 0100000, 0755, "#!/bin/sh\n"}});
        broken.writeMetaData();
        broken.writeBootstrap({{"lumpkg", 0100000, 0755, "#!/bin/sh\n"}});
        broken.writeChecksumLine(QByteArray(64, '0') + "  lumpkg.zip\n");
        // The scripted services hand the controller these steps as its install sequence.
        script.installSequence = &steps;
    }

    void start(std::optional<InstallOptions> options = defaultInstallOptions()) {
        // The controller is given only the good repository; which metadata each bootstrap attempt
        // uses comes from script.metaDataLists.
        controller = std::make_unique<Controller>(window, script.services(),
                                                  QStringList{good.fileUrl()}, QString(), true);
        // flow keeps the coroutine task alive while the test turns the event loop.
        flow.emplace(controller->process(std::move(options), std::nullopt));
    }

    // Turns the event loop until the condition holds; false after `limit`.
    static bool turnUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds limit = 20s) {
        QElapsedTimer watchdog;
        watchdog.start();
        while (!condition()) {
            if (watchdog.elapsed() > limit.count())
                return false;
            // Each turn processes events for at most 10 ms, so the watchdog is checked often.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Runs a flow to its end, quiet unless `options` is empty.
    bool run(std::optional<InstallOptions> options = defaultInstallOptions()) {
        // Tests pass std::nullopt to get the flow with pages, whose answers come from
        // window.answers.
        start(std::move(options));
        QElapsedTimer watchdog;
        watchdog.start();
        // The run counts as finished only once the controller has stopped and the window has
        // closed; 20000 ms without both returns false.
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
    // A single retry line means exactly one failed attempt; the version and start lines show that
    // the second attempt went on to the end.
    EXPECT_EQ(lines.count("Download failed, retrying in 10 seconds..."), 1);
    EXPECT_TRUE(containsInOrder(lines, {"Download failed, retrying in 10 seconds...",
                                        "Initial installer version: 1.22.16",
                                        "Started the Main Installer"}));
    // Default options install quietly, so the main installer is started once, with --quiet.
    ASSERT_EQ(run.packageManager.started.size(), 1);
    EXPECT_TRUE(
        run.packageManager.started.first().endsWith("--action=install --locale=en_US --quiet"));
    // 50 is the progress line that the scripted install command wrote.
    EXPECT_EQ(run.controller->progressPercent, 50);
}

TEST(InstallationSteps, ThreeFailedBootstrapsEndOnTheConnectionErrorPath) {
    InstallationRun run;
    // With only the broken repository every attempt fails: two retry lines and then the stop line
    // make three attempts in all.
    run.script.metaDataLists = {metaDataOf(run.broken)};
    const LogCapture log;
    ASSERT_TRUE(run.run());
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.count("Download failed, retrying in 10 seconds..."), 2);
    EXPECT_TRUE(lines.contains("Download failed 3 times. Stop"));
    EXPECT_TRUE(run.packageManager.started.isEmpty());
    // The connection-error path ends by closing the window.
    EXPECT_TRUE(run.journal.contains("window.close"));
}

TEST(InstallationSteps, PackageManagerFailuresAreRetriedWithAFreshPackagesFolder) {
    InstallationRun run;
    run.script.metaDataLists = {metaDataOf(run.good)};
    // init fails on every attempt, and the packages folder already exists before the run.
    run.packageManager.exitCodes["init"] = 1;
    QDir().mkpath(packagesDir());
    const LogCapture log;
    ASSERT_TRUE(run.run());
    const QStringList lines = log.lines();
    // All three bootstraps succeeded, yet init failed each time, so a package manager failure
    // counts toward the same three-attempt limit.
    EXPECT_EQ(lines.count("Initial installer version: 1.22.16"), 3);
    EXPECT_EQ(lines.count("Download failed, retrying in 10 seconds..."), 2);
    EXPECT_TRUE(lines.contains("Download failed 3 times. Stop"));
    // 0 shows that the packages folder was gone before each init, including the one created before
    // the run.
    EXPECT_EQ(run.packageManager.packagesFolderPresentAtInit, 0);
    EXPECT_TRUE(run.packageManager.started.isEmpty());
}

// The user asks to repair the installed product, which asks for a regular repair.
void chooseRegularRepair(InstallationRun& run) {
    // The product sits under /opt/Velmora Lumo, the prefix PackageManagerScript uses for the
    // product's own tool.
    run.script.metaDataLists = {metaDataOf(run.good)};
    run.script.product =
        InstalledProduct{"5.1.0", "/opt/Velmora Lumo", "", "Lumo", "/opt/Velmora Lumo/uninstall"};
    run.script.repairMode = RepairMode::Regular;
    // Answer 0 on the language page and 1 on the already-installed page lead into the repair.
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
    // The last console command ran through the product's own lumpkg, not a bootstrap copy.
    EXPECT_TRUE(
        run.packageManager.commands.last().startsWith("\"/opt/Velmora Lumo/lumpkg/lumpkg\""));
    EXPECT_EQ(run.journal.last(), "window.close");
}

TEST(InstallationSteps, FailedRegularRepairRepairsCompletely) {
    // Each case makes the regular repair fail in a different way: the tool's commands fail,
    // get-config returns HTML instead of JSON, or get-config yields nothing as if the tool were
    // missing.
    const std::pair<const char*, std::function<void(PackageManagerScript&)>> failures[] = {
        {"installation fails", [](PackageManagerScript& tool) { tool.productToolFails = true; }},
        {"configuration unreadable",
         [](PackageManagerScript& tool) {
             tool.configuration = CapturedRun{"<html>", 0};
         }},
        {"tool missing", [](PackageManagerScript& tool) { tool.configuration.reset(); }},
    };
    // Each case gets a fresh run, so recorded commands never mix between cases.
    for (const auto& [name, fail] : failures) {
        InstallationRun run;
        chooseRegularRepair(run);
        fail(run.packageManager);
        ASSERT_TRUE(run.run(std::nullopt)) << name;
        // The single start is the complete repair; a regular repair was never started.
        ASSERT_EQ(run.packageManager.started.size(), 1) << name;
        EXPECT_TRUE(run.packageManager.started.first().endsWith(
            "--action=repair --locale=en_US --repair=complete --installdir=\"/opt/Velmora Lumo\""))
            << name;
    }
}

TEST(InstallationSteps, RegularRepairUsesOnlyTheProductsRepositoriesThatPassTheChecks) {
    InstallationRun run;
    chooseRegularRepair(run);
    run.validator.refused = {"http://far.example/p/"};
    // Five URLs: a refused plain http one, an unsupported gopher scheme, https, file and a local
    // http one.
    run.packageManager.configuration = CapturedRun{
        R"({"data":{"first":"RepositoryUrl","second":["http://far.example/p/","gopher://x/",)"
        R"("https://own.example/","file:///srv/repo/","http://127.0.0.1:8080/p/"]}})",
        0};
    const LogCapture log;
    ASSERT_TRUE(run.run(std::nullopt));
    // Only the plain http URLs reach the validator; https and file pass without a check, and
    // gopher is refused before it.
    EXPECT_EQ(run.validator.checked,
              (QStringList{"http://far.example/p/", "http://127.0.0.1:8080/p/"}));
    EXPECT_TRUE(log.contains("Repository of the installed product refused: http://far.example/p/"));
    EXPECT_TRUE(log.contains("Repository of the installed product refused: gopher://x/"));
    const QStringList setConfig = run.packageManager.commands.filter(" set-config ");
    ASSERT_EQ(setConfig.size(), 1);
    EXPECT_TRUE(setConfig.first().startsWith("\"/opt/Velmora Lumo/lumpkg/lumpkg\""));
    // set-config gets the surviving URLs in the order they were listed.
    EXPECT_TRUE(setConfig.first().endsWith(
        "set-config RepositoryUrl https://own.example/ file:///srv/repo/ http://127.0.0.1:8080/p/"))
        << setConfig.first().toStdString();
    ASSERT_EQ(run.packageManager.started.size(), 1);
    EXPECT_TRUE(run.packageManager.started.first().contains("--repair=regular"));
}

TEST(InstallationSteps, RegularRepairWithEveryRepositoryRefusedRepairsCompletely) {
    InstallationRun run;
    chooseRegularRepair(run);
    run.validator.refused = {"http://far.example/p/"};
    // One URL refused by the validator and one that is not a URL leave nothing to configure.
    run.packageManager.configuration = CapturedRun{
        R"({"data":{"first":"RepositoryUrl","second":["http://far.example/p/","not a url"]}})", 0};
    const LogCapture log;
    ASSERT_TRUE(run.run(std::nullopt));
    EXPECT_TRUE(log.contains("No repository of the installed product can be used."));
    // Nothing was configured with the product's own tool.
    EXPECT_TRUE(
        run.packageManager.commands.filter("\"/opt/Velmora Lumo/lumpkg/lumpkg\" --installdir")
            .isEmpty());
    ASSERT_EQ(run.packageManager.started.size(), 1);
    EXPECT_TRUE(run.packageManager.started.first().contains("--repair=complete"));
}

TEST(InstallationSteps, AStoppedPackageManagerIsLoggedAndGivenTimeToEnd) {
    InstallationRun run;
    chooseRegularRepair(run);
    run.packageManager.productToolFails = true;
    run.packageManager.stopEndsProcesses = true;
    const LogCapture log;
    ASSERT_TRUE(run.run(std::nullopt));
    // The folder reset of the regular repair (one stop per folder), the stop after it failed,
    // the reset before the bootstrap package.
    ASSERT_EQ(run.packageManager.stops.size(), 5u);
    EXPECT_EQ(log.lines().count("Terminated package manager!"), 5);
    // The gap between the third and fourth stops shows the wait after a successful stop; the test
    // accepts no less than 100 ms.
    EXPECT_GE(run.packageManager.stops[3] - run.packageManager.stops[2], 100ms);
    ASSERT_EQ(run.packageManager.started.size(), 1);
    EXPECT_TRUE(run.packageManager.started.first().contains("--repair=complete"));
}

TEST(InstallationSteps, ProgressBarFollowsThePackageManagerBetween33And66) {
    // The table fits 33 + percent * 33 / 100 in integer arithmetic: 50 gives 33 + 16 = 49, 99
    // gives 33 + 32 = 65, and 0 or 101 give no value.
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt}, {1, 33}, {50, 49}, {99, 65}, {100, 66}, {101, std::nullopt}};
    for (const auto& [percent, bar] : cases)
        EXPECT_EQ(progressBarValue(percent), bar) << percent;

    InstallationRun run;
    run.script.metaDataLists = {metaDataOf(run.good)};
    run.window.answers["showLanguagePage"] = 0;
    // Answer 1 to the data-sharing question lets the install go on.
    run.window.answers["askIfUserAgreeShareData"] = 1;
    ASSERT_TRUE(run.run(std::nullopt));
    // setProgress(66) shows that the package manager's band reached its top before the window
    // closed.
    EXPECT_TRUE(
        containsInOrder(run.journal, {"window.showProgress(33,6,0)", "window.showProgress(16,5,33)",
                                      "window.setProgress(66)", "window.close"}))
        << run.journal.join(u'\n').toStdString();
}

TEST(InstallationSteps, InteractiveFailuresEndOnTheErrorPageWithoutRetry) {
    const QString failurePage =
        "window.showError(Failed to install required modules due to some error.)";
    struct Case {
        const char* name;
        std::function<void(InstallationRun&)> prepare;
        int packageManagerRuns;
    };
    const Case cases[] = {
        {"the archive cannot be unpacked",
         [](InstallationRun& run) {
             // An entry named ../outside points outside the target folder, so unpacking fails
             // before any package manager command runs.
             run.good.writeBootstrap({{"../outside", 0100000, 0644, "x"}});
         },
         0},
        {"the main installer does not start",
         [](InstallationRun& run) { run.packageManager.programsStart = false; }, 5},
    };
    for (const Case& test : cases) {
        InstallationRun run;
        test.prepare(run);
        run.script.metaDataLists = {metaDataOf(run.good)};
        run.window.answers["showLanguagePage"] = 0;
        run.window.answers["askIfUserAgreeShareData"] = 1;
        // answers are keyed without the "window." prefix, which mid(7) strips, and the error page
        // gets answer 0.
        run.window.answers[failurePage.mid(7)] = 0;
        const LogCapture log;
        ASSERT_TRUE(run.run(std::nullopt)) << test.name;
        EXPECT_EQ(run.journal.count(failurePage), 1) << test.name;
        EXPECT_EQ(run.journal.last(), "window.close") << test.name;
        // No retry: in the interactive flow these failures go straight to the error page.
        EXPECT_FALSE(log.contains("Download failed, retrying in 10 seconds...")) << test.name;
        EXPECT_EQ(run.packageManager.commands.size(), test.packageManagerRuns) << test.name;
    }
}

TEST(InstallationSteps, CancellingStopsThePackageManagerInsteadOfWaitingForIt) {
    InstallationRun run;
    run.script.metaDataLists = {metaDataOf(run.good)};
    run.packageManager.installRunsUntilStopped = true;
    const LogCapture log;
    run.start();
    // The cancel comes only once the install command is blocked, so it has to stop a running
    // package manager.
    ASSERT_TRUE(InstallationRun::turnUntil([&] { return run.packageManager.isInstalling(); }))
        << log.text().toStdString();

    run.controller->cancel();
    ASSERT_TRUE(InstallationRun::turnUntil([&] { return !run.controller->isRunning(); }));
    EXPECT_TRUE(log.contains("User cancelled installation."));
    // The worker that ran the package manager is done, without waiting for it to finish.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_TRUE(run.packageManager.stoppedWhileInstalling);
    EXPECT_TRUE(log.contains("Terminated package manager!"));
    // The main installer never starts, because the install was killed.
    EXPECT_TRUE(run.packageManager.started.isEmpty());
}

TEST(InstallationSteps, CancellingEndsTheBootstrapDownload) {
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    // 1 << 20 = 1,048,576 bytes, of which the server sends 1000 and then stalls.
    ScriptedResponse stalled = ScriptedResponse::ok(QByteArray(1 << 20, 'z'));
    stalled.stallAfterBytes = 1000;
    server.setResponse("/bootstrap/lumpkg.zip", stalled);
    // Within the checksum file's size bound, which would otherwise end that transfer at once.
    ScriptedResponse stalledChecksum = ScriptedResponse::ok(QByteArray(200, 'z'));
    // The server sends 20 of the 200 bytes, then stalls.
    stalledChecksum.stallAfterBytes = 20;
    server.setResponse("/bootstrap/lumpkg.zip.sha2", stalledChecksum);
    MetaData metaData;
    metaData.bootstrapUri = server.url("/bootstrap/lumpkg.zip");
    metaData.bootstrapSha2Uri = server.url("/bootstrap/lumpkg.zip.sha2");
    metaData.packagesUri = server.url("/packages/");

    InstallationRun run;
    run.script.metaDataLists = {{metaData}};
    const LogCapture log;
    run.start();
    ASSERT_TRUE(InstallationRun::turnUntil(
        [&] { return server.requestsFor("/bootstrap/lumpkg.zip").size() == 1; }));
    // Two open connections mean the archive and its checksum are both in flight when the cancel
    // comes.
    ASSERT_TRUE(InstallationRun::turnUntil([&] { return server.openConnections() == 2; }));

    run.controller->cancel();
    ASSERT_TRUE(InstallationRun::turnUntil([&] { return !run.controller->isRunning(); }));
    // The transfers end with the run, not when the server gives up on them.
    EXPECT_TRUE(InstallationRun::turnUntil([&] { return server.openConnections() == 0; }, 5s));
    // Neither the partial download nor a finished archive is left in the manager folder.
    EXPECT_FALSE(QFile::exists(managerDir() + "/lumpkg.zip.partial"));
    EXPECT_FALSE(QFile::exists(managerDir() + "/lumpkg.zip"));
    // No package manager command runs after a cancelled bootstrap.
    EXPECT_TRUE(run.packageManager.commands.isEmpty());
}

} // namespace
} // namespace lumo::test
