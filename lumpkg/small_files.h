#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace lumo::lumpkg {

// The whole content of a regular file of at most `limit` bytes; nothing otherwise (a pipe in
// place of the file must not hold the program up).
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit);

// Written to a temporary file and renamed, so a crash never leaves half a file.
bool writeAtomically(const QString& path, const QByteArray& content, QString* error,
                     std::optional<QFile::Permissions> permissions = std::nullopt);

} // namespace lumo::lumpkg
