#pragma once

#include <thread>

namespace lumo::platform {

// Reading the system's font configuration is the costliest step before the first page can
// show text. Started on its own thread at the very beginning, it overlaps the rest of start-up;
// the toolkit later finds it done. Joined when the object goes away.
class FontConfigurationPreload {
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload();
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;

    // Call before the first text is laid out, so the toolkit never loads it a second time.
    void waitUntilLoaded();

private:
    std::thread loader;
};

} // namespace lumo::platform
