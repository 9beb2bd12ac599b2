#include "repository/downloader.h"

#include "core/logger.h"
#include "core/one_shot_wait.h"
#include "core/repository_url.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace lumo {

namespace {

constexpr qint64 copyChunkSize = 1 << 20;
constexpr qint64 copyStretchSize = 8 << 20;
// Bounds what the network layer holds in memory before we write it out.
constexpr qint64 replyBufferSize = 1 << 20;

struct CopyResult {
    bool ok = true;
    QString message;
    int code = 0;
};

// Copies one stretch of the source, from `offset` on, onto the end of the target; the copied
// byte count is in `code` on success. Stretches keep progress reports coming on large files.
CopyResult copyFileStretch(const QString& sourcePath, const QString& targetPath, qint64 offset,
                           qint64 length) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly) || !source.seek(offset))
        return {false, source.errorString(), static_cast<int>(source.error())};
    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Append))
        return {false, target.errorString(), static_cast<int>(target.error())};
    qint64 copied = 0;
    QByteArray chunk;
    while (copied < length &&
           !(chunk = source.read(std::min(copyChunkSize, length - copied))).isEmpty()) {
        if (target.write(chunk) != chunk.size())
            return {false, target.errorString(), static_cast<int>(target.error())};
        copied += chunk.size();
    }
    if (source.error() != QFileDevice::NoError)
        return {false, source.errorString(), static_cast<int>(source.error())};
    if (!target.flush())
        return {false, target.errorString(), static_cast<int>(target.error())};
    return {true, QString(), static_cast<int>(copied)};
}

// Puts a completed file in place of any earlier one of that name.
CopyResult moveIntoPlace(const QString& partialPath, const QString& finalPath) {
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partialPath).toStdString(),
                            QFile::encodeName(finalPath).toStdString(), error);
    if (error)
        return {false, QString::fromStdString(error.message()), error.value()};
    return {};
}

} // namespace

QString fileUrlToPath(const QUrl& url) {
    return url.toLocalFile();
}

QCoro::Task<std::optional<QString>> downloadFile(QString fileName, QString folder, QUrl source,
                                                 CancellationToken token,
                                                 std::chrono::milliseconds idleTimeout) {
    DownloadOptions options;
    options.token = std::move(token);
    options.idleTimeout = idleTimeout;
    return downloadFile(std::move(fileName), std::move(folder), std::move(source),
                        std::move(options));
}

QCoro::Task<std::optional<QString>> downloadFile(QString fileName, QString folder, QUrl source,
                                                 DownloadOptions options) {
    QCoro::Task<DownloadResult> download = downloadFileWithCause(
        std::move(fileName), std::move(folder), std::move(source), std::move(options));
    DownloadResult result = co_await std::move(download);
    co_return std::move(result.path);
}

