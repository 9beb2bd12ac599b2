#pragma once

#include "controller/program_runner.h"
#include "controller/repair_mode.h"

namespace lumo {

// Asks the installed product's own package manager ("<product>/lumpkg/lumpkg check").
class PackageManagerRepairQuery : public RepairModeQuery {
public:
    explicit PackageManagerRepairQuery(ProgramRunner& runner);
    RepairMode queryRepairMode(const QString& installLocation, int& progressPercent,
                               std::mutex& progressLock) override;

private:
    ProgramRunner& runner;
};

} // namespace lumo
