#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QVBoxLayout;
class QWidget;

namespace tolvik {

class CallingBanner;
class ChatDetailScreen;
class ChatHeader;
struct ChatHeaderInputs;
class PinnedMessageBar;
class PinnedMessagesPanel;
class RoomCalls;
class RoomSideSlot;
struct RoomInfoOptions;
struct RoomSidePlan;

// The top of the room screen: its header and what the header opens (room info, scheduling, the
// pinned bar and panel), the calling banner, a thread's comment notices and, on the primary
// screen, the side slot and the room's calls. It lives as long as its screen.
class RoomHeaderArea : public QObject
{
public:
    explicit RoomHeaderArea(ChatDetailScreen& screen);

    // The side slot and the calls only on the primary screen.
    ChatHeader* header() const { return _header; }
    RoomSideSlot* sideSlot() const { return _sideSlot; }
    // Calls placed from the room and its meetings.
    RoomCalls* roomCalls() const { return _calls; }
    // The header's own column, which a live meeting's frame borrows on narrow windows.
    QVBoxLayout* headerHome() const { return _headerHome; }
    CallingBanner* callingBanner() const { return _callingBanner; }
    // Shows the header `room` brings before the screen is laid out for it, so the
    // first room's column is placed once, under it.
    void showHeaderFor(const ChatRoom& room);
    // The pinned bar under the header and the header's pinned panel.
    PinnedMessageBar* pinnedBar() const { return _pinnedBar; }
    PinnedMessagesPanel* pinnedPanel() const;
    void togglePinnedPanel();

private:
    friend class ChatDetailScreen;

    QWidget* buildHeader(QWidget* parent);
    void wireHeader();
    void refreshHeader(const ChatRoom& room, const QList<ChatParticipant>& participants);
    ChatHeaderInputs headerInputsFor(const ChatRoom& room, const QList<ChatParticipant>& participants) const;
    // While no room is shown, the hidden header builds its parts for a listed room, so the
    // first room of that kind only sets their texts.
    // Returns the plan of the slot for that room (none without a side slot or a listed room).
    std::optional<RoomSidePlan> prepareHeaderParts();
    void toggleContactInfo(const ChatRoom& room);
    // What the room info panel does from this screen.
    RoomInfoOptions roomInfoOptions();
    void openSchedulePanel(const ChatRoom& room);
    bool schedulingOffered() const;
    void refreshCallingBanner();
    // The comment notices under a thread that discusses a document comment.
    void refreshDocCommentNotices(const ChatRoom& room);
    QWidget* buildPinnedViews(QWidget* parent);
    void refreshPinnedViews(const ChatRoom& room);
    void unpinFromPanel(const QString& messageId);
    // A link in a pinned message: beside the chat when the layout allows it, else at its own page.
    void openBodyLink(const QString& link);

    ChatDetailScreen& _screen;
    QVBoxLayout* _docNoticesHome = nullptr;
    QPointer<QWidget> _docNotices;
    std::optional<QString> _docNoticesRoomId;
    ChatHeader* _header = nullptr;
    QVBoxLayout* _headerHome = nullptr;
    RoomCalls* _calls = nullptr;
    CallingBanner* _callingBanner = nullptr;
    RoomSideSlot* _sideSlot = nullptr;
    PinnedMessageBar* _pinnedBar = nullptr;
    QVBoxLayout* _pinnedHome = nullptr;
    QPointer<QWidget> _pinnedPanel; // a PinnedMessagesPanel
};

} // namespace tolvik
