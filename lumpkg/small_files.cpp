#include "lumpkg/small_files.h"

#include <QFileInfo>
#include <QSaveFile>

namespace lumo::lumpkg {

std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.read(limit + 1);
    if (content.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

bool writeAtomically(const QString& path, const QByteArray& content, QString* error,
                     std::optional<QFile::Permissions> permissions) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && (!permissions || file.setPermissions(*permissions)) &&
        file.write(content) == content.size() && file.commit())
        return true;
    *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}

} // namespace lumo::lumpkg
