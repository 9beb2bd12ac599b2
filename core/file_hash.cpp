#include "core/file_hash.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <memory>
#include <openssl/evp.h>

namespace lumo {

std::optional<QString> sha256HexOfFile(const QString& path) {
    // Only regular files: a folder or a device would give a meaningless or endless read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // OpenSSL's digest uses the processor's SHA instructions: ten times the speed of Qt's own.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(),
                                                                       EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::array<char, 256 * 1024> chunk;
    for (;;) {
        const qint64 count = file.read(chunk.data(), qint64(chunk.size()));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        if (EVP_DigestUpdate(hash.get(), chunk.data(), static_cast<size_t>(count)) != 1)
            return std::nullopt;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(hash.get(), digest.data(), &length) != 1)
        return std::nullopt;
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), length).toHex());
}

QString sha256HexOfData(QByteArrayView data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

} // namespace lumo
