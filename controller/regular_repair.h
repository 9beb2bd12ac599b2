#pragma once

#include "controller/program_runner.h"
#include "core/install_options.h"
#include "repository/repository_access.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace lumo {

class SingleInstanceMutex;

// Where the vendor's packages lie when the installed product's configuration misses them.
QString regularRepairDefaultRepository();

// The repositories of a "get-config RepositoryUrl --format=json" answer; an empty list when the
// answer is about another key; nothing when it is not such an answer at all.
std::optional<QStringList> parseConfiguredRepositories(const QString& output);

// What the reinstallation of a regular repair needs, copied so that it can run on a worker.
struct RegularRepairSource {
    ProgramRunner& runner;
    QString installLocation;
    QString loadedRepositoryUrls; // used when the product names no repository
    bool noDefaultRepo = false;
    int& progressPercent;
    std::mutex& progressLock;
};

// Empties the installer's own folders and asks the installed product's package manager for its
// repositories; nothing when it cannot tell (a complete repair then follows). Blocks its thread.
std::optional<QStringList> readProductRepositories(const RegularRepairSource& source);

// The product's repositories that pass the checks every "--repo=" gets (https, folders, plain
// http to this machine only), in order; each refused one is logged.
QCoro::Task<QStringList> acceptedRepositories(QStringList repositories,
                                              RepositoryValidator& validator);

// What the reinstallation uses: the product's repositories and the vendor's, or those of this
// run when the product names none.
QString repositoriesForRegularRepair(const QStringList& configured,
                                     const RegularRepairSource& source);

// Lets the installed product's own package manager put the main installer package into the
// packages folder. Blocks its thread; true on success.
bool reinstallForRegularRepair(const RegularRepairSource& source, const QString& repositories);

// Starts the freshly installed main installer to repair the product in `installLocation`.
bool launchRegularRepair(ProgramRunner& runner, const QString& installLocation,
                         const QString& localeText, SingleInstanceMutex& lock,
                         const std::optional<InstallOptions>& installOptions,
                         const std::optional<QString>& quietParamsPath);

} // namespace lumo
