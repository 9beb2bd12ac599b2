/*
 * Builds or updates a repository folder holding a metadata document, a bootstrap zip with its
 * .sha2 checksum, package zips and a package index, optionally signed. buildRepository checks the
 * key, the folders and the existing documents before writing anything. It then writes the
 * bootstrap, the packages, the index and its signature, removes archives the new index no longer
 * names, and writes the metadata document last. buildSampleRepository stages two programs found
 * beside the tool in a temporary folder and calls buildRepository with a key. parsePackageSource
 * turns NAME:VERSION:DIR into a PackageSource.
 */
#include "tools/lumo-repo/repository_builder.h"

#include "core/file_hash.h"
#include "core/json.h"
#include "core/signature.h"
#include "repository/metadata_provider.h"
#include "repository/package_index.h"
#include "repository/signed_document.h"
#include "repository/zip_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

const QString bootstrapArchive = u"bootstrap/lumpkg.zip"_s;
const QString packagesFolder = u"packages/"_s;
// 16 MiB, the most an existing document or index may hold when read back.
constexpr qint64 existingDocumentLimit = 16 << 20;

bool fail(QString* error, const QString& message) {
    *error = message;
    return false;
}

// Names and versions become file names and index entries: plain, short, no separators.
bool isPlainName(const QString& text) {
    // The first character is a letter or digit and the whole is at most 128 characters. "1.0.0"
    // passes, while ".hidden" and "a/b" fail.
    static const QRegularExpression plain(u"^[A-Za-z0-9][A-Za-z0-9._+-]{0,127}$"_s);
    return plain.match(text).hasMatch();
}

QString archiveNameOf(const PackageSource& package) {
    return package.name + u'-' + package.version + u".zip"_s;
}

// Written under a temporary name and renamed, never truncated in place.
bool saveFile(const QString& path, const QByteArray& content, QString* error) {
    // A failed open, a short write or a failed commit leaves any earlier file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return fail(error, u"cannot write %1: %2"_s.arg(path, file.errorString()));
    return true;
}

std::optional<QByteArray> readSmallFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    // Reading one byte past the limit detects an oversized file without reading all of it. A file
    // of exactly 16 MiB is accepted.
    QByteArray content = file.read(existingDocumentLimit + 1);
    if (content.size() > existingDocumentLimit) {
        *error = u"cannot read %1: too large"_s.arg(path);
        return std::nullopt;
    }
    return content;
}

bool makeFolder(const QString& path, QString* error) {
    // mkpath also succeeds for an existing path, so the isDir check catches a file standing in the
    // way.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return fail(error, u"cannot create folder %1"_s.arg(path));
    return true;
}

bool requireFolder(const QString& path, const QString& role, QString* error) {
    if (!QFileInfo(path).isDir())
        return fail(error, u"%1 %2 does not exist or is not a folder"_s.arg(role, path));
    return true;
}

// Packs a folder and gives the archive's size and digest as the index lists them.
std::optional<PackageEntry> packFolder(const QString& folder, const QString& zipPath,
                                       QString* error) {
    QString reason;
    if (!writeZipFromFolder(folder, zipPath, &reason)) {
        *error = u"cannot pack %1 into %2: %3"_s.arg(folder, zipPath, reason);
        return std::nullopt;
    }
    // The digest is taken from the zip as written on disk.
    const std::optional<QString> digest = sha256HexOfFile(zipPath);
    if (!digest) {
        *error = u"cannot read back %1"_s.arg(zipPath);
        return std::nullopt;
    }
    PackageEntry entry;
    entry.size = QFileInfo(zipPath).size();
    entry.sha256 = *digest;
    return entry;
}

// Digests are added only when both are given, which buildRepository does only when signing. The
// linux and windows sections are built identically.
QJsonObject sectionObject(const std::optional<FileDigest>& bootstrap,
                          const std::optional<FileDigest>& index) {
    QJsonObject section{{u"bootstrap"_s, bootstrapArchive}, {u"packages"_s, packagesFolder}};
    if (bootstrap && index) {
        section.insert(u"bootstrap-sha256"_s, bootstrap->sha256);
        // JSON numbers are doubles, exact for sizes up to 2^53 bytes.
        section.insert(u"bootstrap-size"_s, static_cast<double>(bootstrap->size));
        section.insert(u"index-sha256"_s, index->sha256);
        section.insert(u"index-size"_s, static_cast<double>(index->size));
    }
    return section;
}

