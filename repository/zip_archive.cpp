#include "repository/zip_archive.h"

#include "core/qstring_format.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumo {

namespace {

namespace fs = std::filesystem;

constexpr size_t readBlockSize = 64 * 1024;

void writeStandardError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

struct ReaderDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

struct WriterDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using Writer = std::unique_ptr<archive, WriterDeleter>;

// The archive is read twice (check, then unpack), so each pass opens its own reader.
int openReader(const QByteArray& path, Reader& reader) {
    reader.reset(archive_read_new());
    if (!reader)
        return ARCHIVE_FATAL;
    // Enables both zip readers: the seekable one trusts the central directory and wins for any
    // archive with entries; only the streaming one recognises an archive without entries.
    archive_read_support_format_zip(reader.get());
    const int result = archive_read_open_filename(reader.get(), path.constData(), readBlockSize);
    if (result != ARCHIVE_OK) {
        const char* reason = archive_error_string(reader.get());
        writeStandardError(fmt::format("Error while open archive:{}\n", result));
        if (reason)
            writeStandardError(fmt::format("{}\n", reason));
        reader.reset();
    }
    return result;
}

void reportExtractionError(int code, archive* source) {
    writeStandardError(fmt::format("Error while extracting archive:{}\n", code));
    if (const char* reason = source ? archive_error_string(source) : nullptr)
        writeStandardError(fmt::format("{}\n", reason));
}

QByteArray entryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QByteArray(utf8);
    if (const char* raw = archive_entry_pathname(entry))
        return QByteArray(raw);
    return {};
}

struct EntryPath {
    QByteArray relative; // "/"-separated, no empty or "." components; empty for the folder itself
    bool escapes = false;
};

EntryPath relativePathOf(const QByteArray& name) {
    // Zip names should use "/", yet archives made on Windows may use "\": both separate here,
    // so "..\..\x" cannot climb out and the path that is checked is the path that is written.
    QByteArray normalized = name;
    normalized.replace('\\', '/');
    if (normalized.startsWith('/'))
        return {{}, true};
    QByteArrayList kept;
    for (const QByteArray& part : normalized.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return {{}, true};
        kept.append(part);
    }
    return {kept.join('/'), false};
}

