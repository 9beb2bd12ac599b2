#include "repository/bootstrap_package.h"

#include "core/logger.h"
#include "core/repository_url.h"
#include "repository/bootstrap_verification.h"
#include "repository/downloader.h"

namespace lumo {

QCoro::Task<std::optional<QString>> loadBootstrap(MetaData metaData, QString managerFolder,
                                                  CancellationToken token) {
    logDebug("Loading bootstrap: {}",
             maskedUrl(metaData.bootstrapUri.toString(QUrl::FullyEncoded)));
    // Both transfers run at once: the second starts before the first is awaited.
    QCoro::Task<std::optional<QString>> archive = downloadFile(
        QString::fromUtf16(bootstrapArchiveName), managerFolder, metaData.bootstrapUri, token);
    QCoro::Task<std::optional<QString>> checksum = downloadFile(
        QString::fromUtf16(bootstrapChecksumName), managerFolder, metaData.bootstrapSha2Uri, token);
    const std::optional<QString> archivePath = co_await std::move(archive);
    const std::optional<QString> checksumPath = co_await std::move(checksum);
    token.throwIfCancelled();
    if (co_await verifyBootstrap(archivePath, checksumPath))
        co_return archivePath;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> retrieveBootstrapPackage(QList<MetaData> metaData,
                                                             QString managerFolder,
                                                             std::function<void()> resetFolders,
                                                             CancellationToken token) {
    if (resetFolders)
        resetFolders();
    for (const MetaData& repository : metaData) {
        const QString source = maskedUrl(repository.bootstrapUri.toString(QUrl::FullyEncoded));
        std::optional<QString> archive;
        try {
            archive = co_await loadBootstrap(repository, managerFolder, token);
        } catch (const OperationCancelled&) {
            throw;
        } catch (const std::exception& error) {
            logError("Error while downloading bootstrap: message={}, code={:#04x}", error.what(),
                     0);
        }
        if (archive) {
            logInfo("Using bootstrap package from repo: {}", source);
            co_return archive;
        }
        logWarning("Cannot get bootstrap from repo: {}", source);
    }
    co_return std::nullopt;
}

} // namespace lumo
