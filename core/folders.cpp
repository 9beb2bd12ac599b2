/*
 * Builds the installer's fixed folder paths below the platform's program-data folder and creates
 * or removes them through std::filesystem, reporting failures as logged error codes instead of
 * exceptions. Each path is cached in a function-local static, so the first call fixes it for the
 * rest of the process. Start-up calls ensureLogsDir and initTempDirectories.
 * resetPackageManagerFolders and deletePackageManagerFolders clear the manager and packages
 * folders; the reset first lets a caller-supplied stopper end a running package manager.
 */
#include "core/folders.h"

#include "core/logger.h"
#include "platform/system_root.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace lumo {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path) {
    // QFile::encodeName gives the bytes the file system expects for this name, rather than Qt's
    // UTF-16 text.
    return fs::path(QFile::encodeName(path).toStdString());
}

// Creates the folder with its parents; an existing folder counts as success.
std::error_code createFolder(const QString& folder) {
    std::error_code error;
    fs::create_directories(toPath(folder), error);
    return error;
}

std::error_code removeFolder(const QString& folder) {
    std::error_code error;
    // remove_all on a path that does not exist removes nothing and reports no error.
    fs::remove_all(toPath(folder), error);
    return error;
}

bool folderExists(const QString& folder) {
    std::error_code error;
    // Any error while checking counts as "does not exist".
    return fs::exists(toPath(folder), error);
}

} // namespace

QString logsDir() {
    static const QString path =
        platform::programDataDir() + QStringLiteral("/Velmora/Logs/Lumo5 Initial Installer");
    return path;
}

QString workDir() {
    static const QString path =
        platform::programDataDir() + QStringLiteral("/Velmora/Lumo5 Initial Installer");
    return path;
}

QString managerDir() {
    static const QString path = workDir() + QStringLiteral("/manager");
    return path;
}

QString packagesDir() {
    static const QString path = workDir() + QStringLiteral("/packages");
    return path;
}

QString mainInstallerPath() {
    static const QString path = packagesDir() + QStringLiteral("/lumo-installer");
    return path;
}

QString privacyPolicyDir() {
    static const QString path = workDir() + QStringLiteral("/Privacy Policy");
    return path;
}

void ensureLogsDir() {
    if (folderExists(logsDir()))
        return;
    if (const std::error_code error = createFolder(logsDir())) {
        const std::string message =
            fmt::format("Failed to create logs dir: {} {}\n", error.value(), error.message());
        // This writes straight to standard error instead of going through the logger.
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
}

bool initTempDirectories() {
    bool ok = true;
    if (const std::error_code error = createFolder(workDir())) {
        // {:#04x} prints the code in hex padded to four characters with its prefix, for example 2
        // as 0x02.
        logError("Failed to create temp dir: message='{}', code={:#04x}", error.message(),
                 error.value());
        ok = false;
    }
    if (const std::error_code error = createFolder(privacyPolicyDir())) {
        logError("Failed to create privacy policy dir: message='{}', code={:#04x}", error.message(),
                 error.value());
        ok = false;
    }
    return ok;
}

bool resetPackageManagerFolders(const PackageManagerStopper& stopPackageManager) {
    bool ok = true;
    for (const QString& folder : {managerDir(), packagesDir()}) {
        // The stopper is optional and is asked before each folder. The 1 ms pause happens only
        // when it reports that it ended a process.
        if (stopPackageManager && stopPackageManager())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A failed removal does not stop the loop or the recreation below; it only makes the
        // result false.
        if (const std::error_code error = removeFolder(folder)) {
            logError("Failed to delete dirs: message='{}', code={:#04x}", error.message(),
                     error.value());
            ok = false;
        }
    }
    // Runs even when a deletion failed; create_directories also succeeds on a manager folder that
    // is still there.
    if (const std::error_code error = createFolder(managerDir())) {
        logError("Failed to create dir: message='{}', code={:#04x}", error.message(),
                 error.value());
        ok = false;
    }
    return ok;
}

bool deletePackageManagerFolders() {
    bool ok = true;
    for (const QString& folder : {managerDir(), packagesDir()}) {
        // A missing folder is only a warning and leaves the result true.
        if (!folderExists(folder)) {
            logWarning("Directory does not exist: {}", folder);
            continue;
        }
        if (const std::error_code error = removeFolder(folder)) {
            logError("Failed to delete dirs: message='{}', code={:#04x}", error.message(),
                     error.value());
            ok = false;
        }
    }
    return ok;
}

} // namespace lumo
