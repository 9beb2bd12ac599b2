#pragma once

#include <QString>
#include <functional>

namespace lumo {

// The installer's machine-wide folders, all below programDataDir(). Computed once per process.
QString logsDir();
QString workDir();
QString managerDir();
QString packagesDir();
QString mainInstallerPath();
QString privacyPolicyDir();

// Start-up: makes the logs folder; a failure goes to standard error and start-up goes on.
void ensureLogsDir();

// Start-up: makes the working folder and the policy cache folder; false when either failed.
bool initTempDirectories();

// Ends any running package manager; answers whether a process was ended.
using PackageManagerStopper = std::function<bool()>;

// Wipes the manager and packages folders and makes the manager folder again.
bool resetPackageManagerFolders(const PackageManagerStopper& stopPackageManager);

// Removes the manager and packages folders.
bool deletePackageManagerFolders();

} // namespace lumo
