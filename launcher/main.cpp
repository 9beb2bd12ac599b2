// The first thing that runs of a packaged program: finds the bundle appended to this file,
// keeps it unpacked once per version in a folder nobody else may write, and runs the program
// with the C library and loader it was built with, so that it starts on systems older or newer
// than the one that built it.

#include "launcher/bundle_format.h"
#include "launcher/elf_image.h"
#include "launcher/unpacked_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lumo::launcher;

// The launcher links nothing of Qt, so the platform layer's own-path helper is not at hand.
std::string ownPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0)
            return {};
        if (std::size_t(length) < buffer.size())
            return std::string(buffer.data(), std::size_t(length));
        if (buffer.size() >= 1024 * 1024)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

int failWith(const std::string& name, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
    return 127;
}

} // namespace

int main(int argc, char** argv) {
    const std::string package = ownPath();
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const std::string shownName = argc > 0 ? (slash ? slash + 1 : argv[0]) : "launcher";
    const int file = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
    if (package.empty() || file < 0)
        return failWith(shownName,
                        "cannot read its own file: " + std::string(std::strerror(errno)));

    BundleHeader header;
    std::string why;
    const std::optional<std::uint64_t> imageEnd = elfImageEnd(file);
    unsigned char headerBytes[bundleHeaderSize];
    if (!imageEnd ||
        ::pread(file, headerBytes, sizeof(headerBytes), off_t(*imageEnd)) !=
            ssize_t(sizeof(headerBytes)) ||
        !decodeHeader(headerBytes, *imageEnd, header, why))
        return failWith(shownName, "this file is damaged: " + (why.empty() ? "no bundle" : why));

    const std::string cache = cacheFolder(why);
    if (cache.empty())
        return failWith(shownName, why);
    const std::string folder =
        cache + '/' + header.program + '-' + hexOf(header.sha256.data(), header.sha256.size());
    // Held before it is checked: a copy cannot be removed between the check and the start.
    int held = holdCopy(folder);
    if (held < 0 || !isIntact(folder)) {
        // A copy that is there but not as it was left is never run: it goes, and a fresh one
        // takes its place. A new version replaces the ones before it nobody is running.
        if (held >= 0)
            ::close(held);
        if (!discard(folder, why))
            return failWith(shownName, why);
        if (!unpackInto(file, header, folder, why))
            return failWith(shownName, why);
        held = holdCopy(folder);
        if (held < 0)
            return failWith(shownName, "cannot open " + folder + ": " + std::strerror(errno));
        removeUnusedCopies(cache, header.program, folder);
    }
    ::close(file);

    // The program learns which file the user started: what was appended to it (an installer's
    // stamp) is read from there, and a restart starts that file again.
    ::setenv("LUMO_PACKAGE_FILE", package.c_str(), 1);
    const std::string loader = folder + "/bin/" + header.program;
    const std::string libraries = folder + "/lib";
    const std::string program = folder + "/libexec/" + header.program;
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(loader.c_str()));
    arguments.push_back(const_cast<char*>("--library-path"));
    arguments.push_back(const_cast<char*>(libraries.c_str()));
    arguments.push_back(const_cast<char*>("--argv0"));
    arguments.push_back(argc > 0 ? argv[0] : const_cast<char*>(header.program.c_str()));
    arguments.push_back(const_cast<char*>(program.c_str()));
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(loader.c_str(), arguments.data());
    return failWith(shownName, "cannot start " + loader + ": " + std::strerror(errno));
}
