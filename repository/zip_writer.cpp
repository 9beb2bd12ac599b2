#include "repository/zip_writer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

namespace fs = std::filesystem;

constexpr size_t readChunkSize = 256 * 1024;

struct WriterDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using Writer = std::unique_ptr<archive, WriterDeleter>;

struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

struct Item {
    QByteArray relative; // native bytes, "/"-separated
    bool isFolder = false;
};

QString shown(const QByteArray& nativePath) {
    return QFile::decodeName(nativePath);
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Collects every entry below the folder, sorted so the same folder always gives the same
// archive, and refuses what a zip of files cannot faithfully hold before anything is written.
bool collect(const QByteArray& root, const QByteArray& relative, std::vector<Item>& items,
             QString* error) {
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    std::error_code code;
    std::vector<QByteArray> names;
    for (fs::directory_iterator it(fs::path(folder.toStdString()), code), end; !code && it != end;
         it.increment(code))
        names.push_back(QByteArray::fromStdString(it->path().filename().native()));
    if (code) {
        *error = u"Cannot read folder %1: %2"_s.arg(shown(folder),
                                                    QString::fromLocal8Bit(code.message()));
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const QByteArray child = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray full = root + '/' + child;
        if (QString::fromUtf8(name).toUtf8() != name) {
            *error = u"Refusing file whose name is not UTF-8: %1"_s.arg(shown(full));
            return false;
        }
        struct stat status {};
        if (::lstat(full.constData(), &status) != 0) {
            *error = u"Cannot read %1: %2"_s.arg(shown(full), systemError(errno));
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            *error = u"Refusing symbolic link: %1"_s.arg(shown(full));
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            items.push_back({child, true});
            if (!collect(root, child, items, error))
                return false;
        } else if (S_ISREG(status.st_mode)) {
            items.push_back({child, false});
        } else {
            *error = u"Refusing special file (neither a regular file nor a folder): %1"_s.arg(
                shown(full));
            return false;
        }
    }
    return true;
}

class ZipWriter {
public:
    ZipWriter(QByteArray root, QString* error)
        : root(std::move(root))
        , error(error) {}

    bool open(int fd) {
        writer.reset(archive_write_new());
        if (!writer)
            return fail(u"Cannot create a zip writer"_s);
        if (archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
            archive_write_zip_set_compression_deflate(writer.get()) != ARCHIVE_OK ||
            archive_write_set_options(writer.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
            archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
            archive_write_open_fd(writer.get(), fd) != ARCHIVE_OK)
            return libraryFailure(u"Cannot start the zip archive"_s);
        return true;
    }

    bool add(const Item& item) {
        const QByteArray full = root + '/' + item.relative;
        if (item.isFolder) {
            struct stat status {};
            if (::lstat(full.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
                return fail(u"Folder changed while being packed: %1"_s.arg(shown(full)));
            return writeHeader(item.relative + '/', status, full);
        }
        // No following links and no blocking on a fifo: the entry may have been swapped since
        // it was collected, so its type is checked again on what was really opened.
        FileDescriptor file(
            ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0)
            return fail(u"Cannot open %1: %2"_s.arg(shown(full), systemError(errno)));
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
            return fail(u"Refusing special file (neither a regular file nor a folder): %1"_s.arg(
                shown(full)));
        if (!writeHeader(item.relative, status, full))
            return false;
        std::vector<char> chunk(readChunkSize);
        for (off_t remaining = status.st_size; remaining > 0;) {
            const ssize_t count =
                ::read(file.get(), chunk.data(), std::min<off_t>(remaining, off_t(chunk.size())));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return fail(u"Cannot read %1: %2"_s.arg(shown(full), systemError(errno)));
            if (count == 0)
                return fail(u"File shrank while being packed: %1"_s.arg(shown(full)));
            if (archive_write_data(writer.get(), chunk.data(), size_t(count)) != count)
                return libraryFailure(u"Cannot write %1 into the archive"_s.arg(shown(full)));
            remaining -= count;
        }
        return archive_write_finish_entry(writer.get()) == ARCHIVE_OK ||
               libraryFailure(u"Cannot write %1 into the archive"_s.arg(shown(full)));
    }

    bool close() {
        return archive_write_close(writer.get()) == ARCHIVE_OK ||
               libraryFailure(u"Cannot finish the zip archive"_s);
    }

private:
    bool writeHeader(const QByteArray& name, const struct stat& status, const QByteArray& full) {
        Entry entry(archive_entry_new());
        if (!entry)
            return fail(u"Cannot create a zip entry"_s);
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), S_ISDIR(status.st_mode) ? AE_IFDIR : AE_IFREG);
        // Only the rwx bits: setuid, setgid and sticky have no business in a package.
        archive_entry_set_perm(entry.get(), status.st_mode & 0777);
        archive_entry_set_size(entry.get(), S_ISDIR(status.st_mode) ? 0 : status.st_size);
        archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, 0);
        return archive_write_header(writer.get(), entry.get()) == ARCHIVE_OK ||
               libraryFailure(u"Cannot write %1 into the archive"_s.arg(shown(full)));
    }

    bool fail(const QString& message) {
        *error = message;
        return false;
    }

    bool libraryFailure(const QString& message) {
        const char* reason = writer ? archive_error_string(writer.get()) : nullptr;
        return fail(reason ? message + u": "_s + QString::fromUtf8(reason) : message);
    }

    QByteArray root;
    QString* error;
    Writer writer;
};

} // namespace

bool writeZipFromFolder(const QString& folder, const QString& zipPath, QString* error) {
    QString ignored;
    if (!error)
        error = &ignored;
    error->clear();
    if (!QFileInfo(folder).isDir()) {
        *error = u"Not a folder: %1"_s.arg(folder);
        return false;
    }
    const QByteArray root = QFile::encodeName(folder);
    std::vector<Item> items;
    if (!collect(root, {}, items, error))
        return false;

    const QByteArray target = QFile::encodeName(zipPath);
    const QByteArray partial = target + ".partial";
    FileDescriptor output(
        ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (output.get() < 0) {
        *error = u"Cannot write %1: %2"_s.arg(shown(partial), systemError(errno));
        return false;
    }
    bool written = false;
    {
        // Gone before the descriptor is closed: freeing an unfinished writer still writes.
        ZipWriter writer(root, error);
        written = writer.open(output.get());
        for (auto item = items.begin(); written && item != items.end(); ++item)
            written = writer.add(*item);
        written = written && writer.close();
    }
    // On disk before the rename, so a crash cannot leave a complete name on partial content.
    if (written && ::fsync(output.get()) != 0) {
        *error = u"Cannot write %1: %2"_s.arg(shown(partial), systemError(errno));
        written = false;
    }
    if (::close(output.release()) != 0 && written) {
        *error = u"Cannot write %1: %2"_s.arg(shown(partial), systemError(errno));
        written = false;
    }
    if (written && ::rename(partial.constData(), target.constData()) != 0) {
        *error = u"Cannot move %1 into place: %2"_s.arg(zipPath, systemError(errno));
        written = false;
    }
    if (!written)
        ::unlink(partial.constData());
    return written;
}

} // namespace lumo
