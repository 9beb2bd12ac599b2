#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace lumo {

// SHA-256 of a file's content as 64 lower-case hex digits, read in fixed-size chunks so memory
// does not grow with the file; nothing when the file cannot be opened or read to its end.
std::optional<QString> sha256HexOfFile(const QString& path);

// SHA-256 of bytes in memory, the same way; empty when the digest is not available.
QString sha256HexOfData(QByteArrayView data);

} // namespace lumo
