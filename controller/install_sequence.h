#pragma once

#include "controller/installed_product.h"
#include "controller/repair_mode.h"
#include "core/install_options.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace lumo {

class AbstractWindow;
class Controller;
class MetaDataSource;
class SingleInstanceMutex;

// What the decision flow hands to the installation steps that follow it.
struct InstallRequest {
    Controller& controller;
    AbstractWindow& window;
    MetaDataSource& metaData;
    SingleInstanceMutex& instanceLock;
    std::optional<InstallOptions> installOptions;
    std::optional<QString> quietParamsPath;
    std::optional<InstalledProduct> installedProduct;
    QString localeText;
    bool repairRequested = false;
    RepairMode repairMode = RepairMode::Regular;
    // Whether the user asked for the listed repositories only, without the vendor's own.
    bool noDefaultRepo = false;
};

// Repair, bootstrap package, package manager and the start of the main installer.
class InstallSequence {
public:
    virtual ~InstallSequence() = default;
    // The request's references stay valid until the returned task completes.
    virtual QCoro::Task<> run(InstallRequest& request) = 0;
};

} // namespace lumo
