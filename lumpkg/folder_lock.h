#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <variant>

namespace lumo::lumpkg {

// A lock on one install folder: commands that write hold it alone, commands that only read
// share it. It is an flock on a file, so it ends with the process that held it, however that
// process ended.
class FolderLock {
public:
    enum class Mode { shared, exclusive };

    // Waits up to `patience` for the lock on `lockFile` (made when missing); the reason
    // otherwise. `folder` names the install folder in the messages.
    static std::variant<FolderLock, QString> take(const QString& lockFile, const QString& folder,
                                                  Mode mode, std::chrono::milliseconds patience);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

    // Changes the mode, waiting as `take` does; the lock may be let go for a moment on the way.
    std::optional<QString> change(Mode mode, std::chrono::milliseconds patience);

private:
    FolderLock(int descriptor, QString folder, Mode mode)
        : descriptor(descriptor)
        , folder(std::move(folder))
        , held(mode) {}

    int descriptor = -1;
    QString folder;
    Mode held;
};

// How long a command waits for another lumpkg working on the same folder.
inline constexpr std::chrono::seconds lockPatience{30};

} // namespace lumo::lumpkg
