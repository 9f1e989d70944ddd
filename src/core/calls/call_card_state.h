#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Whether a call session is over, from what its snapshots say. The call card and the sweep of
// orphaned calls ask the same test.
struct CallCardState
{
    // An ended-at that is not empty, or a terminal status ("ended", "cancelled", "declined",
    // "missed", "no_answer").
    static bool isTerminal(const std::optional<QString>& endedAt, const std::optional<QString>& status);
    // True once terminal (an ended call never comes back through this rule); false on "ongoing";
    // else the previous flag, which may stay undecided.
    static std::optional<bool> resolveEnded(std::optional<bool> previous, const std::optional<QString>& endedAt,
                                            const std::optional<QString>& status);
};

} // namespace tolvik
