#pragma once

#include "controller/program_runner.h"
#include "core/install_options.h"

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

// Lets the installed product's own package manager, with the product's repositories, put the
// main installer package into the packages folder. Blocks its thread; true on success.
bool installForRegularRepair(const RegularRepairSource& source);

// Starts the freshly installed main installer to repair the product in `installLocation`.
bool launchRegularRepair(ProgramRunner& runner, const QString& installLocation,
                         const QString& localeText, SingleInstanceMutex& lock,
                         const std::optional<InstallOptions>& installOptions,
                         const std::optional<QString>& quietParamsPath);

} // namespace lumo
