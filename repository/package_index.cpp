#include "repository/package_index.h"

#include "core/json.h"
#include "repository/signed_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumo {

namespace {

// Relative, inside the package folder, no "..", no query or scheme tricks.
bool isSafeArchivePath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || path.contains(u':') ||
        path.contains(u'?') || path.contains(u'#'))
        return false;
    for (const QString& part : path.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

} // namespace

QByteArray writePackageIndex(const QList<PackageEntry>& packages,
                             const std::optional<DocumentValidity>& validity) {
    QJsonArray list;
    for (const PackageEntry& package : packages) {
        list.append(QJsonObject{{QStringLiteral("name"), package.name},
                                {QStringLiteral("version"), package.version},
                                {QStringLiteral("archive"), package.archive},
                                {QStringLiteral("size"), static_cast<double>(package.size)},
                                {QStringLiteral("sha256"), package.sha256}});
    }
    QJsonObject document{{QStringLiteral("format-version"),
                          validity ? QStringLiteral("1.1.0") : QStringLiteral("1.0.0")},
                         {QStringLiteral("packages"), list}};
    if (validity)
        writeDocumentValidity(document, *validity);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QList<PackageEntry> parsePackageIndex(const QByteArray& document) {
    const QJsonObject object = parseJsonObject(document);
    stringMember(object, QStringLiteral("format-version"));
    QList<PackageEntry> packages;
    for (const QJsonValue& value : arrayMember(object, QStringLiteral("packages"))) {
        if (!value.isObject())
            throw JsonError("a package entry is not an object");
        const QJsonObject entry = value.toObject();
        PackageEntry package;
        package.name = stringMember(entry, QStringLiteral("name"));
        package.version = stringMember(entry, QStringLiteral("version"));
        package.archive = stringMember(entry, QStringLiteral("archive"));
        try {
            package.size = sizeMember(entry, QStringLiteral("size"));
            package.sha256 = sha256Member(entry, QStringLiteral("sha256"));
        } catch (const JsonError& error) {
            throw JsonError("package " + package.name.toStdString() + ": " + error.what());
        }
        if (!isSafeArchivePath(package.archive))
            throw JsonError("package " + package.name.toStdString() +
                            " names an archive outside the package folder");
        packages.append(package);
    }
    return packages;
}

std::optional<PackageEntry> findPackage(const QList<PackageEntry>& packages, const QString& name) {
    for (const PackageEntry& package : packages)
        if (package.name == name)
            return package;
    return std::nullopt;
}

} // namespace lumo
