/*
 * Counts the fault points reached and kills the process at the one chosen by LUMPKG_FAULT_POINT,
 * which is read once on first use.
 */
#include "lumpkg/fault_points.h"

#include <csignal>
#include <cstdlib>

namespace lumo::lumpkg {

namespace {

long selectedPoint() {
    const char* value = std::getenv("LUMPKG_FAULT_POINT");
    return value ? std::strtol(value, nullptr, 10) : 0;
}

} // namespace

void faultPoint() {
    static const long selected = selectedPoint();
    static long reached = 0;
    if (selected > 0 && ++reached == selected)
        std::raise(SIGKILL);
}

} // namespace lumo::lumpkg
