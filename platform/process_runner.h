#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumo::platform {

// Splits a command line into the program and its arguments, never through a shell: blanks
// separate arguments; double quotes group (and are removed); a backslash before a double
// quote makes it literal; nothing else is special. Empty when nothing is left.
QStringList splitCommandLine(const QString& commandLine);

// A regular file (a link to one counts) this process may execute.
bool isExecutableFile(const QByteArray& path);

// The file a program name stands for: a name without a folder is looked up in the PATH folders
// (empty entries, the current folder, skipped); a relative path is taken from the current
// folder. Nothing when no executable file is found.
std::optional<QByteArray> resolveProgram(const QByteArray& program);

struct CapturedRun {
    QString output; // standard output and error together, in arrival order, decoded from UTF-8
    int exitCode = 0;
};

// Runs a console program to its end. Standard input is /dev/null; standard output and error
// go to one pipe; `onOutput` is called after every read with all bytes received so far.
// Nothing when it could not be started. A program killed by a signal reports 128 + signal.
std::optional<CapturedRun> runAndCapture(const QString& commandLine, const QString& workingFolder,
                                         const std::function<void(const QByteArray&)>& onOutput);

// Starts a program that lives on after the installer and never becomes a zombie; true when it
// was started. An empty working folder keeps the current one. The child inherits the
// environment as it is at the call.
bool runProgram(const QString& commandLine, const QString& workingFolder);

// Starts the program with the rights of the user on whose behalf the installer runs as root
// (PKEXEC_UID or SUDO_UID: that user's uid, gid, groups, HOME); otherwise like runProgram.
bool runAsCurrentUser(const QString& commandLine, const QString& workingFolder);

// Sends SIGKILL to every process whose executable name is `imageName`, and to all their
// descendants; true when at least one process was ended.
bool stopProcessesByImageName(const QString& imageName);

} // namespace lumo::platform
