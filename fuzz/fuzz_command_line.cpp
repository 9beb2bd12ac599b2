/*
 * Hands any input, decoded as UTF-8, to splitCommandLine; only a crash or sanitizer report counts
 * as a finding.
 */
#include "fuzz/fuzz_support.h"
#include "platform/process_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    (void)lumo::platform::splitCommandLine(QString::fromUtf8(lumo::fuzz::bytesOf(data, size)));
    return 0;
}
