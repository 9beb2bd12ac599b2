#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

namespace lumo::test {

inline const QString installerProgram = QStringLiteral(LUMO_BIN_DIR "/lumo-initial-installer");

struct InstallerOutcome {
    int exitCode = -999;
    QString standardError;
    QString log; // the run's log file, empty when none was written
};

QString logsFolder(const QString& root);
// The run's log file below this machine root; empty unless there is exactly one.
QString onlyLogFile(const QString& root);

// Runs the real program with its own machine root, as a user or a script would, and waits for
// its end (`patience` at the most) while this thread's event loop turns.
InstallerOutcome runInstallerProgram(const QString& root, const QStringList& arguments,
                                     const QStringList& environmentChanges = {},
                                     const QStringList& removedVariables = {},
                                     std::chrono::milliseconds patience = std::chrono::minutes(1));

} // namespace lumo::test
