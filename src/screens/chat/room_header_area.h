#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace tolvik {

class CallingBanner;
class ChatDetailScreen;
struct ChatDetailEnv;
class ChatHeader;
struct ChatHeaderInputs;
class PinnedMessageBar;
class PinnedMessagesPanel;
class RoomCalls;
class RoomSideSlot;
struct RoomInfoOptions;
struct RoomSidePlan;
class StateContainer;

// The top of the room screen: its header and what the header opens (room info, scheduling, the
// pinned bar and panel), the calling banner, a thread's comment notices and, on the primary
// screen, the side slot and the room's calls. It lives as long as its screen and reads the
// screen's public face and what `Screen` gives.
class RoomHeaderArea : public QObject
{
public:
    struct Screen
    {
        ChatDetailScreen& screen;
        StateContainer& state;
        ChatDetailEnv& env;
        // The room on show, and whether the screen is drawing now.
        const std::optional<ChatRoom>& shown;
        const bool& drawing;
        // While the screen holds its first frame for a room, the header waits too (`headerHeld`).
        const bool& holdingFrame;
        bool& headerHeld;
        std::function<void(const QString& text, int ms)> showNotice;
    };

    explicit RoomHeaderArea(Screen screen);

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

    // The pieces the screen stands in its column, built as the screen builds (the side slot and
    // the calls only on the primary screen).
    QWidget* buildCallingBanner(QWidget* parent);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildPinnedViews(QWidget* parent);
    QVBoxLayout* buildDocNoticesHome();
    RoomSideSlot* buildSideSlot(QWidget* paneHost);
    RoomCalls* buildCalls();
    void wireHeader();
    void refreshHeader(const ChatRoom& room, const QList<ChatParticipant>& participants);
    // While no room is shown, the hidden header builds its parts for a listed room, so the
    // first room of that kind only sets their texts.
    // Returns the plan of the slot for that room (none without a side slot or a listed room).
    std::optional<RoomSidePlan> prepareHeaderParts();
    void refreshCallingBanner();
    // The comment notices under a thread that discusses a document comment.
    void refreshDocCommentNotices(const ChatRoom& room);
    void refreshPinnedViews(const ChatRoom& room);

private:
    ChatHeaderInputs headerInputsFor(const ChatRoom& room, const QList<ChatParticipant>& participants) const;
    void toggleContactInfo(const ChatRoom& room);
    // What the room info panel does from this screen.
    RoomInfoOptions roomInfoOptions();
    void openSchedulePanel(const ChatRoom& room);
    bool schedulingOffered() const;
    void unpinFromPanel(const QString& messageId);
    // A link in a pinned message: beside the chat when the layout allows it, else at its own page.
    void openBodyLink(const QString& link);

    Screen _s;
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
