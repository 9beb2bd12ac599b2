/*
 * Checks that firstTokenOfChecksumText, run on any bytes with its flag both false and true, never
 * returns a token holding a space, newline or carriage return.
 */
#include "fuzz/fuzz_support.h"
#include "repository/bootstrap_verification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    const QByteArray bytes = lumo::fuzz::bytesOf(data, size);
    for (const bool cutShort : {false, true}) {
        const QString token = lumo::firstTokenOfChecksumText(bytes, cutShort);
        if (token.contains(u' ') || token.contains(u'\n') || token.contains(u'\r'))
            __builtin_trap();
    }
    return 0;
}
