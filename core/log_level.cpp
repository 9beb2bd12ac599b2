/*
 * Turns an environment variable into the logger's minimum level, with Info as the default.
 */
#include "core/log_level.h"

#include "core/logger.h"

#include <QtGlobal>
#include <algorithm>
#include <charconv>
#include <cstdint>

namespace lumo {

std::optional<int> parseLogLevel(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return std::clamp<std::int32_t>(value, Debug, Error);
}

void applyLogLevelFromEnvironment() {
    const QByteArray text = qgetenv("LUMO5_INSTALLER_LOGS_LEVEL");
    const std::optional<int> level = parseLogLevel(std::string_view(text.constData(), text.size()));
    // This is logged before setLevel, so whether it appears depends on the level the logger has at
    // that moment, Info on a fresh one; unset or unparsable text skips this line.
    if (level)
        logInfo("Requested logs level: {}", *level);
    Logger::instance().setLevel(level.value_or(Info));
}

} // namespace lumo
