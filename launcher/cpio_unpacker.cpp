/*
 * Unpacks a cpio newc stream that arrives in pieces of any size. feed runs a state machine. It
 * collects the 110-byte header and then the padded name into pending, streams the file's bytes
 * straight to a descriptor opened below the folder, and skips the padding after them. startEntry
 * and finishEntry check each header and name and choose the next state. Every failure goes through
 * fail, which makes the failed state final. Written entries are kept in archive order with the
 * rights they get at the end.
 */
#include "launcher/cpio_unpacker.h"

#include "launcher/bundle_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::launcher {

namespace {

constexpr std::size_t headerSize = 110;
constexpr std::size_t maxNameSize = 4096;

// Reads the eight-digit hex field number index, which starts at 6 + 8 × index, after the
// six-character magic; a non-hex character fails.
bool hexField(const std::string& header, std::size_t index, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 6 + 8 * index; i < 6 + 8 * (index + 1); ++i) {
        const char c = header[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = (value << 4) | std::uint32_t(digit);
    }
    return true;
}

// Loops over partial writes and retries when interrupted; a write of zero bytes counts as failure.
bool writeAll(int descriptor, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(descriptor, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= std::size_t(wrote);
    }
    return true;
}

} // namespace

CpioUnpacker::CpioUnpacker(int folderDescriptor, std::uint64_t byteLimit)
    : folder(folderDescriptor)
    , byteLimit(byteLimit) {}

CpioUnpacker::~CpioUnpacker() {
    if (output >= 0)
        ::close(output);
}

// Once failed, every later feed call returns false at once, because the failed state is checked
// first.
bool CpioUnpacker::fail(std::string reason) {
    state = State::failed;
    why = std::move(reason);
    return false;
}

bool CpioUnpacker::feed(const unsigned char* data, std::size_t size) {
    while (size > 0) {
        switch (state) {
        case State::failed:
            return false;
        case State::done:
            // Only the zero padding of the archive's last block may follow the trailer.
            if (std::any_of(data, data + size, [](unsigned char c) { return c != 0; }))
                return fail("data after the end of the archive");
            return true;
        case State::header:
        case State::name: {
            // Takes only what the header or name still lacks; the rest of the piece goes to the
            // next state in the same loop.
            const std::size_t take = std::min(size, needed - pending.size());
            pending.append(reinterpret_cast<const char*>(data), take);
            data += take;
            size -= take;
            if (pending.size() < needed)
                break;
            if (state == State::header) {
                if (!startEntry())
                    return false;
            } else {
                // The name size counts the terminating NUL, so nameSize - 1 characters are the
                // name and the byte after them must be that NUL.
                name.assign(pending.data(), nameSize - 1);
                if (pending[nameSize - 1] != '\0')
                    return fail("an entry name without its end");
                if (!finishEntry())
                    return false;
            }
            break;
        }
        case State::data: {
            // Never takes more than this file still needs, so the next entry's bytes stay in the
            // piece.
            const std::size_t take = std::size_t(std::min<std::uint64_t>(size, remaining));
            if (output >= 0 && !writeAll(output, data, take))
                return fail("cannot write " + name + ": " + std::strerror(errno));
            data += take;
            size -= take;
            remaining -= take;
            if (remaining == 0) {
                if (output >= 0 && ::close(output) != 0) {
                    output = -1;
                    return fail("cannot write " + name + ": " + std::strerror(errno));
                }
                output = -1;
                state = State::padding;
                // Data is padded to a multiple of four: 5 bytes of data are followed by 3 padding
                // bytes, while a size of 8 needs none and goes straight to the next header.
                remaining = paddingAfter(fileSize);
                if (remaining == 0) {
                    state = State::header;
                    needed = headerSize;
                }
            }
            break;
        }
        case State::padding: {
            const std::size_t take = std::size_t(std::min<std::uint64_t>(size, remaining));
            data += take;
            size -= take;
            remaining -= take;
            if (remaining == 0) {
                state = State::header;
                needed = headerSize;
            }
            break;
        }
        }
    }
    return state != State::failed;
}

