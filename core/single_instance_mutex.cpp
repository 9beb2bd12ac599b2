/*
 * Allows one holder of the installer lock per machine through an exclusive file lock at a fixed
 * path under the system root: tryLock reports whether this object holds it afterwards and logs
 * each outcome, and release gives it back.
 */
#include "core/single_instance_mutex.h"

#include "core/logger.h"
#include "platform/system_root.h"

namespace lumo {

QString instanceLockPath(const QString& name) {
    return platform::systemRoot() + QStringLiteral("run/velmora/") + name + QStringLiteral(".lock");
}

// The lock path is built from this->name because the parameter has already been moved from; this
// works only because name is declared before lock.
SingleInstanceMutex::SingleInstanceMutex(QString name)
    : name(std::move(name))
    , lock(instanceLockPath(this->name)) {}

bool SingleInstanceMutex::tryLock() {
    // A lock this object already holds counts as success without locking again.
    if (lock.isHeld()) {
        logDebug("Installer instance mutex already locked.");
        return true;
    }
    switch (lock.tryLock()) {
    case platform::ExclusiveFileLock::Result::Acquired:
        logDebug("Installer instance mutex locked.");
        return true;
    case platform::ExclusiveFileLock::Result::HeldElsewhere:
        logDebug("Installer instance mutex already exists.");
        return false;
    // Failed falls through to the warning with the lock's last error code and reports false, as
    // HeldElsewhere does.
    case platform::ExclusiveFileLock::Result::Failed:
        break;
    }
    logWarning("Creating instance mutex failed, error: {}",
               static_cast<unsigned>(lock.lastError()));
    return false;
}

void SingleInstanceMutex::release() {
    lock.release();
}

} // namespace lumo
