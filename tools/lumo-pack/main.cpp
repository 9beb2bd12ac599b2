// Writes a packaged program: the launcher, the bundle header and the compressed archive of the
// program's files, as one executable file.

#include "launcher/bundle_format.h"
#include "launcher/elf_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace lumo::launcher;

constexpr char usage[] =
    "usage: lumo-pack LAUNCHER ARCHIVE UNPACKED-BYTES PROGRAM OUTPUT\n"
    "  LAUNCHER        the static launcher program\n"
    "  ARCHIVE         a zstd-compressed cpio archive (newc) of bin/, lib/, libexec/ and the rest\n"
    "  UNPACKED-BYTES  the total size of the files in the archive\n"
    "  PROGRAM         the file name under bin/ and libexec/ to run\n"
    "  OUTPUT          the package to write (an executable file)\n";

// Reads the whole file into memory. If it cannot be opened, the tool prints the reason and exits
// with status 1, so callers never go on with a missing input. An empty but readable file still
// yields an empty vector.
std::vector<char> readAll(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "lumo-pack: cannot read %s: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::vector<char> launcher = readAll(argv[1]);
    const std::vector<char> archive = readAll(argv[2]);
    char* end = nullptr;
    // Decimal only. The check refuses trailing characters and zero: "12k" stops at 'k' and is
    // refused, and "0" is refused as an empty program.
    const unsigned long long unpacked = std::strtoull(argv[3], &end, 10);
    if (!end || *end != '\0' || unpacked == 0) {
        std::fprintf(stderr, "lumo-pack: %s is not a byte count\n", argv[3]);
        return 2;
    }

    // The launcher looks for the header right after its own image: nothing may lie between.
    const int launcherFile = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    // The launcher's file size must equal the end of its ELF image. So a launcher that already has
    // bytes appended, such as an earlier package, is refused here rather than packed a second
    // time.
    const std::optional<std::uint64_t> imageEnd =
        launcherFile >= 0 ? elfImageEnd(launcherFile) : std::nullopt;
    if (launcherFile >= 0)
        ::close(launcherFile);
    if (!imageEnd || *imageEnd != launcher.size()) {
        std::fprintf(stderr, "lumo-pack: %s is not an ELF program that ends with its image\n",
                     argv[1]);
        return 1;
    }

    BundleHeader header;
    header.compressedSize = archive.size();
    header.unpackedSize = unpacked;
    header.program = argv[4];
    // sodium_init must succeed before hashing. The digest covers the compressed archive bytes
    // exactly as they follow the header in the output.
    if (sodium_init() < 0 ||
        crypto_hash_sha256(header.sha256.data(),
                           reinterpret_cast<const unsigned char*>(archive.data()),
                           archive.size()) != 0) {
        std::fputs("lumo-pack: cannot compute the archive's SHA-256\n", stderr);
        return 1;
    }
    const auto bytes = encodeHeader(header);
    std::string why;
    BundleHeader check;
    // The freshly encoded header is run through the same decoder, with the launcher's size as the
    // second argument. Values that encodeHeader produced but the decoder would reject are caught
    // here with its reason, and the tool exits with 2.
    if (!decodeHeader(bytes.data(), launcher.size(), check, why)) {
        std::fprintf(stderr, "lumo-pack: %s\n", why.c_str());
        return 2;
    }

    // The layout is launcher, then header, then archive. The stream state tested after close
    // covers failures to open and to write alike, and chmod 0755 makes the result executable.
    std::ofstream output(argv[5], std::ios::binary | std::ios::trunc);
    output.write(launcher.data(), std::streamsize(launcher.size()));
    output.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    output.write(archive.data(), std::streamsize(archive.size()));
    output.close();
    if (!output || ::chmod(argv[5], 0755) != 0) {
        std::fprintf(stderr, "lumo-pack: cannot write %s: %s\n", argv[5], std::strerror(errno));
        return 1;
    }
    return 0;
}
