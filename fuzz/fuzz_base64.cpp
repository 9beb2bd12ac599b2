#include "core/base64.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    try {
        const QByteArray decoded = lumo::decodeBase64(lumo::fuzz::bytesOf(data, size));
        // Four characters never give more than three bytes.
        if (decoded.size() > static_cast<qsizetype>(size / 4 * 3 + 3))
            __builtin_trap();
    } catch (const std::exception&) {
        // Refusing the text is a correct answer.
    }
    return 0;
}
