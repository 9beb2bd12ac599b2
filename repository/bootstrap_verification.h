#pragma once

#include "repository/repository_access.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace lumo {

// A checksum file is a digest and a file name; a longer first line is not read further.
inline constexpr qint64 maxChecksumLineBytes = 4096;

// The first token of the first line of a checksum file's first bytes, split at spaces only;
// `cutShort` says the file goes on beyond them, so a last piece without a space may be cut.
QString firstTokenOfChecksumText(QByteArray head, bool cutShort);

// The first token of a checksum file's first line, split at spaces only (tabs do not
// separate); empty when there is none or the file cannot be read.
QCoro::Task<QString> readExpectedHash(QString checksumPath);

// Whether the archive's SHA-256 digest equals, character for character, the one the checksum
// file names, and the archive is the one signed metadata names (when it names one). A missing
// file (its download failed) never verifies.
QCoro::Task<bool> verifyBootstrap(std::optional<QString> archivePath,
                                  std::optional<QString> checksumPath,
                                  std::optional<FileDigest> signedDigest = std::nullopt);

} // namespace lumo
