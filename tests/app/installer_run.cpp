/*
 * Runs the installer binary against a throwaway machine root and gathers its exit code, standard
 * error and log for tests. runInstallerProgram derives the child's environment from this
 * process's, then polls the child while pumping this thread's event loop, so servers running in
 * the test process keep answering. After the child ends, onlyLogFile reads the log that logsFolder
 * locates under the same root.
 */
#include "tests/app/installer_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace lumo::test {

QString logsFolder(const QString& root) {
    return root + "/var/opt/Velmora/Logs/Lumo5 Initial Installer";
}

QString onlyLogFile(const QString& root) {
    const QStringList files = QDir(logsFolder(root)).entryList({"*.log"}, QDir::Files);
    // No log file, or two or more, gives an empty string, the same value as an unreadable file.
    if (files.size() != 1)
        return {};
    QFile file(logsFolder(root) + u'/' + files.first());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

InstallerOutcome runInstallerProgram(const QString& root, const QStringList& arguments,
                                     const QStringList& environmentChanges,
                                     const QStringList& removedVariables,
                                     std::chrono::milliseconds patience) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LUMO_SYSTEM_ROOT", root);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Cleared before the caller's lists are applied, so an inherited level never reaches the child
    // but environmentChanges can still set one.
    environment.remove("LUMO5_INSTALLER_LOGS_LEVEL");
    for (const QString& name : removedVariables)
        environment.remove(name);
    for (const QString& change : environmentChanges)
        environment.insert(change.section(u'=', 0, 0), change.section(u'=', 1));
    process.setProcessEnvironment(environment);
    process.start(installerProgram, arguments);
    InstallerOutcome outcome;
    // The event loop keeps turning, for servers that run on this thread.
    QElapsedTimer waiting;
    waiting.start();
    while (!process.waitForFinished(10) && process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (waiting.elapsed() > patience.count()) {
            process.kill();
            process.waitForFinished();
            // On timeout the outcome keeps its defaults: exit code -999, empty error and log.
            return outcome;
        }
    }
    // A crash gives -998, kept apart from the timeout's -999.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -998;
    outcome.standardError = QString::fromUtf8(process.readAllStandardError());
    outcome.log = onlyLogFile(root);
    return outcome;
}

} // namespace lumo::test
