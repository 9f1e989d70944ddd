#include "screens/people/contact_info_sheet.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/room_refusal.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/paths/url_parts.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/contacts/action_tile.h"
#include "widgets/contacts/contact_media_tile.h"
#include "widgets/contacts/contact_profile_header.h"
#include "screens/people/contact_gallery_opener.h"
#include "screens/presence/presence_line.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/responsive_sheet.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kContactSheetMessageGlyph = 0xE116; // message-circle
constexpr char32_t kContactSheetCallGlyph = 0xE133;    // phone
constexpr char32_t kContactSheetInfoGlyph = 0xE0F9;    // info
constexpr char32_t kContactSheetBellGlyph = 0xE059;    // bell
constexpr char32_t kContactSheetBellOffGlyph = 0xE05A; // bell-off
constexpr char32_t kContactSheetImageGlyph = 0xE0F6;   // image
constexpr char32_t kContactSheetStarGlyph = 0xE176;    // star
constexpr char32_t kContactSheetLockGlyph = 0xE10B;    // lock
constexpr char32_t kContactSheetGroupGlyph = 0xE1A4;   // users
constexpr char32_t kContactSheetUpGlyph = 0xE070;      // chevron-up
constexpr int kContactSheetListMax = 10;
constexpr int kContactSheetMediaMax = 12;

ThemedLabel* contactSheetNote(const QString& text, QWidget* parent)
{
    auto* note = new ThemedLabel(
        text, [] { return AppleTypography::bodySmStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, parent);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("contactSheetNote"));
    return note;
}

ThemedLabel* contactSheetMore(int beyond, QWidget* parent)
{
    auto* more = contactSheetNote(QStringLiteral("+ ") + QString::number(beyond) + QStringLiteral(" more"), parent);
    more->setObjectName(QStringLiteral("contactSheetMore"));
    return more;
}

// One row of a section's list, added to `column`: the icon, then what the caller adds to the line.
QHBoxLayout* contactSheetListRow(QVBoxLayout* column, QWidget* body, const QString& name, int verticalMargin,
                                 GlyphLabel* icon, Qt::Alignment iconAlignment)
{
    auto* row = new QWidget(body);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, verticalMargin, 8, verticalMargin);
    line->setSpacing(10);
    icon->setParent(row);
    line->addWidget(icon, 0, iconAlignment);
    column->addWidget(row);
    return line;
}

RouterView* contactSheetRouter(const QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    return window ? window->findChild<RouterView*>() : nullptr;
}

// A 403 room refusal carries its own sentence; anything else the fallback.
QString contactSheetFailure(const std::exception_ptr& error, const QString& fallback)
{
    const std::optional<RoomRefusal> refused = roomRefusalOf(error);
    if (refused && refused->status == 403 && !refused->message.isEmpty())
        return refused->message;
    return fallback;
}

void contactSheetSnack(const QPointer<SnackBarHost>& host, const QString& text)
{
    if (host)
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

ChatNotifier& contactSheetChat(const ContactInfoActions& actions, StateContainer& state)
{
    return actions.chat ? *actions.chat : ChatNotifier::of(state);
}

// The room on the chat screen: the caller's override, else the chat state selects it.
QCoro::Task<void> contactSheetOpenRoom(ContactInfoActions actions, QPointer<StateContainer> state,
                                       QPointer<ChatNotifier> chat, QString roomId)
{
    if (actions.openRoom) {
        actions.openRoom(roomId);
        co_return;
    }
    if (!state || !chat)
        co_return;
    state->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    co_await chat->opening().selectChat(roomId);
}

struct ContactSheetSectionInfo
{
    ContactInfoSheet::Section section;
    const char* key;
    const char* title;
    char32_t glyph;
};

const ContactSheetSectionInfo kContactSheetSections[] = {
    {ContactInfoSheet::Section::media, "media", "Media, links and docs", kContactSheetImageGlyph},
    {ContactInfoSheet::Section::starred, "starred", "Starred", kContactSheetStarGlyph},
    {ContactInfoSheet::Section::encryption, "encryption", "Encryption", kContactSheetLockGlyph},
    {ContactInfoSheet::Section::groups, "groups", "Groups in common", kContactSheetGroupGlyph},
};

} // namespace

