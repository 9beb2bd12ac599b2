#pragma once

#include "repository/seen_versions.h"

namespace lumo::platform {
class RegistryStore;
}

namespace lumo {

// The highest repository metadata version seen per signing key, kept in the registry store
// under SOFTWARE\Velmora\Lumo5\Repositories, one decimal text per key id.
class RegistrySeenVersions : public SeenVersions {
public:
    explicit RegistrySeenVersions(platform::RegistryStore& registry);
    std::optional<qint64> highest(const QString& keyId) override;
    void remember(const QString& keyId, qint64 version) override;

private:
    platform::RegistryStore& registry;
};

} // namespace lumo
