#pragma once

#include "core/signature.h"
#include "repository/repository_trust.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <memory>

namespace lumo::test {

// One key pair per test process, made at first use, that test repositories are signed with.
const SecretKey& testSigningKey();

// The text of a ".minisig" file for the content.
QByteArray signatureOf(const QByteArray& content, const SecretKey& key = testSigningKey());

// Puts the public key into <root>/etc/velmora/trusted-keys/<name>.pub, as an operator would.
bool trustKey(const QString& root, const PublicKey& key = testSigningKey().publicKey,
              const QString& name = QStringLiteral("test"));

// The same for a public-key file, such as the one lumo-repo sample makes beside its repository.
bool trustKeyFile(const QString& root, const QString& publicKeyPath,
                  const QString& name = QStringLiteral("repository"));

// Versions seen, kept in memory.
struct MemorySeenVersions : SeenVersions {
    std::map<QString, qint64> versions;
    std::optional<qint64> highest(const QString& keyId) override;
    void remember(const QString& keyId, qint64 version) override;
};

// Trusts the test key only; versions kept in memory; `now` is the time.
std::shared_ptr<RepositoryTrust>
makeTestTrust(const QDateTime& now = QDateTime::currentDateTimeUtc());

// A metadata or index document of format 1.1 with a version and an expiry 30 days ahead.
QByteArray withValidity(QByteArray document, qint64 version = 1);

} // namespace lumo::test
