/*
 * Parses any bytes as a PayloadDocument and, only when that succeeds, looks up two fixed paths and
 * the bare path "//"; only crashes count.
 */
#include "core/xml_document.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    lumo::PayloadDocument document;
    if (document.parse(lumo::fuzz::bytesOf(data, size))) {
        (void)document.valueAt("fileid/mpid");
        (void)document.valueAt("fileid/timestamp");
        (void)document.valueAt("//");
    }
    return 0;
}
