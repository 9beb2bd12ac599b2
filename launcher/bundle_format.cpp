/*
 * Encodes and decodes the fixed 128-byte bundle header, and checks names that may become paths.
 * encodeHeader and decodeHeader share the field offsets below and the little-endian byte order of
 * the sizes, so a header reads back as it was written. The one exception is archiveOffset, which
 * decodeHeader derives from where the header was found. hexOf turns a digest into lowercase text.
 */
#include "launcher/bundle_format.h"

#include <cstring>

namespace lumo::launcher {

namespace {

// Lowest byte first: 0x0102 becomes 02 01 followed by six zero bytes.
void putLittleEndian(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Shifts in from in[7] down to in[0], reversing putLittleEndian: 02 01 followed by six zeros gives
// 0x0102.
std::uint64_t littleEndian(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

// Field offsets inside the header.
constexpr std::size_t compressedAt = 8;
constexpr std::size_t unpackedAt = 16;
constexpr std::size_t digestAt = 24;
// The digest fills bytes 24 to 55, so the name field runs from 56 to 119 and the last 8 header
// bytes stay zero.
constexpr std::size_t programAt = 56;

} // namespace

std::array<unsigned char, bundleHeaderSize> encodeHeader(const BundleHeader& header) {
    std::array<unsigned char, bundleHeaderSize> bytes{};
    std::memcpy(bytes.data(), bundleMagic, sizeof(bundleMagic));
    putLittleEndian(bytes.data() + compressedAt, header.compressedSize);
    putLittleEndian(bytes.data() + unpackedAt, header.unpackedSize);
    std::memcpy(bytes.data() + digestAt, header.sha256.data(), header.sha256.size());
    // At most 63 bytes are copied, so a NUL always remains inside the 64-byte field; a longer name
    // is cut to 63 bytes.
    std::memcpy(bytes.data() + programAt, header.program.data(),
                std::min(header.program.size(), programNameCapacity - 1));
    return bytes;
}

bool decodeHeader(const unsigned char* bytes, std::uint64_t offset, BundleHeader& header,
                  std::string& why) {
    if (std::memcmp(bytes, bundleMagic, sizeof(bundleMagic)) != 0) {
        why = "no bundle after the launcher";
        return false;
    }
    // The archive follows the header directly, so it begins 128 bytes after where the header was
    // read.
    header.archiveOffset = offset + bundleHeaderSize;
    header.compressedSize = littleEndian(bytes + compressedAt);
    header.unpackedSize = littleEndian(bytes + unpackedAt);
    std::memcpy(header.sha256.data(), bytes + digestAt, header.sha256.size());
    const char* name = reinterpret_cast<const char*>(bytes + programAt);
    // strnlen stops at 64, so a field with no NUL gives a 64-character name, which the size test
    // refuses. An empty name or one with a slash is refused too, leaving only a plain file name.
    header.program.assign(name, strnlen(name, programNameCapacity));
    if (header.program.size() >= programNameCapacity || header.program.empty() ||
        header.program.find('/') != std::string::npos || !isSafeRelativePath(header.program)) {
        why = "the bundle names no program";
        return false;
    }
    return true;
}

bool isSafeRelativePath(const std::string& path) {
    // Refusing empty, absolute and trailing-slash paths here means the loop below always ends on a
    // final component that stops at the string's end.
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    // Only printable ASCII other than space and backslash passes; bytes of 0x80 and above fail
    // whether char is signed or not.
    for (const char c : path)
        if (c < 0x21 || c > 0x7e || c == '\\')
            return false;
    std::size_t start = 0;
    // Splits on each slash, so "a//b" yields an empty component and "a/../b" a ".." one, and both
    // are refused. After the last component, start becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string hexOf(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: 0x3c gives "3c", so a 32-byte digest becomes 64 characters.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace lumo::launcher
