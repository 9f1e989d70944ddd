#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What happens to the open room when a room page goes away.
enum class SelectionRelease { keep, selectFallback, clear };

// `next`: the room of the topmost room page left, or none.
SelectionRelease selectionAfterRelease(const std::optional<QString>& next, const QString& released,
                                       const std::optional<QString>& selected);

// The read position each room had when its current visit began (the room
// screen draws its unread divider there), and how many panes besides the open
// room show each room.
class RoomVisits
{
public:
    // The room's highest known read sequence, 0 when unknown.
    using ReadSeqOf = std::function<qint64(const QString& roomId)>;

    explicit RoomVisits(ReadSeqOf readSeqOf) : _readSeqOf(std::move(readSeqOf)) {}
    RoomVisits(const RoomVisits&) = delete;
    RoomVisits& operator=(const RoomVisits&) = delete;

    // Pins the room's read sequence; unknown or 0 leaves no pin. With
    // `replace` false an existing pin stays.
    void pinVisitReadSeq(const QString& roomId, bool replace = true);
    std::optional<qint64> visitReadSeq(const QString& roomId) const;

    // One more pane shows the room until the returned function is called
    // (later calls of it do nothing).
    std::function<void()> showRoomOnScreen(const QString& roomId);
    bool isOnScreen(const QString& roomId) const { return _onScreenCounts.contains(roomId); }

    // Sign-out: pins and panes of the previous account go.
    void clear();

private:
    ReadSeqOf _readSeqOf;
    QHash<QString, qint64> _visitReadSeqByRoom;
    QHash<QString, int> _onScreenCounts;
    // Releases handed out before a clear must not touch the new counts.
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
};

} // namespace tolvik
