#include "lumpkg/small_files.h"

#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>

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
        file.write(content) == content.size() && file.commit() &&
        syncFolder(QFileInfo(path).path()))
        return true;
    *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}

namespace {

bool withFolder(const QString& folder, int (*operation)(int)) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool done = operation(descriptor) == 0;
    ::close(descriptor);
    return done;
}

} // namespace

bool syncFolder(const QString& folder) {
    return withFolder(folder, ::fsync);
}

bool syncFileSystemOf(const QString& folder) {
    return withFolder(folder, ::syncfs);
}

} // namespace lumo::lumpkg
