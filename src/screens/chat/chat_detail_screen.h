#pragma once

#include "models/chat/chat_message.h"
#include "models/chat/chat_participant.h"
#include "models/chat/chat_room.h"
#include "providers/chat/message_input_state.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace tolvik {

class ChatNodeSource;
class MessageListView;
class RoomComposer;
class StateContainer;

// What the room screen reaches outside its window's state; every empty one is the process's own.
struct ChatDetailEnv
{
    // Tells presence and the gateway listener which room the user views (none: no room).
    std::function<void(const std::optional<QString>& roomId)> reportViewedRoom;
    // The server's last-read message of a room; none when unknown.
    std::function<QCoro::Task<std::optional<QString>>(QString roomId)> lastReadMessageId;
    // None: the window's own (`messageInputDepsFor`).
    std::optional<MessageInputState::Deps> composerDeps;
};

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
    std::optional<QString> lastReadMessageId() const { return _lastReadMessageId; }
    // "list", "error", "empty", "skeleton", or "none" without a room.
    QString areaShowing() const;
    MessageListView* messageList() const { return _list; }
    RoomComposer* composer() const { return _composer; }
    std::optional<QString> blockedText() const;
    // The composer's send, as the composer calls it.
    void sendFromComposer(QString text, MessageType type, RoomSendOptions options);

    // The display name used where a room has none: its first participant's in a direct room, else "Group Call".
    static QString displayNameOf(const ChatRoom& room, const QList<ChatParticipant>& participants);

private:
    void draw();
    void onChatChanged(const std::optional<QString>& previous, const ChatRoom& room);
    QList<ChatParticipant> participantsFor(const ChatRoom& room) const;
    std::optional<QString> postBlockedReason(const ChatRoom& room, const std::optional<QString>& userId) const;
    void buildMessageArea(const ChatRoom& room, const QList<ChatMessage>& transcript,
                          const QList<ChatParticipant>& participants, bool synced, bool selectedPresent,
                          const std::optional<QString>& postBlocked);
    void saveOffsetOf(const QString& roomId);
    void fetchLastSeen(const QString& roomId);
    bool hasChatHolder() const;

    StateContainer& _state;
    ChatDetailEnv _env;
    std::shared_ptr<ChatNodeSource> _source;
    bool _primary = false;
    bool _drawing = false;
    std::optional<QString> _currentRoomId;
    std::optional<ChatRoom> _retained;
    std::optional<ChatRoom> _shown;
    std::optional<QString> _lastReadMessageId;
    qint64 _openUnreadCount = 0;

    QWidget* _body = nullptr;
    QStackedLayout* _area = nullptr;
    MessageListView* _list = nullptr;
    QWidget* _errorState = nullptr;
    QWidget* _emptyText = nullptr;
    QWidget* _skeleton = nullptr;
    RoomComposer* _composer = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvik
