/*
 * Hands the process to the installer's start-up sequence, whose result is the exit code.
 */
#include "app/installer_app.h"

int main(int argc, char** argv) {
    return lumo::runStartup(argc, argv);
}
