/*
 * Normalizes any UTF-8 text as a repository address. An accepted address must end in a slash and
 * have an https, http or file scheme. Both it and the raw text then go through maskedUrl.
 */
#include "core/repository_url.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    const QString text = QString::fromUtf8(lumo::fuzz::bytesOf(data, size));
    const std::optional<QString> url = lumo::normalizeRepositoryUrl(text);
    if (url) {
        // What is kept is always a usable repository address.
        if (!url->endsWith(u'/') ||
            !(lumo::isHttpsUrl(*url) || lumo::isHttpUrl(*url) || lumo::isFileUrl(*url)))
            __builtin_trap();
        (void)lumo::maskedUrl(*url);
    }
    (void)lumo::maskedUrl(text);
    return 0;
}
