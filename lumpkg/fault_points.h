#pragma once

namespace lumo::lumpkg {

// A place where the crash tests may end the program as a power loss would. With
// LUMPKG_FAULT_POINT=N in the environment the Nth point reached kills the process with SIGKILL;
// without it a point costs one comparison.
void faultPoint();

} // namespace lumo::lumpkg
