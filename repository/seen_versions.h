#pragma once

#include <QString>
#include <optional>

namespace lumo {

// The highest version of a signed document that this machine has accepted, per signing key:
// a document older than that is a replay of an outdated (maybe vulnerable) publication.
class SeenVersions {
public:
    virtual ~SeenVersions() = default;
    virtual std::optional<qint64> highest(const QString& keyId) = 0;
    // Called only once a document has passed every check.
    virtual void remember(const QString& keyId, qint64 version) = 0;
};

} // namespace lumo
