#pragma once

#include "repository/seen_versions.h"

#include <QString>
#include <map>
#include <variant>

namespace lumo::lumpkg {

// The highest package-index version this installation accepted per signing key, kept as a
// JSON object {"<key id>": version} in one file.
class SeenVersionsFile : public SeenVersions {
public:
    // A missing file holds nothing yet. A damaged one is an error rather than an empty record:
    // forgetting the versions would let an older index back in.
    static std::variant<SeenVersionsFile, QString> load(QString path);

    std::optional<qint64> highest(const QString& keyId) override;
    // Kept in memory until save().
    void remember(const QString& keyId, qint64 version) override;
    // Written to a temporary file and renamed.
    bool save(QString* error) const;

private:
    explicit SeenVersionsFile(QString path);

    QString path;
    std::map<QString, qint64> versions;
};

} // namespace lumo::lumpkg
