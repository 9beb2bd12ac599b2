#pragma once

#include <optional>

namespace lumo {

// The installation's progress as a window shows it: it never moves back, whatever the steps
// report. A value that is not above the one shown is dropped with a line on standard error.
class ForwardProgress {
public:
    // The value to show for `percent` (capped at `maximum`), or nothing when it is dropped.
    std::optional<int> advance(int percent, int maximum = 100);
    // -1 until a first value is shown.
    int shown() const { return value; }

private:
    int value = -1;
};

} // namespace lumo
