#pragma once

#include <QString>

namespace lumo::platform {

// The folder everything machine-wide lives under: LUMO_SYSTEM_ROOT, or "/" when unset or empty.
// Always ends with "/".
QString systemRoot();

// The variable-data folder of add-on packages, "<root>/var/opt", without a trailing slash.
QString programDataDir();

} // namespace lumo::platform
