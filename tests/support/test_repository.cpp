/*
 * Builds a repository folder on disk for tests and lays down the files the installer reads from
 * it. The constructor picks or makes the root, and path and fileUrl locate things inside it.
 * writeMetaData puts out the metadata document with its validity and a signature beside it.
 * writeBootstrap zips the entries and writes the matching checksum file, so a complete repository
 * needs both calls.
 */
#include "tests/support/test_repository.h"

#include "core/file_hash.h"
#include "repository/metadata_provider.h"
#include "tests/support/test_signing.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace lumo::test {

TestRepository::TestRepository(const QString& parent, const QString& name) {
    // With no parent, the root is the private temporary folder, which is removed with the object.
    // Otherwise the folder is made under the parent and is left in place when the object goes.
    root = parent.isEmpty() ? ownFolder.path() : parent + u'/' + name;
    QDir().mkpath(root);
}

QString TestRepository::path(const QString& relative) const {
    return relative.isEmpty() ? root : root + u'/' + relative;
}

QString TestRepository::fileUrl() const {
    // The trailing slash lets relative references such as "packages/" resolve inside the root
    // rather than beside it.
    return QUrl::fromLocalFile(root).toString(QUrl::FullyEncoded) + u'/';
}

void TestRepository::writeMetaData(const QByteArray& formatVersion, const QString& bootstrap,
                                   const QString& packages) {
    // Signed by the test key, as a network repository must be; with a version and an expiry.
    const QByteArray document = withValidity(
        "{\"format-version\": \"" + formatVersion + "\", \"linux\": {\"bootstrap\": \"" +
        bootstrap.toUtf8() + "\", \"packages\": \"" + packages.toUtf8() + "\"}}");
    const QString documentPath = path(QString::fromUtf16(metaDataDocumentName));
    writeFile(documentPath, document);
    writeFile(documentPath + QStringLiteral(".minisig"), signatureOf(document));
}

QString TestRepository::writeBootstrap(const std::vector<ZipEntry>& entries,
                                       const QString& bootstrap) {
    writeZip(path(bootstrap), entries);
    // A failed hash gives an empty digest, and the checksum line then starts with the two spaces.
    // With "bootstrap/lumpkg.zip" the line is the digest, two spaces and "lumpkg.zip\n", because
    // only the file name is written.
    const QString digest = sha256HexOfFile(path(bootstrap)).value_or(QString());
    writeChecksumLine(digest.toUtf8() + "  " + QFileInfo(bootstrap).fileName().toUtf8() + "\n",
                      bootstrap);
    return digest;
}

void TestRepository::writeChecksumLine(const QByteArray& line, const QString& bootstrap) {
    writeFile(path(bootstrap + QStringLiteral(".sha2")), line);
}

} // namespace lumo::test
