#pragma once

#include <QString>

namespace lumo::platform {

// The full path of the file the running program was started from; empty when the system does
// not tell.
QString ownExecutablePath();

// The file the user started: the package file when a launcher unpacked this program and named
// that file in LUMO_PACKAGE_FILE, otherwise the program's own file. The variable is taken out
// of the environment on the first call, so nothing this program starts inherits it: make that
// call before any other thread runs.
QString startedFilePath();

} // namespace lumo::platform
