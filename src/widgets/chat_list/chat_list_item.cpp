#include "widgets/chat_list/chat_list_item.h"

#include "core/chat/chat_preview_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/agents/agent_activity.h"
#include "models/chat/chat_room_extensions.h"
#include "models/chat/room_list_preview.h"
#include "models/chat/seat_floor_rules.h"
#include "models/user/user.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/chat/assistant_room_title.h"
#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/open_room_views.h"
#include "providers/chat/rooms_notifier.h"
#include "providers/chat/thread_sender_labels.h"
#include "providers/state/computed.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/format/chat_time_format.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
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

ChatListItem::ChatListItem(StateContainer& state, ChatListItemOptions options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options)), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    const QString roomId = _options.room.id;
    auto again = [this](const auto&) { rebuild(); };
    listen(state.read(draftsNotifierProvider), this, again);
    listen(state.read(roomsNotifierProvider), this, again);
    listen(state.read(chatListTickForRoomProvider(roomId)), this, again);
    // The room's own copy of its last message: its delivery state is what the row's tick says.
    listen(state.read(cachedMessagesForChatProvider(roomId)), this, [this](const MessageList& held) {
        const std::optional<MessageStatus> status =
            chatListOwnLastStatus(_options.room, held.items, _state ? _state->read(ownUserIdProvider).state() : std::nullopt);
        if (status != _ownLastStatus)
            rebuild();
    });
    listen(state.read(typingInRoomProvider(roomId)), this, again);
    listen(state.read(agentActivityProvider(roomId)), this, again);
    listen(state.read(chatParticipantsByRoomProvider(roomId)), this, again);
    listen(state.read(userCacheProvider), this, again);
    listen(state.read(ownUserIdProvider), this, again);
    followSenderLabel();
    rebuild();
}

ChatListItem::~ChatListItem()
{
    if (_senderLabel)
        _senderLabel->dispose();
}

void ChatListItem::followSenderLabel()
{
    if (_senderLabel)
        _senderLabel->dispose();
    _senderLabel.reset();
    if (!_state)
        return;
    _senderLabel = ComputedNotifier<QString>::create(*_state, [room = _options.room](Watch& w) {
        return roomSenderLabel(w, room, w.watch(chatParticipantsByRoomProvider(room.id)));
    });
    listen(*_senderLabel, this, [this](const QString&) { rebuild(); });
}

void ChatListItem::setRoom(const ChatRoom& room, UserStatus status)
{
    if (room == _options.room && status == _options.status)
        return;
    const bool sameSender = room.id == _options.room.id && room.lastMessageSenderId == _options.room.lastMessageSenderId
                            && room.lastMessageSender == _options.room.lastMessageSender
                            && room.lastMessageSenderKind == _options.room.lastMessageSenderKind
                            && room.externalSource == _options.room.externalSource;
    _options.room = room;
    _options.status = status;
    if (!sameSender)
        followSenderLabel();
    rebuild();
}

