/*
 * Implements FolderLock with flock on a lock file opened read-only. take opens the file, creating
 * it if needed, and polls for the lock until the patience runs out. It then hands the descriptor
 * to a FolderLock, which owns it from then on. change polls on that same descriptor for the other
 * mode, and the destructor closes the descriptor, which releases the lock.
 */
#include "lumpkg/folder_lock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace lumo::lumpkg {

namespace {

bool lockWithin(int descriptor, FolderLock::Mode mode, std::chrono::milliseconds patience) {
    // LOCK_NB makes each try non-blocking, so the loop can give up at the deadline instead of
    // hanging inside flock.
    const int operation = (mode == FolderLock::Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(descriptor, operation) == 0)
            return true;
        // Only a lock held elsewhere or an interrupted call is worth another try; any other error
        // fails at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

QString busyText(const QString& folder) {
    return QStringLiteral("another lumpkg is working on ") + folder;
}

} // namespace

std::variant<FolderLock, QString> FolderLock::take(const QString& lockFile, const QString& folder,
                                                   Mode mode, std::chrono::milliseconds patience) {
    // Read-only is enough for flock, so a reader needs no right to write the file.
    const int descriptor = ::open(QFile::encodeName(lockFile).constData(),
                                  O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The message names the install folder, not the lock file.
    if (descriptor < 0)
        return QStringLiteral("cannot lock %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (!lockWithin(descriptor, mode, patience)) {
        ::close(descriptor);
        return busyText(folder);
    }
    return FolderLock(descriptor, folder, mode);
}

// The moved-from lock is left with -1, so only the new object's destructor closes the descriptor.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , folder(std::move(other.folder))
    , held(other.held) {}

FolderLock::~FolderLock() {
    if (descriptor >= 0)
        ::close(descriptor);
}

std::optional<QString> FolderLock::change(Mode mode, std::chrono::milliseconds patience) {
    if (mode == held)
        return std::nullopt;
    if (!lockWithin(descriptor, mode, patience))
        return busyText(folder);
    // held changes only once the new mode is granted; on a timeout it keeps the old value.
    held = mode;
    return std::nullopt;
}

} // namespace lumo::lumpkg
