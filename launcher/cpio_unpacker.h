#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumo::launcher {

// What was written, for the record that tells an intact copy from a changed one.
struct UnpackedEntry {
    std::string path; // relative to the folder
    bool folder = false;
    unsigned mode = 0; // the rights it gets once everything is written
};

// Writes the entries of a cpio "newc" stream, fed in pieces, below an empty folder. Only
// folders and regular files are accepted, with safe relative names and no set-id or
// world-writable modes; anything else, a name seen twice, or more bytes than `byteLimit`
// fails the whole stream.
class CpioUnpacker {
public:
    CpioUnpacker(int folderDescriptor, std::uint64_t byteLimit);
    ~CpioUnpacker();
    CpioUnpacker(const CpioUnpacker&) = delete;
    CpioUnpacker& operator=(const CpioUnpacker&) = delete;

    // False once the stream is found bad or a file cannot be written; error() says why.
    bool feed(const unsigned char* data, std::size_t size);
    // True when the trailer entry has been read.
    bool finished() const { return state == State::done; }
    const std::string& error() const { return why; }
    const std::vector<UnpackedEntry>& entries() const { return written; }

private:
    enum class State { header, name, data, padding, done, failed };
    bool fail(std::string reason);
    bool startEntry();
    bool finishEntry();
    static std::size_t paddingAfter(std::uint64_t length) { return (4 - length % 4) % 4; }

    int folder;
    std::uint64_t byteLimit;
    std::uint64_t bytesWritten = 0;
    State state = State::header;
    std::string pending; // header or name bytes collected so far
    std::size_t needed = 110;
    std::uint32_t mode = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t remaining = 0;
    std::size_t nameSize = 0;
    std::string name;
    int output = -1;
    std::vector<UnpackedEntry> written;
    std::string why;
};

} // namespace lumo::launcher
