/*
 * Runs parseProgress over any bytes, starting from a percentage of 0, and traps when it leaves the
 * percentage below zero.
 */
#include "controller/package_manager_driver.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::fuzz::prepareProcess();
    int percent = 0;
    std::mutex lock;
    lumo::parseProgress(lumo::fuzz::bytesOf(data, size), percent, lock);
    if (percent < 0)
        __builtin_trap(); // progress only ever rises from 0
    return 0;
}
