/*
 * Resolves the machine-wide root folder from the environment and derives the add-on data folder
 * beneath it.
 */
#include "platform/system_root.h"

#include <QDir>
#include <QtGlobal>

namespace lumo::platform {

QString systemRoot() {
    QString root = qEnvironmentVariable("LUMO_SYSTEM_ROOT");
    if (root.isEmpty())
        return QStringLiteral("/");
    // Relative values resolve against the working folder.
    root = QDir::cleanPath(QDir::current().absoluteFilePath(root));
    if (!root.endsWith(u'/'))
        root += u'/';
    return root;
}

QString programDataDir() {
    return systemRoot() + QStringLiteral("var/opt");
}

} // namespace lumo::platform
