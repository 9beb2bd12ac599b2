/*
 * Runs one installer session from its start to the hand-over to the installation steps. process
 * wraps decide, which takes the single-instance lock and checks the repositories. It starts the
 * metadata load early, then reads the embedded payload and handles an installed product through
 * its pages, and records the consent decision and the installer id. Every wait on a page or
 * service goes through await(), so a cancellation surfaces as OperationCancelled and ends the flow
 * in process. Error endings go through finishAfterPage, which closes the window once the page is
 * answered, or at once in a quiet run.
 */
#include "controller/controller.h"

#include "core/locale.h"
#include "core/logger.h"
#include "core/repository_url.h"
#include "core/semver.h"
#include "core/single_instance_mutex.h"
#include "platform/program_command.h"

#include <QCoroTimer>
#include <chrono>

namespace lumo {

namespace {

// Shortcut to the localized text for an id from the process-wide string table.
const QString& text(TextId id) {
    return LocalizedStrings::instance().text(id);
}

} // namespace

// buildRepositoryList reads the requestedVersion parameter before it is moved into the member;
// this depends on repositoryList being declared before requestedVersion in the class.
Controller::Controller(AbstractWindow& window, ControllerServices services,
                       QStringList repositories, QString requestedVersion, bool noDefaultRepo)
    : window(window)
    , services(std::move(services))
    , repositoryList(buildRepositoryList(repositories, requestedVersion, noDefaultRepo))
    , noDefaultRepo(noDefaultRepo)
    , requestedVersion(std::move(requestedVersion)) {}

Controller::~Controller() = default;

QCoro::Task<> Controller::process(std::optional<InstallOptions> installOptions,
                                  std::optional<QString> quietParamsPath) {
    running = true;
    // A quiet run is one that came with install options; decide relies on installOptions holding a
    // value whenever quiet is true.
    quiet = installOptions.has_value();
    try {
        co_await decide(std::move(installOptions), std::move(quietParamsPath));
    } catch (const OperationCancelled&) {
        logError("User cancelled installation.");
    } catch (const std::exception& error) {
        // A quiet run has nobody to close a stuck window, so it must end by itself.
        logError("Installation stopped by an unexpected error: {}", error.what());
        if (quiet)
            window.close();
    }
    running = false;
}

QCoro::Task<> Controller::decide(std::optional<InstallOptions> installOptions,
                                 std::optional<QString> quietParamsPath) {
    // Between waits the flow runs without pause, so a cancellation can only arrive while it
    // waits (noticed there) or before it starts.
    cancellation.throwIfCancelled();
    // The lock lives in this frame, so it is held through the whole installation sequence; only
    // startProgram releases it early.
    SingleInstanceMutex instanceLock{QString::fromUtf16(instanceLockName)};
    if (!instanceLock.tryLock()) {
        logWarning("Another installer instance is already running.");
        reportInstanceRunning();
        co_return;
    }

    if (!co_await await(services.repositoryValidator.validateRepositories(repositoryList))) {
        window.showProgress(TextId::invalidAddress, TextId::invalidAddress, 0);
        if (quiet)
            window.close();
        co_return;
    }

    // The load is started here but awaited only after the installed-product questions, so loading
    // can overlap the language page.
    metaDataProvider = services.makeMetaDataSource(repositoryList);
    QCoro::Task<> metaDataLoad = metaDataProvider->load();

    if (!quiet)
        co_await await(window.showLanguagePage());

    bool payloadRead = false;
    try {
        payloadRead = services.payload.readPayload();
    } catch (const std::exception&) {
        // A malformed payload must not stop the installation; it only loses its values.
        payloadRead = false;
    }
    if (payloadRead) {
        const std::optional<QByteArray> timestamp = services.payload.downloadTimestamp();
        if (timestamp && services.payload.isInstallerExpired(*timestamp, services.now())) {
            reportExpiredInstaller();
            logError("Installer expired. It was downloaded at {}", *timestamp);
            co_return;
        }
    } else {
        logWarning("Failed to read and parse installer embedded payload");
    }

    // An installation that is found but not usable is treated as no installation at all.
    std::optional<InstalledProduct> installedProduct =
        services.installedProducts.findInstalledProduct();
    if (installedProduct && !services.installedProducts.isUsableInstallation(*installedProduct))
        installedProduct.reset();
    const QString localeText = localeName(LocalizedStrings::instance().locale());

    bool repairRequested = false;
    RepairMode repairMode = RepairMode::Regular;
    if (installedProduct) {
        logInfo("Detected Lumo version={}", installedProduct->version);
        if (quiet) {
            logInfo("Quiet mode installation currently doesn't support repair");
            closeAndQuit();
            co_return;
        }
        // Only when isVersionLower holds for the threshold against the installed version does the
        // user get the open, repair or uninstall page; otherwise a notice is shown and
        // installation goes on.
        if (isVersionLower(newGenerationThreshold, installedProduct->version)) {
            logInfo("Detected Lumo5, ask user about what to do.");
            // An answer other than 0, 1 or 2 falls through and continues as a new installation.
            const int choice = co_await await(window.showAlreadyInstalledPage());
            if (choice == 1) {
                // The repair-mode query is given the shared progress fields, the same ones
                // reloadAfterReconnect resets.
                repairMode = services.repairModes.queryRepairMode(installedProduct->installLocation,
                                                                  progressPercent, progressLock);
                repairRequested = true;
                logInfo("User selected repair, required type: {}",
                        repairMode == RepairMode::Regular ? "regular" : "full");
            } else if (choice == 0) {
                // An empty executable name falls back to "Lumo" inside the install folder.
                const QString program = installedProduct->executableName.isEmpty()
                                            ? QStringLiteral("Lumo")
                                            : installedProduct->executableName;
                logInfo("User selected to Open Lumo.");
                // Started as the current user while this instance keeps its lock.
                startProgram(installedProduct->installLocation + u'/' + program, true,
                             instanceLock);
                co_return;
            } else if (choice == 2) {
                logInfo("User selected to Uninstall Lumo.");
                // The product's folder usually holds blanks, and its uninstall string may not
                // quote it.
                startProgram(
                    QStringLiteral("%1 --locale=%2")
                        .arg(platform::withProgramQuoted(installedProduct->uninstallString),
                             localeText),
                    false, instanceLock);
                co_return;
            }
        } else {
            co_await await(window.showPreviousVersionInstalled(installedProduct->version));
        }
    }

    // A cancellation while waiting here ends the flow through process like any other wait.
    co_await await(std::move(metaDataLoad));
    QList<MetaData> metaData = metaDataProvider->metaData();
    // An empty result gets exactly one fresh load; if that is also empty, the connection-failure
    // page ends the flow.
    if (metaData.isEmpty() && co_await reloadAfterReconnect())
        metaData = metaDataProvider->metaData();
    if (metaData.isEmpty()) {
        reportConnectionFailure();
        logError("Invalid repositories provided, or no internet connection.");
        co_return;
    }

    if (!repairRequested) {
        if (quiet) {
            // A quiet run never asks; it records the choice given in the install options.
            services.consent.recordConsentDecision(installOptions->shareUsageData);
        } else {
            bool agreed = true;
            if (co_await await(services.consent.needsConsentQuestion())) {
                try {
                    agreed = co_await await(window.askIfUserAgreeShareData());
                } catch (...) {
                    // Whatever stops the question, cancellation included, counts as "no".
                    agreed = false;
                }
            }
            services.consent.recordConsentDecision(agreed);
        }
    }

    // No id without a readable payload; an id that is present but empty is neither written nor
    // warned about.
    const std::optional<QByteArray> installerId =
        payloadRead ? services.payload.installerId() : std::nullopt;
    if (!installerId)
        logWarning("Failed to get mpid value");
    else if (!installerId->isEmpty())
        services.consent.recordInstallerId(QString::fromUtf8(*installerId));

    // The request holds references to this controller, the window, the metadata source and the
    // lock, so it is valid only while this frame lives.
    InstallRequest request{*this,
                           window,
                           *metaDataProvider,
                           instanceLock,
                           std::move(installOptions),
                           std::move(quietParamsPath),
                           std::move(installedProduct),
                           localeText,
                           repairRequested,
                           repairMode,
                           noDefaultRepo};
    // Not raced against cancellation: the sequence refers to this frame and awaits through
    // await() itself, so a cancellation ends it from the inside.
    cancellation.throwIfCancelled();
    // Not checked again afterwards: a sequence that ends by closing the window has finished,
    // and the close must not turn its success into a cancellation.
    co_await services.installSequence.run(request);
}

// Returns true when usable metadata exists afterwards, either kept or freshly loaded.
QCoro::Task<bool> Controller::reloadAfterReconnect() {
    // Held across the waits, so two reloads never overlap and the progress stays put.
    std::unique_lock lock(progressLock);
    // Progress restarts from 0 for the new attempt, under the same lock the repair query uses.
    progressPercent = 0;
    try {
        if (metaDataProvider && !metaDataProvider->metaData().isEmpty()) {
            logInfo("Reusing existing metadata after network reconnection - skipping reload for "
                    "faster response.");
            co_return true;
        }
        logInfo("Restarting metadata loading after network reconnection...");
        // Replaces the previous source; the new one is the one the installation request will refer
        // to.
        metaDataProvider = services.makeMetaDataSource(repositoryList);
        co_await await(metaDataProvider->load());
        if (metaDataProvider->metaData().isEmpty()) {
            logError("Failed to load metadata after network reconnection retry.");
            co_return false;
        }
        logInfo("Successfully reloaded metadata after network reconnection.");
        co_return true;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
        logError("Unknown error during network reconnection restart.");
    }
    co_return false;
}

// Returns whether the program started; on success the window closes and the application quits, and
// on failure the modules-failed page is shown.
bool Controller::startProgram(const QString& command, bool asCurrentUser,
                              SingleInstanceMutex& instanceLock) {
    bool started = false;
    if (asCurrentUser) {
        logDebug("Executing as current user: {}", command);
        started = services.programs.runAsCurrentUser(command);
    } else {
        logDebug("Executing: {}", command);
        // The lock is freed before the program starts, so the started program does not find this
        // instance holding it.
        instanceLock.release();
        started = services.programs.runProgram(command, platform::programFolderOf(command));
    }
    if (started) {
        closeAndQuit();
    } else {
        logError("Unable to execute: {}", command);
        reportInstallFailure();
    }
    return started;
}

// quitApplication is optional; without it only the window is closed.
void Controller::closeAndQuit() {
    window.close();
    if (services.quitApplication)
        services.quitApplication();
}

void Controller::reportInstanceRunning() {
    // In a quiet run no page is created; finishAfterPage never awaits the empty task it gets.
    finishAfterPage(quiet ? QCoro::Task<int>{} : window.showError(text(TextId::instanceRunning)));
}

void Controller::reportConnectionFailure() {
    finishAfterPage(quiet ? QCoro::Task<int>{}
                          : window.showErrorDetailed(text(TextId::installationFailed),
                                                     text(TextId::connectFailed),
                                                     text(TextId::checkConnection)));
}

void Controller::reportExpiredInstaller() {
    finishAfterPage(quiet ? QCoro::Task<int>{} : window.showExpiredInstallerPage());
}

void Controller::reportInstallFailure() {
    finishAfterPage(quiet ? QCoro::Task<int>{} : window.showError(text(TextId::modulesFailed)));
}

// A quiet run has nobody to answer the page: it counts as answered with 0 at once.
QCoro::Task<> Controller::finishAfterPage(QCoro::Task<int> page) {
    int answer = 0;
    if (quiet) {
        // Answered on the next turn of the event loop, after the flow has ended, just as
        // a page answered by a user would be.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    } else {
        try {
            answer = co_await std::move(page);
        } catch (...) {
            // The window closed under the page; the application is already ending.
            co_return;
        }
    }
    // Only the error page offers "Open Logs" as answer 1; the detailed and expired pages always
    // answer 0.
    if (answer == 1 && services.openLogsFolder)
        services.openLogsFolder();
    // Reached both after a quiet run's delay and after a user's answer, so every report ends by
    // closing the window.
    window.close();
}

} // namespace lumo
