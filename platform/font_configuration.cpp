/*
 * Runs FcInit on a thread started in the constructor, so reading the font configuration overlaps
 * start-up; waitUntilLoaded and the destructor join it.
 */
#include "platform/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace lumo::platform {

FontConfigurationPreload::FontConfigurationPreload()
    : loader([] { FcInit(); }) {}

FontConfigurationPreload::~FontConfigurationPreload() {
    waitUntilLoaded();
}

void FontConfigurationPreload::waitUntilLoaded() {
    if (loader.joinable())
        loader.join();
}

} // namespace lumo::platform