std::optional<FileDigest> digestOf(const QString& path, QString* error) {
    const std::optional<QString> sha256 = sha256HexOfFile(path);
    if (!sha256) {
        *error = u"cannot read %1"_s.arg(path);
        return std::nullopt;
    }
    return FileDigest{QFileInfo(path).size(), *sha256};
}

// The version a document of the repository carries now, 0 when it has none.
qint64 currentVersion(const std::optional<QByteArray>& document) {
    // A missing or unparsable document counts as version 0, so the next signed publication starts
    // at 1.
    if (!document)
        return 0;
    try {
        return parseDocumentValidity(parseJsonObject(*document)).version;
    } catch (const JsonError&) {
        return 0;
    }
}

// Writes "<path>.minisig" for the content just written to path.
bool signDocument(const QString& path, const QByteArray& content, const SecretKey& key,
                  QString* error) {
    // The trusted comment is built from the path and the current time in seconds.
    const std::optional<QByteArray> signature = signData(
        content, key, defaultTrustedComment(path, QDateTime::currentSecsSinceEpoch()), error);
    return signature && saveFile(path + u".minisig"_s, *signature, error);
}

} // namespace

// Splits at the first two colons only, so the folder may hold colons: "tool:1.2:/srv/a:b" gives
// tool, 1.2 and "/srv/a:b". Text with fewer than two colons is refused.
std::optional<PackageSource> parsePackageSource(const QString& text, QString* error) {
    const qsizetype first = text.indexOf(u':');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u':', first + 1);
    if (second < 0) {
        *error = u"expected NAME:VERSION:DIR, got \"%1\""_s.arg(text);
        return std::nullopt;
    }
    PackageSource package{text.left(first), text.mid(first + 1, second - first - 1),
                          text.mid(second + 1)};
    if (!isPlainName(package.name)) {
        *error = u"bad package name \"%1\" (letters, digits, \".\", \"_\", \"+\", \"-\")"_s.arg(
            package.name);
        return std::nullopt;
    }
    if (!isPlainName(package.version)) {
        *error = u"bad version \"%1\" for package %2 (letters, digits, \".\", \"_\", \"+\", "
                 u"\"-\")"_s.arg(package.version, package.name);
        return std::nullopt;
    }
    if (package.folder.isEmpty()) {
        *error = u"no folder given for package %1"_s.arg(package.name);
        return std::nullopt;
    }
    return package;
}

