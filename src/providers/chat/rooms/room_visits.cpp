#include "providers/chat/rooms/room_visits.h"

namespace tolvik {

SelectionRelease selectionAfterRelease(const std::optional<QString>& next, const QString& released,
                                       const std::optional<QString>& selected)
{
    if (selected != released)
        return SelectionRelease::keep;
    if (next == released)
        return SelectionRelease::keep;
    if (!next)
        return SelectionRelease::clear;
    return SelectionRelease::selectFallback;
}

} // namespace tolvik
