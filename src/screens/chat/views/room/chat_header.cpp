#include "screens/chat/views/room/chat_header.h"

#include "core/layout/linked_column_item_controls.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/apple_typography.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/rooms/room_header_rules.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_changes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/views/threads/thread_header.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "models/user/presence_line_text.h"
#include "utils/async/spawn.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/display/shaped_line_label.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/work/linked_column_item_actions.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/routing/navigator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <memory>
#include <utility>

namespace tolvik {

namespace {

// The header shows none of a room's last-message, count or read fields; a change to them alone
// (a room opened, a message arriving) keeps the header as it is instead of rebuilding it.
bool chatHeaderLooksSame(const ChatHeaderInputs& shown, const ChatHeaderInputs& next)
{
    ChatHeaderInputs masked = next;
    ChatRoom& room = masked.room;
    const ChatRoom& was = shown.room;
    room.lastMessageId = was.lastMessageId;
    room.lastMessageAt = was.lastMessageAt;
    room.lastMessageContent = was.lastMessageContent;
    room.lastMessageSender = was.lastMessageSender;
    room.lastMessageSenderId = was.lastMessageSenderId;
    room.lastMessageSenderKind = was.lastMessageSenderKind;
    room.lastMessageAudience = was.lastMessageAudience;
    room.messageCount = was.messageCount;
    room.unreadCount = was.unreadCount;
    room.unreadMentionCount = was.unreadMentionCount;
    room.markedUnread = was.markedUnread;
    room.viewerLastActivityAt = was.viewerLastActivityAt;
    room.updatedAt = was.updatedAt;
    room.mirrorKnown = was.mirrorKnown;
    return masked == shown;
}

constexpr char32_t kChatHeaderSearchGlyph = 0xE151;  // search
constexpr char32_t kChatHeaderCloseGlyph = 0xE1B2;   // x
constexpr char32_t kChatHeaderThreadsGlyph = 0xE40D; // messages-square
constexpr char32_t kChatHeaderPinGlyph = 0xE259;     // pin
constexpr char32_t kChatHeaderScheduleGlyph = 0xE063; // calendar-plus
constexpr char32_t kChatHeaderMembersGlyph = 0xE1A4; // users
constexpr char32_t kChatHeaderMoreGlyph = 0xE0B6;    // ellipsis
constexpr char32_t kChatHeaderCallGlyph = 0xE133;    // phone

const QColor kChatHeaderScheduleBadge = QColor::fromRgba(0xFF22D3A6);
const QColor kChatHeaderScheduleBadgeText = QColor::fromRgba(0xFF04120E);

QColor chatHeaderPresenceColour(const std::optional<UserStatus>& status, bool online)
{
    if (!online || !status)
        return QColor::fromRgba(0xFF8E8E93);
    switch (*status) {
    case UserStatus::busy:
        return QColor::fromRgba(0xFFFF9F0A);
    case UserStatus::dnd:
        return QColor::fromRgba(0xFFFF453A);
    case UserStatus::inMeeting:
        return QColor::fromRgba(0xFF5E5CE6);
    case UserStatus::online:
        return QColor::fromRgba(0xFF30D158);
    case UserStatus::inCall:
        return QColor::fromRgba(0xFFBF5AF2);
    case UserStatus::away:
        return QColor::fromRgba(0xFFFFD60A);
    case UserStatus::offline:
        break;
    }
    return QColor::fromRgba(0xFF8E8E93);
}

// The avatar with the peer's presence dot at its bottom right.
class ChatHeaderPresenceDot : public QWidget
{
public:
    ChatHeaderPresenceDot(QColor colour, QWidget* parent) : QWidget(parent), _colour(std::move(colour))
    {
        setObjectName(QStringLiteral("chat_header_presence"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(12, 12);
    }
    QColor colour() const { return _colour; }
    void setColour(QColor colour)
    {
        if (colour == _colour)
            return;
        _colour = std::move(colour);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(currentTokens().color(ColorRole::Surface), 1.5));
        painter.setBrush(_colour);
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }

private:
    QColor _colour;
};

// A press anywhere on it emits `pressed`.
class ChatHeaderTapTarget : public QWidget
{
public:
    ChatHeaderTapTarget(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (_onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The full text is kept beside the cut one: a room switch that keeps a line (a group's members
// line, say) measures nothing again.
constexpr int kChatHeaderLineWidth = 480;

// A line that surely fits needs no cut; nearer the width than a pixel, or with trailing spaces
// the cut measures otherwise, the cut decides.
bool chatHeaderLineFits(const QLabel& label, const QString& text)
{
    const auto* shaped = dynamic_cast<const ShapedLineLabel*>(&label);
    if (!shaped || text.isEmpty() || text.back().isSpace())
        return false;
    const std::optional<double> advance = shaped->advance(text);
    return advance && *advance < kChatHeaderLineWidth - 1;
}

void chatHeaderSetLineText(QLabel& label, const QString& text)
{
    static const char* const kShownFrom = "chatHeaderLineFrom";
    if (const QVariant from = label.property(kShownFrom); from.isValid() && from.toString() == text)
        return;
    label.setProperty(kShownFrom, text);
    // The line shaped to measure it is the one painted.
    label.setText(chatHeaderLineFits(label, text)
                      ? text
                      : QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, kChatHeaderLineWidth));
}

// One line of the header's title block, cut with an ellipsis; its line is shaped through `lines`.
QLabel* chatHeaderLine(const QString& name, const QString& text, const QFont& font, ColorRole colour,
                       std::shared_ptr<RowTextLines> lines, QWidget* parent)
{
    auto* label = new ShapedLineLabel(std::move(lines), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    chatHeaderSetLineText(*label, text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(colour));
    label->setPalette(palette);
    return label;
}

// The parts of a header drawn before leave inside this window: handing them to
// no parent makes each a window of its own and restyles its whole subtree. They
// are hidden, lose their names (so lookups by name find only the new parts) and
// go on a later turn (one of them may be running the tap that redrew).
void chatHeaderDiscardParts(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* part = item->widget()) {
            part->hide();
            part->setObjectName(QString());
            for (QObject* inner : part->findChildren<QObject*>())
                inner->setObjectName(QString());
            part->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            chatHeaderDiscardParts(inner);
        }
        delete item;
    }
}

} // namespace

ChatHeader::ChatHeader(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(state), _lines(std::make_shared<RowTextLines>(16))
{
    setObjectName(QStringLiteral("chat_header"));
    // The band it takes before its parts are built: the room below is laid out once, not
    // again when the parts arrive (they keep this height on wide windows).
    setFixedHeight(kWideHeight);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(12, 0, 12, 0);
    _row->setSpacing(6);
    auto again = [this](const auto&) { this->redraw(); };
    // Counted again only when a room below this one changes, not on every arrival anywhere.
    listenKeys(_state.read(roomsNotifierProvider), this, RoomChange::listRow | RoomChange::other, [this](const KeyChanges& c) {
        if (!threadCountsTouchedBy(c))
            return;
        const qint64 count = _threadCount;
        const qint64 unread = _threadUnread;
        refreshThreadCounts();
        if (count != _threadCount || unread != _threadUnread)
            this->redraw();
    });
    listen(_state.read(chatPaneProvider), this, again);
    listen(_state.read(chatViewerIdProvider), this, again);
    // Names and photos arrive after the room: the title and summary follow them.
    if (_state.contains(userCacheProvider))
        listen(_state.read(userCacheProvider), this, again);
}

void ChatHeader::setInputs(ChatHeaderInputs inputs)
{
    if (_hasInputs && inputs == _inputs)
        return;
    const bool sameLook = _hasInputs && chatHeaderLooksSame(_inputs, inputs);
    _inputs = std::move(inputs);
    _hasInputs = true;
    if (sameLook)
        return;
    _builtLook.reset();
    if (_inputs.room.id != _assistantTitleRoomId || !_assistantTitleWatch) {
        _assistantTitleRoomId = _inputs.room.id;
        _assistantTitleWatch = std::make_unique<QObject>();
        listen(_state.read(ownAssistantRoomTitleProvider(_assistantTitleRoomId)), _assistantTitleWatch.get(),
               [this](const std::optional<QString>&) { this->redraw(); });
    }
    refreshThreadCounts();
    rebuild();
}

bool ChatHeader::compact() const
{
    return usesSheet(this);
}

ChatPane ChatHeader::pane() const
{
    return _state.read(chatPaneProvider).state();
}

std::optional<QString> ChatHeader::viewerId() const
{
    return _state.read(chatViewerIdProvider).state();
}

void ChatHeader::refreshThreadCounts()
{
    if (!_hasInputs)
        return;
    const QString& rootId = _inputs.room.id;
    const auto& rooms = _state.read(allRoomsProvider).state().items();
    const QList<ChatRoom> threads = threadsUnder(rooms, rootId);
    _threadCount = threads.size();
    _threadUnread = descendantActivity(rooms, rootId).unreadCount;
    _threadCountRooms.clear();
    for (const ChatRoom& thread : threads)
        _threadCountRooms.insert(thread.id);
    for (const ChatRoomList::Item& room : rooms) {
        if (room->parentRoomId && room->id != rootId && room->rootRoomId.value_or(*room->parentRoomId) == rootId)
            _threadCountRooms.insert(room->id);
    }
}

namespace {

// Whether the room's parents lead to `rootId` (a loop or a missing parent ends the walk).
bool chatHeaderRoomBelow(const ChatRoomList& rooms, const QString& id, const QString& rootId)
{
    constexpr int kChatHeaderDeepest = 32;
    const ChatRoom* room = rooms.find(id);
    for (int depth = 0; room && room->parentRoomId && depth < kChatHeaderDeepest; ++depth) {
        if (*room->parentRoomId == rootId || room->rootRoomId == rootId)
            return true;
        room = rooms.find(*room->parentRoomId);
    }
    return false;
}

} // namespace

bool ChatHeader::threadCountsTouchedBy(const KeyChanges& changes) const
{
    if (!_hasInputs)
        return false;
    if (changes.everything())
        return true;
    const QString& rootId = _inputs.room.id;
    const ChatRoomList& rooms = _state.read(roomsNotifierProvider).state().chatRooms;
    for (auto it = changes.byId().cbegin(); it != changes.byId().cend(); ++it) {
        // The shown room's own fields count in neither figure.
        if (it.key() == rootId)
            continue;
        if (_threadCountRooms.contains(it.key()) || chatHeaderRoomBelow(rooms, it.key(), rootId))
            return true;
    }
    return false;
}

void ChatHeader::redraw()
{
    if (_hasInputs)
        _redrawLater.request();
}

void ChatHeader::resizeEvent(QResizeEvent*)
{
    // The compact layout follows the viewport.
    if (_hasInputs && compact() != _lastCompact)
        redraw();
}

void ChatHeader::showEvent(QShowEvent*)
{
    // A column places its item's controls once the item is built: the header takes them when shown.
    if (_hasInputs && pane() == ChatPane::column && _builtLook
        && _builtLook->inItem != LinkedColumnItemControls::inItem(this))
        rebuild();
}

void ChatHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), roomHeaderColor());
    paintPaneBorder(painter, rect(), Qt::BottomEdge);
}

QString ChatHeader::memberSummary() const
{
    const std::optional<QString> viewer = viewerId();
    const UserCacheNotifier* users = _state.contains(userCacheProvider) ? &_state.read(userCacheProvider) : nullptr;
    QStringList names;
    for (const ChatParticipant& person : _inputs.participants) {
        if (viewer && person.id == *viewer)
            continue;
        QString name = person.name;
        if (users && !person.isAgent()) {
            if (const std::optional<User> cached = users->state().find(person.id);
                cached && !cached->displayName.trimmed().isEmpty())
                name = cached->displayName;
        }
        names.append(name);
    }
    return summarizeMemberNames(names);
}

QString ChatHeader::headerTitle() const
{
    const ChatRoom& room = _inputs.room;
    if (headerShowsThreadTitle(room))
        return ChatRoomExtensions::displayName(room);
    if (room.documentId) {
        if (const std::optional<ChatParticipant> assistant = _state.read(ownAssistantParticipantProvider).state())
            return QStringLiteral("About this page · with ") + assistant->name;
    }
    // The own assistant's room goes by the assistant's name, as its row in the list does.
    if (const std::optional<QString> assistant = _state.read(ownAssistantRoomTitleProvider(room.id)).state())
        return *assistant;
    ChatRoomExtensions::Users users;
    if (_state.contains(userCacheProvider)) {
        for (const User& user : _state.read(userCacheProvider).state().users)
            users.insert(user.id, user);
    }
    return ChatRoomExtensions::resolveDisplayName(room, viewerId(), _inputs.participants, users);
}

QString ChatHeader::headerStatus() const
{
    const ChatRoom& room = _inputs.room;
    if (headerShowsThreadTitle(room) || room.type == ChatRoomType::assistant)
        return {};
    if (room.embed)
        return embedMembersText(room.embed->members);
    if (room.type == ChatRoomType::direct && !_inputs.participants.isEmpty()) {
        const QString peer = ChatRoomExtensions::resolvePeerId(room, viewerId(), _inputs.participants);
        if (peer.isEmpty())
            return {};
        std::optional<Instant> lastSeen;
        for (const ChatParticipant& person : _inputs.participants) {
            if (person.id == peer)
                lastSeen = person.lastSeen;
        }
        return presenceLine(_state.read(userPresenceProvider(peer)).state().presence, lastSeen);
    }
    if (_inputs.participants.isEmpty() &&
        (_inputs.loadState == ChatLoadState::unknown || _inputs.loadState == ChatLoadState::loading))
        return {};
    return memberSummary();
}

QList<ChatHeaderAction> ChatHeader::buildActions() const
{
    const ChatRoom& room = _inputs.room;
    const bool embed = room.type == ChatRoomType::embed;
    QList<ChatHeaderAction> actions;
    ChatHeaderAction search;
    search.id = QStringLiteral("search");
    search.label = QStringLiteral("Search messages");
    search.icon = _inputs.isSearchOpen ? kChatHeaderCloseGlyph : kChatHeaderSearchGlyph;
    search.selected = _inputs.isSearchOpen;
    actions << search;
    if (_threadCount > 0 && !_inputs.linkedColumnToggle) {
        ChatHeaderAction threads;
        threads.id = QStringLiteral("threads");
        threads.label = QStringLiteral("Threads");
        threads.tooltip = QStringLiteral("Threads (%1)").arg(_threadCount);
        QString spoken = QStringLiteral("Threads, %1 in this chat").arg(_threadCount);
        if (_threadUnread >= 1)
            spoken += QStringLiteral(", %1 unread").arg(_threadUnread);
        threads.spokenLabel = spoken;
        threads.icon = kChatHeaderThreadsGlyph;
        threads.count = _threadUnread;
        actions << threads;
    }
    ChatHeaderAction pinned;
    pinned.id = QStringLiteral("pinned");
    pinned.label = QStringLiteral("Pinned messages");
    pinned.icon = kChatHeaderPinGlyph;
    pinned.count = _inputs.pinnedCount;
    actions << pinned;
    if (_inputs.smartScheduling && !room.externalSource && !embed) {
        ChatHeaderAction schedule;
        schedule.id = QStringLiteral("schedule");
        schedule.label = QStringLiteral("Schedule meeting");
        if (_inputs.upcomingMeetings >= 1)
            schedule.spokenLabel = QStringLiteral("Schedule meeting, %1 upcoming").arg(_inputs.upcomingMeetings);
        schedule.icon = kChatHeaderScheduleGlyph;
        schedule.count = _inputs.upcomingMeetings;
        schedule.badgeColor = kChatHeaderScheduleBadge;
        schedule.badgeTextColor = kChatHeaderScheduleBadgeText;
        actions << schedule;
    }
    if (pane() != ChatPane::rail && !embed) {
        ChatHeaderAction members;
        members.id = QStringLiteral("members");
        members.label = QStringLiteral("Members");
        members.icon = kChatHeaderMembersGlyph;
        actions << members;
    }
    return actions;
}

void ChatHeader::runAction(const QString& id)
{
    if (id == QLatin1String("search"))
        Q_EMIT searchToggled();
    else if (id == QLatin1String("pinned"))
        Q_EMIT pinnedToggled();
    else if (id == QLatin1String("schedule"))
        Q_EMIT scheduleRequested();
    else if (id == QLatin1String("members"))
        Q_EMIT contactInfoToggled();
    else if (id == QLatin1String("threads"))
        spawn(ThreadNavigator(_state).openDirectory(this, _inputs.room), "open threads directory");
}

void ChatHeader::goBack()
{
    if (auto* stack = [this]() -> Navigator* {
            for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
                if (auto* navigator = qobject_cast<Navigator*>(at))
                    return navigator;
            }
            return nullptr;
        }();
        stack && stack->canPop()) {
        stack->pop();
        return;
    }
    if (_state.contains(chatProvider))
        ChatNotifier::of(_state).opening().clearSelectedChat();
    _state.read(navigationProvider).setSecondarySidebarVisible(true);
}

QWidget* ChatHeader::buildLeading()
{
    const ChatPane where = pane();
    if (where == ChatPane::column) {
        // In a column the item's own back leads; it never leaves the chat.
        const std::optional<LinkedColumnItemControls> item = LinkedColumnItemControls::maybeOf(this);
        return item ? linkedColumnItemBack(*item) : nullptr;
    }
    const bool aside = where == ChatPane::rail || where == ChatPane::secondary;
    const bool back = (!compact() || aside) ? _inputs.onPushedPage : true;
    if (!back)
        return nullptr;
    auto* button =
        new PanelBackButton(_inputs.onPushedPage ? QStringLiteral("Back") : QStringLiteral("Back to conversations"));
    button->setObjectName(QStringLiteral("chat_header_back"));
    connect(button, &AppInteraction::tapped, this, [this] { goBack(); });
    return button;
}

QString ChatHeader::shownPeer() const
{
    const ChatRoom& room = _inputs.room;
    if (headerShowsThreadTitle(room) || room.isExternalChat() || room.type != ChatRoomType::direct
        || _inputs.participants.isEmpty())
        return {};
    const std::optional<QString> viewer = viewerId();
    if (ChatRoomExtensions::isAgentRoom(room, viewer, _inputs.participants))
        return {};
    return ChatRoomExtensions::resolvePeerId(room, viewer, _inputs.participants);
}

std::optional<QColor> ChatHeader::peerDotColour(const QString& peer) const
{
    if (peer.isEmpty() || !_state.read(userPresenceProvider(peer)).state().hasValue)
        return std::nullopt;
    const bool online = _state.read(isUserOnlineProvider(peer)).state();
    return chatHeaderPresenceColour(_state.read(userStatusProvider(peer)).state(), online);
}

QWidget* ChatHeader::buildAvatar()
{
    if (headerShowsThreadTitle(_inputs.room))
        return nullptr;
    // The tap reads the inputs shown, so the box serves every room drawn in place.
    auto* box = new ChatHeaderTapTarget(
        [this] {
            const ChatRoom& room = _inputs.room;
            const bool agent = ChatRoomExtensions::isAgentRoom(room, viewerId(), _inputs.participants);
            if (room.isExternalChat() || agent
                || (room.type == ChatRoomType::direct && !_inputs.participants.isEmpty()))
                Q_EMIT contactInfoToggled();
            else
                Q_EMIT groupInfoRequested();
        },
        this);
    box->setObjectName(QStringLiteral("chat_header_avatar"));
    box->setFixedSize(32, 32);
    fillAvatar(box);
    return box;
}

void ChatHeader::fillAvatar(QWidget* box)
{
    const ChatRoom& room = _inputs.room;
    const std::optional<QString> viewer = viewerId();
    // What the box shows besides a person's avatar is made again; a person's avatar takes the new person.
    const bool person = !room.isExternalChat() && !ChatRoomExtensions::isAgentRoom(room, viewer, _inputs.participants)
                        && room.type == ChatRoomType::direct && !_inputs.participants.isEmpty();
    const bool agent = !room.isExternalChat() && ChatRoomExtensions::isAgentRoom(room, viewer, _inputs.participants);
    // A group's initial is kept too: rooms one after another often share it.
    const bool group = !person && !agent;
    const bool shown = box->isVisible();
    auto keep = [&](QWidget* part) {
        if (shown)
            part->show();
    };
    ChatHeaderPresenceDot* dot = nullptr;
    InitialAvatar* initial = nullptr;
    for (QWidget* part : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (person && part == _personAvatar.data())
            continue;
        if (auto* held = dynamic_cast<ChatHeaderPresenceDot*>(part); held && person) {
            dot = held;
            continue;
        }
        if (auto* held = dynamic_cast<InitialAvatar*>(part); held && group && !initial) {
            initial = held;
            continue;
        }
        delete part;
    }
    if (!person)
        _personAvatar.clear();
    if (agent) {
        keep(new AssistantAvatar(32, ChatRoomExtensions::purposeBuiltAgentId(room, viewer, _inputs.participants),
                                 std::nullopt, box));
        return;
    }
    if (person) {
        const QString peer = ChatRoomExtensions::resolvePeerId(room, viewer, _inputs.participants);
        PersonAvatarConfig config;
        config.name = _title;
        config.id = peer;
        config.size = PersonAvatarSize::md;
        config.diameter = 32;
        if (_personAvatar) {
            _personAvatar->setConfig(config);
        } else {
            _personAvatar = new PersonAvatar(config, box);
            keep(_personAvatar);
            if (dot)
                dot->raise();
        }
        if (peer != _watchedPeer) {
            // The dot and the status line follow the peer's presence.
            QObject::disconnect(_peerWatch);
            _watchedPeer = peer;
            if (!peer.isEmpty())
                _peerWatch = listen(_state.read(userPresenceProvider(peer)), this, [this](const auto&) { redraw(); });
        }
        const std::optional<QColor> colour = peer.isEmpty() ? std::nullopt : peerDotColour(peer);
        if (!colour) {
            delete dot;
        } else if (dot) {
            dot->setColour(*colour);
        } else {
            dot = new ChatHeaderPresenceDot(*colour, box);
            dot->move(32 - 12, 32 - 12);
            keep(dot);
        }
        if (!peer.isEmpty() && _state.contains(userCacheProvider)) {
            UserCacheNotifier& users = _state.read(userCacheProvider);
            if (!users.state().find(peer) && !users.hasTried(peer)) {
                QPointer<UserCacheNotifier> cache(&users);
                QTimer::singleShot(0, this, [cache, peer] {
                    if (cache)
                        spawn([](QPointer<UserCacheNotifier> c, QString id) -> QCoro::Task<void> {
                            if (c)
                                co_await c->getUserById(id);
                        }(cache, peer), "header peer fetch");
                });
            }
        }
        return;
    }
    InitialAvatarConfig config;
    config.size = 32;
    const QString named = room.isExternalChat() ? room.name.value_or(QString()) : _title;
    config.name = named.trimmed().isEmpty() ? QStringLiteral("?") : named.trimmed().left(1).toUpper();
    config.photoUrl = room.avatarUrl.value_or(QString());
    if (initial)
        initial->setConfig(std::move(config));
    else
        keep(new InitialAvatar(config, box));
}

QWidget* ChatHeader::buildCallButton()
{
    const bool loaded =
        _inputs.loadState != ChatLoadState::unknown && _inputs.loadState != ChatLoadState::loading;
    if (!headerOffersCall(_inputs.room, loaded, _inputs.participants, viewerId()))
        return nullptr;
    const bool wide = !compact();
    auto* call = new AppIconButton(kChatHeaderCallGlyph, QStringLiteral("Call"));
    call->setObjectName(QStringLiteral("chat_header_call"));
    call->setBoxSize(wide ? 32 : 44);
    call->setIconSize(wide ? 16 : 18);
    applyCallState(*call);
    connect(call, &AppInteraction::tapped, this, [this] {
        if (!_inputs.isStartingCall && !_inputs.isOnCall)
            Q_EMIT callRequested(CallType::voice);
    });
    return call;
}

void ChatHeader::applyCallState(AppIconButton& call) const
{
    call.setLoading(_inputs.isStartingCall);
    call.setTooltip(!_inputs.isStartingCall && _inputs.isOnCall ? QStringLiteral("You are already on a call")
                                                                : QStringLiteral("Call"));
    call.setInteractionEnabled(!_inputs.isStartingCall && !_inputs.isOnCall);
}

void ChatHeader::prepareLook() const
{
    const bool narrow = compact();
    // Opaque, as the window's backing store: glyphs are cached per format.
    QImage image(QSize(narrow ? 44 : 32, narrow ? 44 : 32), QImage::Format_RGB32);
    for (const char32_t glyph : {kChatHeaderSearchGlyph, kChatHeaderCloseGlyph, kChatHeaderThreadsGlyph,
                                 kChatHeaderPinGlyph, kChatHeaderScheduleGlyph, kChatHeaderMembersGlyph,
                                 kChatHeaderMoreGlyph}) {
        ChatHeaderAction action;
        action.icon = glyph;
        HeaderCountIconButton button(actionButtonConfig(action, narrow));
        button.resize(image.size());
        image.fill(Qt::white);
        button.render(&image);
    }
    // The side column's key shows selected while the column is open: its tinted box too.
    {
        HeaderCountIconButtonConfig selected = sideColumnToggleConfig(narrow);
        selected.selected = true;
        HeaderCountIconButton button(selected);
        button.resize(image.size());
        image.fill(Qt::white);
        button.render(&image);
    }
    AppIconButton call(kChatHeaderCallGlyph, QStringLiteral("Call"));
    call.setBoxSize(narrow ? 44 : 32);
    call.setIconSize(narrow ? 18 : 16);
    call.resize(image.size());
    image.fill(Qt::white);
    call.render(&image);

    // A room without a photo shows its initial on the avatar's disc: the disc is drawn once here.
    InitialAvatarConfig initial;
    initial.size = 32;
    initial.name = QStringLiteral("A");
    InitialAvatar avatar(initial);
    QImage disc(avatar.size(), QImage::Format_RGB32);
    disc.fill(Qt::white);
    avatar.render(&disc);

    // Names and member lines use most letters; the labels paint at whole pixels, as in the row.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 ,.-'()+");
    const double titleSize = narrow ? AppFontSizes::title() : AppFontSizes::body();
    const double statusSize = narrow ? AppFontSizes::bodySm() : AppFontSizes::caption();
    for (const auto& [font, colour] :
         {std::pair{AppleTypography::role(AppleTypography::semibold(), titleSize).toFont(), ColorRole::TextPrimary},
          std::pair{AppleTypography::role(AppleTypography::regular(), statusSize).toFont(), ColorRole::TextSecondary}}) {
        std::unique_ptr<QLabel> line(chatHeaderLine(QString(), letters, font, colour, nullptr, nullptr));
        line->resize(line->sizeHint());
        QImage text(line->size(), QImage::Format_RGB32);
        text.fill(Qt::white);
        line->render(&text);
    }
}

HeaderCountIconButtonConfig ChatHeader::actionButtonConfig(const ChatHeaderAction& action, bool narrow) const
{
    HeaderCountIconButtonConfig config;
    config.icon = action.icon;
    config.tooltip = action.tooltip.isEmpty() ? action.label : action.tooltip;
    config.spokenLabel = action.spokenLabel;
    config.count = action.count;
    config.badgeColor = action.badgeColor;
    config.badgeTextColor = action.badgeTextColor;
    config.selected = action.selected;
    config.boxSize = narrow ? 44 : 32;
    config.iconSize = narrow ? 18 : 16;
    return config;
}

HeaderCountIconButtonConfig ChatHeader::sideColumnToggleConfig(bool narrow) const
{
    HeaderCountIconButtonConfig config;
    config.icon = kChatHeaderThreadsGlyph;
    config.tooltip = _inputs.linkedColumnOpen ? QStringLiteral("Hide side column") : QStringLiteral("Show side column");
    config.count = _threadUnread >= 1 ? _threadUnread : 0;
    config.selected = _inputs.linkedColumnOpen;
    config.boxSize = narrow ? 44 : 32;
    config.iconSize = narrow ? 18 : 16;
    return config;
}

QWidget* ChatHeader::buildFoldedMenu(const QString& key, const QString& tooltip)
{
    AnchoredMenuOptions options;
    options.width = 240;
    options.align = MenuAlign::end;
    const QList<ChatHeaderAction> actions = _actions;
    const qint64 unread = _threadUnread;
    auto* menu = new AnchoredMenu(
        [this, key, tooltip, unread](AnchoredMenuController& controller) -> QWidget* {
            HeaderCountIconButtonConfig config;
            config.icon = kChatHeaderMoreGlyph;
            config.tooltip = tooltip;
            config.iconSize = 18;
            config.boxSize = compact() ? 44 : 32;
            config.count = unread >= 1 ? unread : 0;
            auto* trigger = new HeaderCountIconButton(config);
            trigger->setObjectName(key);
            if (trigger->badge())
                trigger->badge()->setObjectName(key + QStringLiteral("_count"));
            connect(trigger, &HeaderCountIconButton::pressed, this, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this, actions](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const ChatHeaderAction& action : actions) {
                auto* row = new QWidget;
                row->setObjectName(QStringLiteral("chat_header_menu_") + action.id);
                row->setFixedHeight(48);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 8, 0);
                auto* item = new AppMenuItem(action.label, action.icon, false, row);
                line->addWidget(item, 1);
                if (action.count >= 1)
                    line->addWidget(new HeaderCountBadge(
                        action.count, action.badgeColor.value_or(currentTokens().color(ColorRole::Accent)),
                        action.badgeTextColor, row));
                const QString id = action.id;
                connect(item, &AppInteraction::tapped, this, [this, id, &controller] {
                    controller.close();
                    runAction(id);
                });
                rows << row;
            }
            return rows;
        },
        options, this);
    _menu = menu;
    return menu;
}

