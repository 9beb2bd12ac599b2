#pragma once

#include "controller/program_runner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <mutex>

namespace lumo {

inline constexpr char16_t packageManagerImageName[] = u"lumpkg";

// One way of running the package manager: its program, the installation folder it works on,
// and the progress it reports.
struct PackageManagerCommand {
    ProgramRunner& runner;
    QString toolPath;
    QString installFolder;
    int& progressPercent;
    std::mutex& progressLock;
    QString workingFolder;
};

// Raises the progress to the largest {"data":{"percents":N}} among the output's lines.
void parseProgress(const QByteArray& output, int& progressPercent, std::mutex& progressLock);

// Runs the tool once with its folder options and the arguments; true on exit code 0.
bool runPackageManager(const PackageManagerCommand& command, const QString& arguments);

void logPackageManagerVersion(const PackageManagerCommand& command);

// init, set-config, update, then install of the main installer package. Blocks its thread.
// `indexDigests`, when given, are the only package indexes the tool may accept (the SHA-256s
// the repositories' signed metadata names).
bool installInstallerPackage(ProgramRunner& runner, const QString& repositoryUrls,
                             const QString& managerFolder, const QString& packagesFolder,
                             int& progressPercent, std::mutex& progressLock,
                             const QStringList& indexDigests = {});

// Ends every running package manager; true when one was ended.
bool stopPackageManager(ProgramRunner& runner, const QString& imageName);

} // namespace lumo
