/*
 * Forwards each ProgramRunner call to the platform layer, quoting the program path before starting
 * it as the current user and converting a captured run into the controller's type.
 */
#include "controller/system_program_runner.h"

#include "platform/process_runner.h"
#include "platform/program_command.h"

namespace lumo {

bool SystemProgramRunner::runAsCurrentUser(const QString& command) {
    // The command is the product's program path, blanks and all: quoted, it stays one word.
    QString path = command;
    // Inner quotes become \" before wrapping, so a"b becomes "a\"b".
    path.replace(u'"', QStringLiteral("\\\""));
    const QString commandLine = u'"' + path + u'"';
    return platform::runAsCurrentUser(commandLine, platform::programFolderOf(commandLine));
}

bool SystemProgramRunner::runProgram(const QString& command, const QString& workingFolder) {
    return platform::runProgram(command, workingFolder);
}

std::optional<CapturedRun>
SystemProgramRunner::runAndCapture(const QString& command, const QString& workingFolder,
                                   const std::function<void(const QByteArray&)>& onOutput) {
    const std::optional<platform::CapturedRun> run =
        platform::runAndCapture(command, workingFolder, onOutput);
    // A run that did not start stays empty rather than reporting an exit code.
    if (!run)
        return std::nullopt;
    return CapturedRun{run->output, run->exitCode};
}

bool SystemProgramRunner::stopProcesses(const QString& imageName) {
    return platform::stopProcessesByImageName(imageName);
}

} // namespace lumo
