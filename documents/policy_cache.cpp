/*
 * Locates, reads and writes the cached privacy policy. A policy URI maps to a file in the
 * privacy-policy folder, and reading is bounded by size. Writing goes through a save file, and
 * writePolicyCacheFile runs that write on the global thread pool, resuming the awaiting coroutine
 * with its result.
 */
#include "documents/policy_cache.h"

#include "core/folders.h"
#include "core/logger.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

const QString fallbackFileName = u"policy-EN.html"_s;

} // namespace

QString policyCacheFilePath(const QString& policyUri) {
    const qsizetype slash = policyUri.lastIndexOf(u'/');
    // A URI without "/" or one ending in "/" gives an empty name here.
    QString name = slash < 0 ? QString() : policyUri.mid(slash + 1);
    // "." and ".." would name a folder, not a file in the cache.
    if (name.isEmpty() || name == u"." || name == u"..")
        name = fallbackFileName;

    const QString folder = privacyPolicyDir();
    if (!QDir(folder).exists()) {
        logWarning("Privacy policy directory not found, creating it: {}", folder);
        QDir().mkdir(folder);
    }
    return folder + u'/' + name;
}

QString readPolicyCacheFile(const QString& path) {
    if (path.isEmpty()) {
        logWarning("File path is empty.");
        return {};
    }
    QFile file(path);
    QByteArray bytes;
    // Read with a bound rather than trusting the size: a special file can report none.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(maxPolicyCacheBytes + 1);
    // Reading one byte past the limit tells an oversized file from one of exactly
    // maxPolicyCacheBytes: if 8 MiB + 1 bytes come back, the file is refused.
    if (!file.isOpen() || file.error() != QFileDevice::NoError ||
        bytes.size() > maxPolicyCacheBytes) {
        logWarning("Failed to open local privacy policy file for reading.");
        return {};
    }
    // Damaged bytes become U+FFFD, as in a downloaded policy.
    return QString::fromUtf8(bytes);
}

bool writePolicyCacheFileNow(const QString& text, const QString& path) {
    try {
        const qsizetype slash = path.lastIndexOf(u'/');
        // A path without "/" or ending in one names no file.
        if (slash < 0 || slash + 1 == path.size())
            throw std::invalid_argument("Invalid file path");
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // commit() replaces the target only once every byte is written; a failed write leaves the
        // old file.
        if (file.write(text.toUtf8()) < 0 || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    } catch (const std::exception& error) {
        logWarning("Error occured: {}", error.what());
        return false;
    }
}

QCoro::Task<bool> writePolicyCacheFile(QString text, QString path) {
    // The promise is shared so it lives until the pool task finishes it. start() runs before the
    // task, so the future is already running when awaited.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, text = std::move(text), path = std::move(path)] {
        promise->addResult(writePolicyCacheFileNow(text, path));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace lumo
