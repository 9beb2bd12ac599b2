#pragma once

#include "core/command_line_options.h"

namespace lumo {

// The whole start-up sequence; returns the process exit code (0, or -1 when start-up fails).
int runStartup(int argc, char** argv);

// Creates the window and the controller, runs the flow and the event loop until the end.
void runInstaller(CommandLineOptions options);

// Ends the event loop, cancelling the flow first if it still runs. Safe to call repeatedly.
void quitApplication();

} // namespace lumo
