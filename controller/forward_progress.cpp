#include "controller/forward_progress.h"

#include <algorithm>
#include <cstdio>

namespace lumo {

std::optional<int> ForwardProgress::advance(int percent, int maximum) {
    // A value past the maximum shows as the maximum, so the text never says more than the bar.
    const int capped = std::min(percent, maximum);
    if (value < capped) {
        value = capped;
        return value;
    }
    std::fprintf(stderr, "Skipped progress bar value: %d\n", percent);
    std::fflush(stderr);
    return std::nullopt;
}

} // namespace lumo
