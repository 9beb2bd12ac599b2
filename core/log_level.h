#pragma once

#include <optional>
#include <string_view>

namespace lumo {

// A decimal integer at the start of the text (optional minus, digits; anything after is
// ignored), clamped to 0..3. Nothing for empty text, no leading digit, or a value outside
// the 32-bit range.
std::optional<int> parseLogLevel(std::string_view text);

// Sets the logger's minimum level from LUMO5_INSTALLER_LOGS_LEVEL.
void applyLogLevelFromEnvironment();

} // namespace lumo
