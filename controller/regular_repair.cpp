/*
 * Carries out the steps of a regular repair. It empties the installer's folders and reads the
 * installed product's RepositoryUrl setting through its package manager. It keeps the repositories
 * that pass the URL checks and adds the vendor's default repository. It reinstalls the main
 * installer package through the driver, then starts the main installer in repair mode. The
 * blocking steps take a RegularRepairSource, whose runner and progress references stay shared with
 * the caller; only the URL check is a coroutine, since plain http needs the validator.
 */
#include "controller/regular_repair.h"

#include "controller/main_installer_launch.h"
#include "controller/package_manager_driver.h"
#include "core/folders.h"
#include "core/json.h"
#include "core/logger.h"
#include "core/repository_url.h"

namespace lumo {

namespace {

// The configuration key that get-config is asked for and that must come back in the answer's
// "first" member.
const QString repositoryKey = QStringLiteral("RepositoryUrl");

// The package manager inside the product, for example "<install>/lumpkg/lumpkg".
QString productToolPath(const QString& installLocation) {
    return installLocation + QStringLiteral("/lumpkg/") +
           QString::fromUtf16(packageManagerImageName);
}

} // namespace

QString regularRepairDefaultRepository() {
    return withTrailingSlash(defaultRepositoryUrl) + QStringLiteral("packages/");
}

// Expects {"data":{"first":key,"second":[urls]}}. Any JsonError raised while reading it gives
// nothing, while a well-formed answer about another key gives an empty list.
std::optional<QStringList> parseConfiguredRepositories(const QString& output) {
    try {
        const QJsonObject data =
            objectMember(parseJsonObject(output.toUtf8()), QStringLiteral("data"));
        if (stringMember(data, QStringLiteral("first")) != repositoryKey)
            return QStringList();
        return stringArrayMember(data, QStringLiteral("second"));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::optional<QStringList> readProductRepositories(const RegularRepairSource& source) {
    const QString imageName = QString::fromUtf16(packageManagerImageName);
    ProgramRunner& runner = source.runner;
    // The folder reset is handed a way to end running package managers of this image name.
    resetPackageManagerFolders(
        [&runner, imageName] { return stopPackageManager(runner, imageName); });

    // The product's own folder serves as both install folder and working folder; the output
    // callback is empty, so this step reports no progress.
    const std::optional<CapturedRun> configuration = runner.runAndCapture(
        QStringLiteral("\"%1\" get-config %2 --format=json --installdir=\"%3\"")
            .arg(productToolPath(source.installLocation), repositoryKey, source.installLocation),
        source.installLocation, [](const QByteArray&) {});
    // A tool that did not start leaves the repositories unknown, just as an unreadable answer
    // does.
    if (!configuration)
        return std::nullopt;
    // An answer that is not the tool's configuration leaves the product's repositories
    // unknown; the complete repair does without them.
    std::optional<QStringList> configured = parseConfiguredRepositories(configuration->output);
    if (!configured)
        logWarning("Unreadable package manager configuration:\n  {}",
                   maskUrlsInText(configuration->output));
    return configured;
}

// The checks run one by one, so order is kept. https and file URLs pass at once, plain http waits
// on the validator one URL at a time, and any other scheme is refused.
QCoro::Task<QStringList> acceptedRepositories(QStringList repositories,
                                              RepositoryValidator& validator) {
    QStringList accepted;
    for (const QString& url : repositories) {
        bool allowed = false;
        if (isHttpsUrl(url) || isFileUrl(url))
            allowed = true;
        else if (isHttpUrl(url))
            allowed = co_await validator.validateRepositories(QStringList(url));
        if (allowed)
            accepted.append(url);
        else
            logWarning("Repository of the installed product refused: {}", maskedUrl(url));
    }
    co_return accepted;
}

// An empty list falls back to this run's loaded URLs, with no default added; this happens whether
// the product named none or every one was refused. Otherwise the default is appended once unless
// noDefaultRepo is set, so [A] becomes "A D" when D is the default.
QString repositoriesForRegularRepair(const QStringList& configured,
                                     const RegularRepairSource& source) {
    if (configured.isEmpty())
        return source.loadedRepositoryUrls;
    QStringList list = configured;
    if (!source.noDefaultRepo && !list.contains(regularRepairDefaultRepository()))
        list.append(regularRepairDefaultRepository());
    return list.join(u' ');
}

// The product's lumpkg folder is the manager folder, and no index digests are passed. Progress
// goes to the source's shared percent under its lock.
bool reinstallForRegularRepair(const RegularRepairSource& source, const QString& repositories) {
    return installInstallerPackage(source.runner, repositories,
                                   source.installLocation + QStringLiteral("/lumpkg"),
                                   packagesDir(), source.progressPercent, source.progressLock);
}

bool launchRegularRepair(ProgramRunner& runner, const QString& installLocation,
                         const QString& localeText, SingleInstanceMutex& lock,
                         const std::optional<InstallOptions>& installOptions,
                         const std::optional<QString>& quietParamsPath) {
    // The packages folder, not the manager folder, goes in front of PATH: the product's own
    // package manager is the one the main installer should find.
    const bool started = launchMainInstaller(
        runner, packagesDir(), QStringLiteral("repair"), localeText,
        QStringLiteral("--repair=regular --installdir=\"%1\"").arg(installLocation), lock,
        installOptions, quietParamsPath);
    // Either way the outcome is only logged and returned; the caller decides what follows.
    if (started)
        logInfo("Started the Main Installer: Regular repair\n");
    else
        logInfo("Failed to start the Main Installer for regular repair\n");
    return started;
}

} // namespace lumo