void ChatListItem::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const ChatRoom& room = _options.room;
    const std::optional<QString> viewerId = state.read(ownUserIdProvider).state();
    const QList<ChatParticipant> participants = state.read(chatParticipantsByRoomProvider(room.id)).state();
    const UserCacheState& cache = state.read(userCacheProvider).state();
    ChatRoomExtensions::Users users;
    for (const User& user : cache.users)
        users.insert(user.id, user);

    const bool direct = room.type == ChatRoomType::direct;
    const QString peerId = direct ? ChatRoomExtensions::resolvePeerId(room, viewerId, participants) : QString();
    _title = ChatRoomExtensions::resolveDisplayName(room, viewerId, participants, users);
    // The viewer's own assistant room reads under the assistant's name for them.
    if (room.type == ChatRoomType::assistant || room.type == ChatRoomType::direct) {
        if (const std::optional<QString> title = state.read(ownAssistantRoomTitleProvider(room.id)).state())
            _title = *title;
    }

    // Time: the later of the last message and the viewer's own activity, else the creation.
    Instant when = room.createdAt;
    if (room.lastMessageAt || room.viewerLastActivityAt)
        when = std::max(room.lastMessageAt.value_or(Instant()), room.viewerLastActivityAt.value_or(Instant()));
    const QString time = formatRelativeTime(when, Clock::instance().now(), RelativeTimeStyle::compact);

    // Draft, else the hidden preview, else the room's own preview.
    const DraftsState& drafts = state.read(draftsNotifierProvider).state();
    const QString draft =
        chatListDraftPreview(drafts.draftsByChatId.value(room.id), drafts.draftAttachmentsByChatId.value(room.id));
    _draft = !draft.isEmpty();
    const bool hidden = !_draft && isPreviewHidden(room, state.read(viewerSeatFloorsInRoomProvider(room.id)).state());
    const QString senderLabel = _senderLabel ? _senderLabel->state() : QString();
    if (_draft)
        _preview = draft;
    else if (hidden)
        _preview = kChatListHiddenPreview;
    else
        _preview = chatListPreview(room, viewerId, senderLabel.isEmpty() ? std::nullopt : std::optional(senderLabel));

    const bool own = viewerId && room.lastMessageSenderId == viewerId && !room.lastMessageId.value_or(QString()).isEmpty();
    _ownLastStatus = chatListOwnLastStatus(room, state.read(cachedMessagesForChatProvider(room.id)).state().items, viewerId);
    const std::optional<ChatListMarker> tick =
        chatListTickMarker(state.read(chatListTickForRoomProvider(room.id)).state(), own, _draft, hidden,
                           !room.lastMessageContent.value_or(QString()).isEmpty(), _ownLastStatus);

    ChatListRowConfig config;
    config.title = _title;
    config.tag = chatListRoomTag(room);
    config.mirror = room.mirror;
    config.preview = _preview;
    config.time = time;
    if (_draft) {
        config.previewPrefix = kChatListDraftPrefix;
    } else if (hidden) {
        config.marker = ChatListMarker{glyphs::kLock, currentTokens().color(ColorRole::TextSecondary)};
    } else {
        config.marker = tick;
    }

    // Someone typing replaces the preview line.
    const QStringList typing = state.read(typingInRoomProvider(room.id)).state();
    if (!typing.isEmpty()) {
        QStringList names;
        if (!direct) {
            for (const QString& id : typing) {
                const bool member = std::any_of(participants.cbegin(), participants.cend(),
                                                [&](const ChatParticipant& p) { return p.id == id; });
                const auto user = users.constFind(id);
                if (member && user != users.cend())
                    names << user->displayName.section(QLatin1Char(' '), 0, 0);
            }
        }
        auto* line = new QLabel(chatTypingText(names));
        QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
        font.setItalic(true);
        line->setFont(font);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::Accent));
        line->setPalette(palette);
        config.activityLine = line;
    } else if (const std::optional<AgentActivity> agents = state.read(agentActivityProvider(room.id)).state()) {
        // What the room's agents do stands in for the preview while they are at it.
        auto* line = new QLabel(agentActivityText(*agents));
        line->setObjectName(QStringLiteral("chatListAgentActivity"));
        line->setTextFormat(Qt::PlainText);
        line->setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(agents->phase == AgentPhase::needsYou
                                                                         ? ColorRole::Accent
                                                                         : ColorRole::TextSecondary));
        line->setPalette(palette);
        config.activityLine = line;
    }

    config.threadToggle = std::exchange(_options.threadToggle, nullptr);
    if (!config.threadToggle && _row && _row->toggleArea())
        config.threadToggle = _row->config().threadToggle; // kept across rebuilds
    config.onThreadToggle = _options.onThreadToggle;
    config.unreadCount = int(room.unreadCount);
    config.mentionCount = int(room.unreadMentionCount);
    config.pinned = state.read(roomsNotifierProvider).state().pinnedChatIds.contains(room.id);
    config.muted = ChatRoomExtensions::isMuted(room);
    config.active = _options.active;
    const QString roomId = room.id;
    auto open = _options.onOpen;
    config.onTap = [open, roomId] {
        if (open)
            open(roomId);
    };
    if (_options.onMenu) {
        auto menu = _options.onMenu;
        QPointer<ChatListItem> self(this);
        config.onContextMenu = [menu, self](QPoint at) -> QCoro::Task<void> {
            if (!self)
                return []() -> QCoro::Task<void> { co_return; }();
            return menu(self->_options.room, at);
        };
    }

    // Avatar: the person for a direct room with a peer, else the room's avatar.
    const bool agentRoom = ChatRoomExtensions::isAgentRoom(room, viewerId, participants);
    _personAvatar = direct && !peerId.isEmpty() && !room.externalSource && !agentRoom;
    _presence = direct;
    QWidget* avatar = nullptr;
    if (_personAvatar) {
        PersonAvatarConfig person;
        person.name = _title;
        person.id = peerId;
        if (const auto user = users.constFind(peerId); user != users.cend())
            person.avatarUrl = user->avatarUrl.value_or(QString());
        person.diameter = 40;
        avatar = new PersonAvatar(person);
    } else {
        ChatListAvatarConfig roomAvatar;
        roomAvatar.initial = chatListInitial(_title);
        roomAvatar.isAgent = agentRoom;
        roomAvatar.isMail = room.type == ChatRoomType::mail || room.mailAggregationType.has_value();
        roomAvatar.agentId = ChatRoomExtensions::purposeBuiltAgentId(room, viewerId, participants);
        avatar = new ChatListAvatar(roomAvatar);
    }
    auto onAvatar = _options.onAvatar;
    QPointer<ChatListItem> avatarSelf(this);
    auto* frame = new ChatItemAvatarFrame(avatar, [onAvatar, avatarSelf] {
        if (onAvatar && avatarSelf)
            onAvatar(avatarSelf->_options.room);
    });
    if (_presence) {
        auto* dot = new ChatItemPresenceDot(_options.status, frame);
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
    _row = next;
}

} // namespace tolvik
