#pragma once

#include <QString>

namespace lumo {

class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // Starts the command with the rights of the user on whose behalf the installer runs.
    virtual bool runAsCurrentUser(const QString& command) = 0;
    // Starts the command with the installer's own rights; true when a process was created.
    virtual bool runProgram(const QString& command, const QString& workingFolder) = 0;
};

} // namespace lumo
