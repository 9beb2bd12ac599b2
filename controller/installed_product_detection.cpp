/*
 * Locates the installed product through the registry: the value names under the family's
 * upgrade-code key give product codes, and the first of them names an uninstall entry, looked up
 * in the native view and then the 32-bit view. From that entry the version, folder, executable
 * name, modify path and uninstall string are read as trimmed strings. A separate check decides
 * whether a found product can be repaired or launched.
 */
#include "controller/installed_product_detection.h"

#include "core/logger.h"
#include "core/semver.h"
#include "core/text_trimming.h"
#include "platform/registry_store.h"

#include <QFileInfo>

namespace lumo {

namespace {

const QString uninstallRoot =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString upgradeCodesRoot = QStringLiteral("SOFTWARE\\Classes\\Installer\\UpgradeCodes\\");

// A string value, expanded, without blanks or NULs at either end; empty when missing.
QString readRegistryString(platform::RegistryStore& registry, const QString& key,
                           const QString& name, platform::RegistryView view) {
    return trimmedOfBlanksAndNuls(registry.stringValue(key, name, view).value_or(QString()));
}

} // namespace

RegistryProductFinder::RegistryProductFinder(platform::RegistryStore& registry)
    : registry(registry) {}

std::optional<InstalledProduct> RegistryProductFinder::findInstalledProduct() {
    // Only the first related product counts.
    const QStringList related =
        registry.valueNames(upgradeCodesRoot + QString::fromUtf16(productUpgradeCode));
    // The names under the upgrade-code key are the related product codes; none means no installed
    // product.
    if (related.isEmpty())
        return std::nullopt;
    const QString key = uninstallRoot + related.first();
    // The entry is looked for in the native view first, then the 32-bit one; the view found is
    // used for every read below.
    platform::RegistryView view = platform::RegistryView::Native;
    if (!registry.keyExists(key, view)) {
        view = platform::RegistryView::Bit32;
        if (!registry.keyExists(key, view)) {
            logError("Product code found, but key cannot be found in registry");
            return std::nullopt;
        }
    }
    InstalledProduct product;
    // A missing value reads as an empty string rather than failing the lookup.
    product.version = readRegistryString(registry, key, QStringLiteral("DisplayVersion"), view);
    product.installLocation =
        readRegistryString(registry, key, QStringLiteral("InstallLocation"), view);
    product.executableName =
        readRegistryString(registry, key, QStringLiteral("ExecutableName"), view);
    product.modifyPath = readRegistryString(registry, key, QStringLiteral("ModifyPath"), view);
    product.uninstallString =
        readRegistryString(registry, key, QStringLiteral("UninstallString"), view);
    return product;
}

bool RegistryProductFinder::isUsableInstallation(const InstalledProduct& product) {
    // Without a version or install folder no product is usable, whatever its family.
    if (product.version.isEmpty() || product.installLocation.isEmpty())
        return false;
    // A current-family product is usable only with its package manager's record.
    if (isVersionLower(newGenerationThreshold, product.version))
        return QFileInfo::exists(product.installLocation + QStringLiteral("/lumpkg.registry"));
    return true;
}

} // namespace lumo