bool CpioUnpacker::startEntry() {
    // The header is "070701" followed by thirteen eight-digit hex fields (6 + 13 × 8 = 110);
    // fields 1, 6 and 11 hold the mode, file size and name size.
    if (pending.compare(0, 6, "070701") != 0)
        return fail("not a cpio archive of the newc kind");
    std::uint32_t size32 = 0;
    std::uint32_t nameSize32 = 0;
    if (!hexField(pending, 1, mode) || !hexField(pending, 6, size32) ||
        !hexField(pending, 11, nameSize32))
        return fail("a damaged cpio header");
    fileSize = size32;
    nameSize = nameSize32;
    // A name needs at least one character plus its NUL, which bounds pending. With a name size of
    // 11, header and name make 121 bytes, so needed becomes 11 + 3 = 14.
    if (nameSize < 2 || nameSize > maxNameSize)
        return fail("an entry name of impossible length");
    // The name is padded so that header and name together end on a multiple of four.
    needed = nameSize + paddingAfter(headerSize + nameSize);
    pending.clear();
    state = State::name;
    return true;
}

bool CpioUnpacker::finishEntry() {
    pending.clear();
    // The trailer entry ends the archive; nothing of it is written, and only zero bytes may follow
    // it.
    if (name == "TRAILER!!!") {
        state = State::done;
        return true;
    }
    // "./bin/x" and "bin/x" are the same entry, so the prefix is dropped before the checks and the
    // duplicate test; the "." folder itself is skipped, not made.
    if (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    const bool isFolder = S_ISDIR(mode);
    if (name == "." && isFolder) {
        state = State::header;
        needed = headerSize;
        return true;
    }
    if (!isSafeRelativePath(name))
        return fail("an entry name that leaves the folder: " + name);
    if (!isFolder && !S_ISREG(mode))
        return fail("an entry that is neither a file nor a folder: " + name);
    if ((mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH)) != 0)
        return fail("an entry with set-id or shared-write rights: " + name);
    if (std::any_of(written.begin(), written.end(),
                    [this](const UnpackedEntry& entry) { return entry.path == name; }))
        return fail("an entry given twice: " + name);
    // Written so the subtraction never goes below zero. With a limit of 100 and 80 bytes already
    // counted, a 30-byte file fails because 30 > 20.
    if (fileSize > byteLimit - std::min(byteLimit, bytesWritten))
        return fail("more data than the bundle announces");
    bytesWritten += fileSize;

    // Keeps the owner's rights and read and search for others; masking also clears the file-type
    // bits.
    const mode_t permissions = mode & 0755;
    if (isFolder) {
        if (fileSize != 0)
            return fail("a folder with content: " + name);
        // Made with 0700 so that later entries can be created inside whatever rights the folder
        // finally gets.
        if (::mkdirat(folder, name.c_str(), 0700) != 0)
            return fail("cannot make " + name + ": " + std::strerror(errno));
        // Made writable for the unpacking; the final rights come when it is done.
        written.push_back({name, true, permissions});
        state = State::header;
        needed = headerSize;
        return true;
    }
    // Resolved relative to the folder descriptor. O_EXCL refuses an existing name and O_NOFOLLOW a
    // symbolic link. The file has no write bits, but the descriptor opened here can still write
    // it.
    output = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      permissions & 0555);
    if (output < 0)
        return fail("cannot make " + name + ": " + std::strerror(errno));
    written.push_back({name, false, unsigned(permissions & 0555)});
    remaining = fileSize;
    state = State::data;
    // An empty file skips the data state and goes straight back to reading a header.
    if (remaining == 0) {
        ::close(output);
        output = -1;
        state = State::header;
        needed = headerSize;
    }
    return true;
}

} // namespace lumo::launcher
