#include "controller/package_manager_driver.h"

#include "core/folders.h"
#include "core/logger.h"
#include "core/repository_url.h"
#include "core/text_trimming.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// A progress line is a few dozen bytes; a longer unterminated last line is not one.
constexpr qsizetype maxProgressLineBytes = 64 * 1024;

bool hasCredentials(const QString& repositoryUrls) {
    const QStringList urls = repositoryUrls.split(u' ', Qt::SkipEmptyParts);
    return std::any_of(urls.begin(), urls.end(),
                       [](const QString& url) { return !QUrl(url).userInfo().isEmpty(); });
}

// Every local user can read a command line, so addresses that carry credentials reach the
// package manager through a file only root can read, which lives just as long as the command.
bool configureRepositories(const PackageManagerCommand& command, const QString& repositoryUrls) {
    if (!hasCredentials(repositoryUrls))
        return runPackageManager(command,
                                 QStringLiteral("set-config RepositoryUrl %1").arg(repositoryUrls));
    QDir().mkpath(workDir());
    QTemporaryFile values(workDir() + QStringLiteral("/repositories-XXXXXX"));
    const QByteArray content =
        repositoryUrls.split(u' ', Qt::SkipEmptyParts).join(u'\n').toUtf8() + '\n';
    if (!values.open() || !values.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        values.write(content) != content.size() || !values.flush()) {
        logError("Cannot hand the repositories to the package manager: {}", values.errorString());
        return false;
    }
    return runPackageManager(
        command,
        QStringLiteral("set-config RepositoryUrl --values-file=\"%1\"").arg(values.fileName()));
}

} // namespace

void parseProgress(const QByteArray& output, int& progressPercent, std::mutex& progressLock) {
    for (const QByteArray& line : output.split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        const QJsonValue data = document.object().value(QStringLiteral("data"));
        if (!data.isObject())
            continue;
        const QJsonValue percents = data.toObject().value(QStringLiteral("percents"));
        if (!percents.isDouble() || !std::isfinite(percents.toDouble()))
            continue;
        const double value = std::trunc(percents.toDouble());
        if (value > progressPercent && value <= 1e9) {
            std::lock_guard lock(progressLock);
            progressPercent = static_cast<int>(value);
        }
    }
}

bool runPackageManager(const PackageManagerCommand& command, const QString& arguments) {
    const QString commandLine = QStringLiteral("\"%1\" --installdir=\"%2\" --tempdir=\"%3\" %4")
                                    .arg(command.toolPath, command.installFolder,
                                         command.installFolder + QStringLiteral("/tmp"), arguments);
    // Each read hands over all output so far; only the complete lines not seen yet are parsed,
    // so a talkative tool costs one pass over its output, not one per read.
    // Only the bytes that arrived since the last read are searched for line ends, so output
    // without any line end costs one pass too. Nothing keeps a reference to the runner's
    // buffer, which would make the runner copy all of it on its next read.
    qsizetype parsed = 0;
    qsizetype searched = 0;
    QByteArray unterminated; // the last line so far, while it is short enough to be progress
    const std::optional<CapturedRun> run = command.runner.runAndCapture(
        commandLine, command.workingFolder, [&](const QByteArray& output) {
            const qsizetype lastLineEnd = QByteArrayView(output).sliced(searched).lastIndexOf('\n');
            if (lastLineEnd >= 0) {
                const qsizetype end = searched + lastLineEnd + 1;
                parseProgress(output.sliced(parsed, end - parsed), command.progressPercent,
                              command.progressLock);
                parsed = end;
            }
            searched = output.size();
            const qsizetype tail = output.size() - parsed;
            unterminated = tail <= maxProgressLineBytes ? output.sliced(parsed) : QByteArray();
        });
    // The last, unterminated line counts too.
    parseProgress(unterminated, command.progressPercent, command.progressLock);
    if (!run)
        return false;
    if (run->exitCode == 0)
        return true;
    QString output = run->output;
    while (output.contains(QStringLiteral("\n\n")))
        output.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    logInfo("Package manager failed:\n  {}\n  code: {}\n  out:\n{}", maskUrlsInText(commandLine),
            run->exitCode, maskUrlsInText(output));
    return false;
}

void logPackageManagerVersion(const PackageManagerCommand& command) {
    const std::optional<CapturedRun> run =
        command.runner.runAndCapture(QStringLiteral("\"%1\" --version").arg(command.toolPath),
                                     command.workingFolder, [](const QByteArray&) {});
    if (!run) {
        logInfo("Failed to read package manager version.");
        return;
    }
    logInfo("Package manager version: {}", trimmedOfBlanksAndNuls(run->output));
}

bool installInstallerPackage(ProgramRunner& runner, const QString& repositoryUrls,
                             const QString& managerFolder, const QString& packagesFolder,
                             int& progressPercent, std::mutex& progressLock,
                             const QStringList& indexDigests) {
    const PackageManagerCommand command{
        runner,         managerFolder + u'/' + QString::fromUtf16(packageManagerImageName),
        packagesFolder, progressPercent,
        progressLock,   managerFolder};
    // The digests travel with update, which checks them: one run of the package manager less.
    const QString update = indexDigests.isEmpty()
                               ? QStringLiteral("update")
                               : QStringLiteral("update --index-sha256=") + indexDigests.join(u',');
    const bool ok = runPackageManager(command, QStringLiteral("init")) &&
                    configureRepositories(command, repositoryUrls) &&
                    runPackageManager(command, update);
    logPackageManagerVersion(command);
    return ok && runPackageManager(command, QStringLiteral("install lumo-installer --format=json"));
}

bool stopPackageManager(ProgramRunner& runner, const QString& imageName) {
    if (!runner.stopProcesses(imageName))
        return false;
    logInfo("Terminated package manager!");
    return true;
}

} // namespace lumo