bool buildRepository(const RepositoryRequest& request, QString* error) {
    if (request.repository.isEmpty())
        return fail(error, u"no repository folder given"_s);
    const QDir repository(QFileInfo(request.repository).absoluteFilePath());
    const QString documentPath = repository.filePath(QString::fromUtf16(metaDataDocumentName));
    const QString archivePath = repository.filePath(bootstrapArchive);
    const QString checksumPath = archivePath + u".sha2"_s;
    const QString packagesPath = repository.filePath(packagesFolder);
    const QString indexPath = packagesPath + QString::fromUtf16(packageIndexName);

    // Everything that can be checked is checked before the first file is written.
    std::optional<SecretKey> key;
    // The expiry is checked only when signing; an unsigned build ignores it.
    if (!request.signingKey.isEmpty()) {
        key = readSecretKeyFile(request.signingKey, error);
        if (!key)
            return fail(error,
                        u"cannot use the signing key %1: %2"_s.arg(request.signingKey, *error));
        if (request.expiresInDays < 1)
            return fail(error, u"--expires-in needs a number of days of at least 1"_s);
    }
    if (!request.bootstrapFolder.isEmpty() &&
        !requireFolder(request.bootstrapFolder, u"the bootstrap folder"_s, error))
        return false;
    // The same name twice in one request is refused, even with different versions.
    QSet<QString> requestedNames;
    for (const PackageSource& package : request.packages) {
        if (!requireFolder(package.folder, u"the folder of package %1"_s.arg(package.name), error))
            return false;
        if (requestedNames.contains(package.name))
            return fail(error, u"package %1 is given twice"_s.arg(package.name));
        requestedNames.insert(package.name);
    }

    bool windows = request.windows;
    std::optional<QByteArray> existingDocument;
    if (QFileInfo::exists(documentPath)) {
        // An update never drops a section the repository already publishes.
        const std::optional<QByteArray> existing = readSmallFile(documentPath, error);
        if (!existing)
            return false;
        existingDocument = existing;
        try {
            const QJsonObject document = parseJsonObject(*existing);
            windows = windows || document.value(u"windows"_s).isObject();
        } catch (const JsonError& reason) {
            // With a bootstrap folder the document is rebuilt anyway, so a parse failure is passed
            // over. Any windows section it held then goes unseen.
            if (request.bootstrapFolder.isEmpty())
                return fail(error, u"the existing metadata document %1 is unreadable: %2"_s.arg(
                                       documentPath, QString::fromUtf8(reason.what())));
        }
    }
    // Without a bootstrap folder, the document, the bootstrap zip and its checksum must all
    // already exist.
    if (request.bootstrapFolder.isEmpty() &&
        !(QFileInfo(documentPath).isFile() && QFileInfo(archivePath).isFile() &&
          QFileInfo(checksumPath).isFile()))
        return fail(error, u"%1 is not an existing repository; give --bootstrap DIR"_s.arg(
                               repository.path()));

    // Unlike the metadata document, an unreadable index is always fatal, since its entries are
    // carried into the new one.
    QList<PackageEntry> index;
    const bool indexExists = QFileInfo::exists(indexPath);
    std::optional<QByteArray> existingIndex;
    if (indexExists) {
        const std::optional<QByteArray> existing = readSmallFile(indexPath, error);
        if (!existing)
            return false;
        existingIndex = existing;
        try {
            index = parsePackageIndex(*existing);
        } catch (const JsonError& reason) {
            return fail(error, u"the existing package index %1 is unreadable: %2"_s.arg(
                                   indexPath, QString::fromUtf8(reason.what())));
        }
    }

    // The first change to the file system happens here.
    if (!makeFolder(repository.path(), error) || !makeFolder(packagesPath, error))
        return false;

    if (!request.bootstrapFolder.isEmpty()) {
        if (!makeFolder(QFileInfo(archivePath).path(), error))
            return false;
        const std::optional<PackageEntry> archive =
            packFolder(request.bootstrapFolder, archivePath, error);
        // The checksum line reads "<hex>  lumpkg.zip" with two spaces and a final line feed.
        if (!archive || !saveFile(checksumPath,
                                  archive->sha256.toUtf8() + "  " +
                                      QFileInfo(archivePath).fileName().toUtf8() + '\n',
                                  error))
            return false;
    }

    QSet<QString> replacedArchives;
    for (const PackageSource& package : request.packages) {
        // A package of a known name replaces its entry and records the old archive for removal.
        // With the same name and version, the archive is overwritten and the recorded name is
        // dropped again below, because the new entry names it.
        std::optional<PackageEntry> entry =
            packFolder(package.folder, packagesPath + archiveNameOf(package), error);
        if (!entry)
            return false;
        entry->name = package.name;
        entry->version = package.version;
        entry->archive = archiveNameOf(package);
        auto same = std::find_if(index.begin(), index.end(), [&](const PackageEntry& existing) {
            return existing.name == package.name;
        });
        if (same == index.end()) {
            index.append(*entry);
        } else {
            replacedArchives.insert(same->archive);
            *same = *entry;
        }
    }

    // A signed publication renews both documents: a higher version and a later expiry.
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(request.expiresInDays);
    const std::optional<DocumentValidity> indexValidity =
        key ? std::optional(DocumentValidity{currentVersion(existingIndex) + 1, expires})
            : std::nullopt;
    // The index is rewritten when packages were given, when none exists yet, or when signing,
    // which renews its version and expiry.
    if (!request.packages.isEmpty() || !indexExists || key) {
        const QByteArray document = writePackageIndex(index, indexValidity);
        try {
            // A document the reader rejects is never saved.
            parsePackageIndex(document); // the installer's own reader must accept it
        } catch (const JsonError& reason) {
            return fail(error, u"the package index would be unreadable: %1"_s.arg(
                                   QString::fromUtf8(reason.what())));
        }
        if (!saveFile(indexPath, document, error))
            return false;
        if (key && !signDocument(indexPath, document, *key, error))
            return false;
    }
    // Archives no entry names any more, now that the new index is in place.
    for (const PackageEntry& entry : index)
        replacedArchives.remove(entry.archive);
    // Runs only after the new index is saved, so a saved index never names a deleted archive.
    // Removal failures are ignored.
    for (const QString& archive : replacedArchives)
        QFile::remove(packagesPath + archive);

    std::optional<FileDigest> bootstrapDigest;
    std::optional<FileDigest> indexDigest;
    if (key) {
        // These are the files on disk now, which is the existing bootstrap zip when no bootstrap
        // folder was given.
        bootstrapDigest = digestOf(archivePath, error);
        indexDigest = digestOf(indexPath, error);
        if (!bootstrapDigest || !indexDigest)
            return false;
    } else {
        // Signatures of an earlier signed publication no longer match.
        QFile::remove(indexPath + u".minisig"_s);
        QFile::remove(documentPath + u".minisig"_s);
    }
    // Signed documents declare 1.1.0, unsigned ones 1.0.0.
    QJsonObject document{{u"format-version"_s, key ? u"1.1.0"_s : u"1.0.0"_s},
                         {u"linux"_s, sectionObject(bootstrapDigest, indexDigest)}};
    // The metadata version follows the previous metadata document alone, independent of the
    // index's version.
    if (key)
        writeDocumentValidity(document,
                              DocumentValidity{currentVersion(existingDocument) + 1, expires});
    if (windows)
        document.insert(u"windows"_s, sectionObject(bootstrapDigest, indexDigest));
    const QByteArray content = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // The document is saved before it is signed. If signing fails, the new document stays in place
    // without a matching signature.
    return saveFile(documentPath, content, error) &&
           (!key || signDocument(documentPath, content, *key, error));
}

