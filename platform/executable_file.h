#pragma once

#include <QString>

namespace lumo::platform {

// The full path of the file the running program was started from; empty when the system does
// not tell.
QString ownExecutablePath();

} // namespace lumo::platform
