/*
 * Collects the keys a repository signature may come from: built-in keys first, then the operator's
 * "*.pub" files in name order. A built-in key that fails to parse is logged as an error and
 * skipped. A missing or unprotected operator folder leaves only the built-in keys.
 */
#include "repository/trusted_keys.h"

#include "core/logger.h"
#include "platform/protected_files.h"
#include "platform/system_root.h"
#include "repository/built_in_keys.h"

#include <QDir>
#include <QFileInfo>

namespace lumo {

QString operatorKeysFolder() {
    return platform::systemRoot() + QStringLiteral("etc/velmora/trusted-keys");
}

QList<PublicKey> trustedRepositoryKeys(const QString& operatorFolder) {
    QList<PublicKey> keys;
    // The built-in list ends at a null pointer.
    for (const char* const* text = builtInKeyTexts; *text != nullptr; ++text) {
        QString error;
        if (const std::optional<PublicKey> key = parsePublicKey(QByteArrayView(*text), &error))
            keys.append(*key);
        else
            logError("Built-in key is not a public key: {}", error);
    }
    // A missing operator folder is normal and is not logged.
    if (!QFileInfo::exists(operatorFolder))
        return keys;
    if (const std::optional<QString> problem = platform::protectedFolderProblem(operatorFolder)) {
        logWarning("Trusted keys folder ignored: {}: {}", operatorFolder, *problem);
        return keys;
    }
    // Sorting by name makes the order of the operator keys the same on every run.
    const QStringList names =
        QDir(operatorFolder)
            .entryList({QStringLiteral("*.pub")}, QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = operatorFolder + u'/' + name;
        // Reads at most maxKeyFileBytes; a refused or unreadable file comes back without content
        // and with a problem text.
        const platform::ProtectedFile file = platform::readProtectedFile(path, maxKeyFileBytes);
        if (!file.content) {
            logWarning("Trusted key ignored: {}: {}", path, file.problem);
            continue;
        }
        QString error;
        if (const std::optional<PublicKey> key = parsePublicKey(*file.content, &error))
            keys.append(*key);
        else
            logWarning("Trusted key ignored: {}: {}", path, error);
    }
    return keys;
}

} // namespace lumo
