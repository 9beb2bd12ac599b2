#pragma once

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct archive_entry;

namespace lumo {

// Unpacks a zip archive below a folder, refusing anything that could write outside it or
// flood the disk. Failures are reported on standard error, never in the log file.
class ZipArchive {
public:
    static constexpr std::int64_t defaultMaxUnpackedBytes = std::int64_t(4) << 30;
    static constexpr std::int64_t defaultMaxEntries = 100000;

    explicit ZipArchive(std::int64_t maxUnpackedBytes = defaultMaxUnpackedBytes,
                        std::int64_t maxEntries = defaultMaxEntries);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool open(const QString& path);
    // Checks every entry before writing anything, unpacks into a private folder inside the
    // target and moves the result into place, overwriting existing files. On failure the
    // unpacked part is removed.
    bool extractAll(const QString& folder);
    void close();
    // Called after each entry is written during extractAll.
    void onEntryWritten(std::function<void()> callback);
    // Whether the last extraction failed because the disk (or the user's quota) was full.
    bool failedForLackOfSpace() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Why an entry may not be unpacked (a text naming the entry), or nothing when it is safe.
std::optional<QString> archiveEntryRefusal(archive_entry* entry);

// open + extractAll + close on a thread-pool thread.
QCoro::Task<bool> unpackArchive(QString archivePath, QString destinationFolder);

} // namespace lumo
