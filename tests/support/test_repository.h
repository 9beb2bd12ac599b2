#pragma once

#include "tests/support/test_files.h"

#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace lumo::test {

// A package repository folder as the installer reads it: the metadata document, the bootstrap
// archive and its checksum file.
class TestRepository {
public:
    // Inside `parent` when given (so one server can serve several repositories).
    explicit TestRepository(const QString& parent = QString(), const QString& name = QString());

    QString path(const QString& relative = QString()) const;
    QString fileUrl() const; // ends with "/"

    // Signed with the test key (see test_signing.h), with version 1 and an expiry ahead.
    void writeMetaData(const QByteArray& formatVersion = "1.0.0",
                       const QString& bootstrap = QStringLiteral("bootstrap/lumpkg.zip"),
                       const QString& packages = QStringLiteral("packages/"));
    // Writes the archive and a checksum file "<digest>  <name>"; yields the digest.
    QString writeBootstrap(const std::vector<ZipEntry>& entries,
                           const QString& bootstrap = QStringLiteral("bootstrap/lumpkg.zip"));
    void writeChecksumLine(const QByteArray& line,
                           const QString& bootstrap = QStringLiteral("bootstrap/lumpkg.zip"));

private:
    QTemporaryDir ownFolder;
    QString root;
};

} // namespace lumo::test
