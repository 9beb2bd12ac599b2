#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace lumo::lumpkg {

// The whole content of a regular file of at most `limit` bytes; nothing otherwise (a pipe in
// place of the file must not hold the program up).
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit);

// Written to a temporary file, synced and renamed, and the folder synced: a crash or a power
// loss leaves the old content or the new one, never half a file.
bool writeAtomically(const QString& path, const QByteArray& content, QString* error,
                     std::optional<QFile::Permissions> permissions = std::nullopt);

// Makes the entries of `folder` (files renamed in or out) last through a power loss.
bool syncFolder(const QString& folder);

// Writes everything of the file system holding `folder` to disk.
bool syncFileSystemOf(const QString& folder);

} // namespace lumo::lumpkg
