#include "core/file_hash.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdint>
#include <nettle/sha2.h>

namespace lumo {

namespace {

QString hexOf(sha256_ctx& hash) {
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
    sha256_digest(&hash, digest.size(), digest.data());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

} // namespace

std::optional<QString> sha256HexOfFile(const QString& path) {
    // Only regular files: a folder or a device would give a meaningless or endless read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // Nettle picks the processor's SHA instructions when it has them: ten times the speed of
    // Qt's own digest, without loading a TLS library to get it.
    sha256_ctx hash;
    sha256_init(&hash);
    std::array<char, 256 * 1024> chunk;
    for (;;) {
        const qint64 count = file.read(chunk.data(), qint64(chunk.size()));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        sha256_update(&hash, static_cast<size_t>(count),
                      reinterpret_cast<const std::uint8_t*>(chunk.data()));
    }
    return hexOf(hash);
}

QString sha256HexOfData(QByteArrayView data) {
    sha256_ctx hash;
    sha256_init(&hash);
    sha256_update(&hash, static_cast<size_t>(data.size()),
                  reinterpret_cast<const std::uint8_t*>(data.data()));
    return hexOf(hash);
}

} // namespace lumo
