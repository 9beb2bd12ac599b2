#include "core/logger.h"

#include "core/folders.h"

#include <QFile>
#include <ctime>
#include <fmt/chrono.h>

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

Logger& Logger::instance() {
    static Logger logger(logFilePathFor(logsDir(), std::time(nullptr)));
    return logger;
}

Logger::Logger(const QString& filePath) : path(filePath) {
    file = std::fopen(QFile::encodeName(filePath).constData(), "w+");
    if (!file)
        fmt::print(stderr, "Failed to open log file: {}\n", filePath);
}

Logger::~Logger() {
    if (file)
        std::fclose(file);
}

void Logger::write(std::string_view message) {
    const std::tm now = localCalendarTime(std::time(nullptr));
    {
        std::lock_guard lock(mutex);
        if (file) {
            fmt::print(file, "{:%Y-%m-%d_%T} {}\n", now, message);
            std::fflush(file);
        }
    }
    if (mirror) {
        fmt::print(mirror, "{}\n", message);
        std::fflush(mirror);
    }
}

} // namespace lumo
