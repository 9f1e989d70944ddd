#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/composer/message_input_state.h"
#include "screens/chat/message_editing.h"
#include "screens/chat/room_media_auto_save.h"
#include "screens/chat/room_mirror_notice.h"
#include "utils/async/next_turn_call.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QResizeEvent;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace tolvik {

struct RoomInfoOptions;

class AgentActivityClock;
class ChatDropOverlay;
class ChatHeader;
struct ChatHeaderInputs;
class ChatMessageActions;
class ChatNodeSource;
class ComposerReplyBar;
class ComposerReplyTarget;
class MessageSelectionBar;
class RoomSelection;
struct MessageActionDeps;
struct SelectionMenuRow;
class MessageListView;
class MessageOptionsSheet;
struct MessageListInputs;
struct MessageOptionsActions;
struct RoomMediaSetup;
struct MessageOptionsRequest;
class PanelRoute;
class PinnedMessageBar;
class PinnedMessagesPanel;
class AgentBudgetStrip;
class RoomComposer;
class CallingBanner;
class LiveMeetingFrame;
class RoomCalls;
class RoomHeaderArea;
class RoomAreaFrames;
class RoomComposerArea;
class RoomDropArea;
class RoomMessageMenus;
class RoomSideSlot;
class RoomUnreadJumps;
struct RoomSidePlan;
class StartThreadToggle;
class StateContainer;
class StateNotifierBase;
struct RoomCallPorts;

// What the room screen reaches outside its window's state; every empty one is the process's own.
struct ChatDetailEnv
{
    // Tells presence and the gateway listener which room the user views (none: no room).
    std::function<void(const std::optional<QString>& roomId)> reportViewedRoom;
    // The server's last-read message of a room; none when unknown.
    std::function<QCoro::Task<std::optional<QString>>(QString roomId)> lastReadMessageId;
    // None: the window's own (`messageInputDepsFor`).
    std::optional<MessageInputState::Deps> composerDeps;
    // Shows a short notice for `ms`; none: the window's snack bar.
    std::function<void(const QString& text, int ms)> notice;
    // Adjusts what the message actions reach (empty members take the window's own).
    std::function<void(MessageActionDeps& deps)> messageActions;
    // The calls and meetings of the room; none: the process's services.
    std::shared_ptr<const RoomCallPorts> calls;
    // The server's pinned messages of a room (throws when refused); none: the chat service.
    std::function<QCoro::Task<QList<ChatMessage>>(QString roomId)> pinnedMessages;
    // The media preview in caption mode; none: captions of sent media cannot be edited here yet.
    std::function<void(CaptionEditRequest request)> openCaptionEditor;
    // How received media are saved while the room is open; empty: the device's own.
    RoomMediaAutoSaveDeps mediaAutoSave;
};

struct MentionSeatingOutcome;
struct UnseatedMention;

// One part per mention, its label and why it was not seated, joined with ", ".
QString unseatedMentionsText(const QList<UnseatedMention>& mentions);

// What the room screen says with no room open.
QString chatNoRoomTitle();
QString chatNoRoomMessage();

// The pane of one conversation. It takes no room: it shows the chat state's
// selected room (or the last one, until that leaves the active workspace),
// its transcript or the loading, empty and error states, and the composer,
// which sends through the pane's node source. Only the primary pane reports
// the viewed room. Each room's scroll offset is saved when it is left and
// restored when it is shown again.
class ChatDetailScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ChatDetailScreen(StateContainer& state, ChatDetailEnv env = {}, QWidget* parent = nullptr);
    ~ChatDetailScreen() override;

    bool isPrimary() const { return _primary; }
    std::optional<ChatRoom> shownRoom() const { return _shown; }
    std::optional<QString> currentRoomId() const { return _currentRoomId; }
    // "list", "error", "empty", "skeleton", "draft" (a new chat's body), or "none" without a room.
    QString areaShowing() const;
    MessageListView* messageList() const { return _list; }
    RoomComposer* composer() const { return _composer; }
    // Paints the room's header, transcript and composer once, offscreen, ahead of
    // the first room (idle time), and lays them out hidden where a room puts them
    // once the screen is `heightWithRoom` tall (none: as tall as now): that room then
    // finds them styled and laid out and their fonts and icons drawn before.
    void prepareFirstRoom(std::optional<int> heightWithRoom = std::nullopt);
    std::optional<QString> blockedText() const;
    // The composer's send, as the composer calls it.
    void sendFromComposer(QString text, MessageType type, RoomSendOptions options);
    // The reply target, thread starts, media preview and the notices after a send (room_composer_area.h).
    RoomComposerArea& composerArea() const { return *_composerArea; }
    // The drop overlay and the mirror notice (room_drop_area.h).
    RoomDropArea& dropArea() const { return *_dropArea; }
    // What stands in for or around the transcript: a draft's body, a live meeting, a kept room (room_area_frames.h).
    RoomAreaFrames& areaFrames() const { return *_frames; }

    // Whether the window holds chat state (a signed-in window; tests may have none).
    bool hasChatHolder() const;
    QList<ChatParticipant> participantsFor(const ChatRoom& room) const;

    // The display name used where a room has none: its first participant's in a direct room, else "Group Call".
    static QString displayNameOf(const ChatRoom& room, const QList<ChatParticipant>& participants);

    // Unread anchor, mention walk and jumps (room_unread_jumps.h).
    RoomUnreadJumps& unreadJumps() const { return *_unread; }

    // A switch to a room whose rows are still being read keeps the last frame
    // on screen (the screen's paints held) until they are in, at most
    // kFirstFrameHoldMs: the room's first painted frame shows its transcript,
    // not a skeleton flashed before it. Everything else switches at once.
    static constexpr int kFirstFrameHoldMs = 150;
    bool holdsFirstFrame() const { return _holdingFrame; }
    // How many times the screen was drawn, for tests that check a switch's cost.
    int drawings() const { return _drawings; }

    // The header, the pinned views and the side panel (room_header_area.h).
    RoomHeaderArea& headerArea() const { return *_headerArea; }

