#pragma once

#include "core/cancellation.h"
#include "repository/http_client.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace lumo {

// The local path a file: URL names.
QString fileUrlToPath(const QUrl& url);

// The bound of a download whose caller knows no size: no file the installer fetches comes
// near it.
inline constexpr qint64 defaultDownloadSizeLimit = qint64(512) << 20;

struct DownloadOptions {
    CancellationToken token;
    std::chrono::milliseconds idleTimeout = defaultIdleTimeout;
    RateFloor rateFloor = defaultRateFloor;
    // The most bytes the file may have: its exact size where the caller knows it. A body that
    // grows past it, an announced length above it, or a larger source file fails the download
    // (a resumed one counts the bytes already on disk), so a hostile server cannot fill the
    // disk.
    qint64 maxBytes = defaultDownloadSizeLimit;
    // Keep "<name>.partial" when a transfer breaks off, and continue it with a range request
    // next time (a server that ignores the range sends the whole file again).
    bool resume = false;
    // Bytes on disk so far and the expected total (0 while unknown).
    std::function<void(qint64 received, qint64 total)> progress;
};

struct DownloadResult {
    std::optional<QString> path;
    // Why an http or https transfer failed; other failures are logged by the download itself.
    std::optional<TransferFailure> transferFailure;
};

// Stores one repository file as folder/fileName, from a file, http or https source, and
// yields its path. The body goes to disk as it arrives; the file appears under its name only
// once complete, so a failed or cancelled transfer never leaves a partial file under its name.
// A non-2xx answer is a failed download; its body is not read.
QCoro::Task<DownloadResult> downloadFileWithCause(QString fileName, QString folder, QUrl source,
                                                  DownloadOptions options);
QCoro::Task<std::optional<QString>> downloadFile(QString fileName, QString folder, QUrl source,
                                                 DownloadOptions options);
QCoro::Task<std::optional<QString>>
downloadFile(QString fileName, QString folder, QUrl source, CancellationToken token = {},
             std::chrono::milliseconds idleTimeout = defaultIdleTimeout);

} // namespace lumo
