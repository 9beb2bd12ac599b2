/*
 * Downloads a repository's bootstrap archive and checksum file into the manager folder, verifies
 * them and falls back through the repository list. loadBootstrap starts both transfers and then
 * awaits them. It raises any transfer failure as TransferError and passes the files to
 * verifyBootstrap. retrieveBootstrapPackage resets the folders once and calls loadBootstrap for
 * each repository. It logs and swallows every failure except cancellation, and returns the first
 * verified path.
 */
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
    DownloadOptions archiveOptions;
    archiveOptions.token = token;
    // Signed metadata names the archive's exact size: not one byte more is taken.
    archiveOptions.maxBytes =
        metaData.bootstrap ? metaData.bootstrap->size : bootstrapArchiveSizeLimit;
    // Copied so the checksum transfer shares the cancellation token; only the size bound differs.
    DownloadOptions checksumOptions = archiveOptions;
    checksumOptions.maxBytes = bootstrapChecksumSizeLimit;
    QCoro::Task<DownloadResult> archive =
        downloadFileWithCause(QString::fromUtf16(bootstrapArchiveName), managerFolder,
                              metaData.bootstrapUri, archiveOptions);
    QCoro::Task<DownloadResult> checksum =
        downloadFileWithCause(QString::fromUtf16(bootstrapChecksumName), managerFolder,
                              metaData.bootstrapSha2Uri, checksumOptions);
    const DownloadResult archiveResult = co_await std::move(archive);
    const DownloadResult checksumResult = co_await std::move(checksum);
    // Checked only once both transfers have finished, so a cancelled run leaves no transfer
    // pending.
    token.throwIfCancelled();
    // When both transfers failed, the archive's failure is the one raised.
    for (const DownloadResult* result : {&archiveResult, &checksumResult})
        if (result->transferFailure)
            throw TransferError(*result->transferFailure);
    // A missing path or a failed match yields nothing rather than an exception, so the caller
    // moves on to the next repository.
    if (co_await verifyBootstrap(archiveResult.path, checksumResult.path, metaData.bootstrap))
        co_return archiveResult.path;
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
            // Cancellation stops the whole search instead of trying the next repository.
            throw;
        } catch (const TransferError& error) {
            logError("Error while downloading bootstrap: message={}, code={:#04x}",
                     error.failure.message, error.failure.code);
        } catch (const std::exception&) {
            // Any other exception counts as this repository failing, the same as a failed
            // verification.
            logError("Download bootstrap, unknown error");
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
