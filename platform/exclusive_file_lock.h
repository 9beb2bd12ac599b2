#pragma once

#include <QString>

namespace lumo::platform {

// A machine-wide lock: an exclusive flock on a file, taken without waiting.
// The kernel frees it when the process ends, however it ends.
class ExclusiveFileLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    explicit ExclusiveFileLock(QString filePath);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    Result tryLock();
    void release();
    bool isHeld() const { return descriptor >= 0; }
    // errno of the last Failed result.
    int lastError() const { return error; }

private:
    QString path;
    int descriptor = -1;
    int error = 0;
};

} // namespace lumo::platform
