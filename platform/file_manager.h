#pragma once

#include <QString>

namespace lumo::platform {

// Shows a folder in the desktop's file manager; failures are ignored, as for a shell "explore".
void openFolder(const QString& folder);

} // namespace lumo::platform
