#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// What happens to the open room when a room page goes away.
enum class SelectionRelease { keep, selectFallback, clear };

// `next`: the room of the topmost room page left, or none.
SelectionRelease selectionAfterRelease(const std::optional<QString>& next, const QString& released,
                                       const std::optional<QString>& selected);

} // namespace tolvik
