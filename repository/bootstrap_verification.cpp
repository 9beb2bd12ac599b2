/*
 * Checks a downloaded bootstrap archive against its checksum file and, when one is given, the
 * signed digest. A size mismatch rejects the archive first. Then the checksum file's first token
 * is read on one worker thread while the archive's SHA-256 is computed on another. The archive
 * passes only when its hash equals that token and any signed digest.
 */
#include "repository/bootstrap_verification.h"

#include "core/file_hash.h"
#include "core/logger.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace lumo {

namespace {

QString firstTokenOfFirstLine(const QString& checksumPath) {
    QFile file(checksumPath);
    if (!QFileInfo(checksumPath).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    // At most maxChecksumLineBytes are read; bytes left after that mean the first line may be cut.
    const QByteArray head = file.read(maxChecksumLineBytes);
    return firstTokenOfChecksumText(head, !file.atEnd());
}

} // namespace

QString firstTokenOfChecksumText(QByteArray line, bool cutShort) {
    // Example: "ab12 lumpkg.zip\n" keeps "ab12 lumpkg.zip", whose first piece is "ab12".
    const auto lineEnd =
        std::find_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; });
    // For a cut read with no space, lastIndexOf gives -1, the max turns it into 0, and the token
    // comes out empty.
    if (lineEnd != line.end()) {
        line.truncate(lineEnd - line.begin());
    } else if (cutShort) {
        // The bound cut the line: only pieces a space ends are whole.
        line.truncate(std::max<qsizetype>(line.lastIndexOf(' '), 0));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(line);
    // Runs of spaces and leading spaces are skipped; only the space character separates pieces,
    // not tabs.
    const QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.constFirst();
}

QCoro::Task<QString> readExpectedHash(QString checksumPath) {
    // Futures are made outside co_await expressions: GCC 12 destroys a lambda temporary inside
    // one twice.
    QFuture<QString> reading =
        QtConcurrent::run([checksumPath] { return firstTokenOfFirstLine(checksumPath); });
    co_return co_await reading;
}

QCoro::Task<bool> verifyBootstrap(std::optional<QString> archivePath,
                                  std::optional<QString> checksumPath,
                                  std::optional<FileDigest> signedDigest) {
    if (!archivePath || !checksumPath)
        co_return false;
    // The size first: a mismatch needs no hashing.
    if (signedDigest && QFileInfo(*archivePath).size() != signedDigest->size) {
        logWarning("Bootstrap archive is not the one the signed metadata names: {} bytes, not {}",
                   QFileInfo(*archivePath).size(), signedDigest->size);
        co_return false;
    }
    // Started first, so the checksum file is read while the digest is computed.
    QCoro::Task<QString> expected = readExpectedHash(*checksumPath);
    QFuture<std::optional<QString>> hashing =
        QtConcurrent::run([path = *archivePath] { return sha256HexOfFile(path); });
    const std::optional<QString> actual = co_await hashing;
    const QString expectedHash = co_await std::move(expected);
    // A hash that cannot be computed skips this check and fails at the final comparison instead.
    if (actual && signedDigest && *actual != signedDigest->sha256) {
        logWarning("Bootstrap archive is not the one the signed metadata names: SHA-256 {}",
                   *actual);
        co_return false;
    }
    // The comparison is exact and case-sensitive, and a hash that could not be computed always
    // fails.
    co_return actual.has_value() && actual->size() == expectedHash.size() &&
        *actual == expectedHash;
}

} // namespace lumo
