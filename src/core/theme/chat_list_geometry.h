#pragma once

#include <algorithm>

namespace tolvik {

// Indentation of the room list's rows, in logical pixels.
struct ChatListGeometry
{
    static constexpr int kPlainRowInset = 16;

    // Thread rows step in by 12 per level below the first, down to depth 3.
    static constexpr int threadRowInset(int depth) { return 36 + 12 * (std::clamp(depth, 1, 3) - 1); }
};

} // namespace tolvik
