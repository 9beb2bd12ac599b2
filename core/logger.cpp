#include "core/logger.h"

#include "core/folders.h"

#include <QFile>
#include <ctime>
#include <fmt/chrono.h>
#include <iterator>
#include <optional>
#include <string>

namespace lumo {

namespace {

std::tm localCalendarTime(std::time_t time) {
    std::tm calendar{};
    localtime_r(&time, &calendar);
    return calendar;
}

} // namespace

QString logFilePathFor(const QString& folder, std::time_t localTime) {
    return QString::fromStdString(
        fmt::format("{}/{:%Y-%m-%d_%H-%M-%S}.log", folder, localCalendarTime(localTime)));
}

namespace {
std::optional<QString>& chosenInstanceFile() {
    static std::optional<QString> path;
    return path;
}
} // namespace

void Logger::setInstanceFile(const QString& filePath) {
    chosenInstanceFile() = filePath;
}

Logger& Logger::instance() {
    static Logger logger(
        chosenInstanceFile().value_or(logFilePathFor(logsDir(), std::time(nullptr))));
    return logger;
}

Logger::Logger(const QString& filePath)
    : path(filePath) {
    if (filePath.isEmpty())
        return;
    file = std::fopen(QFile::encodeName(filePath).constData(), "w+");
    if (!file) {
        // Not fmt::print: it throws when standard error cannot be written.
        const std::string notice = fmt::format("Failed to open log file: {}\n", filePath);
        std::fwrite(notice.data(), 1, notice.size(), stderr);
    }
}

Logger::~Logger() {
    if (file)
        std::fclose(file);
}

void Logger::write(std::string_view message) {
    const std::tm now = localCalendarTime(std::time(nullptr));
    fmt::memory_buffer line;
    fmt::format_to(std::back_inserter(line), "{:%Y-%m-%d_%T} ", now);
    const size_t stampSize = line.size();
    line.append(message);
    line.push_back('\n');
    // Plain fwrite, not fmt::print, which throws on a short write: a full disk or a broken
    // standard error loses the line instead of ending the installer.
    {
        std::lock_guard lock(mutex);
        if (file) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        }
    }
    if (mirror) {
        std::fwrite(line.data() + stampSize, 1, line.size() - stampSize, mirror);
        std::fflush(mirror);
    }
}

} // namespace lumo
