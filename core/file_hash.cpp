#include "core/file_hash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <array>

namespace lumo {

std::optional<QString> sha256HexOfFile(const QString& path) {
    // Only regular files: a folder or a device would give a meaningless or endless read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const qint64 count = file.read(chunk.data(), qint64(chunk.size()));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        hash.addData(QByteArrayView(chunk.data(), count));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace lumo
