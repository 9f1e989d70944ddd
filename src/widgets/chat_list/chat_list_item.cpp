#include "widgets/chat_list/chat_list_item.h"

#include "core/chat/chat_preview_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/agents/agent_activity.h"
#include "models/chat/chat_room_extensions.h"
#include "models/chat/room_list_preview.h"
#include "models/chat/seat_floor_rules.h"
#include "models/user/user.h"
#include "utils/format/chat_time_format.h"
#include "utils/json/json_read.h"
#include "widgets/chat_list/chat_list_threads.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/app_glyph.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kChatItemCheckGlyph = 0xE06C;
constexpr char32_t kChatItemClockGlyph = 0xE087;  // clock
constexpr char32_t kChatItemFailedGlyph = 0xE077; // alert-circle

// The person avatar with the presence dot at its bottom right; a tap opens the room's info.
class ChatItemAvatarFrame final : public QWidget
{
public:
    ChatItemAvatarFrame(QWidget* avatar, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        avatar->setParent(this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize s = avatar->sizeHint();
        avatar->setGeometry(0, 0, s.width(), s.height());
        setFixedSize(s);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return size(); }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// A 13-point dot ringed 2 points in the surface colour.
class ChatItemPresenceDot final : public QWidget
{
public:
    ChatItemPresenceDot(UserStatus status, QWidget* parent) : QWidget(parent), _status(status)
    {
        setFixedSize(13, 13);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentTokens().color(ColorRole::Surface));
        p.drawEllipse(rect());
        p.setBrush(chatListPresenceColor(_status));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

private:
    UserStatus _status;
};

QString chatItemAttachmentLabel(const Json& attachment)
{
    const QString type = JsonRead::text(attachment, "message_type").value_or(QString());
    if (type == QLatin1String("image"))
        return QStringLiteral("[Photo]");
    if (type == QLatin1String("video"))
        return QStringLiteral("[Video]");
    if (type == QLatin1String("audio"))
        return QStringLiteral("[Audio]");
    return QStringLiteral("[File]");
}

} // namespace

QString chatListDraftPreview(const QString& text, const QList<Json>& attachments)
{
    QStringList parts;
    const QString cleaned = text.trimmed().isEmpty() ? QString() : chatPreviewText(text);
    if (!cleaned.isEmpty())
        parts << cleaned;
    for (const Json& attachment : attachments)
        parts << chatItemAttachmentLabel(attachment);
    return parts.join(QStringLiteral(" + "));
}

std::optional<ChatListMarker> chatListTickMarker(const std::optional<ChatListTick>& tick, bool ownLastMessage,
                                                 bool draft, bool previewHidden, bool hasContent,
                                                 std::optional<MessageStatus> ownStatus)
{
    if (draft || previewHidden || !hasContent || (!tick && !ownLastMessage && !ownStatus))
        return std::nullopt;
    const QColor muted = withOpacity(currentTokens().color(ColorRole::TextSecondary), 0.9);
    if (ownStatus == MessageStatus::pending)
        return ChatListMarker{kChatItemClockGlyph, muted};
    if (ownStatus == MessageStatus::failed)
        return ChatListMarker{kChatItemFailedGlyph, currentTokens().color(ColorRole::Error)};
    std::optional<ChatListTick> shown = tick;
    if (ownStatus == MessageStatus::read)
        shown = ChatListTick::read;
    else if (ownStatus == MessageStatus::delivered && shown != ChatListTick::read)
        shown = ChatListTick::delivered;
    if (shown == ChatListTick::read)
        return ChatListMarker{kChatItemCheckGlyph, QColor::fromRgba(0xFF53BDEBu), true};
    if (shown == ChatListTick::delivered)
        return ChatListMarker{kChatItemCheckGlyph, muted, true};
    return ChatListMarker{kChatItemCheckGlyph, muted};
}

std::optional<MessageStatus> chatListOwnLastStatus(const ChatRoom& room, const QList<ChatMessage>& held,
                                                   const std::optional<QString>& viewerId)
{
    const QString lastId = room.lastMessageId.value_or(QString());
    if (lastId.isEmpty() || !viewerId)
        return std::nullopt;
    // Newest first: the last message is near the end.
    for (auto it = held.crbegin(); it != held.crend(); ++it) {
        if (it->id != lastId && it->clientKey != lastId)
            continue;
        if (it->senderId != *viewerId)
            return std::nullopt;
        return it->status;
    }
    return std::nullopt;
}

std::optional<QString> chatListRoomTag(const ChatRoom& room)
{
    if (!room.embed)
        return std::nullopt;
    switch (room.embed->group) {
    case EmbedRoomGroup::desk:
        return QStringLiteral("Ask");
    case EmbedRoomGroup::team:
        return QStringLiteral("Team");
    case EmbedRoomGroup::assistant:
        break;
    }
    return std::nullopt;
}

QColor chatListPresenceColor(UserStatus status)
{
    switch (status) {
    case UserStatus::busy:
        return QColor::fromRgba(0xFFFF9F0Au);
    case UserStatus::dnd:
        return QColor::fromRgba(0xFFFF453Au);
    case UserStatus::inMeeting:
        return QColor::fromRgba(0xFF5E5CE6u);
    case UserStatus::online:
        return QColor::fromRgba(0xFF30D158u);
    case UserStatus::inCall:
        return QColor::fromRgba(0xFFBF5AF2u);
    case UserStatus::away:
        return QColor::fromRgba(0xFFFFD60Au);
    case UserStatus::offline:
        break;
    }
    return QColor::fromRgba(0xFF8E8E93u);
}

ChatListItemValue chatListItemValue(const ChatListItemInputs& in)
{
    static const QHash<QString, User> kNoUsers;
    const QHash<QString, User>& users = in.users ? *in.users : kNoUsers;
    const ChatRoom& room = in.room;
    ChatListItemValue value;
    value.roomId = room.id;
    const bool direct = room.type == ChatRoomType::direct;
    value.peerId = direct ? ChatRoomExtensions::resolvePeerId(room, in.viewerId, in.participants) : QString();
    value.title = ChatRoomExtensions::resolveDisplayName(room, in.viewerId, in.participants, users);
    // The viewer's own assistant room reads under the assistant's name for them.
    if ((room.type == ChatRoomType::assistant || direct) && in.ownAssistantTitle)
        value.title = *in.ownAssistantTitle;

    Instant when = room.createdAt;
    if (room.lastMessageAt || room.viewerLastActivityAt)
        when = std::max(room.lastMessageAt.value_or(Instant()), room.viewerLastActivityAt.value_or(Instant()));
    value.time = formatRelativeTime(when, in.now, RelativeTimeStyle::compact);

    const QString draft = chatListDraftPreview(in.draftText, in.draftAttachments);
    value.draft = !draft.isEmpty();
    value.previewHidden = !value.draft && in.previewHidden;
    if (value.draft)
        value.preview = draft;
    else if (value.previewHidden)
        value.preview = kChatListHiddenPreview;
    else
        value.preview = chatListPreview(room, in.viewerId,
                                        in.senderLabel.isEmpty() ? std::nullopt : std::optional(in.senderLabel));

    const bool own =
        in.viewerId && room.lastMessageSenderId == in.viewerId && !room.lastMessageId.value_or(QString()).isEmpty();
    if (value.previewHidden)
        value.marker = ChatListMarker{glyphs::kLock, currentTokens().color(ColorRole::TextSecondary)};
    else if (!value.draft)
        value.marker = chatListTickMarker(in.tick, own, value.draft, false,
                                          !room.lastMessageContent.value_or(QString()).isEmpty(), in.ownLastStatus);

    // Someone typing replaces the preview line, else what the room's agents do.
    if (!in.typing.isEmpty()) {
        QStringList names;
        if (!direct) {
            for (const QString& id : in.typing) {
                const bool member = std::any_of(in.participants.cbegin(), in.participants.cend(),
                                                [&](const ChatParticipant& p) { return p.id == id; });
                const auto user = users.constFind(id);
                if (member && user != users.cend())
                    names << user->displayName.section(QLatin1Char(' '), 0, 0);
            }
        }
        value.typingText = chatTypingText(names);
    } else if (in.agents) {
        value.agentText = agentActivityText(*in.agents);
        value.agentNeedsYou = in.agents->phase == AgentPhase::needsYou;
    }

    value.tag = chatListRoomTag(room);
    value.mirror = room.mirror;
    value.unreadCount = int(room.unreadCount);
    value.mentionCount = int(room.unreadMentionCount);
    value.pinned = in.pinned;
    value.muted = ChatRoomExtensions::isMuted(room);
    value.active = in.active;
    value.archived = in.archived;
    value.threadToggle = in.threadToggle;

    const bool agentRoom = ChatRoomExtensions::isAgentRoom(room, in.viewerId, in.participants);
    value.personAvatar = direct && !value.peerId.isEmpty() && !room.externalSource && !agentRoom;
    value.presence = direct;
    value.status = in.status;
    if (value.personAvatar) {
        if (const auto user = users.constFind(value.peerId); user != users.cend())
            value.avatarUrl = user->avatarUrl.value_or(QString());
    } else {
        value.roomAvatar.initial = chatListInitial(value.title);
        value.roomAvatar.isAgent = agentRoom;
        value.roomAvatar.isMail = room.type == ChatRoomType::mail || room.mailAggregationType.has_value();
        value.roomAvatar.agentId = ChatRoomExtensions::purposeBuiltAgentId(room, in.viewerId, in.participants);
    }
    return value;
}

ChatListItem::ChatListItem(ChatListItemActions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

ChatListItem::~ChatListItem() = default;

void ChatListItem::setValue(const ChatListItemValue& value)
{
    if (_row && value == _value)
        return;
    _value = value;
    setObjectName(_value.archived ? QStringLiteral("archived_") + _value.roomId : _value.roomId);
    draw();
}

void ChatListItem::draw()
{
    ++_draws;
    const ChatListItemValue& v = _value;
    ChatListRowConfig config;
    config.title = v.title;
    config.tag = v.tag;
    config.mirror = v.mirror;
    config.preview = v.preview;
    config.time = v.time;
    if (v.draft)
        config.previewPrefix = kChatListDraftPrefix;
    config.marker = v.marker;

    if (v.typingText) {
        auto* line = new QLabel(*v.typingText);
        QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
        font.setItalic(true);
        line->setFont(font);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::Accent));
        line->setPalette(palette);
        config.activityLine = line;
    } else if (v.agentText) {
        auto* line = new QLabel(*v.agentText);
        line->setObjectName(QStringLiteral("chatListAgentActivity"));
        line->setTextFormat(Qt::PlainText);
        line->setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText,
                         currentTokens().color(v.agentNeedsYou ? ColorRole::Accent : ColorRole::TextSecondary));
        line->setPalette(palette);
        config.activityLine = line;
    }

    const QString roomId = v.roomId;
    if (v.threadToggle) {
        config.threadToggle =
            new ChatListThreadToggle(v.threadToggle->expanded, v.threadToggle->unreadCount, v.threadToggle->mention);
        auto toggle = _actions.onThreadToggle;
        config.onThreadToggle = [toggle, roomId] {
            if (toggle)
                toggle(roomId);
        };
    }
    config.unreadCount = v.unreadCount;
    config.mentionCount = v.mentionCount;
    config.pinned = v.pinned;
    config.muted = v.muted;
    config.active = v.active;
    auto open = _actions.onOpen;
    config.onTap = [open, roomId] {
        if (open)
            open(roomId);
    };
    if (_actions.onMenu) {
        auto menu = _actions.onMenu;
        config.onContextMenu = [menu, roomId](QPoint at) { return menu(roomId, at); };
    }

    QWidget* avatar = nullptr;
    if (v.personAvatar) {
        PersonAvatarConfig person;
        person.name = v.title;
        person.id = v.peerId;
        person.avatarUrl = v.avatarUrl;
        person.diameter = 40;
        avatar = new PersonAvatar(person);
    } else {
        avatar = new ChatListAvatar(v.roomAvatar);
    }
    auto onAvatar = _actions.onAvatar;
    auto* frame = new ChatItemAvatarFrame(avatar, [onAvatar, roomId] {
        if (onAvatar)
            onAvatar(roomId);
    });
    if (v.presence) {
        auto* dot = new ChatItemPresenceDot(v.status, frame);
        dot->move(frame->width() - 11, frame->height() - 11);
    }
    config.leading = frame;

    auto* next = new ChatListRow(std::move(config), this);
    if (_row) {
        _column->replaceWidget(_row, next);
        delete _row;
    } else {
        _column->addWidget(next);
    }
    // Shown now, not on the next turn: a reused row is measured as soon as it is drawn.
    next->show();
    _row = next;
}

} // namespace tolvik
