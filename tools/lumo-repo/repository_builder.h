#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace lumo {

struct PackageSource {
    QString name;
    QString version;
    QString folder;
};

// "NAME:VERSION:DIR"; the folder may itself hold colons. Nothing, with `error` set, when the
// text is malformed or the name or version would not make a plain archive file name.
std::optional<PackageSource> parsePackageSource(const QString& text, QString* error);

struct RepositoryRequest {
    QString repository;
    QString bootstrapFolder; // empty: keep the bootstrap of an existing repository
    QList<PackageSource> packages;
    bool windows = false;
    // A secret key file: the metadata and the index then name sizes and digests, carry a
    // version one above the previous and an expiry, and are signed. Empty: unsigned, as
    // repositories of format 1.0 are.
    QString signingKey;
    int expiresInDays = 30;
};

// Creates or updates a repository folder. Every file is written under a temporary name and
// renamed into place; the metadata document comes last, so a fresh repository that was
// interrupted is not yet a repository at all.
bool buildRepository(const RepositoryRequest& request, QString* error);

// A repository whose bootstrap is the `lumpkg` program of `programFolder` and whose one
// package is the `lumo-installer` stand-in of the same folder, at version 1.0.0.
// Signed with the key "<repository>.key" beside the folder, made (with "<repository>.pub")
// when it does not exist yet.
bool buildSampleRepository(const QString& repository, const QString& programFolder, QString* error);

} // namespace lumo