// Moves everything below `from` into `to`, merging folders and replacing what is in the way.
// symlink_status never follows a link already in the target, so nothing lands outside it.
bool moveInto(const fs::path& from, const fs::path& to) {
    std::error_code error;
    std::vector<fs::path> items;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
        items.push_back(it->path());
    if (error) {
        writeStandardError(
            fmt::format("Cannot read unpacked folder: {}: {}\n", from.string(), error.message()));
        return false;
    }
    for (const fs::path& item : items) {
        const fs::path target = to / item.filename();
        const bool sourceIsFolder = fs::is_directory(fs::symlink_status(item, error));
        const fs::file_status existing = fs::symlink_status(target, error);
        error.clear();
        if (sourceIsFolder && fs::is_directory(existing)) {
            if (!moveInto(item, target))
                return false;
            continue;
        }
        // rename replaces a file or link atomically, but not a folder, nor a file by a folder.
        if (fs::is_directory(existing) || (sourceIsFolder && fs::exists(existing)))
            fs::remove_all(target, error);
        if (!error)
            fs::rename(item, target, error);
        if (error) {
            writeStandardError(
                fmt::format("Cannot move unpacked archive entry into place: {}: {}\n",
                            target.string(), error.message()));
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QString> archiveEntryRefusal(archive_entry* entry) {
    const QByteArray name = entryName(entry);
    const QString shown = QString::fromUtf8(name);
    const auto type = archive_entry_filetype(entry);
    // A package-manager bootstrap needs no links; refusing them outright closes every way a
    // link could redirect a later entry, or the installed program, outside the folder.
    if (type == AE_IFLNK || archive_entry_hardlink(entry) || archive_entry_hardlink_w(entry))
        return u"Refused archive entry that is a link: "_s + shown;
    if (type != AE_IFREG && type != AE_IFDIR)
        return u"Refused archive entry that is neither a file nor a folder: "_s + shown;
    const EntryPath path = relativePathOf(name);
    if (path.escapes)
        return u"Refused archive entry outside the target folder: "_s + shown;
    if (path.relative.isEmpty() && type != AE_IFDIR)
        return u"Refused archive entry without a file name: "_s + shown;
    return std::nullopt;
}

struct ZipArchive::Private {
    std::int64_t maxUnpackedBytes;
    std::int64_t maxEntries;
    QByteArray path;
    Reader reader;
    bool opened = false;
    int lastErrno = 0;
    std::function<void()> entryWritten;

    bool fail(int code, archive* source) {
        reportExtractionError(code, source);
        lastErrno = source ? archive_errno(source) : 0;
        opened = false;
        return false;
    }
    bool refuse(const QString& message) {
        writeStandardError(fmt::format("{}\n", message));
        opened = false;
        return false;
    }
    bool checkAll();
    bool unpackInto(const QString& staging, const QByteArray& stagingName);
};

// Reads every header before anything is written, so a hostile archive leaves no trace.
bool ZipArchive::Private::checkAll() {
    if (!reader && openReader(path, reader) != ARCHIVE_OK)
        return opened = false;
    const Reader pass = std::move(reader);
    std::int64_t entries = 0;
    std::int64_t declaredBytes = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int result = archive_read_next_header(pass.get(), &entry);
        if (result == ARCHIVE_EOF)
            break;
        if (result < ARCHIVE_WARN)
            return fail(result, pass.get());
        if (++entries > maxEntries)
            return refuse(u"Refused archive with more than %1 entries"_s.arg(maxEntries));
        if (const std::optional<QString> refusal = archiveEntryRefusal(entry))
            return refuse(*refusal);
        const std::int64_t size = archive_entry_size_is_set(entry)
                                      ? std::max<std::int64_t>(archive_entry_size(entry), 0)
                                      : 0;
        if (size > maxUnpackedBytes - declaredBytes)
            return refuse(u"Refused archive larger than %1 bytes unpacked, at entry: %2"_s
                              .arg(maxUnpackedBytes)
                              .arg(QString::fromUtf8(entryName(entry))));
        declaredBytes += size;
    }
    if (entries == 0) {
        writeStandardError("Archive is empty\n");
        return false;
    }
    return true;
}

// Checks each entry again (the file may have changed since the first pass) and counts the
// bytes really unpacked, since the sizes in the headers may lie.
bool ZipArchive::Private::unpackInto(const QString& staging, const QByteArray& stagingName) {
    Reader pass;
    if (const int result = openReader(path, pass); result != ARCHIVE_OK)
        return opened = false;
    Writer writer(archive_write_disk_new());
    if (!writer)
        return fail(ARCHIVE_FATAL, nullptr);
    // Entries get an absolute path inside the private folder, which rules out
    // ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS; absolute entry names are refused above instead.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
    const QByteArray base = QFile::encodeName(staging) + '/';
    std::int64_t entries = 0;
    std::int64_t unpackedBytes = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        int result = archive_read_next_header(pass.get(), &entry);
        if (result == ARCHIVE_EOF)
            break;
        if (result < ARCHIVE_WARN)
            return fail(result, pass.get());
        if (++entries > maxEntries)
            return refuse(u"Refused archive with more than %1 entries"_s.arg(maxEntries));
        if (const std::optional<QString> refusal = archiveEntryRefusal(entry))
            return refuse(*refusal);
        const QByteArray name = entryName(entry);
        const QByteArray relative = relativePathOf(name).relative;
        if (relative.isEmpty())
            continue; // "./": the target folder itself
        if (relative.split('/').constFirst() == stagingName)
            return refuse(u"Refused archive entry named like the unpack folder: "_s +
                          QString::fromUtf8(name));
        archive_entry_copy_pathname(entry, (base + relative).constData());
        // Keep the executable bits; never setuid, setgid, sticky or group/other write, since
        // the package manager runs as root. Folders stay writable so cleanup always works.
        const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | (isFolder ? 0700 : 0));
        result = archive_write_header(writer.get(), entry);
        if (result < ARCHIVE_WARN)
            return fail(result, writer.get());
        const std::int64_t declaredSize =
            archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        std::int64_t entryEnd = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            result = archive_read_data_block(pass.get(), &block, &size, &offset);
            if (result == ARCHIVE_EOF)
                break;
            // A warning here means a bad checksum or size: the content cannot be trusted.
            if (result != ARCHIVE_OK)
                return fail(result, pass.get());
            entryEnd = std::max<std::int64_t>(entryEnd, offset + std::int64_t(size));
            if (entryEnd > maxUnpackedBytes - unpackedBytes)
                return refuse(u"Refused archive larger than %1 bytes unpacked, at entry: %2"_s
                                  .arg(maxUnpackedBytes)
                                  .arg(QString::fromUtf8(name)));
            // More data than the header gave would be cut off by libarchive with a mere warning.
            if (declaredSize >= 0 && entryEnd > declaredSize)
                return refuse(u"Refused archive entry with more data than its header gives: "_s +
                              QString::fromUtf8(name));
            // A failed write (a full disk) is only a warning to libarchive too, which would go
            // on and leave a file with a hole where the data should be.
            const la_ssize_t written = archive_write_data_block(writer.get(), block, size, offset);
            if (written < ARCHIVE_OK)
                return fail(int(written), writer.get());
        }
        unpackedBytes += entryEnd;
        result = archive_write_finish_entry(writer.get());
        if (result < ARCHIVE_WARN)
            return fail(result, writer.get());
        if (entryWritten)
            entryWritten();
    }
    if (const int result = archive_write_close(writer.get()); result < ARCHIVE_WARN)
        return fail(result, writer.get());
    return true;
}