QWidget* ChatHeader::buildCloseControl()
{
    const ChatPane where = pane();
    if (where == ChatPane::rail) {
        auto* close = new PanelCloseButton(QStringLiteral("Close chat"));
        close->setObjectName(QStringLiteral("chat_header_close_rail"));
        connect(close, &AppInteraction::tapped, this, [this] {
            _state.read(railDraftNodeProvider).setState(std::nullopt);
            if (_state.contains(chatProvider))
                ChatNotifier::of(_state).opening().clearSelectedChat();
        });
        return close;
    }
    if (where == ChatPane::secondary) {
        const bool thread = _inputs.room.parentRoomId.has_value();
        auto* close = new PanelCloseButton(thread ? QStringLiteral("Close thread") : QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("chat_header_close_secondary"));
        connect(close, &AppInteraction::tapped, this,
                [this] { ThreadNavigator(_state).close(this, _inputs.room); });
        return close;
    }
    return nullptr;
}

void ChatHeader::rebuild()
{
    if (!_hasInputs)
        return;
    const bool narrow = compact();
    _lastCompact = narrow;
    const ChatPane where = pane();
    _folded = (narrow && where != ChatPane::rail) || where == ChatPane::secondary || where == ChatPane::column;
    _title = headerTitle();
    _status = headerStatus();
    _actions = buildActions();
    Look look;
    look.narrow = narrow;
    look.where = where;
    look.brightness = int(currentTokens().brightness);
    look.title = _title;
    look.status = _status;
    look.actions = _actions;
    look.viewer = viewerId();
    look.peer = shownPeer();
    look.peerDot = look.peer.isEmpty() ? std::nullopt : peerDotColour(look.peer);
    look.threadCount = _threadCount;
    look.threadUnread = _threadUnread;
    if (where == ChatPane::column) {
        if (const std::optional<LinkedColumnItemControls> item = LinkedColumnItemControls::maybeOf(this)) {
            look.inItem = true;
            look.itemSteps = bool(item->onBack);
            look.itemOpensFull = bool(item->onOpenFull);
        }
    }
    // A name or presence arriving for someone else, or the same room again: the parts stay.
    if (_builtLook && *_builtLook == look)
        return;
    const Shape shape = shapeOf(look);
    _builtLook = std::move(look);
    if (_menu)
        _menu->close();
    // A switch between rooms of one kind keeps the parts: texts, counts and the avatar change in place.
    if (_builtShape && *_builtShape == shape && _titleLabel) {
        updateParts();
        return;
    }
    _builtShape = shape;
    buildParts();
}

