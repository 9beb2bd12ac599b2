#pragma once

namespace lumo::platform {

// Whether the process may write the machine's folders (it runs as root).
bool hasAdministratorRights();

} // namespace lumo::platform
