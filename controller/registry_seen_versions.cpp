#include "controller/registry_seen_versions.h"

#include "core/logger.h"
#include "platform/registry_store.h"

namespace lumo {

namespace {

const QString versionsKey = QStringLiteral("SOFTWARE\\Velmora\\Lumo5\\Repositories");

QString valueName(const QString& keyId) {
    return QStringLiteral("MetadataVersion-") + keyId;
}

} // namespace

RegistrySeenVersions::RegistrySeenVersions(platform::RegistryStore& registry)
    : registry(registry) {}

std::optional<qint64> RegistrySeenVersions::highest(const QString& keyId) {
    const std::optional<QString> text = registry.stringValue(versionsKey, valueName(keyId));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 version = text->toLongLong(&ok);
    // A damaged value must not lock the repository out for good, nor let anything through:
    // the signatures still decide.
    return ok && version >= 0 ? std::optional(version) : std::nullopt;
}

void RegistrySeenVersions::remember(const QString& keyId, qint64 version) {
    // One write, which makes the key when it is missing.
    if (!registry.setValue(versionsKey, valueName(keyId),
                           {platform::RegistryType::String, QString::number(version), 0}))
        logWarning("Failed to keep the repository metadata version: {}", registry.lastError());
}

} // namespace lumo
