#pragma once

namespace lumo {

// Registers the compiled-in styles, pictures and carried faces. A static library's resources
// are dropped by the linker unless something refers to them; calling this is that reference.
// Safe to call any number of times, from any thread.
void initResources();

} // namespace lumo
