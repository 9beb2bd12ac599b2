#pragma once

#include "core/qstring_format.h"

#include <QString>
#include <atomic>
#include <cstdio>
#include <fmt/format.h>
#include <mutex>
#include <string_view>

namespace lumo {

enum LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// One log file per run; every line is flushed at once so an abrupt end loses nothing.
class Logger {
public:
    // The process-wide logger, opened on first use in logsDir().
    static Logger& instance();
    // For other programs sharing this code: before the first instance(), chooses the file the
    // process-wide logger writes (an empty path: no file at all).
    static void setInstanceFile(const QString& filePath);

    // Opens (truncates) the given file; an empty path writes no file. Used by instance() and
    // by tests.
    explicit Logger(const QString& filePath);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void setLevel(int level) { minimumLevel.store(level, std::memory_order_relaxed); }
    int level() const { return minimumLevel.load(std::memory_order_relaxed); }
    const QString& filePath() const { return path; }
    bool isOpen() const { return file != nullptr; }

    template <typename... Args>
    void log(int level, fmt::format_string<Args...> format, Args&&... args) {
        if (level < this->level())
            return;
        write(fmt::format(format, std::forward<Args>(args)...));
    }

    // Where each bare message is mirrored (standard error unless a test replaces it).
    void setMirror(std::FILE* stream) { mirror = stream; }

private:
    void write(std::string_view message);

    std::atomic<int> minimumLevel{1};
    QString path;
    std::FILE* file = nullptr;
    std::FILE* mirror = stderr;
    std::mutex mutex;
};

// "{:%Y-%m-%d_%H-%M-%S}.log" of the given local time, inside the given folder.
QString logFilePathFor(const QString& folder, std::time_t localTime);

template <typename... Args> void logDebug(fmt::format_string<Args...> format, Args&&... args) {
    Logger::instance().log(Debug, format, std::forward<Args>(args)...);
}
template <typename... Args> void logInfo(fmt::format_string<Args...> format, Args&&... args) {
    Logger::instance().log(Info, format, std::forward<Args>(args)...);
}
template <typename... Args> void logWarning(fmt::format_string<Args...> format, Args&&... args) {
    Logger::instance().log(Warning, format, std::forward<Args>(args)...);
}
template <typename... Args> void logError(fmt::format_string<Args...> format, Args&&... args) {
    Logger::instance().log(Error, format, std::forward<Args>(args)...);
}

} // namespace lumo
