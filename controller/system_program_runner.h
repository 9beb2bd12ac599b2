/*
 * Declares the ProgramRunner whose calls start and end real processes through the platform layer;
 * it keeps no state of its own.
 */
#pragma once

#include "controller/program_runner.h"

namespace lumo {

// Child processes of this machine.
class SystemProgramRunner : public ProgramRunner {
public:
    bool runAsCurrentUser(const QString& command) override;
    bool runProgram(const QString& command, const QString& workingFolder) override;
    std::optional<CapturedRun>
    runAndCapture(const QString& command, const QString& workingFolder,
                  const std::function<void(const QByteArray&)>& onOutput) override;
    bool stopProcesses(const QString& imageName) override;
};

} // namespace lumo
