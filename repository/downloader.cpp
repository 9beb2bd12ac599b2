#include "repository/downloader.h"

#include "core/logger.h"
#include "core/one_shot_wait.h"
#include "core/repository_url.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent>
#include <filesystem>
#include <system_error>

namespace lumo {

namespace {

constexpr qint64 copyChunkSize = 1 << 20;
// Bounds what the network layer holds in memory before we write it out.
constexpr qint64 replyBufferSize = 4 << 20;

struct CopyResult {
    bool ok = true;
    QString message;
    int code = 0;
};

CopyResult copyFileContent(const QString& sourcePath, const QString& targetPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return {false, source.errorString(), static_cast<int>(source.error())};
    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {false, target.errorString(), static_cast<int>(target.error())};
    QByteArray chunk;
    while (!(chunk = source.read(copyChunkSize)).isEmpty()) {
        if (target.write(chunk) != chunk.size())
            return {false, target.errorString(), static_cast<int>(target.error())};
    }
    if (source.error() != QFileDevice::NoError)
        return {false, source.errorString(), static_cast<int>(source.error())};
    if (!target.flush())
        return {false, target.errorString(), static_cast<int>(target.error())};
    return {};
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
    const QString sourceUrl = source.toString(QUrl::FullyEncoded);
    const QString sourceText = maskedUrl(sourceUrl);
    const QString finalPath = folder + u'/' + fileName;
    const QString partialPath = finalPath + QStringLiteral(".partial");
    const auto fail = [&](const QString& message, int code) -> std::optional<QString> {
        QFile::remove(partialPath);
        logError("Failed to download: {}, msg={}, code={:#04x}", sourceText, message, code);
        return std::nullopt;
    };

    // An earlier file of this name is replaced, also by nothing when this download fails.
    QFile::remove(finalPath);
    QFile file(partialPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return fail(file.errorString(), static_cast<int>(file.error()));
    logDebug("Will create file: {}", finalPath);

    if (isFileUrl(sourceUrl)) {
        file.close();
        const QString sourcePath = fileUrlToPath(source);
        logDebug("Is 'file' scheme, copying {}, to destination", sourcePath);
        // Named, not a temporary inside co_await: GCC 12 may destroy such a temporary twice.
        QFuture<CopyResult> copy = QtConcurrent::run(copyFileContent, sourcePath, partialPath);
        CopyResult copied = co_await copy;
        if (token.isCancelled())
            copied = {false, QStringLiteral("cancelled"), 0};
        if (copied.ok)
            copied = moveIntoPlace(partialPath, finalPath);
        if (!copied.ok)
            co_return fail(copied.message, copied.code);
        co_return finalPath;
    }

    if (!isHttpsUrl(sourceUrl) && !isHttpUrl(sourceUrl)) {
        file.close();
        QFile::remove(partialPath);
        logWarning("Invalid repo path provided: {}", sourceText);
        co_return std::nullopt;
    }

    co_await ensureCertificateTrust();
    const HttpClient client = makeHttpClient(sourceUrl, idleTimeout);
    ReplyPointer reply = client.get();
    reply->setReadBufferSize(replyBufferSize);
    bool writeFailed = false;
    qint64 receivedBytes = 0;
    const auto drain = [&] {
        while (reply->bytesAvailable() > 0 && !writeFailed) {
            const QByteArray chunk = reply->read(copyChunkSize);
            receivedBytes += chunk.size();
            if (file.write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
            }
        }
    };
    auto finished = std::make_shared<OneShotWait>();
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), drain);
    // Queued: resuming inside the signal would let the frame delete the reply and its
    // manager while they are still emitting.
    QObject::connect(
        reply.get(), &QNetworkReply::finished, reply.get(), [finished] { finished->answer(0); },
        Qt::QueuedConnection);
    const int subscription = token.subscribe([&reply] { reply->abort(); });
    co_await *finished;
    token.unsubscribe(subscription);
    drain();

    logDebug("Requesting: {}", maskedUrl(client.uri.toString(QUrl::FullyEncoded)));
    logInfo("Opening file: {}", finalPath);
    if (writeFailed)
        co_return fail(file.errorString(), static_cast<int>(file.error()));
    if (token.isCancelled())
        co_return fail(QStringLiteral("cancelled"), static_cast<int>(reply->error()));
    if (!isSuccessful(*reply) || !hasAnnouncedLength(*reply, receivedBytes)) {
        file.close();
        QFile::remove(partialPath);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        logWarning("Download failed: {}, status={}, {}", sourceText, status, reply->errorString());
        co_return std::nullopt;
    }
    if (!file.flush())
        co_return fail(file.errorString(), static_cast<int>(file.error()));
    file.close();
    if (const CopyResult moved = moveIntoPlace(partialPath, finalPath); !moved.ok)
        co_return fail(moved.message, moved.code);
    co_return finalPath;
}

} // namespace lumo
