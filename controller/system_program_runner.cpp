#include "controller/system_program_runner.h"

#include "platform/process_runner.h"

namespace lumo {

namespace {

// The folder of the program a command line starts, or empty.
QString programFolder(const QString& command) {
    const QStringList parts = platform::splitCommandLine(command);
    if (parts.isEmpty())
        return {};
    const qsizetype slash = parts.first().lastIndexOf(u'/');
    return slash > 0 ? parts.first().left(slash) : QString();
}

} // namespace

bool SystemProgramRunner::runAsCurrentUser(const QString& command) {
    // The command is the product's program path, blanks and all: quoted, it stays one word.
    QString path = command;
    path.replace(u'"', QStringLiteral("\\\""));
    const QString commandLine = u'"' + path + u'"';
    return platform::runAsCurrentUser(commandLine, programFolder(commandLine));
}

bool SystemProgramRunner::runProgram(const QString& command, const QString& workingFolder) {
    return platform::runProgram(command, workingFolder);
}

std::optional<CapturedRun>
SystemProgramRunner::runAndCapture(const QString& command, const QString& workingFolder,
                                   const std::function<void(const QByteArray&)>& onOutput) {
    const std::optional<platform::CapturedRun> run =
        platform::runAndCapture(command, workingFolder, onOutput);
    if (!run)
        return std::nullopt;
    return CapturedRun{run->output, run->exitCode};
}

bool SystemProgramRunner::stopProcesses(const QString& imageName) {
    return platform::stopProcessesByImageName(imageName);
}

} // namespace lumo