bool buildSampleRepository(const QString& repository, const QString& programFolder,
                           QString* error) {
    // The staging folder and its copies are removed when this function returns.
    QTemporaryDir staging;
    if (!staging.isValid())
        return fail(error, u"cannot create a temporary folder: %1"_s.arg(staging.errorString()));
    struct Program {
        QString name;
        QString stagingFolder;
    };
    // The first program becomes the bootstrap and the second the package lumo-installer 1.0.0.
    const Program programs[] = {{u"lumpkg"_s, staging.filePath(u"bootstrap"_s)},
                                {u"lumo-installer"_s, staging.filePath(u"package"_s)}};
    for (const Program& program : programs) {
        const QString source = programFolder + u'/' + program.name;
        const QFileInfo info(source);
        if (!info.isFile() || !info.isExecutable())
            return fail(error, u"cannot find the %1 program beside lumo-repo: %2"_s.arg(
                                   program.name, source));
        const QString copy = program.stagingFolder + u'/' + program.name;
        if (!makeFolder(program.stagingFolder, error))
            return false;
        // The copies get mode 0755. QFile::copy fails if the target exists, which a fresh staging
        // folder rules out.
        if (!QFile::copy(source, copy) ||
            !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther))
            return fail(error, u"cannot copy %1 to %2"_s.arg(source, copy));
    }
    const QString base = QFileInfo(repository).absoluteFilePath();
    // A pair is generated only when BASE.key is missing; an existing secret key is used as it is.
    if (!QFileInfo::exists(base + u".key"_s)) {
        const std::optional<SecretKey> key = generateSecretKey(error);
        if (!key || !writeKeyPair(*key, base + u".key"_s, base + u".pub"_s, error))
            return false;
    }
    RepositoryRequest request;
    request.repository = repository;
    request.signingKey = base + u".key"_s;
    request.bootstrapFolder = programs[0].stagingFolder;
    request.packages.append({u"lumo-installer"_s, u"1.0.0"_s, programs[1].stagingFolder});
    return buildRepository(request, error);
}

} // namespace lumo
