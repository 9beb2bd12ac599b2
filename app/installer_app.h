#pragma once

#include "core/command_line_options.h"

#include <functional>

class QWidget;

namespace lumo {

namespace ui {
class MainWindow;
}

// Lets a harness watch the run, for example to stop at the first page.
struct StartupHooks {
    std::function<void(ui::MainWindow&)> windowCreated;
    // The window saying that administrator rights are needed, once it shows.
    std::function<void(QWidget&)> rightsWindowShown;
};

// The whole start-up sequence; returns the process exit code (0, or -1 when start-up fails).
int runStartup(int argc, char** argv, const StartupHooks& hooks = {});

// For a user without administrator rights on the real machine: with a display, the started
// file runs again as root through pkexec (its exit code is returned); without one, or when
// pkexec is missing or refused, a message says that the rights are needed (on standard error,
// and in a small window unless the run is quiet) and the result is -1. Writes nothing.
int runWithoutAdministratorRights(int argc, char** argv, const StartupHooks& hooks = {});

// Creates the window and the controller, runs the flow and the event loop until the end.
void runInstaller(CommandLineOptions options, const StartupHooks& hooks = {});

// Ends the event loop, cancelling the flow first if it still runs. Safe to call repeatedly.
void quitApplication();

} // namespace lumo