Q_SIGNALS:
    // Hooks of the header whose panels are their own features.
    void searchRequested();
    void pinnedRequested();
    void roomInfoRequested(const ChatRoom& room);

public:
    // A message's options, hover actions, selection, editing and quotes (room_message_menus.h).
    RoomMessageMenus& messageMenus() const { return *_menus; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showNotice(const QString& text, int ms);
    void redrawLater();
    QList<ChatMessage> currentRoomRows() const;

    NextTurnCall _redrawLater{this, [this] { draw(); }};

    // The time agent rows are judged at, and the timer that moves it when a running reply turns stale.
    Instant agentActivityNow(const QList<ChatMessage>& roomRows);
    std::unique_ptr<AgentActivityClock> _agentClock;

    void draw();
    void holdFirstFrame();
    void releaseFirstFrame();
    bool _holdingFrame = false;
    // The header waits for the held frame too: the room's rows change what it offers.
    bool _headerHeld = false;
    QTimer* _holdCap = nullptr;
    void onChatChanged(const std::optional<QString>& previous, const ChatRoom& room);
    std::optional<QString> postBlockedReason(const ChatRoom& room, const std::optional<QString>& userId) const;
    void refreshAgentStop(const ChatRoom& room, const QList<ChatMessage>& transcript,
                          const std::optional<QString>& userId);
    // `synced`: an empty transcript means an empty room, not one still loading.
    void buildMessageArea(const ChatRoom& room, const QList<ChatMessage>& transcript,
                          const QList<ChatParticipant>& participants, bool synced,
                          const std::optional<QString>& postBlocked);
    // A pending thread's source message, drawn above its rows until the thread exists.
    std::optional<ChatMessage> heldAnchorOf(const ChatRoom& room);
    // The room's rows of the last transcript, and those the list shows: kept while
    // the transcript, the room and the agent clock stay, so the list is handed the
    // same lists and plans nothing again.
    struct AreaRows
    {
        QList<ChatMessage> transcript;
        QString roomId;
        std::optional<QString> sourceMessageId; // of a thread
        std::optional<Instant> agentNow;
        QList<ChatMessage> roomRows;
        QList<ChatMessage> visible;
    };
    AreaRows _areaRows;
    void saveOffsetOf(const QString& roomId);



    StateContainer& _state;
    // The window's state may go first when the whole window is torn down (the app quitting).
    QPointer<StateContainer> _stateAlive;
    ChatDetailEnv _env;
    std::shared_ptr<ChatNodeSource> _source;
    bool _primary = false;
    bool _drawing = false;
    int _drawings = 0;
    // A holder whose change redraws the screen: how often it changed, and how often
    // when the last drawing began. A change told after a drawing saw it draws nothing again.
    struct DrawInput
    {
        QPointer<StateNotifierBase> source;
        std::function<void()> freshen; // brings a computed value up to date
        quint64 changes = 0;
        quint64 drawnAt = ~quint64(0); // nothing drawn yet
    };
    std::vector<std::unique_ptr<DrawInput>> _drawInputs;
    static bool drewWith(const DrawInput& input);
    // The holders a pending thread's source is read from, while listened to (they go with the account).
    QPointer<QObject> _heldCacheWatched;
    QPointer<QObject> _heldKeptWatched;
    std::optional<QString> _currentRoomId;
    std::optional<ChatRoom> _retained;
    std::optional<ChatRoom> _shown;
    std::unique_ptr<RoomUnreadJumps> _unread;
    std::unique_ptr<RoomHeaderArea> _headerArea;
    std::unique_ptr<RoomMessageMenus> _menus;
    std::unique_ptr<RoomComposerArea> _composerArea;
    std::unique_ptr<RoomDropArea> _dropArea;
    std::unique_ptr<RoomAreaFrames> _frames;

    QWidget* _body = nullptr;
    QWidget* _noRoom = nullptr;
    QStackedLayout* _area = nullptr;
    MessageListView* _list = nullptr;
    QWidget* _errorState = nullptr;
    QWidget* _emptyText = nullptr;
    QWidget* _skeleton = nullptr;
    RoomComposer* _composer = nullptr;
    AgentBudgetStrip* _budgetStrip = nullptr;
    AliveToken _alive;
};

} // namespace tolvik
