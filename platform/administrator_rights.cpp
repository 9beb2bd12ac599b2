/*
 * Reports root rights from the effective user id alone.
 */
#include "platform/administrator_rights.h"

#include <unistd.h>

namespace lumo::platform {

bool hasAdministratorRights() {
    return ::geteuid() == 0;
}

} // namespace lumo::platform
