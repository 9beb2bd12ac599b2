#pragma once

#include "controller/install_sequence.h"
#include "controller/program_runner.h"
#include "repository/repository_access.h"

#include <chrono>
#include <memory>
#include <optional>

namespace lumo {

class Controller;
class StoppableRunner;

// The package indexes the package manager may accept: those the signed metadata of every
// repository names; none (no pin) when a repository names none.
QStringList pinnedIndexDigests(const QList<MetaData>& metaData);

// The progress bar's value while the package manager installs: its percentage mapped onto 33 to
// 66; nothing while it has not moved or when it is out of range.
std::optional<int> progressBarValue(int packageManagerPercent);

// After the decisions: the bootstrap package, the package manager installing the main
// installer, and the start of the main installer, each retried as the user would wish.
class InstallationSteps : public InstallSequence {
public:
    InstallationSteps(ProgramRunner& runner, RepositoryValidator& validator,
                      std::chrono::milliseconds retryPause = std::chrono::seconds(10));
    QCoro::Task<> run(InstallRequest& request) override;

private:
    // After a failed attempt: false, on the connection error page, when it was the last one;
    // otherwise true after the pause before the next.
    QCoro::Task<bool> retryAfter(Controller& controller, int attempt);
    // Reinstalls with the installed product's own package manager and starts the main
    // installer; false when a complete repair must follow.
    QCoro::Task<bool> repairRegularly(InstallRequest& request,
                                      std::shared_ptr<StoppableRunner> processes);

    ProgramRunner& runner;
    RepositoryValidator& validator;
    std::chrono::milliseconds retryPause;
};

} // namespace lumo
