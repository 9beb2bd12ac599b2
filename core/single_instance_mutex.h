#pragma once

#include "platform/exclusive_file_lock.h"

#include <QString>

namespace lumo {

inline constexpr char16_t instanceLockName[] = u"Lumo-Installer-Instance";

// Only one installer may work at a time on a machine.
class SingleInstanceMutex {
public:
    explicit SingleInstanceMutex(QString name);
    SingleInstanceMutex(const SingleInstanceMutex&) = delete;
    SingleInstanceMutex& operator=(const SingleInstanceMutex&) = delete;

    // True when this object holds the lock afterwards. Never waits.
    bool tryLock();
    // Gives the lock up early; harmless when nothing is held.
    void release();
    bool isLocked() const { return lock.isHeld(); }

private:
    QString name;
    platform::ExclusiveFileLock lock;
};

// <root>/run/velmora/<name>.lock: a folder only root can write, so no user can plant the
// lock file first (in the world-writable /run/lock any user could).
QString instanceLockPath(const QString& name);

} // namespace lumo
