#pragma once

#include "models/chat/chat_message.h"
#include "models/chat/chat_room.h"
#include "models/user/user_status.h"
#include "providers/chat/chat_list_ticks_notifier.h"
#include "utils/json/json.h"
#include "widgets/chat_list/chat_list_row.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
template <typename T>
class ComputedNotifier;

inline const QString kChatListDraftPrefix = QStringLiteral("Draft: ");
inline const QString kChatListHiddenPreview = QStringLiteral("Earlier discussion \u2014 not shared with you");

// The parts of an unsent draft joined with " + ": the cleaned text, then
// "[Photo]", "[Video]", "[Audio]" or "[File]" per attachment. Empty: no draft.
QString chatListDraftPreview(const QString& text, const QList<Json>& attachments);

// The tick before a room's preview, or none: only outside drafts and hidden
// previews, on a last message with content that is known ticked or the viewer's own.
// `ownStatus`, the delivery state of the viewer's last message as the room holds it,
// decides first, so the row says what the room's bubble says: a clock while it is
// pending, the failure mark when it failed, and never a tick below its own state.
std::optional<ChatListMarker> chatListTickMarker(const std::optional<ChatListTick>& tick, bool ownLastMessage,
                                                 bool draft, bool previewHidden, bool hasContent,
                                                 std::optional<MessageStatus> ownStatus = std::nullopt);

// The delivery state of the room's last message when the room holds it and the viewer sent it.
std::optional<MessageStatus> chatListOwnLastStatus(const ChatRoom& room, const QList<ChatMessage>& held,
                                                   const std::optional<QString>& viewerId);

// "Ask" beside desk rooms of a website embed, "Team" beside its team rooms.
std::optional<QString> chatListRoomTag(const ChatRoom& room);

// The presence dot's fill.
QColor chatListPresenceColor(UserStatus status);

struct ChatListItemOptions
{
    ChatRoom room;
    UserStatus status = UserStatus::offline;
    QWidget* threadToggle = nullptr; // taken over
    std::function<void()> onThreadToggle;
    bool archived = false;
    bool active = false;
    std::function<void(const QString& roomId)> onOpen;
    std::function<QCoro::Task<void>(const ChatRoom& room, QPoint globalPos)> onMenu;
    std::function<void(const ChatRoom& room)> onAvatar;
};

// One room's row in the conversations sidebar: decides what the row says
// about the room from the chat state and draws it with a ChatListRow.
class ChatListItem : public QWidget
{
public:
    ChatListItem(StateContainer& state, ChatListItemOptions options, QWidget* parent = nullptr);
    ~ChatListItem() override;

    ChatListRow* row() const { return _row; }
    QString title() const { return _title; }
    QString preview() const { return _preview; }
    bool isDraft() const { return _draft; }
    bool showsPersonAvatar() const { return _personAvatar; }
    bool showsPresence() const { return _presence; }
    UserStatus status() const { return _options.status; }
    // Takes a new room or status; recomputes what the row says.
    void setRoom(const ChatRoom& room, UserStatus status);

private:
    void rebuild();
    void followSenderLabel();

    QPointer<StateContainer> _state;
    std::unique_ptr<ComputedNotifier<QString>> _senderLabel; // the last message's sender, as the viewer knows it
    std::optional<MessageStatus> _ownLastStatus;
    ChatListItemOptions _options;
    QVBoxLayout* _column = nullptr;
    ChatListRow* _row = nullptr;
    QString _title;
    QString _preview;
    bool _draft = false;
    bool _personAvatar = false;
    bool _presence = false;
};

} // namespace tolvik
