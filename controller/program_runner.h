#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace lumo {

struct CapturedRun {
    QString output;
    int exitCode = 0;
};

// Child processes, behind one interface so the flow can be driven without real programs.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // Starts the command with the rights of the user on whose behalf the installer runs.
    virtual bool runAsCurrentUser(const QString& command) = 0;
    // Starts the command with the installer's own rights; true when a process was created.
    virtual bool runProgram(const QString& command, const QString& workingFolder) = 0;
    // Runs a console program to its end, output and errors merged; nothing when it did not
    // start. `onOutput` receives all bytes so far after every read.
    virtual std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString& workingFolder,
                  const std::function<void(const QByteArray&)>& onOutput) = 0;
    // Ends every process of that executable name with its descendants; true when one ended.
    virtual bool stopProcesses(const QString& imageName) = 0;
};

} // namespace lumo
