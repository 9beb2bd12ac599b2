/*
 * Runs the installation after the decision flow: an optional regular repair through the installed
 * product's own package manager, then the bootstrap package download and unpacking, the package
 * manager installing the main installer, and the main installer's start. Long steps run on worker
 * threads through QtConcurrent and are awaited through the controller. The programs they start go
 * through one shared StoppableRunner, so cancelling the flow calls its stop. The download and the
 * package install are each tried up to three times with a pause between attempts, while the
 * progress bar moves through 0, 33 and 66.
 */
#include "controller/installation_steps.h"

#include "controller/controller.h"
#include "controller/main_installer_launch.h"
#include "controller/package_manager_driver.h"
#include "controller/regular_repair.h"
#include "controller/stoppable_runner.h"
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

// Attempts 0, 1 and 2 are made; retryAfter ends the loop after attempt 2.
constexpr int maxAttempts = 3;

// Wraps a QFuture in a task so the controller's await can take it.
template <typename T> QCoro::Task<T> resultOf(QFuture<T> future) {
    co_return co_await future;
}

} // namespace

QStringList pinnedIndexDigests(const QList<MetaData>& metaData) {
    QStringList digests;
    // Keeps the order of first appearance and drops repeats: two repositories with the same index
    // digest give one entry.
    for (const MetaData& repository : metaData) {
        // An unsigned folder names none: pinning the others would shut it out.
        if (!repository.index)
            return {};
        if (!digests.contains(repository.index->sha256))
            digests.append(repository.index->sha256);
    }
    // An empty list also results from no metadata at all, and makes the package manager's update
    // run without a pin.
    return digests;
}

std::optional<int> progressBarValue(int packageManagerPercent) {
    // Worked: 50 gives 49.5, shown as 49; 100 gives 66; 0 gives exactly 33 and 101 gives 66.33,
    // both dropped, as is any negative value.
    const double value = 33 + packageManagerPercent / 100.0 * 33;
    if (value > 33 && value <= 66)
        return static_cast<int>(value);
    return std::nullopt;
}

InstallationSteps::InstallationSteps(ProgramRunner& runner, RepositoryValidator& validator,
                                     std::chrono::milliseconds retryPause)
    : runner(runner)
    , validator(validator)
    , retryPause(retryPause) {}

QCoro::Task<bool> InstallationSteps::retryAfter(Controller& controller, int attempt) {
    // attempt counts from 0, so the third failure, attempt 2, is the last.
    if (attempt == maxAttempts - 1) {
        logWarning("Download failed {} times. Stop", maxAttempts);
        controller.reportConnectionFailure();
        co_return false;
    }
    logWarning("Download failed, retrying in 10 seconds...");
    // The pause is the constructor's retryPause, ten seconds unless another is given.
    co_await controller.await(sleepFor(retryPause, {}));
    co_return true;
}

QCoro::Task<bool> InstallationSteps::repairRegularly(InstallRequest& request,
                                                     std::shared_ptr<StoppableRunner> processes) {
    Controller& controller = request.controller;
    // Captured by value by each worker below, together with the shared runner.
    const RegularRepairSource source{*processes,
                                     request.installedProduct->installLocation,
                                     request.metaData.loadedRepositoryUrls(),
                                     request.noDefaultRepo,
                                     controller.progressPercent,
                                     controller.progressLock};
    // Copies: a cancelled flow leaves the workers running after this frame is gone.
    QFuture<std::optional<QStringList>> reading =
        QtConcurrent::run([source, processes] { return readProductRepositories(source); });
    const std::optional<QStringList> configured = co_await controller.await(resultOf(reading));
    // No readable configuration: the caller falls back to a complete repair.
    if (!configured)
        co_return false;
    // The product's configuration is only as trustworthy as its folder: its repositories get
    // the checks of the command line's.
    const QStringList accepted =
        co_await controller.await(acceptedRepositories(*configured, validator));
    // A product with no configured repositories still goes on, with an empty accepted list.
    if (!configured->isEmpty() && accepted.isEmpty()) {
        logWarning("No repository of the installed product can be used.");
        co_return false;
    }
    const QString repositories = repositoriesForRegularRepair(accepted, source);
    QFuture<bool> reinstalling = QtConcurrent::run([source, processes, repositories] {
        return reinstallForRegularRepair(source, repositories);
    });
    if (!co_await controller.await(resultOf(reinstalling)))
        co_return false;
    // Started from here, not from a worker, so a cancelled flow never starts it.
    co_return launchRegularRepair(*processes, source.installLocation, request.localeText,
                                  request.instanceLock, request.installOptions,
                                  request.quietParamsPath);
}

