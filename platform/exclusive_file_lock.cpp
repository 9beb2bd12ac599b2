#include "platform/exclusive_file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::platform {

namespace {

// Made 0755 whatever the umask: writable by its owner only, readable by everyone.
void makeLockFolder(const QString& folder) {
    if (QFileInfo::exists(folder))
        return;
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0755) == 0)
        ::chmod(name.constData(), 0755);
}

} // namespace

ExclusiveFileLock::ExclusiveFileLock(QString filePath)
    : path(std::move(filePath)) {}

ExclusiveFileLock::~ExclusiveFileLock() {
    release();
}

ExclusiveFileLock::Result ExclusiveFileLock::tryLock() {
    if (descriptor >= 0)
        return Result::Acquired;
    makeLockFolder(QFileInfo(path).absolutePath());
    // Close-on-exec, so programs started later never inherit the lock. No following of a
    // link: root must not create or open files elsewhere through one.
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
