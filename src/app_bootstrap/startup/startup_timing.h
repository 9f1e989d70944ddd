#pragma once

#include <optional>

namespace tolvik {

// Start-up timing for the first-frame probe.
namespace startup_timing {

// Call first thing in main().
void markMainEntered();
// Milliseconds since the kernel started this process (from /proc/self/stat,
// whose start time has the kernel's tick resolution, usually 10 ms), or
// nothing where that cannot be read.
std::optional<double> millisSinceProcessStart();
// Milliseconds since markMainEntered().
double millisSinceMainEntered();

} // namespace startup_timing
} // namespace tolvik
