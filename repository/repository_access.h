#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

// The exact size and SHA-256 (lower-case hex) a file must have.
struct FileDigest {
    qint64 size = 0;
    QString sha256;
    bool operator==(const FileDigest&) const = default;
};

// One repository's metadata: where its bootstrap archive and package repository lie.
struct MetaData {
    QUrl bootstrapUri;
    QUrl bootstrapSha2Uri;
    QUrl packagesUri;
    QString bootstrapPath;
    QString bootstrapSha2Path;
    // What a document of format 1.1 or later names: the bootstrap archive and the package
    // index must be exactly these. Absent in an older document.
    std::optional<FileDigest> bootstrap;
    std::optional<FileDigest> index;
};

class RepositoryValidator {
public:
    virtual ~RepositoryValidator() = default;
    // False when a repository is not allowed (plain http to anything but this machine).
    virtual QCoro::Task<bool> validateRepositories(QStringList repositories) = 0;
};

// Loads the metadata of every repository of the list.
class MetaDataSource {
public:
    virtual ~MetaDataSource() = default;
    virtual QCoro::Task<> load() = 0;
    // In repository order, only of repositories that answered.
    virtual QList<MetaData> metaData() const = 0;
    // The package repositories of metaData(), separated by one blank.
    virtual QString loadedRepositoryUrls() const = 0;
};

using MetaDataSourceFactory = std::function<std::unique_ptr<MetaDataSource>(QStringList)>;

} // namespace lumo
