#include "resources/resources_init.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function, so it must run outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(fonts);
}

namespace lumo {

void initResources() {
    static const bool registered = (registerResources(), true);
    (void)registered;
}

} // namespace lumo
