#include "providers/chat/room_visits.h"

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

void RoomVisits::pinVisitReadSeq(const QString& roomId, bool replace)
{
    if (!replace && _visitReadSeqByRoom.contains(roomId))
        return;
    const qint64 seq = _readSeqOf ? _readSeqOf(roomId) : 0;
    if (seq < 1)
        _visitReadSeqByRoom.remove(roomId);
    else
        _visitReadSeqByRoom.insert(roomId, seq);
}

std::optional<qint64> RoomVisits::visitReadSeq(const QString& roomId) const
{
    const auto it = _visitReadSeqByRoom.constFind(roomId);
    if (it == _visitReadSeqByRoom.cend())
        return std::nullopt;
    return *it;
}

std::function<void()> RoomVisits::showRoomOnScreen(const QString& roomId)
{
    ++_onScreenCounts[roomId];
    const std::weak_ptr<int> generation = _generation;
    const int taken = *_generation;
    auto released = std::make_shared<bool>(false);
    return [this, roomId, generation, taken, released] {
        if (*released)
            return;
        *released = true;
        const std::shared_ptr<int> current = generation.lock();
        if (!current || *current != taken)
            return;
        const auto it = _onScreenCounts.find(roomId);
        if (it == _onScreenCounts.end())
            return;
        if (*it <= 1)
            _onScreenCounts.erase(it);
        else
            --*it;
    };
}

void RoomVisits::clear()
{
    _visitReadSeqByRoom.clear();
    _onScreenCounts.clear();
    ++*_generation;
}

} // namespace tolvik
