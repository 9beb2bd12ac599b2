#pragma once

#include "controller/install_sequence.h"
#include "controller/program_runner.h"

#include <chrono>

namespace lumo {

// After the decisions: the bootstrap package, the package manager installing the main
// installer, and the start of the main installer, each retried as the user would wish.
class InstallationSteps : public InstallSequence {
public:
    explicit InstallationSteps(ProgramRunner& runner,
                               std::chrono::milliseconds retryPause = std::chrono::seconds(10));
    QCoro::Task<> run(InstallRequest& request) override;

private:
    ProgramRunner& runner;
    std::chrono::milliseconds retryPause;
};

} // namespace lumo
