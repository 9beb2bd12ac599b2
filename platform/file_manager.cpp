#include "platform/file_manager.h"

#include "platform/process_runner.h"

namespace lumo::platform {

void openFolder(const QString& folder) {
    // Through xdg-open, as the user on whose behalf the installer runs as root: the user's own
    // file manager, never one with root's rights. A folder name holds no double quote.
    if (!folder.contains(u'"'))
        runAsCurrentUser(QStringLiteral("xdg-open \"%1\"").arg(folder), folder);
}

} // namespace lumo::platform
