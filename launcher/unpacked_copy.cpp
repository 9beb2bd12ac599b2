/*
 * Keeps unpacked copies of bundles in a cache folder and decides whether one may run. cacheFolder
 * chooses the folder and checks every folder on its path. unpackInto decompresses and unpacks into
 * a temporary folder, checks the digest, sets the final rights, writes a record of each entry,
 * syncs, and renames the result into place. isIntact compares a copy with its record. holdCopy
 * takes a shared lock that marks a copy in use; removeUnusedCopies moves aside, through discard,
 * only copies it can lock exclusively.
 */
#include "launcher/unpacked_copy.h"

#include "launcher/cpio_unpacker.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <set>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace lumo::launcher {

namespace {

const char recordName[] = ".unpacked";

// Closes the descriptor it owns when it goes out of scope, so each early return releases it;
// copying is deleted so it is closed once.
struct Descriptor {
    int value = -1;
    explicit Descriptor(int value)
        : value(value) {}
    ~Descriptor() {
        if (value >= 0)
            ::close(value);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Passes a folder owned by root or by the effective user that neither group nor others may write,
// with one exception below.
bool nobodyElseMayWrite(const struct stat& status) {
    const bool ownedByUs = status.st_uid == 0 || status.st_uid == ::geteuid();
    if (!ownedByUs)
        return false;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    // /tmp and its kind: others may add entries but not replace ours.
    return status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
}

// Makes every missing folder of `path` (0755) and checks every existing one.
bool makeSafeFolders(const std::string& path, std::string& why) {
    // Starts at 1 so the leading slash gives no empty prefix. For "/home/u/.cache" the prefixes
    // checked are "/home", "/home/u" and "/home/u/.cache".
    std::string prefix;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        prefix = path.substr(0, end);
        start = end + 1;
        // A doubled slash gives a prefix ending in '/', which names the same folder as the shorter
        // one already checked.
        if (prefix.empty() || prefix.back() == '/')
            continue;
        struct stat status {};
        // lstat does not follow links, so a symbolic link anywhere on the path fails the folder
        // test below.
        if (::lstat(prefix.c_str(), &status) != 0) {
            // Only a missing folder is made, and it is examined again so that the same ownership
            // test covers it.
            if (errno != ENOENT || ::mkdir(prefix.c_str(), 0755) != 0 ||
                ::lstat(prefix.c_str(), &status) != 0) {
                why = "cannot make " + prefix + ": " + std::strerror(errno);
                return false;
            }
        }
        if (!S_ISDIR(status.st_mode) || !nobodyElseMayWrite(status)) {
            why = prefix + " may be changed by others; nothing is unpacked below it";
            return false;
        }
    }
    return true;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// One line of the record: kind, inode, size, change time, rights and the relative path.
std::string recordLine(char kind, const struct stat& status, const std::string& path) {
    // The buffer holds only the fixed fields; the path is appended afterwards. Rights are written
    // in octal, as in "f 1234 10 17 5 555 bin/x".
    char line[160];
    std::snprintf(line, sizeof(line), "%c %llu %lld %lld %ld %o ", kind,
                  static_cast<unsigned long long>(status.st_ino),
                  static_cast<long long>(status.st_size),
                  static_cast<long long>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec,
                  static_cast<unsigned>(status.st_mode & 07777));
    return line + path + '\n';
}

bool removeTree(const std::string& path) {
    // FTW_DEPTH removes contents before their folder, and FTW_PHYS removes links instead of
    // following them. The walk stops at the first entry remove refuses, and then the result is
    // false.
    return ::nftw(
               path.c_str(),
               [](const char* entry, const struct stat*, int, struct FTW*) {
                   return ::remove(entry);
               },
               32, FTW_DEPTH | FTW_PHYS) == 0;
}

bool writeWhole(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // Loops over partial writes and retries when interrupted; a write of zero bytes counts as
        // failure.
        const ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

} // namespace

std::string cacheFolder(std::string& why) {
    std::string base;
    if (::geteuid() == 0) {
        // An empty root or "/" gives "/var/cache/velmora/packages"; any other root is put in front
        // of that path.
        const std::string root = withoutTrailingSlashes(environment("LUMO_SYSTEM_ROOT"));
        base = (root.empty() || root == "/" ? std::string() : root) + "/var/cache/velmora/packages";
    } else {
        std::string cache = environment("XDG_CACHE_HOME");
        // A relative XDG_CACHE_HOME is not used; HOME/.cache takes its place.
        if (cache.empty() || cache.front() != '/') {
            const std::string home = environment("HOME");
            if (home.empty() || home.front() != '/') {
                why = "no folder to unpack into: HOME is not set";
                return {};
            }
            cache = withoutTrailingSlashes(home) + "/.cache";
        }
        base = withoutTrailingSlashes(cache) + "/velmora/packages";
    }
    // Only a relative LUMO_SYSTEM_ROOT can reach this: "x" gives "x/var/cache/velmora/packages".
    if (base.front() != '/') {
        why = "no folder to unpack into: " + base + " is not an absolute path";
        return {};
    }
    return makeSafeFolders(base, why) ? base : std::string();
}

bool isIntact(const std::string& folder) {
    // Opened without following links, so a link in place of the copy is refused; every later
    // lookup goes through this descriptor.
    Descriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (top.value < 0 || ::fstat(top.value, &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    Descriptor record(::openat(top.value, recordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // The record must be a regular file of this user with no write bit for anyone, and at most 16
    // MiB so reading it whole stays bounded.
    if (record.value < 0 || ::fstat(record.value, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 0222) != 0 ||
        status.st_size > 16 * 1024 * 1024)
        return false;
    std::string text(std::size_t(status.st_size), '\0');
    if (::pread(record.value, text.data(), text.size(), 0) != ssize_t(text.size()))
        return false;

    std::set<std::string> topNames{recordName};
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        char kind = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long seconds = 0;
        long nanoseconds = 0;
        unsigned mode = 0;
        int consumed = 0;
        // %n stores where the six fields and the space after them end, and the rest of the line is
        // the path. Any line without all six fields fails, empty lines included.
        if (std::sscanf(line.c_str(), "%c %llu %lld %lld %ld %o %n", &kind, &inode, &size, &seconds,
                        &nanoseconds, &mode, &consumed) != 6 ||
            consumed <= 0)
            return false;
        const std::string path = line.substr(std::size_t(consumed));
        if (!isSafeRelativePath(path))
            return false;
        struct stat now {};
        if (::fstatat(top.value, path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        const bool kindMatches =
            kind == 'd' ? S_ISDIR(now.st_mode) : kind == 'f' && S_ISREG(now.st_mode);
        // Change time moves on every write, rights change or rename, and a user cannot set it
        // back. So the entry passes only when inode, size, change time, rights and owner all match
        // what was recorded.
        if (!kindMatches || now.st_ino != inode || now.st_size != size ||
            now.st_ctim.tv_sec != seconds || now.st_ctim.tv_nsec != nanoseconds ||
            (now.st_mode & 07777) != mode || now.st_uid != ::geteuid())
            return false;
        // Adding or removing a name in a recorded folder moves that folder's change time; only the
        // top folder's names need listing.
        topNames.insert(path.substr(0, path.find('/')));
        ++count;
    }
    // An empty record vouches for nothing.
    if (count == 0)
        return false;
    // Entries of the top folder are not covered by any recorded change time: list them.
    DIR* listing = ::fdopendir(::dup(top.value));
    // The listing works on a duplicate, so closedir leaves top's descriptor for its Descriptor to
    // close.
    if (!listing)
        return false;
    bool onlyRecorded = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && !topNames.count(name))
            onlyRecorded = false;
    }
    ::closedir(listing);
    return onlyRecorded;
}

bool discard(const std::string& folder, std::string& why) {
    struct stat status {};
    // A missing folder counts as discarded.
    if (::lstat(folder.c_str(), &status) != 0)
        return errno == ENOENT;
    // Renaming frees the name at once, so a fresh copy can take it even if removing the old tree
    // fails partway. The process id keeps concurrent starts from choosing the same aside name.
    const std::string aside = folder + ".stale-" + std::to_string(::getpid());
    if (::rename(folder.c_str(), aside.c_str()) != 0) {
        why = "cannot set aside the changed copy " + folder + ": " + std::strerror(errno);
        return false;
    }
    removeTree(aside);
    return true;
}

bool unpackInto(int package, const BundleHeader& header, const std::string& folder,
                std::string& why) {
    // The temporary folder sits beside the final one, so the rename at the end stays on one file
    // system.
    const std::string parent = folder.substr(0, folder.rfind('/'));
    std::string temporary = parent + "/.unpacking-XXXXXX";
    if (!::mkdtemp(temporary.data())) {
        why = "cannot make a folder in " + parent + ": " + std::strerror(errno);
        return false;
    }
    // Every failure after this point removes the temporary folder and all it holds.
    const auto failed = [&](std::string reason) {
        why = std::move(reason);
        removeTree(temporary);
        return false;
    };
    Descriptor target(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (target.value < 0)
        return failed("cannot open " + temporary + ": " + std::strerror(errno));

    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(),
                                                                      ZSTD_freeDStream);
    crypto_hash_sha256_state digest;
    // No sodium_init(): SHA-256 needs none, and it would link in every other algorithm.
    if (!stream || crypto_hash_sha256_init(&digest) != 0)
        return failed("out of memory");
    // The size the header announces bounds what the unpacker writes.
    CpioUnpacker unpacker(target.value, header.unpackedSize);
    std::vector<unsigned char> input(ZSTD_DStreamInSize());
    std::vector<unsigned char> output(ZSTD_DStreamOutSize());
    std::uint64_t offset = header.archiveOffset;
    std::uint64_t left = header.compressedSize;
    // ZSTD_decompressStream returns 0 once a frame is complete and fully flushed, and nonzero
    // otherwise; frameLeft tells whether input stopped in mid-frame.
    std::size_t frameLeft = 0;
    while (left > 0) {
        const ssize_t got = ::pread(package, input.data(),
                                    std::min<std::uint64_t>(input.size(), left), off_t(offset));
        if (got <= 0)
            return failed("the package file ends before its bundle does");
        offset += std::uint64_t(got);
        left -= std::uint64_t(got);
        // The digest covers the compressed bytes exactly as read, which is what the header's
        // digest names.
        crypto_hash_sha256_update(&digest, input.data(), std::size_t(got));
        ZSTD_inBuffer in{input.data(), std::size_t(got), 0};
        // Repeats until the decoder has taken the whole chunk; each round hands whatever it
        // produced to the unpacker.
        while (in.pos < in.size) {
            ZSTD_outBuffer out{output.data(), output.size(), 0};
            frameLeft = ZSTD_decompressStream(stream.get(), &out, &in);
            if (ZSTD_isError(frameLeft))
                return failed(std::string("the bundle is damaged: ") +
                              ZSTD_getErrorName(frameLeft));
            if (!unpacker.feed(output.data(), out.pos))
                return failed("the bundle is damaged: " + unpacker.error());
        }
    }
    // What the last input left in the decoder, unless its frame already ended (a call now
    // would only ask for the next frame's header).
    while (frameLeft != 0) {
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        ZSTD_inBuffer in{nullptr, 0, 0};
        frameLeft = ZSTD_decompressStream(stream.get(), &out, &in);
        if (ZSTD_isError(frameLeft))
            return failed(std::string("the bundle is damaged: ") + ZSTD_getErrorName(frameLeft));
        if (!unpacker.feed(output.data(), out.pos))
            return failed("the bundle is damaged: " + unpacker.error());
        // Output that did not fill the buffer means the decoder has nothing more to give.
        if (out.pos < out.size)
            break;
    }
    std::array<unsigned char, crypto_hash_sha256_BYTES> actual{};
    crypto_hash_sha256_final(&digest, actual.data());
    // Checked after unpacking; on a mismatch the whole temporary folder goes, so no file of a bad
    // bundle remains.
    if (actual != header.sha256)
        return failed("the bundle is damaged: its SHA-256 is not the one its header names");
    if (frameLeft != 0 || !unpacker.finished())
        return failed("the bundle is damaged: it ends in the middle");

    // Final rights, deepest first, then the record of what is there now.
    std::string record;
    const std::vector<UnpackedEntry>& entries = unpacker.entries();
    // A folder comes before everything inside it in archive order, since mkdirat needs the parent.
    // Walking backwards sets children's rights before their parent's, so a parent left without
    // search rights cannot block the paths to its children.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->folder && ::fchmodat(target.value, entry->path.c_str(), entry->mode, 0) != 0)
            return failed("cannot set the rights of " + entry->path + ": " + std::strerror(errno));
    // Read back after the rights change, since that change moves change times; the record holds
    // the final values.
    for (const UnpackedEntry& entry : entries) {
        struct stat status {};
        if (::fstatat(target.value, entry.path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failed("cannot read back " + entry.path + ": " + std::strerror(errno));
        record += recordLine(entry.folder ? 'd' : 'f', status, entry.path);
    }
    {
        // Made read-only and exclusively, as isIntact demands of the record.
        Descriptor file(::openat(target.value, recordName,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444));
        if (file.value < 0 || !writeWhole(file.value, record))
            return failed("cannot write the record of " + temporary + ": " + std::strerror(errno));
    }
    // Everything on disk before the copy can be found: a copy cut short by a power loss must
    // never pass for a whole one.
    if (::syncfs(target.value) != 0 || ::fchmod(target.value, 0755) != 0)
        return failed("cannot sync " + temporary + ": " + std::strerror(errno));
    // rename cannot replace a folder that is not empty, so a copy that appeared meanwhile is kept.
    if (::rename(temporary.c_str(), folder.c_str()) != 0) {
        const int error = errno;
        removeTree(temporary);
        // Another start unpacked the same bundle first.
        if ((error == EEXIST || error == ENOTEMPTY) && isIntact(folder))
            return true;
        why = "cannot move the unpacked copy to " + folder + ": " + std::strerror(error);
        return false;
    }
    // Syncing the parent makes the rename itself durable; a parent that cannot be opened is not an
    // error.
    Descriptor parentFolder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFolder.value >= 0)
        ::fsync(parentFolder.value);
    return true;
}

int holdCopy(const std::string& folder) {
    // Without O_CLOEXEC the descriptor, and its shared lock, survive the execv of the program, so
    // the copy counts as in use while the program runs. LOCK_SH waits while another process holds
    // the exclusive lock, and a missing folder gives -1.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (held >= 0 && ::flock(held, LOCK_SH) != 0) {
        ::close(held);
        return -1;
    }
    return held;
}

void removeUnusedCopies(const std::string& cache, const std::string& program,
                        const std::string& kept) {
    DIR* listing = ::opendir(cache.c_str());
    if (!listing)
        return;
    const std::string prefix = program + '-';
    constexpr std::size_t digestLength = 64;
    // Collected first, so nothing in the cache folder is renamed while it is being listed.
    std::vector<std::string> unused;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const std::string path = cache + '/' + name;
        // Only this program's name followed by 64 lowercase hex digits, the form hexOf gives a
        // SHA-256, is a candidate; the copy just kept is skipped.
        if (name.size() != prefix.size() + digestLength || name.compare(0, prefix.size(), prefix) ||
            name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos ||
            path == kept)
            continue;
        unused.push_back(path);
    }
    ::closedir(listing);
    std::string why;
    for (const std::string& path : unused) {
        // Held while it goes: a start of that version waits, then finds it gone and unpacks.
        Descriptor copy(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The non-blocking exclusive lock fails while any process holds a shared lock from
        // holdCopy, so a copy in use is left alone; closing copy after discard releases the lock.
        if (copy.value >= 0 && ::flock(copy.value, LOCK_EX | LOCK_NB) == 0)
            discard(path, why);
    }
}

} // namespace lumo::launcher
