#include "platform/file_manager.h"

#include <QDesktopServices>
#include <QUrl>

namespace lumo::platform {

void openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace lumo::platform
