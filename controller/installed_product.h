#pragma once

#include <QString>
#include <optional>

namespace lumo {

struct InstalledProduct {
    QString version;
    QString installLocation;
    QString executableName;
    QString modifyPath;
    QString uninstallString;
};

class InstalledProductFinder {
public:
    virtual ~InstalledProductFinder() = default;
    virtual std::optional<InstalledProduct> findInstalledProduct() = 0;
    // False when a product of the current family lacks what a repair or launch needs.
    virtual bool isUsableInstallation(const InstalledProduct& product) = 0;
};

} // namespace lumo
