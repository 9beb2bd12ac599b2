// The installer's real start-up, stopped once its first page has been painted.
#include "app/installer_app.h"
#include "bench/first_paint.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    lumo::StartupHooks hooks;
    hooks.windowCreated = [](lumo::ui::MainWindow& window) {
        lumo::bench::quitAfterFirstPaint(&window);
    };
    return lumo::runStartup(argc, argv, hooks);
}
