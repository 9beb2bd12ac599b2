#include "controller/installation_steps.h"

#include "controller/controller.h"
#include "controller/main_installer_launch.h"
#include "controller/package_manager_driver.h"
#include "controller/regular_repair.h"
#include "core/cancellable_sleep.h"
#include "core/folders.h"
#include "core/logger.h"
#include "core/semver.h"
#include "repository/bootstrap_package.h"
#include "repository/zip_archive.h"

#include <QCoroFuture>
#include <QDir>
#include <QTimer>
#include <QtConcurrent>

namespace lumo {

namespace {

constexpr int maxAttempts = 3;

QCoro::Task<bool> resultOf(QFuture<bool> future) {
    co_return co_await future;
}

} // namespace

InstallationSteps::InstallationSteps(ProgramRunner& runner, std::chrono::milliseconds retryPause)
    : runner(runner)
    , retryPause(retryPause) {}

QCoro::Task<bool> InstallationSteps::retryAfter(Controller& controller, int attempt) {
    if (attempt == maxAttempts - 1) {
        logWarning("Download failed {} times. Stop", maxAttempts);
        controller.reportConnectionFailure();
        co_return false;
    }
    logWarning("Download failed, retrying in 10 seconds...");
    co_await controller.await(sleepFor(retryPause, {}));
    co_return true;
}

QCoro::Task<> InstallationSteps::run(InstallRequest& request) {
    Controller& controller = request.controller;
    AbstractWindow& window = request.window;
    const bool quiet = request.installOptions.has_value();
    const QString imageName = QString::fromUtf16(packageManagerImageName);

    ProgramRunner& processes = runner;
    if (request.repairRequested && request.repairMode == RepairMode::Regular) {
        if (!quiet)
            window.showProgress(TextId::downloadingPackages2, TextId::waitDownloading, 33);
        const RegularRepairSource source{runner,
                                         request.installedProduct->installLocation,
                                         request.metaData.loadedRepositoryUrls(),
                                         request.noDefaultRepo,
                                         controller.progressPercent,
                                         controller.progressLock};
        // A copy: a cancelled flow leaves the worker running after this frame is gone.
        QFuture<bool> reinstalled =
            QtConcurrent::run([source] { return installForRegularRepair(source); });
        const bool reinstalledOk = co_await controller.await(resultOf(reinstalled));
        // Started from here, not from the worker, so a cancelled flow never starts it.
        const bool repaired =
            reinstalledOk && launchRegularRepair(runner, source.installLocation, request.localeText,
                                                 request.instanceLock, request.installOptions,
                                                 request.quietParamsPath);
        if (repaired) {
            window.close();
            co_return;
        }
        // What the product's own package manager could not do, the complete repair does.
        request.repairMode = RepairMode::Complete;
        if (stopPackageManager(runner, imageName))
            co_await controller.await(sleepFor(std::chrono::milliseconds(100), {}));
    }

    if (!quiet)
        window.showProgress(TextId::preparingInstallation, TextId::waitPreparing, 0);
    const auto resetFolders = [&processes, imageName] {
        resetPackageManagerFolders(
            [&processes, imageName] { return stopPackageManager(processes, imageName); });
    };
    std::optional<QString> archive;
    for (int attempt = 0;; ++attempt) {
        archive = co_await controller.await(
            retrieveBootstrapPackage(request.metaData.metaData(), managerDir(), resetFolders));
        if (archive)
            break;
        if (!co_await retryAfter(controller, attempt))
            co_return;
    }
    if (!co_await controller.await(unpackArchive(*archive, managerDir()))) {
        controller.reportInstallFailure();
        co_return;
    }

    if (!quiet)
        window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 33);
    // The bar follows the package manager's own percentages between 33 and 66.
    QTimer progressTimer;
    if (!quiet) {
        QObject::connect(&progressTimer, &QTimer::timeout, [&controller, &window] {
            const double value = 33 + controller.progressPercent / 100.0 * 33;
            if (value > 33 && value <= 66)
                window.setProgress(static_cast<int>(value));
        });
        progressTimer.start(std::chrono::seconds(2));
    }
    const QString repositories = request.metaData.loadedRepositoryUrls();
    for (int attempt = 0;; ++attempt) {
        QDir(packagesDir()).removeRecursively();
        QFuture<bool> installation = QtConcurrent::run([&processes, repositories, &controller] {
            return installInstallerPackage(processes, repositories, managerDir(), packagesDir(),
                                           controller.progressPercent, controller.progressLock);
        });
        const bool installed = co_await controller.await(resultOf(installation));
        if (!quiet)
            window.setProgress(66);
        logInfo("Initial installer version: {}", installerVersion);
        if (installed)
            break;
        if (!co_await retryAfter(controller, attempt))
            co_return;
    }
    progressTimer.stop();

    const bool completeRepair =
        request.repairRequested && request.repairMode == RepairMode::Complete;
    const QString extraArguments = completeRepair && request.installedProduct
                                       ? QStringLiteral("--repair=complete --installdir=\"%1\"")
                                             .arg(request.installedProduct->installLocation)
                                       : QString();
    if (launchMainInstaller(runner, managerDir(),
                            completeRepair ? QStringLiteral("repair") : QStringLiteral("install"),
                            request.localeText, extraArguments, request.instanceLock,
                            request.installOptions, request.quietParamsPath))
        window.close();
    else
        controller.reportInstallFailure();
}

} // namespace lumo