QCoro::Task<> InstallationSteps::run(InstallRequest& request) {
    Controller& controller = request.controller;
    AbstractWindow& window = request.window;
    const bool quiet = request.installOptions.has_value();
    const QString imageName = QString::fromUtf16(packageManagerImageName);

    // A cancelled run ends the package manager at once instead of waiting for it. Shared
    // with the workers, which run on after this frame is gone.
    const auto stoppable = std::make_shared<StoppableRunner>(runner, imageName);
    const CancellationToken cancellation = controller.cancellationToken();
    // The subscription lives as long as this frame, so cancellation reaches the runner only while
    // run is under way.
    const CancellationSubscription stopOnCancel(cancellation, [stoppable] { stoppable->stop(); });
    ProgramRunner& processes = *stoppable;

    if (request.repairRequested && request.repairMode == RepairMode::Regular) {
        if (!quiet)
            window.showProgress(TextId::downloadingPackages2, TextId::waitDownloading, 33);
        const bool repaired = co_await repairRegularly(request, stoppable);
        if (repaired) {
            window.close();
            co_return;
        }
        // What the product's own package manager could not do, the complete repair does.
        request.repairMode = RepairMode::Complete;
        // A package manager still running from the failed repair is stopped, and the brief pause
        // follows only when one was.
        if (stopPackageManager(processes, imageName))
            co_await controller.await(sleepFor(std::chrono::milliseconds(100), {}));
    }

    if (!quiet)
        window.showProgress(TextId::preparingInstallation, TextId::waitPreparing, 0);
    // Handed to the bootstrap download; the reset it triggers gets a stopper that ends the package
    // manager through the shared runner.
    const auto resetFolders = [stoppable, imageName] {
        resetPackageManagerFolders(
            [stoppable, imageName] { return stopPackageManager(*stoppable, imageName); });
    };
    std::optional<QString> archive;
    for (int attempt = 0;; ++attempt) {
        archive = co_await controller.await(retrieveBootstrapPackage(
            request.metaData.metaData(), managerDir(), resetFolders, cancellation));
        if (archive)
            break;
        if (!co_await retryAfter(controller, attempt))
            co_return;
    }
    // A failed unpack reports an install failure at once, without the retries the download gets.
    if (!co_await controller.await(unpackArchive(*archive, managerDir()))) {
        controller.reportInstallFailure();
        co_return;
    }

    if (!quiet)
        window.showProgress(TextId::downloadingPackages1, TextId::waitDownloading, 33);
    // The bar follows the package manager's own percentages between 33 and 66.
    QTimer progressTimer;
    if (!quiet) {
        // The lambda holds references to controller and window, valid because the timer lives in
        // this frame and is stopped or destroyed with it.
        QObject::connect(&progressTimer, &QTimer::timeout, [&controller, &window] {
            if (const std::optional<int> value = progressBarValue(controller.progressPercent))
                window.setProgress(*value);
        });
        progressTimer.start(std::chrono::seconds(2));
    }
    const QString repositories = request.metaData.loadedRepositoryUrls();
    const QStringList indexDigests = pinnedIndexDigests(request.metaData.metaData());
    for (int attempt = 0;; ++attempt) {
        // Each attempt starts from an empty packages folder, so nothing from a failed one is left.
        QDir(packagesDir()).removeRecursively();
        QFuture<bool> installation =
            QtConcurrent::run([stoppable, repositories, indexDigests, &controller] {
                return installInstallerPackage(*stoppable, repositories, managerDir(),
                                               packagesDir(), controller.progressPercent,
                                               controller.progressLock, indexDigests);
            });
        const bool installed = co_await controller.await(resultOf(installation));
        // After each attempt, failed or not, the bar jumps to 66.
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
    // Only a complete repair of a found product passes its install folder to the main installer.
    const QString extraArguments = completeRepair && request.installedProduct
                                       ? QStringLiteral("--repair=complete --installdir=\"%1\"")
                                             .arg(request.installedProduct->installLocation)
                                       : QString();
    // The main installer runs with the action repair or install; the window closes only once it
    // has started.
    if (launchMainInstaller(processes, managerDir(),
                            completeRepair ? QStringLiteral("repair") : QStringLiteral("install"),
                            request.localeText, extraArguments, request.instanceLock,
                            request.installOptions, request.quietParamsPath))
        window.close();
    else
        controller.reportInstallFailure();
}

} // namespace lumo
