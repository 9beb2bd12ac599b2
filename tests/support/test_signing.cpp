/*
 * Signs test documents with one process-wide key. trustKey installs the public half of that key
 * where the machine's trusted keys live, and makeTestTrust gives a RepositoryTrust that accepts
 * only that key at a fixed time. withValidity adds the version and expiry a signed document
 * carries, so callers run withValidity first and then signatureOf on its result.
 */
#include "tests/support/test_signing.h"

#include "core/json.h"
#include "repository/signed_document.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <sys/stat.h>

namespace lumo::test {

const SecretKey& testSigningKey() {
    // The key is made on the first call only, since a function-local static is initialised once
    // even when several threads call. A failure ends the process, because no signed test could go
    // on without a key.
    static const SecretKey key = [] {
        QString error;
        const std::optional<SecretKey> made = generateSecretKey(&error);
        if (!made)
            qFatal("cannot make a test signing key: %s", qPrintable(error));
        return *made;
    }();
    return key;
}

QByteArray signatureOf(const QByteArray& content, const SecretKey& key) {
    QString error;
    const std::optional<QByteArray> signature =
        signData(content, key, "timestamp:1700000000\tfile:test\thashed", &error);
    if (!signature)
        qFatal("cannot sign: %s", qPrintable(error));
    return *signature;
}

bool trustKey(const QString& root, const PublicKey& key, const QString& name) {
    const QString folder = root + QStringLiteral("/etc/velmora/trusted-keys");
    const QString path = folder + u'/' + name + QStringLiteral(".pub");
    // Each step runs only if the one before it succeeded. The modes are set explicitly so the
    // result does not depend on the process umask.
    return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0 &&
           writeFile(path, publicKeyFileText(key)) &&
           ::chmod(QFile::encodeName(path).constData(), 0644) == 0;
}

bool trustKeyFile(const QString& root, const QString& publicKeyPath, const QString& name) {
    QString error;
    const std::optional<PublicKey> key = readPublicKeyFile(publicKeyPath, &error);
    return key && trustKey(root, *key, name);
}

std::optional<qint64> MemorySeenVersions::highest(const QString& keyId) {
    const auto found = versions.find(keyId);
    return found == versions.end() ? std::nullopt : std::optional(found->second);
}

void MemorySeenVersions::remember(const QString& keyId, qint64 version) {
    // This overwrites without comparing, so a lower version replaces a higher one.
    versions[keyId] = version;
}

std::shared_ptr<RepositoryTrust> makeTestTrust(const QDateTime& now) {
    // seen is declared before trust, so it is built first and destroyed last. The aliasing
    // shared_ptr keeps the whole Bundle alive as long as the returned pointer exists. The clock
    // always returns the captured now.
    struct Bundle {
        MemorySeenVersions seen;
        RepositoryTrust trust;
        explicit Bundle(const QDateTime& now)
            : trust({testSigningKey().publicKey}, seen, [now] { return now; }) {}
    };
    const auto bundle = std::make_shared<Bundle>(now);
    return std::shared_ptr<RepositoryTrust>(bundle, &bundle->trust);
}

QByteArray withValidity(QByteArray document, qint64 version) {
    QJsonObject object = parseJsonObject(document);
    // The expiry counts from the real current time, not from any time given to makeTestTrust.
    writeDocumentValidity(object,
                          DocumentValidity{version, QDateTime::currentDateTimeUtc().addDays(30)});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace lumo::test
