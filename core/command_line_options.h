#pragma once

#include "core/install_options.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace lumo {

struct CommandLineOptions {
    QStringList repositories; // "--repo=" values as given, in command-line order
    QString requestedVersion; // empty: no version requested
    bool noDefaultRepo = false;
    std::optional<InstallOptions> installOptions; // present exactly in quiet mode
    std::optional<QString> quietParamsPath;       // absolute path of the parameters file
};

// Applies the option rules to every argument, the program's own path included. Rejected or
// unknown arguments are logged or ignored; parsing never fails.
CommandLineOptions parseCommandLine(const QStringList& arguments);

// After parsing: clears noDefaultRepo when no repository was accepted and replaces each
// repository by its normalised URL. False when one cannot be normalised (start-up must stop).
bool finishRepositoryOptions(CommandLineOptions& options);

} // namespace lumo
