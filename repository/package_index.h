#pragma once

#include "repository/signed_document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace lumo {

// The package repository's index document, "index.json" in the package folder: every package
// with its version, its archive (relative to the package folder), size and SHA-256.
inline constexpr char16_t packageIndexName[] = u"index.json";

struct PackageEntry {
    QString name;
    QString version;
    QString archive;
    qint64 size = 0;
    QString sha256;
};

// Format 1.0.0, or 1.1.0 with a version and an expiry when the index is to be signed.
QByteArray writePackageIndex(const QList<PackageEntry>& packages,
                             const std::optional<DocumentValidity>& validity = std::nullopt);
// Raises JsonError for anything that is not a well-formed index; archive paths that would
// leave the package folder are refused there too.
QList<PackageEntry> parsePackageIndex(const QByteArray& document);
std::optional<PackageEntry> findPackage(const QList<PackageEntry>& packages, const QString& name);

} // namespace lumo
