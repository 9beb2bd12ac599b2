#pragma once

#include "controller/install_sequence.h"
#include "controller/program_runner.h"

#include <chrono>

namespace lumo {

class Controller;

// After the decisions: the bootstrap package, the package manager installing the main
// installer, and the start of the main installer, each retried as the user would wish.
class InstallationSteps : public InstallSequence {
public:
    explicit InstallationSteps(ProgramRunner& runner,
                               std::chrono::milliseconds retryPause = std::chrono::seconds(10));
    QCoro::Task<> run(InstallRequest& request) override;

private:
    // After a failed attempt: false, on the connection error page, when it was the last one;
    // otherwise true after the pause before the next.
    QCoro::Task<bool> retryAfter(Controller& controller, int attempt);

    ProgramRunner& runner;
    std::chrono::milliseconds retryPause;
};

} // namespace lumo