ChatHeader::Shape ChatHeader::shapeOf(const Look& look) const
{
    const ChatRoom& room = _inputs.room;
    Shape shape;
    shape.narrow = look.narrow;
    shape.where = look.where;
    shape.brightness = look.brightness;
    shape.inItem = look.inItem;
    shape.itemSteps = look.itemSteps;
    shape.itemOpensFull = look.itemOpensFull;
    shape.onPushedPage = _inputs.onPushedPage;
    shape.threadTitle = headerShowsThreadTitle(room);
    shape.thread = room.parentRoomId.has_value();
    if (shape.threadTitle || shape.thread)
        shape.threadRoom = room.id;
    shape.embed = room.type == ChatRoomType::embed;
    shape.placeholder = headerIsLocalPlaceholder(room);
    shape.hasStatus = !_status.isEmpty();
    shape.folded = _folded;
    for (const ChatHeaderAction& action : _actions)
        shape.actionIds.append(action.id);
    if (_folded) {
        shape.menuActions = _actions;
        shape.menuUnread = _threadUnread;
    }
    const bool loaded = _inputs.loadState != ChatLoadState::unknown && _inputs.loadState != ChatLoadState::loading;
    shape.call = headerOffersCall(room, loaded, _inputs.participants, viewerId());
    shape.sideColumnToggle = _inputs.linkedColumnToggle;
    return shape;
}

