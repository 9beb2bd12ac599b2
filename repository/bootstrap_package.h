#pragma once

#include "core/cancellation.h"
#include "repository/repository_access.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace lumo {

inline constexpr char16_t bootstrapArchiveName[] = u"lumpkg.zip";
inline constexpr char16_t bootstrapChecksumName[] = u"lumpkg.zip.sha2";
// No document gives these files' sizes, so each gets a fixed bound: the archive is a few
// megabytes, the checksum file one line of a digest and a name.
inline constexpr qint64 bootstrapArchiveSizeLimit = qint64(512) << 20;
inline constexpr qint64 bootstrapChecksumSizeLimit = 4 << 10;

// Fetches one repository's bootstrap archive and its checksum at the same time into the
// folder, and yields the archive's path when it matches the checksum. A failed http or https
// transfer raises TransferError.
QCoro::Task<std::optional<QString>> loadBootstrap(MetaData metaData, QString managerFolder,
                                                  CancellationToken token = {});

// Empties the manager folder (resetFolders), then tries the repositories in order until one
// delivers a verified archive.
QCoro::Task<std::optional<QString>> retrieveBootstrapPackage(QList<MetaData> metaData,
                                                             QString managerFolder,
                                                             std::function<void()> resetFolders,
                                                             CancellationToken token = {});

} // namespace lumo
