/*
 * Helpers for stored command lines, which are split the same way child processes split them.
 */
#include "platform/program_command.h"

#include "platform/process_runner.h"

#include <QFile>

namespace lumo::platform {

QString programFolderOf(const QString& commandLine) {
    const QStringList parts = splitCommandLine(commandLine);
    if (parts.isEmpty())
        return {};
    const qsizetype slash = parts.first().lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // A program at the root, such as /tool, has the folder /.
    return slash == 0 ? QStringLiteral("/") : parts.first().left(slash);
}

QString withProgramQuoted(const QString& commandLine) {
    const QString text = commandLine.trimmed();
    if (!text.startsWith(u'/') || !text.contains(u' ') || text.contains(u'"'))
        return commandLine;
    // Longest first: a file planted at a shorter prefix never wins over the real program.
    for (qsizetype end = text.size(); end > 0; end = text.lastIndexOf(u' ', end - 1)) {
        // Example: for /opt/A Folder/uninstall --purge, the candidates are the whole line, then
        // /opt/A Folder/uninstall, then /opt/A. The first candidate that holds a blank and is
        // executable gets quoted.
        const QString candidate = text.left(end);
        if (candidate.contains(u' ') && isExecutableFile(QFile::encodeName(candidate)))
            return u'"' + candidate + u'"' + text.mid(end);
    }
    return commandLine;
}

} // namespace lumo::platform
