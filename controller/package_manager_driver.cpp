#include "controller/package_manager_driver.h"

#include "core/logger.h"
#include "core/text_trimming.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace lumo {

namespace {

// A progress line is a few dozen bytes; a longer unterminated last line is not one.
constexpr qsizetype maxProgressLineBytes = 64 * 1024;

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
    logInfo("Package manager failed:\n  {}\n  code: {}\n  out:\n{}", commandLine, run->exitCode,
            output);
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
                             int& progressPercent, std::mutex& progressLock) {
    const PackageManagerCommand command{
        runner,         managerFolder + u'/' + QString::fromUtf16(packageManagerImageName),
        packagesFolder, progressPercent,
        progressLock,   managerFolder};
    const bool ok =
        runPackageManager(command, QStringLiteral("init")) &&
        runPackageManager(command,
                          QStringLiteral("set-config RepositoryUrl %1").arg(repositoryUrls)) &&
        runPackageManager(command, QStringLiteral("update"));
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
