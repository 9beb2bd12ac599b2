#pragma once

#include "core/command_line_options.h"

#include <functional>

namespace lumo {

namespace ui {
class MainWindow;
}

// Lets a harness watch the run, for example to stop at the first page.
struct StartupHooks {
    std::function<void(ui::MainWindow&)> windowCreated;
};

// The whole start-up sequence; returns the process exit code (0, or -1 when start-up fails).
int runStartup(int argc, char** argv, const StartupHooks& hooks = {});

// Creates the window and the controller, runs the flow and the event loop until the end.
void runInstaller(CommandLineOptions options, const StartupHooks& hooks = {});

// Ends the event loop, cancelling the flow first if it still runs. Safe to call repeatedly.
void quitApplication();

} // namespace lumo
