/*
 * Keeps small files whole and bounded. readSmallFile reads at most a limit and refuses anything
 * longer. writeAtomically writes the new content to a uniquely named file next to the target,
 * syncs it, renames it over the target and syncs the folder. A reader therefore sees either the
 * old file or the new one, never a partial write. syncFolder and syncFileSystemOf share one helper
 * that opens a folder and runs a single call on its descriptor.
 */
#include "lumpkg/small_files.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::lumpkg {

namespace {

// Turns Qt's permission flags into POSIX mode bits, e.g. ReadOwner | WriteOwner gives S_IRUSR |
// S_IWUSR, that is 0600.
mode_t modeOf(QFile::Permissions permissions) {
    mode_t mode = 0;
    const std::pair<QFile::Permission, mode_t> bits[] = {
        {QFile::ReadOwner, S_IRUSR}, {QFile::WriteOwner, S_IWUSR}, {QFile::ExeOwner, S_IXUSR},
        {QFile::ReadGroup, S_IRGRP}, {QFile::WriteGroup, S_IWGRP}, {QFile::ExeGroup, S_IXGRP},
        {QFile::ReadOther, S_IROTH}, {QFile::WriteOther, S_IWOTH}, {QFile::ExeOther, S_IXOTH}};
    for (const auto& [permission, bit] : bits)
        if (permissions.testFlag(permission))
            mode |= bit;
    return mode;
}

} // namespace

std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit tells an over-long file from one of exactly the limit: with limit
    // 10, an 11-byte file reads 11 bytes and is refused.
    QByteArray content = file.read(limit + 1);
    if (content.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

bool writeAtomically(const QString& path, const QByteArray& content, QString* error,
                     std::optional<QFile::Permissions> permissions) {
    // Plain system calls: every failure of a write, of the sync and of the close counts, a full
    // disk included, which a buffered writer may report too late or not at all.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // The six X are replaced to make a new file in the target's own folder, so the later rename
    // stays on one file system.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    const auto failed = [&](const char* what) {
        *error = QStringLiteral("%1: cannot %2: %3")
                     .arg(path, QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        // The temporary file is closed and deleted only when it was actually created.
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(temporary.constData());
        }
        return false;
    };
    if (descriptor < 0)
        return failed("create");
    // fchmod is not narrowed by the umask, so the file gets exactly this mode, 0644 when none is
    // given.
    const mode_t mode = permissions ? modeOf(*permissions) : 0644;
    if (::fchmod(descriptor, mode) != 0)
        return failed("set the rights of");
    for (qsizetype written = 0; written < content.size();) {
        const ssize_t wrote =
            ::write(descriptor, content.constData() + written, size_t(content.size() - written));
        // An interrupted write is retried, and a short write moves on by the bytes it did write.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return failed("write");
        written += wrote;
    }
    // Synced before the rename, so that after a crash the target name never points at content
    // still unwritten.
    if (::fsync(descriptor) != 0)
        return failed("sync");
    const int closed = ::close(descriptor);
    if (closed != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        // errno is kept across unlink, which may overwrite it, so the message names the failure of
        // close or rename.
        const int reason = errno;
        ::unlink(temporary.constData());
        errno = reason;
        *error = QStringLiteral("%1: cannot write: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The folder sync makes the rename itself last; when it fails, the new content is already in
    // place, yet false is returned.
    if (!syncFolder(QFileInfo(path).path())) {
        *error = path + QStringLiteral(": cannot sync its folder");
        return false;
    }
    return true;
}

namespace {

bool withFolder(const QString& folder, int (*operation)(int)) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // True only when the operation returned 0; the descriptor is closed either way.
    const bool done = operation(descriptor) == 0;
    ::close(descriptor);
    return done;
}

} // namespace

bool syncFolder(const QString& folder) {
    return withFolder(folder, ::fsync);
}

bool syncFileSystemOf(const QString& folder) {
    // syncfs flushes the whole file system that holds the folder, not only the folder.
    return withFolder(folder, ::syncfs);
}

} // namespace lumo::lumpkg