ZipArchive::ZipArchive(std::int64_t maxUnpackedBytes, std::int64_t maxEntries)
    : d(std::make_unique<Private>()) {
    d->maxUnpackedBytes = maxUnpackedBytes;
    d->maxEntries = maxEntries;
}

ZipArchive::~ZipArchive() = default;

void ZipArchive::onEntryWritten(std::function<void()> callback) {
    d->entryWritten = std::move(callback);
}

bool ZipArchive::failedForLackOfSpace() const {
    return d->lastErrno == ENOSPC || d->lastErrno == EDQUOT;
}

bool ZipArchive::open(const QString& path) {
    close();
    d->lastErrno = 0;
    d->path = path.toUtf8();
    d->opened = openReader(d->path, d->reader) == ARCHIVE_OK;
    return d->opened;
}

bool ZipArchive::extractAll(const QString& folder) {
    if (!d->opened)
        return false;
    if (!d->checkAll())
        return false;

    if (!QDir().mkpath(folder))
        return d->refuse(u"Cannot create the folder to unpack into: "_s + folder);
    const QString target = QFileInfo(folder).canonicalFilePath();
    // Unpacking into a private folder first means a failure halfway leaves the target as it
    // was; the same file system makes the final moves cheap renames.
    QTemporaryDir staging(target + u"/.unpack-XXXXXX"_s);
    if (target.isEmpty() || !staging.isValid())
        return d->refuse(u"Cannot create a temporary folder inside: "_s + folder);
    const QString stagingPath = staging.path();
    if (!d->unpackInto(stagingPath, QFile::encodeName(QFileInfo(stagingPath).fileName())))
        return false;
    if (!moveInto(fs::path(QFile::encodeName(stagingPath).toStdString()),
                  fs::path(QFile::encodeName(target).toStdString()))) {
        d->opened = false;
        return false;
    }
    return true;
}

void ZipArchive::close() {
    d->reader.reset();
    d->opened = false;
}

QCoro::Task<bool> unpackArchive(QString archivePath, QString destinationFolder) {
    // The future is made outside the co_await expression: GCC 12 destroys a lambda temporary
    // inside one twice.
    QFuture<bool> unpacking = QtConcurrent::run([archivePath, destinationFolder] {
        ZipArchive archive;
        archive.open(archivePath);
        const bool unpacked = archive.extractAll(destinationFolder);
        archive.close();
        return unpacked;
    });
    co_return co_await unpacking;
}

} // namespace lumo
