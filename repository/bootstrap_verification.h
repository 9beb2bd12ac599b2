#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace lumo {

// The first token of a checksum file's first line, split at spaces only (tabs do not
// separate); empty when there is none or the file cannot be read.
QCoro::Task<QString> readExpectedHash(QString checksumPath);

// Whether the archive's SHA-256 digest equals, character for character, the one the checksum
// file names. A missing file (its download failed) never verifies.
QCoro::Task<bool> verifyBootstrap(std::optional<QString> archivePath,
                                  std::optional<QString> checksumPath);

} // namespace lumo
