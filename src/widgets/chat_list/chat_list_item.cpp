#include "widgets/chat_list/chat_list_item.h"

#include "core/chat/chat_preview_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/agents/agent_activity.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/rooms/room_list_preview.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "models/user/user.h"
#include "utils/format/chat_time_format.h"
#include "utils/json/json_read.h"
#include "widgets/chat_list/chat_list_threads.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kChatItemCheckGlyph = 0xE06C;
constexpr char32_t kChatItemClockGlyph = 0xE087;  // clock
constexpr char32_t kChatItemFailedGlyph = 0xE077; // alert-circle

// The avatar with the presence dot at its bottom right; a tap opens the room's info.
// The avatar inside is swapped only when the row turns from a person to a room or back.
class ChatItemAvatarFrame final : public QWidget
{
public:
    explicit ChatItemAvatarFrame(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }
    QWidget* avatar() const { return _avatar; }
    void setAvatar(QWidget* avatar)
    {
        delete std::exchange(_avatar, avatar);
        avatar->setParent(this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize s = avatar->sizeHint();
        avatar->setGeometry(0, 0, s.width(), s.height());
        avatar->show();
        // The dot stays over the avatar.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != avatar)
                child->raise();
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
    QWidget* _avatar = nullptr;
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
    void setStatus(UserStatus status)
    {
        if (status == _status)
            return;
        _status = status;
        update();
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

bool chatItemSamePerson(const PersonAvatarConfig& a, const PersonAvatarConfig& b)
{
    return a.name == b.name && a.id == b.id && a.avatarUrl == b.avatarUrl && a.diameter == b.diameter
           && a.size == b.size && a.roomId == b.roomId;
}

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

ChatListItem::ChatListItem(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

ChatListItem::~ChatListItem() = default;

void ChatListItem::setContextMenu(ChatListItemMenu menu)
{
    _menu = std::move(menu);
    if (_row) {
        ChatListRowConfig config = _row->config();
        config.contextMenu = rowMenu();
        _row->setConfig(std::move(config));
    }
}

void ChatListItem::setValue(const ChatListItemValue& value)
{
    if (_row && value == _value)
        return;
    _value = value;
    const QString name = _value.archived ? QStringLiteral("archived_") + _value.roomId : _value.roomId;
    if (objectName() != name)
        setObjectName(name);
    draw();
}

// The room id at the moment of the click: a reused row stands for another room later.
std::function<QCoro::Task<void>(QPoint)> ChatListItem::rowMenu() const
{
    if (!_menu)
        return {};
    return [this](QPoint at) { return _menu(_value.roomId, at); };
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
    config.activityLine = drawActivityLine();
    if (v.threadToggle) {
        if (_threadToggle)
            _threadToggle->setState(v.threadToggle->expanded, v.threadToggle->unreadCount, v.threadToggle->mention);
        else
            _threadToggle = new ChatListThreadToggle(v.threadToggle->expanded, v.threadToggle->unreadCount,
                                                     v.threadToggle->mention);
        config.threadToggle = _threadToggle;
    }
    config.unreadCount = v.unreadCount;
    config.mentionCount = v.mentionCount;
    config.pinned = v.pinned;
    config.muted = v.muted;
    config.active = v.active;
    config.contextMenu = rowMenu();
    config.leading = drawAvatar();

    if (_row) {
        _row->setConfig(std::move(config));
        return;
    }
    _row = new ChatListRow(std::move(config), this);
    connect(_row, &ChatListRow::tapped, this, [this] { Q_EMIT opened(_value.roomId); });
    connect(_row, &ChatListRow::threadToggleTapped, this, [this] { Q_EMIT threadToggleTapped(_value.roomId); });
    _column->addWidget(_row);
    // Shown now, not on the next turn: a reused row is measured as soon as it is drawn.
    _row->show();
}

// Someone typing, else what the room's agents do; the one label is kept and restyled.
QWidget* ChatListItem::drawActivityLine()
{
    const ChatListItemValue& v = _value;
    if (!v.typingText && !v.agentText) {
        // Taken back from the row, so it outlives the line's absence.
        if (_activityLine && _activityLine->parentWidget() != this) {
            _activityLine->hide();
            _activityLine->setParent(this);
        }
        return nullptr;
    }
    if (!_activityLine) {
        // The row takes it over at once.
        _activityLine = new QLabel;
        _activityLine->setTextFormat(Qt::PlainText);
    }
    const bool typing = v.typingText.has_value();
    _activityLine->setText(typing ? *v.typingText : *v.agentText);
    const QString name = typing ? QString() : QStringLiteral("chatListAgentActivity");
    if (_activityLine->objectName() != name)
        _activityLine->setObjectName(name);
    QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    font.setItalic(typing);
    if (_activityLine->font() != font)
        _activityLine->setFont(font);
    const QColor color =
        currentTokens().color(typing || v.agentNeedsYou ? ColorRole::Accent : ColorRole::TextSecondary);
    if (_activityLine->palette().color(QPalette::WindowText) != color) {
        QPalette palette = _activityLine->palette();
        palette.setColor(QPalette::WindowText, color);
        _activityLine->setPalette(palette);
    }
    return _activityLine;
}

// The same avatar widget takes the new inputs; a person's and a room's avatar swap only between kinds.
QWidget* ChatListItem::drawAvatar()
{
    const ChatListItemValue& v = _value;
    if (!_avatarFrame)
        _avatarFrame = new ChatItemAvatarFrame([this] { Q_EMIT avatarTapped(_value.roomId); });
    auto* frame = static_cast<ChatItemAvatarFrame*>(_avatarFrame);
    if (v.personAvatar) {
        PersonAvatarConfig person;
        person.name = v.title;
        person.id = v.peerId;
        person.avatarUrl = v.avatarUrl;
        person.diameter = 40;
        if (auto* shown = qobject_cast<PersonAvatar*>(frame->avatar())) {
            if (!chatItemSamePerson(shown->config(), person))
                shown->setConfig(std::move(person));
        } else {
            frame->setAvatar(new PersonAvatar(std::move(person)));
        }
    } else if (auto* shown = dynamic_cast<ChatListAvatar*>(frame->avatar())) {
        shown->setConfig(v.roomAvatar);
    } else {
        frame->setAvatar(new ChatListAvatar(v.roomAvatar));
    }
    if (v.presence) {
        if (!_presenceDot) {
            _presenceDot = new ChatItemPresenceDot(v.status, frame);
            _presenceDot->move(frame->width() - 11, frame->height() - 11);
        }
        static_cast<ChatItemPresenceDot*>(_presenceDot)->setStatus(v.status);
        _presenceDot->raise();
        _presenceDot->show();
    } else if (_presenceDot) {
        _presenceDot->hide();
    }
    return frame;
}

} // namespace tolvik
