#pragma once

#include "controller/program_runner.h"
#include "core/install_options.h"

#include <QString>
#include <optional>

namespace lumo {

class SingleInstanceMutex;

// Starts the main installer from the packages folder with the action, the locale, the quiet
// arguments and any extra arguments; `pathFolder` goes in front of PATH for it. The instance
// lock is released first, so the main installer can take it.
bool launchMainInstaller(ProgramRunner& runner, const QString& pathFolder, const QString& action,
                         const QString& localeText, const QString& extraArguments,
                         SingleInstanceMutex& lock,
                         const std::optional<InstallOptions>& installOptions,
                         const std::optional<QString>& quietParamsPath);

} // namespace lumo