QCoro::Task<DownloadResult> downloadFileWithCause(QString fileName, QString folder, QUrl source,
                                                  DownloadOptions options) {
    CancellationToken token = options.token;
    const QString sourceUrl = source.toString(QUrl::FullyEncoded);
    const QString sourceText = maskedUrl(sourceUrl);
    const QString finalPath = folder + u'/' + fileName;
    const QString partialPath = finalPath + QStringLiteral(".partial");
    const qint64 limit = std::max<qint64>(options.maxBytes, 0);
    const QString tooLargeText = QStringLiteral("larger than %1 bytes").arg(limit);
    const auto fail = [&](const QString& message, int code) -> DownloadResult {
        QFile::remove(partialPath);
        logError("Failed to download: {}, msg={}, code={:#04x}", sourceText, message, code);
        return {};
    };
    const auto report = [&](qint64 received, qint64 total) {
        if (options.progress)
            options.progress(received, total);
    };

    const bool isHttp = isHttpsUrl(sourceUrl) || isHttpUrl(sourceUrl);
    qint64 resumeFrom = options.resume && isHttp && QFileInfo(partialPath).isFile()
                            ? QFileInfo(partialPath).size()
                            : 0;
    // A partial file already past the bound is no beginning of an acceptable file; one that
    // reaches it (a run killed between the last byte and the rename) leaves nothing to ask
    // for, and a range past the end is an error answer: both start over.
    if (resumeFrom >= limit)
        resumeFrom = 0;
    // An earlier file of this name is replaced, also by nothing when this download fails.
    QFile::remove(finalPath);
    QFile file(partialPath);
    const QIODevice::OpenMode mode = resumeFrom > 0 ? QIODevice::WriteOnly | QIODevice::Append
                                                    : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file.open(mode))
        co_return fail(file.errorString(), static_cast<int>(file.error()));
    logDebug("Will create file: {}", finalPath);

    if (isFileUrl(sourceUrl)) {
        file.close();
        const QString sourcePath = fileUrlToPath(source);
        logDebug("Is 'file' scheme, copying {}, to destination", sourcePath);
        const QFileInfo sourceInfo(sourcePath);
        const qint64 total = sourceInfo.isFile() ? sourceInfo.size() : 0;
        if (total > limit)
            co_return fail(tooLargeText, EMSGSIZE);
        CopyResult copied;
        if (!sourceInfo.isFile())
            copied = {false, QStringLiteral("No such file"), 2};
        for (qint64 done = 0; copied.ok && (done < total || done == 0);) {
            // One byte past the bound at most, which tells a file that grew while being copied.
            const qint64 length =
                limit - done < copyStretchSize ? limit - done + 1 : copyStretchSize;
            // Named, not a temporary inside co_await: GCC 12 may destroy such a temporary twice.
            QFuture<CopyResult> stretch =
                QtConcurrent::run(copyFileStretch, sourcePath, partialPath, done, length);
            copied = co_await stretch;
            if (token.isCancelled())
                copied = {false, QStringLiteral("cancelled"), 0};
            if (!copied.ok || copied.code == 0)
                break;
            done += copied.code;
            if (done > limit)
                copied = {false, tooLargeText, EMSGSIZE};
            else
                report(done, total);
        }
        if (copied.ok)
            copied = moveIntoPlace(partialPath, finalPath);
        if (!copied.ok)
            co_return fail(copied.message, copied.code);
        co_return DownloadResult{finalPath, std::nullopt};
    }

    if (!isHttp) {
        file.close();
        QFile::remove(partialPath);
        logWarning("Invalid repo path provided: {}", sourceText);
        co_return DownloadResult{};
    }

    co_await ensureCertificateTrust();
    const HttpClient client = makeHttpClient(sourceUrl, options.idleTimeout, options.rateFloor);
    ReplyPointer reply = client.get(resumeFrom);
    reply->setReadBufferSize(replyBufferSize);
    bool writeFailed = false;
    bool tooLarge = false;
    std::optional<TransferFailure> refused; // an answer outside 2xx
    bool started = false;
    qint64 offset = resumeFrom; // bytes already on disk before this answer's body
    qint64 receivedBytes = 0;   // body bytes of this answer
    qint64 total = 0;
    const auto begin = [&] {
        started = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300)) {
            // The body of an error answer is no part of the file: it is not read at all.
            refused = TransferFailure{status.toInt(),
                                      QStringLiteral("HTTP status %1").arg(status.toInt())};
            reply->abort();
            return;
        }
        if (resumeFrom > 0 && status.toInt() != 206) {
            // The server sends the whole file: start the partial file over.
            offset = 0;
            file.resize(0);
            file.seek(0);
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 announced = length.isValid() ? length.toLongLong() : 0;
        // Compared before adding: a hostile length could overflow the sum.
        const bool announcedTooLarge = announced > limit - offset;
        total = length.isValid() && !announcedTooLarge ? offset + announced : 0;
        // A compressed body is announced in its compressed length, which says nothing about
        // what it unpacks to; it is counted as it arrives instead.
        if (announcedTooLarge && !reply->hasRawHeader("Content-Encoding")) {
            tooLarge = true;
            reply->abort();
        }
    };
    const auto drain = [&] {
        if (!started)
            begin();
        while (!refused && !tooLarge && !writeFailed && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(copyChunkSize);
            if (chunk.size() > limit - offset - receivedBytes) {
                tooLarge = true;
                reply->abort();
                break;
            }
            receivedBytes += chunk.size();
            if (file.write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
            }
        }
        if (!refused && !tooLarge)
            report(offset + receivedBytes, total);
    };
    // The head is checked as soon as it arrives, before any of the body is read.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        if (!started)
            begin();
    });
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), drain);
    co_await waitUntilFinished(*reply, token);
    if (!started && reply->bytesAvailable() > 0)
        begin();
    drain();

    logDebug("Requesting: {}", maskedUrl(client.uri.toString(QUrl::FullyEncoded)));
    logInfo("Opening file: {}", finalPath);
    if (writeFailed)
        co_return fail(file.errorString(), static_cast<int>(file.error()));
    if (token.isCancelled()) {
        if (options.resume) {
            file.close();
            co_return DownloadResult{};
        }
        co_return fail(QStringLiteral("cancelled"), static_cast<int>(reply->error()));
    }
    if (tooLarge) {
        // Never kept for a resumption: the file it would continue is too large already.
        file.close();
        DownloadResult result = fail(tooLargeText, EMSGSIZE);
        result.transferFailure = TransferFailure{EMSGSIZE, tooLargeText};
        co_return result;
    }
    std::optional<TransferFailure> failure =
        refused ? std::move(refused) : transferFailure(*reply, receivedBytes);
    if (failure) {
        file.close();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A broken-off transfer of a resumable download keeps what arrived for the next try;
        // an answer that is no part of the file does not.
        const bool keepPartial = options.resume && (status == 200 || status == 206);
        if (!keepPartial)
            QFile::remove(partialPath);
        logWarning("Download failed: {}, status={}, {}", sourceText, status, failure->message);
        co_return DownloadResult{std::nullopt, std::move(failure)};
    }
    if (!file.flush())
        co_return fail(file.errorString(), static_cast<int>(file.error()));
    file.close();
    if (const CopyResult moved = moveIntoPlace(partialPath, finalPath); !moved.ok)
        co_return fail(moved.message, moved.code);
    co_return DownloadResult{finalPath, std::nullopt};
}

} // namespace lumo