void ChatHeader::updateParts()
{
    const bool narrow = _builtShape->narrow;
    chatHeaderSetLineText(*_titleLabel, _title);
    if (_statusLabel)
        chatHeaderSetLineText(*_statusLabel, _status);
    if (_avatarBox)
        fillAvatar(_avatarBox);
    if (!_folded) {
        for (qsizetype i = 0; i < _actions.size() && i < _actionButtons.size(); ++i) {
            if (_actionButtons[i])
                _actionButtons[i]->setConfig(actionButtonConfig(_actions[i], narrow));
        }
    }
    if (_callButton)
        applyCallState(*_callButton);
    if (_sideColumnToggle)
        _sideColumnToggle->setConfig(sideColumnToggleConfig(narrow));
    // Threads rebuild per room; a room switched in place turns its toggle to the new room.
    if (_meetingWindowToggle && !_inputs.room.parentRoomId) {
        const std::shared_ptr<const RoomSideViews> views = _state.read(roomSideViewsProvider).state();
        if (views && views->retargetMeetingWindowToggle)
            views->retargetMeetingWindowToggle(_meetingWindowToggle, _inputs.room.id, std::nullopt);
    }
}

void ChatHeader::buildParts()
{
    const ChatRoom& room = _inputs.room;
    const bool narrow = _builtShape->narrow;
    const ChatPane where = _builtShape->where;
    chatHeaderDiscardParts(_row);
    _titleLabel.clear();
    _statusLabel.clear();
    _avatarBox.clear();
    _personAvatar.clear();
    _actionButtons.clear();
    _callButton.clear();
    _sideColumnToggle.clear();
    _meetingWindowToggle.clear();
    setFixedHeight(narrow ? kCompactHeight : kWideHeight);

    if (QWidget* leading = buildLeading())
        _row->addWidget(leading);
    if (QWidget* avatar = buildAvatar()) {
        _avatarBox = avatar;
        _row->addWidget(avatar);
    }

    const bool threadTitle = headerShowsThreadTitle(room);
    QWidget* texts = threadTitle ? new QWidget(this)
                                 : new ChatHeaderTapTarget([this] { Q_EMIT contactInfoToggled(); }, this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(4, 0, 0, 0);
    column->setSpacing(0);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    const double titleSize = narrow ? AppFontSizes::title() : AppFontSizes::body();
    const QFont titleFont = AppleTypography::role(AppleTypography::semibold(), titleSize).toFont();
    if (threadTitle) {
        titleLine->addWidget(new ThreadHeaderTitle(_state, room, titleFont, texts), 1);
    } else {
        _titleLabel =
            chatHeaderLine(QStringLiteral("chat_header_title"), _title, titleFont, ColorRole::TextPrimary, _lines, texts);
        titleLine->addWidget(_titleLabel);
    }
    if (room.type == ChatRoomType::embed)
        titleLine->addWidget(new AlphaTag(true, texts));
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    if (!_status.isEmpty()) {
        const double statusSize = narrow ? AppFontSizes::bodySm() : AppFontSizes::caption();
        _statusLabel = chatHeaderLine(QStringLiteral("chat_header_status"), _status,
                                      AppleTypography::role(AppleTypography::regular(), statusSize).toFont(),
                                      ColorRole::TextSecondary, _lines, texts);
        column->addWidget(_statusLabel);
    }
    _row->addWidget(texts, 1);

    if (!headerIsLocalPlaceholder(room)) {
        const bool thread = room.parentRoomId.has_value();
        // A thread's toggle is its parent room's, for this thread; it leads the thread's controls.
        if (const std::shared_ptr<const RoomSideViews> views = _state.read(roomSideViewsProvider).state();
            views && views->meetingWindowToggle) {
            QWidget* toggle = thread ? views->meetingWindowToggle(_state, *room.parentRoomId, room.id, this)
                                     : views->meetingWindowToggle(_state, room.id, std::nullopt, this);
            toggle->setObjectName(QStringLiteral("chat_header_meeting_window"));
            _meetingWindowToggle = toggle;
            _row->addWidget(toggle);
        }
        if (thread) {
            // Folded, the header's own actions lead the thread's menu.
            QList<ThreadMenuAction> extra;
            if (_folded) {
                for (const ChatHeaderAction& action : _actions) {
                    const QString id = action.id;
                    QPointer<ChatHeader> self(this);
                    extra << ThreadMenuAction{action.label, action.icon, [self, id] {
                                                  if (self)
                                                      self->runAction(id);
                                              }};
                }
            }
            _row->addWidget(new ThreadHeaderActions(_state, room, _folded, extra, narrow ? 44 : 32, this));
        }
        if (!_folded) {
            for (const ChatHeaderAction& action : _actions) {
                auto* button = new HeaderCountIconButton(actionButtonConfig(action, narrow), this);
                button->setObjectName(QStringLiteral("chat_header_") + action.id);
                const QString id = action.id;
                connect(button, &HeaderCountIconButton::pressed, this, [this, id] { runAction(id); });
                _row->addWidget(button);
                _actionButtons.append(button);
            }
        }
        if (QWidget* call = buildCallButton()) {
            _callButton = static_cast<AppIconButton*>(call);
            _row->addWidget(call);
        }
        if (_folded && !thread)
            _row->addWidget(buildFoldedMenu(QStringLiteral("chat_header_more"), QStringLiteral("More room actions")));
        if (_inputs.linkedColumnToggle) {
            auto* toggle = new HeaderCountIconButton(sideColumnToggleConfig(narrow), this);
            _sideColumnToggle = toggle;
            toggle->setObjectName(QStringLiteral("chat_header_side_column"));
            connect(toggle, &HeaderCountIconButton::pressed, this, &ChatHeader::linkedColumnToggled);
            _row->addWidget(toggle);
        }
    }
    if (where == ChatPane::column) {
        if (const std::optional<LinkedColumnItemControls> item = LinkedColumnItemControls::maybeOf(this))
            if (QWidget* openFull = linkedColumnItemOpenFull(*item))
                _row->addWidget(openFull);
    }
    if (QWidget* close = buildCloseControl())
        _row->addWidget(close);
}

} // namespace tolvik
