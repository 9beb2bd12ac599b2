/*
 * Reads, edits and writes the installed-files record, a JSON document listing each package with
 * its name, version and files. Each file carries a relative path, a size and a SHA-256. load
 * parses the file into an InstalledRecord, replace and remove change the list in memory by package
 * name, and toJson gives the text to write back. isIntact compares the disk against the record by
 * hashing every recorded file again.
 */
#include "lumpkg/installed_record.h"

#include "core/file_hash.h"
#include "core/json.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumo::lumpkg {

namespace {

// 64 << 20 is 64 MiB; a larger file counts as no record and is never read into memory.
constexpr qint64 recordSizeLimit = 64 << 20;

} // namespace

QString recordPath(const QString& installDir) {
    return installDir + u'/' + QString::fromUtf16(recordFileName);
}

std::optional<InstalledRecord> InstalledRecord::load(const QString& installDir) {
    QFile file(recordPath(installDir));
    if (!file.open(QIODevice::ReadOnly) || file.size() > recordSizeLimit)
        return std::nullopt;
    // A JsonError from any helper below makes the whole record load as nothing, never as a partial
    // list.
    try {
        const QJsonObject document = parseJsonObject(file.readAll());
        InstalledRecord record;
        for (const QJsonValue& packageValue : arrayMember(document, QStringLiteral("packages"))) {
            // An entry that is not an object converts to an empty QJsonObject.
            const QJsonObject packageObject = packageValue.toObject();
            InstalledPackage package;
            package.name = stringMember(packageObject, QStringLiteral("name"));
            package.version = stringMember(packageObject, QStringLiteral("version"));
            for (const QJsonValue& fileValue :
                 arrayMember(packageObject, QStringLiteral("files"))) {
                const QJsonObject fileObject = fileValue.toObject();
                package.files.append(
                    {stringMember(fileObject, QStringLiteral("path")),
                     static_cast<qint64>(numberMember(fileObject, QStringLiteral("size"))),
                     stringMember(fileObject, QStringLiteral("sha256"))});
            }
            record.packages.append(package);
        }
        return record;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

QByteArray InstalledRecord::toJson() const {
    QJsonArray packageList;
    for (const InstalledPackage& package : packages) {
        QJsonArray fileList;
        for (const InstalledFile& installed : package.files) {
            fileList.append(QJsonObject{{QStringLiteral("path"), installed.path},
                                        {QStringLiteral("size"), double(installed.size)},
                                        {QStringLiteral("sha256"), installed.sha256}});
        }
        packageList.append(QJsonObject{{QStringLiteral("name"), package.name},
                                       {QStringLiteral("version"), package.version},
                                       {QStringLiteral("files"), fileList}});
    }
    // format-version is written here, but load never reads it.
    return QJsonDocument(QJsonObject{{QStringLiteral("format-version"), QStringLiteral("1.0.0")},
                                     {QStringLiteral("packages"), packageList}})
        .toJson();
}

QStringList InstalledPackage::paths() const {
    QStringList result;
    for (const InstalledFile& file : files)
        result.append(file.path);
    return result;
}

// The name is the key: an entry with the same name is overwritten in place and keeps its position,
// and a new name is appended.
void InstalledRecord::replace(const InstalledPackage& package) {
    for (InstalledPackage& existing : packages) {
        if (existing.name == package.name) {
            existing = package;
            return;
        }
    }
    packages.append(package);
}

void InstalledRecord::remove(const QString& name) {
    // Every entry with that name goes; an unknown name leaves the list unchanged.
    packages.removeIf([&](const InstalledPackage& package) { return package.name == name; });
}

// The pointer points into packages and holds only until that list is next changed.
const InstalledPackage* InstalledRecord::find(const QString& name) const {
    for (const InstalledPackage& package : packages)
        if (package.name == name)
            return &package;
    return nullptr;
}

// Stops at the first mismatch; a missing file reports size 0 through QFileInfo, so it fails here
// unless it was recorded as empty.
bool InstalledRecord::isIntact(const QString& installDir) const {
    for (const InstalledPackage& package : packages) {
        for (const InstalledFile& installed : package.files) {
            const QString path = installDir + u'/' + installed.path;
            if (QFileInfo(path).size() != installed.size ||
                sha256HexOfFile(path) != installed.sha256)
                return false;
        }
    }
    return true;
}

} // namespace lumo::lumpkg
