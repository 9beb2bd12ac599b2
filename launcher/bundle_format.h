#pragma once

// The layout of a packaged program: this launcher's ELF image, then a header, then one
// zstd-compressed cpio archive ("newc") holding the program, its libraries and its loader.
// Anything after the archive (an installer's stamped payload) is not the launcher's business.

#include <array>
#include <cstdint>
#include <string>

namespace lumo::launcher {

inline constexpr char bundleMagic[8] = {'L', 'U', 'M', 'O', 'P', 'K', 'G', '1'};
inline constexpr std::size_t bundleHeaderSize = 128;
inline constexpr std::size_t programNameCapacity = 64;

struct BundleHeader {
    std::uint64_t archiveOffset = 0;  // where the compressed archive starts in the file
    std::uint64_t compressedSize = 0; // bytes of the compressed archive
    std::uint64_t unpackedSize = 0;   // bytes of the files it holds, for a clear disk-full check
    std::array<unsigned char, 32> sha256{}; // of the compressed archive
    std::string program;                    // the program to run, a plain file name
};

// The header as the packer writes it: magic, three little-endian 64-bit sizes (the offset is
// not stored: the header follows the ELF image), the digest and the NUL-padded program name.
std::array<unsigned char, bundleHeaderSize> encodeHeader(const BundleHeader& header);

// The header of `bytes` (bundleHeaderSize of them) found at `offset`, or nothing when it is
// not one; `why` says what is wrong.
bool decodeHeader(const unsigned char* bytes, std::uint64_t offset, BundleHeader& header,
                  std::string& why);

// A name that may become a file below a folder: relative, no "." or ".." component, no empty
// component, printable ASCII without backslashes.
bool isSafeRelativePath(const std::string& path);

std::string hexOf(const unsigned char* bytes, std::size_t size);

} // namespace lumo::launcher
