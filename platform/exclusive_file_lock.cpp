#include "platform/exclusive_file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumo::platform {

ExclusiveFileLock::ExclusiveFileLock(QString filePath)
    : path(std::move(filePath)) {}

ExclusiveFileLock::~ExclusiveFileLock() {
    release();
}

ExclusiveFileLock::Result ExclusiveFileLock::tryLock() {
    if (descriptor >= 0)
        return Result::Acquired;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Close-on-exec, so programs started later never inherit the lock. No following of a
    // link: the lock folder is world-writable, and root must not create or open files elsewhere.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = errno;
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    descriptor = fd;
    return Result::Acquired;
}

void ExclusiveFileLock::release() {
    if (descriptor < 0)
        return;
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
    descriptor = -1;
}

} // namespace lumo::platform
