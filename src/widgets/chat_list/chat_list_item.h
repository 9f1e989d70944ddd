#pragma once

#include "models/agents/agent_activity.h"
#include "models/chat/messages/chat_list_tick.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/user/user.h"
#include "models/user/user_status.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"
#include "widgets/chat_list/chat_list_row.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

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

// The thread toggle at the end of a room's row: whether the room's threads are
// unfolded and what their unread pip says.
struct ChatListThreadToggleValue
{
    bool expanded = false;
    qint64 unreadCount = 0;
    bool mention = false;

    bool operator==(const ChatListThreadToggleValue&) const = default;
};

// Everything one room's row shows, computed by its owner.
struct ChatListItemValue
{
    QString roomId;
    QString title;
    std::optional<QString> tag;
    std::optional<RoomMirror> mirror;
    QString preview;
    bool draft = false;         // the preview is the unsent draft, read after "Draft: "
    bool previewHidden = false; // the lock instead of a tick
    std::optional<ChatListMarker> marker;
    QString time;
    // Replace the preview line: someone typing, else what the room's agents do.
    std::optional<QString> typingText;
    std::optional<QString> agentText;
    bool agentNeedsYou = false;
    int unreadCount = 0;
    int mentionCount = 0;
    bool pinned = false;
    bool muted = false;
    bool active = false;
    bool archived = false;
    // Avatar: the person for a direct room with a peer, else the room's own.
    bool personAvatar = false;
    QString peerId;
    QString avatarUrl;
    ChatListAvatarConfig roomAvatar;
    bool presence = false;
    UserStatus status = UserStatus::offline;
    std::optional<ChatListThreadToggleValue> threadToggle;

    bool operator==(const ChatListItemValue&) const = default;
};

// What a room's row is computed from: the room and what the holders say about it.
struct ChatListItemInputs
{
    ChatRoom room;
    std::optional<QString> viewerId;
    QList<ChatParticipant> participants;
    const QHash<QString, User>* users = nullptr;
    std::optional<QString> ownAssistantTitle;
    QString draftText;
    QList<Json> draftAttachments;
    bool previewHidden = false;
    QString senderLabel;
    std::optional<ChatListTick> tick;
    std::optional<MessageStatus> ownLastStatus;
    QStringList typing;
    std::optional<AgentActivity> agents;
    bool pinned = false;
    bool active = false;
    bool archived = false;
    UserStatus status = UserStatus::offline;
    std::optional<ChatListThreadToggleValue> threadToggle;
    Instant now;
};

// The row's value: the time of the later of the last message and the viewer's own
// activity; the draft, else the hidden preview, else the room's own preview.
ChatListItemValue chatListItemValue(const ChatListItemInputs& inputs);

// Opens a room's menu at the global position; completes when it has closed.
using ChatListItemMenu = std::function<QCoro::Task<void>(const QString& roomId, QPoint globalPos)>;

class ChatListThreadToggle;

// One room's row in the conversations sidebar: draws the value it is given
// with a ChatListRow and tells taps by room id (signals). Reads no state of its own.
// A new value is drawn in place: the row, the avatar, the activity line and
// the thread toggle are kept and take the new inputs.
class ChatListItem : public QWidget
{
    Q_OBJECT

public:
    explicit ChatListItem(QWidget* parent = nullptr);
    ~ChatListItem() override;

    // Draws the value; an equal value changes nothing.
    void setValue(const ChatListItemValue& value);
    const ChatListItemValue& value() const { return _value; }
    // How many values the row has drawn.
    int drawCount() const { return _draws; }

    ChatListRow* row() const { return _row; }
    QString roomId() const { return _value.roomId; }
    QString title() const { return _value.title; }
    QString preview() const { return _value.preview; }
    bool isDraft() const { return _value.draft; }
    bool showsPersonAvatar() const { return _value.personAvatar; }
    bool showsPresence() const { return _value.presence; }
    UserStatus status() const { return _value.status; }
    // The secondary click's menu; none: a secondary click passes through.
    void setContextMenu(ChatListItemMenu menu);

Q_SIGNALS:
    void opened(const QString& roomId);
    void avatarTapped(const QString& roomId);
    void threadToggleTapped(const QString& roomId);

private:
    void draw();
    QWidget* drawActivityLine();
    QWidget* drawAvatar();
    std::function<QCoro::Task<void>(QPoint)> rowMenu() const;

    ChatListItemMenu _menu;
    ChatListItemValue _value;
    QVBoxLayout* _column = nullptr;
    ChatListRow* _row = nullptr;
    QWidget* _avatarFrame = nullptr; // the row's leading widget
    QWidget* _presenceDot = nullptr;
    QPointer<QLabel> _activityLine;
    QPointer<ChatListThreadToggle> _threadToggle;
    int _draws = 0;
};

} // namespace tolvik
