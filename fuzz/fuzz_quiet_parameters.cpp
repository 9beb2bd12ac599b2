/*
 * Runs parseInstallOptions on any bytes; only a crash or sanitizer report counts.
 */
#include "core/install_options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    (void)lumo::parseInstallOptions(lumo::fuzz::bytesOf(data, size));
    return 0;
}
