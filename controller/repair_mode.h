/*
 * Chooses between a regular and a complete repair of an installed product, behind an interface so
 * the check can be replaced.
 */
#pragma once

#include <QString>
#include <mutex>

namespace lumo {

enum class RepairMode { Regular = 0, Complete = 1 };

class RepairModeQuery {
public:
    virtual ~RepairModeQuery() = default;
    virtual RepairMode queryRepairMode(const QString& installLocation, int& progressPercent,
                                       std::mutex& progressLock) = 0;
};

} // namespace lumo
