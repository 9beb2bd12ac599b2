#pragma once

#include <cstdint>
#include <optional>

namespace lumo::launcher {

// Where the ELF image in the open file `descriptor` ends: the end of the furthest of its
// program segments, sections and header tables. Whatever follows was appended to the program.
std::optional<std::uint64_t> elfImageEnd(int descriptor);

} // namespace lumo::launcher
