#pragma once

#include <QString>

namespace lumo::platform {

// The folder of the program a command line starts (split as child processes split it), or
// empty when the program is named without a folder. Arguments never move it.
QString programFolderOf(const QString& commandLine);

// A command line written without quotes whose program path holds blanks, such as
// /opt/A Folder/uninstall --purge, with that path quoted: the longest run of its words that
// names an executable file is the program. Any other command line comes back unchanged.
QString withProgramQuoted(const QString& commandLine);

} // namespace lumo::platform
