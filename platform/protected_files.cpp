/*
 * Checks that a folder or file could only have been written by root or by this process's own user,
 * and reads such a file within a size limit. Both checks share ownershipProblem: it is applied to
 * lstat of a folder, and to fstat of the already opened descriptor of a file.
 */
#include "platform/protected_files.h"

#include "platform/bounded_read.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::platform {

namespace {

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The owner must be root or our effective uid, and no group or other write bit may be set.
// Example: mode 0664 fails and is reported as "mode 0664".
std::optional<QString> ownershipProblem(const struct stat& status) {
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return QStringLiteral("owned by another user (uid %1)").arg(status.st_uid);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("writable by group or others (mode %1)")
            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return std::nullopt;
}

} // namespace

std::optional<QString> protectedFolderProblem(const QString& folder) {
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return errnoText(errno);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("not a folder");
    return ownershipProblem(status);
}

ProtectedFile readProtectedFile(const QString& path, qint64 maxBytes) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return {std::nullopt,
                errno == ELOOP ? QStringLiteral("a symbolic link") : errnoText(errno)};
    const auto fail = [descriptor](const QString& problem) {
        ::close(descriptor);
        return ProtectedFile{std::nullopt, problem};
    };
    // Checked on the open file, so what is read is what was checked.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return fail(errnoText(errno));
    if (!S_ISREG(status.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if (const std::optional<QString> problem = ownershipProblem(status))
        return fail(*problem);
    // Rejected early by the size fstat reports. A file that grew afterwards is still caught below,
    // since the read takes at most one byte past the limit.
    if (status.st_size > maxBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    int readError = 0;
    std::optional<QByteArray> content = readAtMostOnePast(descriptor, maxBytes, &readError);
    ::close(descriptor);
    if (!content)
        return {std::nullopt, errnoText(readError)};
    if (content->size() > maxBytes)
        return {std::nullopt, QStringLiteral("larger than %1 bytes").arg(maxBytes)};
    return {std::move(content), {}};
}

} // namespace lumo::platform
