/*
 * Parses any bytes as a semantic version and traps if a parsed version does not compare equal to
 * itself. Parse failures are ignored, and the raw text is also checked with isVersionLower against
 * newGenerationThreshold.
 */
#include "core/semver.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    const QByteArray text = lumo::fuzz::bytesOf(data, size);
    try {
        const semver::version version = semver::parse(std::string_view(text.constData(), size));
        if (semver::compare(version, version) != 0)
            __builtin_trap();
    } catch (const std::exception&) {
        // Not a version.
    }
    (void)lumo::isVersionLower(lumo::newGenerationThreshold, QString::fromUtf8(text));
    return 0;
}