ContactInfoSheet::ContactInfoSheet(StateContainer& state, QString userId, std::optional<QString> chatId,
                                   ContactInfoActions actions, PanelRoute* route, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _userId(std::move(userId))
    , _chatId(std::move(chatId))
    , _actions(std::move(actions))
    , _route(route)
{
    setObjectName(QStringLiteral("contactInfoSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body = new QWidget(scroll);
    _body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(16, 0, 16, 24);
    _column->setSpacing(12);
    scroll->setWidget(_body);
    _body->setAutoFillBackground(false);
    outer->addWidget(scroll);

    const auto rerender = [this](const auto&) { render(); };
    listen(_state.read(basicUserProvider(_userId)), this, rerender);
    listen(_state.read(userPresenceProvider(_userId)), this, rerender);
    listen(_state.read(ownUserIdProvider), this, rerender);
    listen(_state.read(chatRoomsProvider), this, rerender);
    listen(_state.read(chatMessagesProvider), this, rerender);
    if (_chatId)
        listen(_state.read(chatParticipantsByRoomProvider(*_chatId)), this, rerender);
    render();
}

ContactInfoSheet::~ContactInfoSheet() = default;

bool ContactInfoSheet::isOwnProfile() const
{
    const std::optional<QString> own = _state.read(ownUserIdProvider).state();
    return own && *own == _userId;
}

bool ContactInfoSheet::isDirectContext() const
{
    if (!_chatId)
        return false;
    for (const ChatRoom& room : _state.read(chatRoomsProvider).state()) {
        if (room.id == *_chatId)
            return room.type == ChatRoomType::direct;
    }
    return false;
}

void ContactInfoSheet::toggle(Section section)
{
    const int key = static_cast<int>(section);
    if (_expanded.contains(key)) {
        _expanded.remove(key);
        // Built anew when unfolded again, with a fresh answer.
        if (section == Section::starred)
            _starredIds.reset();
    } else {
        _expanded.insert(key);
    }
    render();
}

void ContactInfoSheet::close()
{
    if (_route)
        _route->dismiss();
}

void ContactInfoSheet::render()
{
    discardLayoutItems(_column);

    // Header: the person's record, the member entry of the conversation, presence.
    const TeamLoadState<std::optional<User>>& basic = _state.read(basicUserProvider(_userId)).state();
    const std::optional<User> user = basic.value ? *basic.value : std::nullopt;
    std::optional<ChatParticipant> member;
    if (_chatId) {
        for (const ChatParticipant& participant : _state.read(chatParticipantsByRoomProvider(*_chatId)).state()) {
            if (participant.id == _userId)
                member = participant;
        }
    }
    const PresenceValue& presence = _state.read(userPresenceProvider(_userId)).state();
    const UserStatus status = presence.presence ? presence.presence->status : UserStatus::offline;
    ContactProfileHeaderConfig header;
    header.name = user && !user->displayName.isEmpty() ? user->displayName : QStringLiteral("Unknown");
    if (user && user->avatarUrl)
        header.avatarUrl = user->avatarUrl;
    header.userId = _userId;
    if (status != UserStatus::offline)
        header.status = status;
    header.subtitle = new PresenceLine(_state, _userId, member ? member->lastSeen : std::nullopt,
                                       [] { return AppleTypography::bodySmStyle().toFont(); }, Qt::AlignCenter);
    _column->addWidget(new ContactProfileHeader(header, _body));

    // Actions.
    const bool own = isOwnProfile();
    QPointer<ContactInfoSheet> self(this);
    auto* messageTile = new ActionTile(kContactSheetMessageGlyph, QStringLiteral("Message"),
                                       own || _messaging ? std::function<void()>()
                                                         : [self] {
                                                               if (self)
                                                                   spawn(self->message(), "contact sheet message");
                                                           });
    messageTile->setBusy(_messaging);
    auto* callTile = new ActionTile(kContactSheetCallGlyph, QStringLiteral("Call"),
                                    own || _calling ? std::function<void()>() : [self] {
                                        if (self)
                                            spawn(self->call(), "contact sheet call");
                                    });
    callTile->setBusy(_calling);
    auto* infoTile = new ActionTile(kContactSheetInfoGlyph, QStringLiteral("Info"), [self] {
        if (self)
            self->info();
    });
    auto* actionRow = new ActionTileRow({messageTile, callTile, infoTile}, _body);
    actionRow->layout()->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(actionRow);

    // Mute, in a direct conversation only.
    if (isDirectContext()) {
        bool muted = false;
        const std::optional<QString> ownId = _state.read(ownUserIdProvider).state();
        for (const ChatParticipant& participant : _state.read(chatParticipantsByRoomProvider(*_chatId)).state()) {
            if (ownId && participant.id == *ownId)
                muted = participant.isMuted.value_or(false);
        }
        SettingsSwitchRow::Options mute;
        mute.title = QStringLiteral("Mute");
        mute.icon = muted ? kContactSheetBellOffGlyph : kContactSheetBellGlyph;
        mute.value = muted;
        mute.onChanged = [self, muted](bool) {
            if (self)
                spawn(self->toggleMute(muted), "contact sheet mute");
        };
        auto* row = new SettingsSwitchRow(mute, _body);
        row->setObjectName(QStringLiteral("contactSheetMute"));
        _column->addWidget(row);
    }

    // The folding sections.
    for (const ContactSheetSectionInfo& info : kContactSheetSections) {
        const bool open = isExpanded(info.section);
        auto* tile = new QWidget(_body);
        tile->setObjectName(QStringLiteral("contactSheetSection_") + QString::fromLatin1(info.key));
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(0, 0, 0, 0);
        tileColumn->setSpacing(8);
        auto* headerRow = new Pressable(tile);
        headerRow->setFillWidth(true);
        headerRow->setObjectName(QStringLiteral("contactSheetSectionHeader_") + QString::fromLatin1(info.key));
        auto* headerContent = new QWidget;
        auto* headerLine = new QHBoxLayout(headerContent);
        headerLine->setContentsMargins(12, 10, 12, 10);
        headerLine->setSpacing(10);
        headerLine->addWidget(new GlyphLabel(info.glyph, 18, [] { return currentTokens().ink(60); }, headerContent));
        auto* title = new ThemedLabel(
            QString::fromUtf8(info.title), [] { return AppleTypography::bodyStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextPrimary); }, headerContent);
        headerLine->addWidget(title, 1);
        headerLine->addWidget(new GlyphLabel(open ? kContactSheetUpGlyph : glyphs::kChevronDown, 16,
                                             [] { return currentTokens().ink(50); }, headerContent));
        headerRow->setContent(headerContent);
        headerRow->setPaint([](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
            const AppTokens& tokens = currentTokens();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(state.hot() ? tokens.ink(8) : tokens.ink(5));
            painter.drawRoundedRect(box, 12, 12);
        });
        const Section section = info.section;
        connect(headerRow, &AppInteraction::tapped, this, [self, section] {
            if (self)
                self->toggle(section);
        });
        tileColumn->addWidget(headerRow);
        if (open) {
            QWidget* body = buildSectionBody(info.section);
            body->setParent(tile);
            body->setObjectName(QStringLiteral("contactSheetBody_") + QString::fromLatin1(info.key));
            tileColumn->addWidget(body);
        }
        _column->addWidget(tile);
    }
    _column->addStretch(1);
}

QWidget* ContactInfoSheet::buildSectionBody(Section section)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(6);
    const std::optional<QString> ownId = _state.read(ownUserIdProvider).state();
    const QList<ChatMessage>& loaded = _state.read(chatMessagesProvider).state().items;

    switch (section) {
    case Section::media: {
        if (!_chatId) {
            column->addWidget(contactSheetNote(QStringLiteral("Open from a chat to see shared media."), body));
            break;
        }
        const ChatMediaIndex index = buildMediaIndex(loaded, *_chatId, QString(), ownId);
        if (index.items.isEmpty()) {
            column->addWidget(contactSheetNote(QStringLiteral("No media yet."), body));
            break;
        }
        auto* grid = new QGridLayout;
        grid->setSpacing(4);
        QList<ChatMediaItem> newest = index.items;
        std::reverse(newest.begin(), newest.end());
        newest = newest.mid(0, kContactSheetMediaMax);
        for (qsizetype i = 0; i < newest.size(); ++i) {
            auto* tile = new ContactMediaTile(newest.at(i), body);
            const ChatMediaItem item = newest.at(i);
            QPointer<ContactInfoSheet> self(this);
            tile->onTap = [self, item] {
                if (self)
                    self->openGallery(item);
            };
            grid->addWidget(tile, static_cast<int>(i / 3), static_cast<int>(i % 3));
        }
        for (int c = 0; c < 3; ++c)
            grid->setColumnStretch(c, 1);
        column->addLayout(grid);
        break;
    }
    case Section::starred: {
        if (!_chatId) {
            column->addWidget(contactSheetNote(QStringLiteral("Open from a chat to see starred messages."), body));
            break;
        }
        if (!_starredIds) {
            if (!_starredAsked) {
                _starredAsked = true;
                spawn(loadStarred(), "contact sheet starred");
            }
            auto* spinner = new AppSpinner(AppSpinnerSize::md, body);
            column->addWidget(spinner, 0, Qt::AlignCenter);
            break;
        }
        QList<ChatMessage> starred;
        for (const ChatMessage& message : loaded) {
            if (message.roomId == _chatId && !message.isDeleted && _starredIds->contains(message.id))
                starred.append(message);
        }
        if (starred.isEmpty()) {
            column->addWidget(contactSheetNote(QStringLiteral("No starred messages."), body));
            break;
        }
        for (const ChatMessage& message : starred.mid(0, kContactSheetListMax)) {
            QHBoxLayout* line = contactSheetListRow(
                column, body, QStringLiteral("contactSheetStarred_") + message.id, 4,
                new GlyphLabel(kContactSheetStarGlyph, 16, [] { return currentTokens().colors.accentAmber; }),
                Qt::AlignTop);
            QWidget* row = line->parentWidget();
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* sender = new ThemedLabel(
                message.senderName,
                [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::bodySm()).toFont(); },
                [] { return currentTokens().color(ColorRole::TextSecondary); }, row);
            sender->setTextFormat(Qt::PlainText);
            texts->addWidget(sender);
            auto* text = new ThemedLabel(
                message.content.isEmpty() ? QStringLiteral("—") : message.content,
                [] { return AppleTypography::bodyStyle().toFont(); },
                [] { return currentTokens().color(ColorRole::TextPrimary); }, row);
            text->setObjectName(QStringLiteral("contactSheetStarredText"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2 + 2);
            texts->addWidget(text);
            line->addLayout(texts, 1);
        }
        if (starred.size() > kContactSheetListMax)
            column->addWidget(contactSheetMore(static_cast<int>(starred.size() - kContactSheetListMax), body));
        break;
    }
    case Section::encryption: {
        auto* card = new QWidget(body);
        card->setObjectName(QStringLiteral("contactSheetEncryption"));
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(10);
        line->addWidget(new GlyphLabel(kContactSheetLockGlyph, 18, [] { return currentTokens().ink(60); }, card),
                        0, Qt::AlignTop);
        auto* text = new ThemedLabel(
            QStringLiteral("Messages and calls in Tolvik are secured server-side with row-level security. Only "
                           "participants can access them."),
            [] { return AppleTypography::bodySmStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, card);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        column->addWidget(card);
        break;
    }
    case Section::groups: {
        if (!ownId) {
            column->addWidget(contactSheetNote(QStringLiteral("Sign in to see shared groups."), body));
            break;
        }
        QList<ChatRoom> shared;
        for (const ChatRoom& room : _state.read(chatRoomsProvider).state()) {
            if ((_chatId && room.id == *_chatId)
                || (room.type != ChatRoomType::group && room.type != ChatRoomType::task))
                continue;
            QStringList members;
            for (const ChatParticipant& participant : _state.read(chatParticipantsByRoomProvider(room.id)).state())
                members.append(participant.id);
            if (members.isEmpty())
                members = room.participantIds;
            if (members.contains(*ownId) && members.contains(_userId))
                shared.append(room);
        }
        if (shared.isEmpty()) {
            column->addWidget(contactSheetNote(QStringLiteral("No groups in common."), body));
            break;
        }
        for (const ChatRoom& room : shared.mid(0, kContactSheetListMax)) {
            auto* icon = new GlyphLabel(kContactSheetGroupGlyph, 16, [] { return currentTokens().ink(60); });
            icon->setBoxSize(QSize(32, 32));
            QHBoxLayout* line = contactSheetListRow(column, body, QStringLiteral("contactSheetGroup_") + room.id, 2,
                                                    icon, {});
            QWidget* row = line->parentWidget();
            const QString name = room.name && !room.name->isEmpty() ? *room.name : QStringLiteral("Untitled group");
            auto* label = new ThemedLabel(
                name, [] { return AppleTypography::bodyStyle().toFont(); },
                [] { return currentTokens().color(ColorRole::TextPrimary); }, row);
            label->setTextFormat(Qt::PlainText);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(label, 1);
        }
        if (shared.size() > kContactSheetListMax)
            column->addWidget(contactSheetMore(static_cast<int>(shared.size() - kContactSheetListMax), body));
        break;
    }
    }
    return body;
}

RoomInfoCalls ContactInfoSheet::calls() const
{
    return _actions.calls ? *_actions.calls : RoomInfoCalls(&_state);
}

QCoro::Task<void> ContactInfoSheet::loadStarred()
{
    QPointer<ContactInfoSheet> self(this);
    const QString roomId = _chatId.value_or(QString());
    QStringList ids;
    try {
        ids = co_await calls().starredMessageIds(roomId);
    } catch (const std::exception&) {
        // Unreadable starred ids read as none starred.
        ids.clear();
    }
    if (!self)
        co_return;
    self->_starredAsked = false;
    if (!self->isExpanded(Section::starred))
        co_return;
    self->_starredIds = QSet<QString>(ids.cbegin(), ids.cend());
    self->render();
}

void ContactInfoSheet::openGallery(const ChatMediaItem& item)
{
    if (!_chatId)
        return;
    const ChatMediaIndex index = buildMediaIndex(_state.read(chatMessagesProvider).state().items, *_chatId,
                                                 item.messageId, _state.read(ownUserIdProvider).state());
    if (index.items.isEmpty())
        return;
    if (_actions.openGallery) {
        _actions.openGallery(index);
        return;
    }
    const std::shared_ptr<const ContactGalleryOpener> opener = _state.read(contactGalleryOpenerProvider).state();
    if (opener && opener->open)
        opener->open(window(), _state, _actions.chat, _actions.media, index);
}

QCoro::Task<void> ContactInfoSheet::message()
{
    if (_messaging || isOwnProfile())
        co_return;
    _messaging = true;
    render();
    QPointer<ContactInfoSheet> self(this);
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    QPointer<RouterView> router = contactSheetRouter(this);
    const ContactInfoActions actions = _actions;
    const QPointer<StateContainer> state(&_state);
    const QPointer<ChatNotifier> chat(&contactSheetChat(_actions, _state));
    const QString peerId = _userId;
    close();
    if (router)
        router->go(QString::fromUtf8("/chats"));
    ConversationStarts::CreateRoomOptions options;
    // A listed room opens at once; the server may still refuse it afterwards.
    options.onRefused = [snacks](std::exception_ptr refusal) {
        contactSheetSnack(snacks, contactSheetFailure(refusal, QString::fromUtf8("Could not open chat")));
    };
    std::exception_ptr failure;
    std::optional<QString> roomId;
    try {
        if (!chat)
            throw std::runtime_error("No chat state");
        QStringList members{peerId};
        const ChatRoom room
            = co_await chat->actions().conversations().createChatRoom(std::move(members), ChatRoomType::direct, std::move(options));
        roomId = room.id;
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet closed before the room was known: the room opens without it, and without waiting.
    if (roomId)
        spawn(contactSheetOpenRoom(actions, state, chat, *roomId), "contact sheet open room");
    if (failure)
        contactSheetSnack(snacks, contactSheetFailure(failure, QString::fromUtf8("Could not open chat")));
    if (self) {
        self->_messaging = false;
        self->render();
    }
}

QCoro::Task<void> ContactInfoSheet::call()
{
    if (_messaging || _calling || isOwnProfile())
        co_return;
    _calling = true;
    render();
    QPointer<ContactInfoSheet> self(this);
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    QPointer<RouterView> router = contactSheetRouter(this);
    const ContactInfoActions actions = _actions;
    const QPointer<StateContainer> state(&_state);
    const QPointer<ChatNotifier> chat(&contactSheetChat(_actions, _state));
    const QString peerId = _userId;
    std::exception_ptr failure;
    try {
        if (!chat)
            throw std::runtime_error("No chat state");
        ConversationStarts::DirectChatOptions options;
        options.serverFirst = true;
        const ChatRoom room = co_await chat->actions().conversations().findOrCreateDirectChat(peerId, std::move(options));
        const QString roomId = room.id;
        if (self && state) {
            self->close();
            if (router)
                router->go(QString::fromUtf8("/chats"));
            // The room's screen places the call once this room is open.
            state->read(outgoingCallRequestProvider).setState(OutgoingCallRequest{roomId, CallType::voice});
            co_await contactSheetOpenRoom(actions, state, chat, roomId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        contactSheetSnack(snacks,
                          contactSheetFailure(failure, QString::fromUtf8("Couldn't start the call. Please try again.")));
    if (self) {
        self->_calling = false;
        self->render();
    }
}

void ContactInfoSheet::info()
{
    QPointer<RouterView> router = contactSheetRouter(this);
    const QString userId = _userId;
    const auto openProfile = _actions.openProfile;
    close();
    if (openProfile)
        openProfile(userId);
    else if (router)
        router->push(QString::fromUtf8("/player/") + encodeRouteId(userId) + QString::fromUtf8("?fullscreen=1"));
}

QCoro::Task<void> ContactInfoSheet::toggleMute(bool currentlyMuted)
{
    const std::optional<QString> ownId = _state.read(ownUserIdProvider).state();
    if (!_chatId || !ownId)
        co_return;
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    try {
        co_await calls().setMuted(*_chatId, !currentlyMuted);
    } catch (...) {
        contactSheetSnack(snacks, QString::fromUtf8("Could not update mute: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> showContactInfo(QWidget* context, StateContainer& state, QString userId,
                                  std::optional<QString> chatId, ContactInfoActions actions)
{
    QPointer<StateContainer> container(&state);
    PanelRoute* route = openResponsiveSheet(
        context,
        [container, userId, chatId, actions](PanelRoute& opened) -> QWidget* {
            if (!container)
                return nullptr;
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 8, 0, 0);
            auto* title = new ThemedLabel(
                QStringLiteral("Contact info"),
                [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::title()).toFont(); },
                [] { return currentTokens().color(ColorRole::TextPrimary); }, page);
            title->setContentsMargins(16, 4, 48, 4);
            column->addWidget(title);
            column->addWidget(new ContactInfoSheet(*container, userId, chatId, actions, &opened, page), 1);
            return page;
        },
        QString::fromUtf8("Contact info"));
    if (route)
        co_await route->result();
}

} // namespace tolvik
