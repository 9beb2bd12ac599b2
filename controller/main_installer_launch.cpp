#include "controller/main_installer_launch.h"

#include "core/folders.h"
#include "core/logger.h"
#include "core/single_instance_mutex.h"

#include <QFile>

namespace lumo {

bool launchMainInstaller(ProgramRunner& runner, const QString& pathFolder, const QString& action,
                         const QString& localeText, const QString& extraArguments,
                         SingleInstanceMutex& lock,
                         const std::optional<InstallOptions>& installOptions,
                         const std::optional<QString>& quietParamsPath) {
    logInfo("About to execute main installer");
    // An unset PATH stays unset afterwards; while unset, the child gets only the folder (an
    // empty entry would mean the current folder).
    const std::optional<QByteArray> previousPath =
        qEnvironmentVariableIsSet("PATH") ? std::optional(qgetenv("PATH")) : std::nullopt;
    const QByteArray folder = QFile::encodeName(pathFolder);
    // The child inherits the environment as it is when it starts.
    if (!qputenv("PATH", previousPath ? folder + ':' + *previousPath : folder))
        return false;

    QString commandLine = QStringLiteral("\"%1\" --action=%2 --locale=%3")
                              .arg(mainInstallerPath(), action, localeText);
    if (installOptions) {
        if (quietParamsPath && !quietParamsPath->isEmpty())
            commandLine += QStringLiteral(" --quiet-params=\"%1\"").arg(*quietParamsPath);
        else
            commandLine += QStringLiteral(" --quiet");
    }
    if (!extraArguments.isEmpty())
        commandLine += u' ' + extraArguments;

    lock.release();
    const bool started = runner.runProgram(commandLine, packagesDir());
    if (started)
        logInfo("Started the Main Installer");
    else
        logError("Failed to start the Main Installer");
    if (previousPath)
        qputenv("PATH", *previousPath);
    else
        qunsetenv("PATH");
    return started;
}

} // namespace lumo
