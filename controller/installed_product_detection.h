#pragma once

#include "controller/installed_product.h"

namespace lumo::platform {
class RegistryStore;
}

namespace lumo {

// The product family's upgrade code; its related products name the uninstall entries.
inline constexpr char16_t productUpgradeCode[] = u"{5A1C7E20-3B94-4D6F-8E21-9C0B4F7A2D13}";

// Finds the installed product through the related-products record and its uninstall entry.
class RegistryProductFinder : public InstalledProductFinder {
public:
    explicit RegistryProductFinder(platform::RegistryStore& registry);
    std::optional<InstalledProduct> findInstalledProduct() override;
    bool isUsableInstallation(const InstalledProduct& product) override;

private:
    platform::RegistryStore& registry;
};

} // namespace lumo
