#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;

// The visits of rooms in the chat holder: the read position pinned when a visit begins, whether
// the visit caught up, the panes showing a room, scroll offsets, and what a room left two
// switches ago lets go of.
class OpenRoomVisits final
{
public:
    // A room left two switches ago keeps this many of its newest cached rows: what a first open shows.
    static constexpr int kLeftRoomRows = 50;

    OpenRoomVisits(ChatNotifier& chat, ChatSteps& steps);
    OpenRoomVisits(const OpenRoomVisits&) = delete;
    OpenRoomVisits& operator=(const OpenRoomVisits&) = delete;

    // The read sequence pinned when the room's current visit began, or none.
    std::optional<qint64> visitReadSeq(const QString& roomId) const;
    // One more pane shows the room until the returned function runs (once).
    std::function<void()> showRoomOnScreen(const QString& roomId);
    bool isRoomOnScreen(const QString& roomId) const { return _onScreenCounts.contains(roomId); }
    void saveScrollPosition(const QString& roomId, double offset);
    std::optional<double> getScrollPosition(const QString& roomId) const;

    // The opening's steps of a visit.
    void startRoomVisit(const QString& roomId);
    // On a switch to `opening`: the room left at the switch before lets go of the holders its
    // screen read, and of its older cached rows unless it was left scrolled back.
    void letGoOfRoomLeftBefore(const QString& opening);
    void pinVisitReadSeq(const QString& roomId, bool replace = true);
    void markVisitCaughtUp(const QString& roomId);

private:

    ChatNotifier& _chat;
    ChatSteps& _steps;
    // The room opened last (a clear in between leaves it so) and the one opened before it.
    std::optional<QString> _lastOpenedRoomId;
    std::optional<QString> _lastLeftRoomId;
    QHash<QString, qint64> _visitReadSeqByRoom;
    QHash<QString, int> _onScreenCounts;
};

} // namespace tolvik
