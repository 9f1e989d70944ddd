#include "screens/room_info/room_info_panel.h"

#include "core/chat/chat_wire_readers.h"
#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/mail/room_audience.h"
#include "models/room_access/room_access_rules.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/paths/url_parts.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "screens/room_info/calls_with_person_binding.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/chat/transcript/embed_room_cards.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/contacts/action_tile.h"
#include "screens/assistant_home/assistant_home_fields.h"
#include "widgets/contacts/contact_profile_header.h"
#include "screens/presence/presence_line.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/display/source_label.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/responsive_sheet.h"
#include "screens/automations/process_follows_strip.h"
#include "screens/room_info/room_access/room_audience_panel.h"
#include "screens/room_info/room_access/room_updates_default_switch.h"
#include "screens/room_info/room_access/room_visibility_setting.h"
#include "screens/room_info/groups_in_common_section.h"
#include "screens/room_info/ways_in/ways_in_section.h"
#include "screens/room_info/room_media_section.h"
#include "screens/room_info/starred_messages_section.h"
#include "screens/room_info/room_info_members.h"
#include "screens/room_info/room_info_text.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace room_info_detail {

constexpr char32_t kCallGlyph = 0xE133;      // phone
constexpr char32_t kSearchGlyph = 0xE151;    // search
constexpr char32_t kProfileGlyph = 0xE19F;   // user
constexpr char32_t kBellGlyph = 0xE059;      // bell
constexpr char32_t kBellOffGlyph = 0xE05A;   // bell-off
constexpr char32_t kLevelGlyph = 0xE06D;     // chevron-down
constexpr char32_t kCheckGlyph = 0xE06C;     // check
constexpr char32_t kMailGlyph = 0xE10F;      // mail
constexpr char32_t kLeaveGlyph = 0xE10E;     // log-out
constexpr char32_t kDeleteGlyph = 0xE18D;    // trash-2
constexpr char32_t kEditGlyph = 0xE1F9;      // pencil
constexpr char32_t kCancelGlyph = 0xE1B2;    // x
constexpr char32_t kCameraGlyph = 0xE064;    // camera

ChatNotifier* chatOf(StateContainer* state)
{
    // The panel never makes the window's chat state; it uses it when it is there.
    return state && state->contains(chatProvider) ? &state->read(chatProvider) : nullptr;
}

// The options' calls, else the window's account's.
RoomInfoCalls callsOf(StateContainer* state, const RoomInfoOptions& options)
{
    return options.calls ? *options.calls : RoomInfoCalls(state);
}

std::optional<QString> viewerOf(StateContainer* state)
{
    return state ? state->read(chatViewerIdProvider).state() : std::nullopt;
}

bool featureOn(StateContainer& state, AppFeature feature)
{
    return state.read(featurePolicyDecisionProvider(feature)).state().available;
}

void showSnack(const QPointer<SnackBarHost>& host, const QString& text)
{
    if (host)
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

bool hasText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

// The adaptive confirmation with a destructive action, unless the caller asks its own way.
QCoro::Task<bool> ask(QPointer<QWidget> context, RoomInfoOptions options, QString title, QString message, QString action)
{
    if (options.confirm)
        co_return co_await options.confirm(std::move(title), std::move(message), std::move(action));
    if (!context)
        co_return false;
    ConfirmAdaptiveOptions confirm;
    confirm.destructive = true;
    co_return co_await confirmAdaptive(context, std::move(title), std::move(message), std::move(action), confirm);
}

QCoro::Task<std::optional<QString>> pickOneImage(QPointer<QWidget> context, RoomInfoOptions options)
{
    if (options.pickImage)
        co_return co_await options.pickImage(context.data());
    const QString path = QFileDialog::getOpenFileName(context, QStringLiteral("Change group photo"), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)"));
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<void> selectRoom(QPointer<StateContainer> state, QString roomId)
{
    ChatNotifier* chat = chatOf(state);
    if (!chat)
        co_return;
    state->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    co_await chat->opening().selectChat(std::move(roomId));
}

// A block with a thin line along its top.
class TopBorderBlock : public QWidget
{
public:
    explicit TopBorderBlock(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 1), currentTokens().color(ColorRole::Border));
    }
};

int rowHeightFor(const QWidget* widget)
{
    return usesSheet(widget) ? 44 : 36;
}

// An icon, the label filling the width and a trailing view; pressable when it has an action.
Pressable* settingsRow(char32_t icon, const QString& text, QWidget* trailing, QWidget* parent)
{
    auto* row = new Pressable(parent);
    row->setFillWidth(true);
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(12);
    line->addWidget(new GlyphLabel(icon, 16, [] { return currentTokens().ink(50); }, content));
    line->addWidget(label(text, [] { return AppleTypography::bodyStyle().toFont(); }, primaryInk(), content), 1);
    if (trailing) {
        trailing->setParent(content);
        line->addWidget(trailing);
    }
    row->setContent(content);
    row->setMinimumHeight(rowHeightFor(parent));
    row->setPaint([](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        if (!state.hot())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(5));
        painter.drawRoundedRect(box, 8, 8);
    });
    return row;
}

Pressable* dangerRow(char32_t icon, const QString& text, QWidget* parent)
{
    auto* row = new Pressable(parent);
    row->setFillWidth(true);
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(12);
    const auto danger = [] { return currentTokens().color(ColorRole::Error); };
    line->addWidget(new GlyphLabel(icon, 16, danger, content));
    line->addWidget(label(text, [] { return AppleTypography::bodyStyle().toFont(); }, danger, content), 1);
    row->setContent(content);
    row->setMinimumHeight(rowHeightFor(parent));
    row->setPaint([](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        if (!state.hot())
            return;
        QColor tint = currentTokens().color(ColorRole::Error);
        tint.setAlphaF(0.08);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, 8, 8);
    });
    return row;
}

// Lies over the group's avatar for its admins: a spinner while a photo
// uploads, else a camera badge at the lower right and the whole avatar a button.
class GroupAvatarUpload : public QWidget
{
public:
    GroupAvatarUpload(bool uploading, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _uploading(uploading), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("group_avatar_upload"));
        setAccessibleName(QStringLiteral("Change group photo"));
        if (_uploading) {
            auto* center = new QHBoxLayout(this);
            center->setContentsMargins(0, 0, 0, 0);
            auto* spinner = new AppSpinner(AppSpinnerSize::lg, this);
            spinner->setFixedSize(32, 32);
            center->addWidget(spinner, 0, Qt::AlignCenter);
        } else {
            setCursor(Qt::PointingHandCursor);
        }
    }

    bool isUploading() const { return _uploading; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_uploading)
            return;
        const AppTokens& tokens = currentTokens();
        const QRectF box(rect());
        const QRectF badge(box.right() - 28, box.bottom() - 28, 28, 28);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.color(ColorRole::Accent));
        painter.drawEllipse(badge);
        paintAppGlyph(painter, badge, kCameraGlyph, 16, tokens.color(ColorRole::OnAccent));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!_uploading && _onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    bool _uploading;
    std::function<void()> _onTap;
};

} // namespace room_info_detail

QString roomNotificationLevelWire(RoomNotificationLevel level)
{
    switch (level) {
    case RoomNotificationLevel::all:
        return QStringLiteral("all");
    case RoomNotificationLevel::mentions:
        return QStringLiteral("mentions");
    case RoomNotificationLevel::none:
        return QStringLiteral("none");
    }
    return QStringLiteral("all");
}

QString roomNotificationLevelLabel(RoomNotificationLevel level)
{
    switch (level) {
    case RoomNotificationLevel::all:
        return QStringLiteral("All messages");
    case RoomNotificationLevel::mentions:
        return QStringLiteral("Mentions only");
    case RoomNotificationLevel::none:
        return QStringLiteral("Mute");
    }
    return QString();
}

std::optional<RoomNotificationLevel> tryParseRoomNotificationLevel(const std::optional<QString>& wire)
{
    if (!wire)
        return std::nullopt;
    for (RoomNotificationLevel level :
         {RoomNotificationLevel::all, RoomNotificationLevel::mentions, RoomNotificationLevel::none}) {
        if (roomNotificationLevelWire(level) == *wire)
            return level;
    }
    return std::nullopt;
}

QString roomMemberCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
}

// One place in the panel's column: rebuilt only when what it shows changed,
// so sections that load (the audience, media) keep their state meanwhile.
struct RoomInfoPanel::Slot
{
    QString key;
    bool section = true; // counts for the 16-point gaps
    std::function<bool()> present;
    std::function<QString()> signature; // none: rebuilt on every change
    std::function<QWidget*()> build;
    // A kept section that updates its own rows in place.
    std::function<void(QWidget* content)> refresh;
    QWidget* host = nullptr;
    QVBoxLayout* layout = nullptr;
    QPointer<QWidget> content;
    std::optional<QString> builtFor;
};

RoomInfoPanel::RoomInfoPanel(StateContainer& state, ChatRoom room, RoomInfoOptions options, PanelRoute* route,
                             QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _room(std::move(room))
    , _options(std::move(options))
    , _route(route)
{
    using namespace room_info_detail;
    setObjectName(QStringLiteral("room_info_panel"));
    _isMuted = ChatRoomExtensions::isMuted(_room);
    _chosenLevel = tryParseRoomNotificationLevel(_room.notificationLevel);
    _localAvatarUrl = _room.avatarUrl;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(16, 0, 16, 24);
    _column->setSpacing(0);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    const auto always = [] { return true; };
    const auto add = [this, body](QString key, bool section, std::function<bool()> present,
                                  std::function<QString()> signature, std::function<QWidget*()> build) {
        auto* slot = new Slot;
        slot->key = std::move(key);
        slot->section = section;
        slot->present = std::move(present);
        slot->signature = std::move(signature);
        slot->build = std::move(build);
        slot->host = new QWidget(body);
        slot->host->setObjectName(QStringLiteral("room_info_slot_") + slot->key);
        slot->layout = new QVBoxLayout(slot->host);
        slot->layout->setContentsMargins(0, 0, 0, 0);
        slot->host->hide();
        _column->addWidget(slot->host);
        _slots.append(slot);
    };
    const bool direct = _room.type == ChatRoomType::direct;
    const bool neitherDirectNorEmbedded = !direct && !isEmbedded();

    add(QStringLiteral("header"), false, always, nullptr, [this] { return buildHeader(); });
    add(QStringLiteral("actions"), false, always, nullptr, [this] { return buildActions(); });
    add(QStringLiteral("notifications"), true, always, nullptr, [this] { return buildNotificationRows(); });
    add(QStringLiteral("updates_default"), true, [this] { return isAdmin(); }, [] { return QString(); },
        [this]() -> QWidget* { return new RoomUpdatesDefaultSwitch(*_state, _room.id); });
    add(QStringLiteral("visibility"), true,
        [this, neitherDirectNorEmbedded] { return neitherDirectNorEmbedded && viewerIsInternal(); },
        [this] { return isAdmin() ? QStringLiteral("admin") : QStringLiteral("member"); },
        [this]() -> QWidget* {
            // A thread's visibility follows its room: shown, never changed here.
            return new RoomVisibilitySetting(*_state, _room.id, isAdmin() && !_room.parentRoomId);
        });
    add(QStringLiteral("audience"), true, [this] { return viewerIsInternal(); },
        [this] { return viewerId().value_or(QString()); },
        [this]() -> QWidget* {
            RoomAudiencePanel::Config config;
            config.roomId = _room.id;
            config.viewerId = viewerId().value_or(QString());
            config.teamId = _room.teamId;
            config.room = _room;
            config.mail = _options.mail;
            QPointer<RoomInfoPanel> self(this);
            config.onAudience = [self](const RoomAudience& audience) {
                if (self)
                    self->onAudience(audience);
            };
            config.openRoom = [self](const QString& roomId) {
                if (self)
                    spawn(self->openRoom(roomId), "room info: open a room");
            };
            config.closePanel = [self] {
                if (self)
                    self->close();
            };
            return new RoomAudiencePanel(*_state, std::move(config));
        });
    add(QStringLiteral("mail_contacts"), true,
        [this] {
            return _room.type == ChatRoomType::mail && !_room.hasExternalParticipants && _room.participantEmails
                && !_room.participantEmails->isEmpty();
        },
        [] { return QString(); }, [this] { return buildMailContacts(); });
    add(QStringLiteral("members"), true, [this, direct] { return !direct && !viewerIsInternal(); },
        [] { return QString(); }, [this] { return buildMembers(); });
    _slots.last()->refresh = [this](QWidget* content) { refreshMembers(content); };
    add(QStringLiteral("calls"), true,
        [this, direct] { return direct && !peerId().isEmpty() && featureOn(*_state, AppFeature::calendar); },
        [this] { return peerId(); },
        [this]() -> QWidget* {
            QPointer<RoomInfoPanel> self(this);
            QWidget* calls = buildCallsWithPersonSection(*_state, peerId(), [self](const QString& roomId) {
                if (self)
                    spawn(self->openRoom(roomId), "room info: open a call's room");
            }, nullptr);
            if (!calls)
                return nullptr;
            auto* section = new CollapsibleSection(QStringLiteral("Calls and meetings"), std::nullopt, false, calls);
            section->setObjectName(QStringLiteral("room_info_calls"));
            return section;
        });
    add(QStringLiteral("groups_in_common"), true, [this, direct] { return direct && !peerId().isEmpty(); },
        [this] { return peerId(); },
        [this]() -> QWidget* {
            QPointer<RoomInfoPanel> self(this);
            auto* groups = new GroupsInCommon(*_state, peerId(), _room.id, [self](const QString& roomId) {
                if (self)
                    spawn(self->openRoom(roomId), "room info: open a group in common");
            });
            auto* section = new CollapsibleSection(QStringLiteral("Groups in common"), std::nullopt, false, groups);
            section->setObjectName(QStringLiteral("room_info_groups_in_common"));
            return section;
        });
    add(QStringLiteral("ways_in"), true,
        [this, neitherDirectNorEmbedded] { return neitherDirectNorEmbedded && viewerIsInternal(); },
        [this] { return isAdmin() ? QStringLiteral("admin") : QStringLiteral("member"); },
        [this]() -> QWidget* {
            return new WaysInSection(*_state, _room.id, _room.name.value_or(QString()), _room.teamId, isAdmin());
        });
    add(QStringLiteral("processes"), true,
        [this, neitherDirectNorEmbedded] {
            return neitherDirectNorEmbedded && viewerIsInternal() && featureOn(*_state, AppFeature::processes);
        },
        [this] { return isAdmin() ? QStringLiteral("admin") : QStringLiteral("member"); },
        [this] { return buildProcesses(); });
    add(QStringLiteral("memory"), true,
        [this] {
            const std::optional<ChatRoom> live = liveRoom();
            const std::optional<EmbedRoomInfo>& embed = live && live->embed ? live->embed : _room.embed;
            return embed && viewerIsInternal() && embed->memoryPaths && !embed->memoryPaths->isEmpty();
        },
        [this] {
            const std::optional<ChatRoom> live = liveRoom();
            const std::optional<EmbedRoomInfo>& embed = live && live->embed ? live->embed : _room.embed;
            QStringList ids;
            for (const EmbedMemoryFile& file : embed->memoryPaths.value_or(QList<EmbedMemoryFile>{}))
                ids << file.path + QLatin1Char('|') + file.documentId;
            return ids.join(QLatin1Char(','));
        },
        [this] { return buildMemory(); });
    add(QStringLiteral("media"), true, always, [] { return QString(); }, [this]() -> QWidget* {
        auto* media = new RoomMediaSection(*_state, _room.id);
        media->setMediaServices(_options.media);
        auto* section = new CollapsibleSection(QStringLiteral("Media, links and docs"), std::nullopt, false, media);
        section->setObjectName(QStringLiteral("room_info_media"));
        return section;
    });
    add(QStringLiteral("starred"), true, always, [] { return QString(); }, [this]() -> QWidget* {
        QPointer<RoomInfoPanel> self(this);
        auto* starred = new StarredMessages(*_state, _room.id, [self](const QString& messageId) {
            if (self)
                self->jumpTo(messageId);
        });
        auto* section = new CollapsibleSection(QStringLiteral("Starred"), std::nullopt, false, starred);
        section->setObjectName(QStringLiteral("room_info_starred"));
        return section;
    });
    add(QStringLiteral("exits"), true, [this] { return isGroup() && !isEmbedded(); },
        [this] { return isAdmin() ? QStringLiteral("admin") : QStringLiteral("member"); },
        [this] { return buildGroupExits(); });
    _column->addStretch(1);

    const auto rerender = [this](const auto&) { render(); };
    listen(state.read(chatViewerIdProvider), this, rerender);
    listen(state.read(chatParticipantsByRoomProvider(_room.id)), this, rerender);
    listen(state.read(viewerIsInternalInRoomProvider(_room.id)), this, rerender);
    for (AppFeature feature : {AppFeature::chatInboxUpdates, AppFeature::calendar, AppFeature::processes})
        listen(state.read(featurePolicyDecisionProvider(feature)), this, rerender);
    // The live copy of the room, when the window already keeps one.
    if (state.contains(roomByIdProvider(_room.id)))
        listen(state.read(roomByIdProvider(_room.id)), this, rerender);
    if (state.contains(userCacheProvider))
        listen(state.read(userCacheProvider), this, rerender);
    if (state.contains(ownAssistantProvider))
        listen(state.read(participantForViewerProvider), this, rerender);

    // An embedded-site room is read again once, for its latest facts.
    if (isEmbedded()) {
        if (ChatNotifier* chat = chatOf(_state))
            spawn(chat->actions().roomCommands().refreshChatRoom(_room.id), "room info: refresh the embed room");
    }
    render();
}

RoomInfoPanel::~RoomInfoPanel()
{
    qDeleteAll(_slots);
}

bool RoomInfoPanel::isGroup() const
{
    return _room.type != ChatRoomType::direct;
}

bool RoomInfoPanel::isEmbedded() const
{
    return _room.type == ChatRoomType::embed || _room.embed.has_value();
}

std::optional<QString> RoomInfoPanel::viewerId() const
{
    return room_info_detail::viewerOf(_state);
}

bool RoomInfoPanel::viewerIsInternal() const
{
    return _state && _state->read(viewerIsInternalInRoomProvider(_room.id)).state();
}

QList<ChatParticipant> RoomInfoPanel::participants() const
{
    if (!_state)
        return {};
    return _state->read(chatParticipantsByRoomProvider(_room.id)).state();
}

bool RoomInfoPanel::isAdmin() const
{
    if (_room.type == ChatRoomType::direct || isEmbedded())
        return false;
    if (_room.viewerMayManage)
        return *_room.viewerMayManage;
    if (_audienceAdministers && viewerIsInternal())
        return true;
    return ChatRoomExtensions::canEditIdentity(_room, viewerId().value_or(QString()));
}

bool RoomInfoPanel::mayRename() const
{
    if (isAdmin())
        return true;
    return _room.type != ChatRoomType::direct && !isEmbedded() && _room.viewerMayRename.value_or(false)
        && viewerIsInternal();
}

RoomNotificationLevel RoomInfoPanel::level() const
{
    if (_chosenLevel)
        return *_chosenLevel;
    if (_isMuted)
        return RoomNotificationLevel::none;
    if (!_state || !room_info_detail::featureOn(*_state, AppFeature::chatInboxUpdates))
        return RoomNotificationLevel::all;
    const ChatListSection section = _room.listSection.value_or(_room.defaultListSection.value_or(ChatListSection::inbox));
    return section == ChatListSection::updates ? RoomNotificationLevel::mentions : RoomNotificationLevel::all;
}

QString RoomInfoPanel::peerId() const
{
    if (_room.type != ChatRoomType::direct)
        return QString();
    return ChatRoomExtensions::resolvePeerId(_room, viewerId(), participants());
}

RoomInfoCalls RoomInfoPanel::calls() const
{
    return room_info_detail::callsOf(_state, _options);
}

std::optional<ChatRoom> RoomInfoPanel::liveRoom() const
{
    if (!_state || !_state->contains(roomByIdProvider(_room.id)))
        return std::nullopt;
    return _state->read(roomByIdProvider(_room.id)).state();
}

QStringList RoomInfoPanel::sectionKeys() const
{
    QStringList keys;
    for (const Slot* slot : _slots) {
        if (slot->content)
            keys << slot->key;
    }
    return keys;
}

void RoomInfoPanel::render()
{
    if (!_state)
        return;
    bool sectionBefore = false;
    for (Slot* slot : std::as_const(_slots)) {
        const bool present = slot->present();
        const std::optional<QString> signature
            = present && slot->signature ? std::optional<QString>(slot->signature()) : std::nullopt;
        const bool keep = present && slot->content && signature && slot->builtFor == signature;
        if (keep && slot->refresh)
            slot->refresh(slot->content);
        if (!keep) {
            // The name editor outlives the header it sits in, with its typed text.
            if (_nameEditor && slot->content && slot->content->isAncestorOf(_nameEditor)) {
                _nameEditor->hide();
                _nameEditor->setParent(this);
            }
            if (_assistantFields && slot->content && slot->content->isAncestorOf(_assistantFields)) {
                _assistantFields->hide();
                _assistantFields->setParent(this);
            }
            discardLayoutItems(slot->layout);
            slot->content = nullptr;
            slot->builtFor.reset();
            if (present) {
                if (QWidget* built = slot->build()) {
                    built->setParent(slot->host);
                    slot->layout->addWidget(built);
                    slot->content = built;
                    slot->builtFor = signature;
                }
            }
        }
        const bool shown = slot->content != nullptr;
        slot->host->setVisible(shown);
        if (shown) {
            if (slot->key == QLatin1String("actions"))
                slot->layout->setContentsMargins(0, 12, 0, 12);
            else
                slot->layout->setContentsMargins(0, slot->section && sectionBefore ? 16 : 0, 0, 0);
            if (slot->section)
                sectionBefore = true;
        }
    }
}

void RoomInfoPanel::close()
{
    if (_route)
        _route->dismiss();
}

void RoomInfoPanel::notify(const QString& text)
{
    room_info_detail::showSnack(SnackBarHost::forWidget(this), text);
}

void RoomInfoPanel::refreshRoomQuietly()
{
    if (ChatNotifier* chat = room_info_detail::chatOf(_state))
        spawn(chat->actions().roomCommands().refreshChatRoom(_room.id), "room info: refresh the room");
}

void RoomInfoPanel::onAudience(const RoomAudience& audience)
{
    if (audience.canAdminister == _audienceAdministers)
        return;
    _audienceAdministers = audience.canAdminister;
    render();
}

QWidget* RoomInfoPanel::buildHeader()
{
    using namespace room_info_detail;
    const QList<ChatParticipant> people = participants();
    const std::optional<QString> viewer = viewerId();
    const QString peer = peerId();
    ContactProfileHeaderConfig config;
    const auto subtitleLabel = [&people] {
        auto* subtitle = label(roomMemberCountText(people.size()), smallFont(), mutedInk(), nullptr);
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setObjectName(QStringLiteral("room_info_subtitle"));
        return subtitle;
    };
    if (_room.type == ChatRoomType::assistant) {
        config.name = ChatRoomExtensions::displayName(_room);
        config.subtitle = subtitleLabel();
        config.agent = true;
        config.agentAvatar = new AssistantAvatar(ContactProfileHeader::avatarDiameter,
                                                 ChatRoomExtensions::purposeBuiltAgentId(_room, viewer, people),
                                                 std::nullopt);
        // The owner names the home room's assistant and sets its wake rules right here.
        if (_state->read(ownAssistantHomeIdProvider).state() == _room.id
            && _state->read(ownAssistantProvider).state().assistant) {
            if (!_assistantFields)
                _assistantFields = new AssistantHomeFields(*_state, this);
            _assistantFields->show();
            config.title = _assistantFields;
        }
    } else if (peer.isEmpty()) {
        if (_room.parentRoomId || isEmbedded())
            config.name = ChatRoomExtensions::displayName(_room);
        else
            config.name = hasText(_room.name) ? *_room.name : QStringLiteral("Group");
        config.avatarUrl = _localAvatarUrl ? _localAvatarUrl : _room.avatarUrl.toOptional();
        config.subtitle = subtitleLabel();
        const std::optional<ChatRoom> live = liveRoom();
        const std::optional<RoomMirror>& mirror = live && live->mirror ? live->mirror : _room.mirror;
        const auto makeMark = [&mirror]() -> QWidget* {
            if (!mirror)
                return nullptr;
            return new SourceLabel(RoomMirror::vendor(), mirror->reference, mirror->url.value_or(QString()),
                                   SourceLabelVariant::mark);
        };
        if (mayRename()) {
            if (!_nameEditor)
                _nameEditor = new RoomGroupNameEditor(calls(), _room.id, config.name, makeMark(), this);
            _nameEditor->show();
            config.title = _nameEditor;
        } else {
            config.mark = makeMark();
        }
        if (isAdmin()) {
            QPointer<RoomInfoPanel> self(this);
            config.avatarUpload = new GroupAvatarUpload(_photoUploading, [self] {
                if (self)
                    spawn(self->changeGroupPhoto(), "room info: change the group photo");
            });
        }
    } else {
        std::optional<User> cached;
        if (_state->contains(userCacheProvider)) {
            UserCacheNotifier& users = _state->read(userCacheProvider);
            cached = users.state().find(peer);
            if (!cached && !_asked && !users.hasTried(peer)) {
                _asked = true;
                QPointer<UserCacheNotifier> guard(&users);
                QTimer::singleShot(0, this, [guard, peer] {
                    if (guard)
                        spawn(guard->getUserById(peer), "room info: fetch the other person");
                });
            }
        }
        std::optional<ChatParticipant> member;
        for (const ChatParticipant& participant : people) {
            if (participant.id == peer)
                member = participant;
        }
        ChatRoomExtensions::Users users;
        if (cached)
            users.insert(peer, *cached);
        config.name = ChatRoomExtensions::resolveDisplayName(_room, viewer, people, users);
        if (cached && cached->avatarUrl)
            config.avatarUrl = cached->avatarUrl;
        else if (member && member->avatar)
            config.avatarUrl = member->avatar;
        const PresenceValue& presence = _state->read(userPresenceProvider(peer)).state();
        config.status = presence.presence ? presence.presence->status : UserStatus::offline;
        auto* line = new PresenceLine(*_state, peer, member ? member->lastSeen : std::nullopt, smallFont(),
                                      Qt::AlignCenter);
        line->setObjectName(QStringLiteral("room_info_subtitle"));
        config.subtitle = line;
        config.userId = peer;
        config.agent = ChatRoomExtensions::isAgentRoom(_room, viewer, people);
        if (config.agent)
            config.agentAvatar = new AssistantAvatar(ContactProfileHeader::avatarDiameter,
                                                     ChatRoomExtensions::purposeBuiltAgentId(_room, viewer, people),
                                                     std::nullopt);
    }
    auto* header = new ContactProfileHeader(config);
    header->setObjectName(QStringLiteral("room_info_header"));
    return header;
}

QWidget* RoomInfoPanel::buildActions()
{
    using namespace room_info_detail;
    QPointer<RoomInfoPanel> self(this);
    QList<ActionTile*> tiles;
    if (!isEmbedded()) {
        const std::optional<QString> viewer = viewerId();
        const QList<ChatParticipant> people = participants();
        const bool someoneElse = std::any_of(people.cbegin(), people.cend(), [&viewer](const ChatParticipant& p) {
            return !viewer || p.id != *viewer;
        });
        auto* call = new ActionTile(kCallGlyph, QStringLiteral("Call"),
                                    _options.callUnavailable || !someoneElse ? std::function<void()>() : [self] {
                                        if (self)
                                            self->call();
                                    });
        call->setObjectName(QStringLiteral("room_info_call"));
        tiles << call;
    }
    auto* search = new ActionTile(kSearchGlyph, QStringLiteral("Search"), [self] {
        if (self)
            self->search();
    });
    search->setObjectName(QStringLiteral("room_info_search"));
    tiles << search;
    if (_room.type == ChatRoomType::direct && !peerId().isEmpty()) {
        auto* profile = new ActionTile(kProfileGlyph, QStringLiteral("View profile"), [self] {
            if (self)
                self->viewProfile();
        });
        profile->setObjectName(QStringLiteral("room_info_view_profile"));
        tiles << profile;
    }
    auto* row = new ActionTileRow(tiles);
    row->setObjectName(QStringLiteral("room_info_actions"));
    row->layout()->setContentsMargins(0, 0, 0, 0);
    return row;
}

QWidget* RoomInfoPanel::buildNotificationRows()
{
    using namespace room_info_detail;
    auto* block = new TopBorderBlock;
    block->setObjectName(QStringLiteral("room_info_notifications_block"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    QPointer<RoomInfoPanel> self(this);

    QWidget* muteTrailing = nullptr;
    if (_muteBusy) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm);
        spinner->setFixedSize(16, 16);
        muteTrailing = spinner;
    } else {
        const bool muted = _isMuted;
        auto* value = label(muted ? QStringLiteral("Yes") : QStringLiteral("No"), smallFont(), [muted] {
            return muted ? currentTokens().color(ColorRole::Accent) : currentTokens().color(ColorRole::TextSecondary);
        }, nullptr);
        value->setObjectName(QStringLiteral("room_info_mute_value"));
        muteTrailing = value;
    }
    Pressable* mute = settingsRow(_isMuted ? kBellOffGlyph : kBellGlyph, QStringLiteral("Mute"), muteTrailing, block);
    mute->setObjectName(QStringLiteral("room_info_mute"));
    connect(mute, &AppInteraction::tapped, this, [self] {
        if (self && !self->_muteBusy)
            spawn(self->toggleMute(), "room info: toggle mute");
    });
    column->addWidget(mute);

    AnchoredMenuOptions options;
    options.align = MenuAlign::end;
    options.width = 256;
    auto* menu = new AnchoredMenu(
        [this, block](AnchoredMenuController& controller) -> QWidget* {
            auto* trailing = new QWidget;
            auto* line = new QHBoxLayout(trailing);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            auto* value = label(roomNotificationLevelLabel(level()), smallFont(), mutedInk(), trailing);
            value->setObjectName(QStringLiteral("room_info_level_value"));
            line->addWidget(value);
            line->addWidget(new GlyphLabel(kLevelGlyph, 14, [] { return currentTokens().ink(50); }, trailing));
            Pressable* row = settingsRow(kBellGlyph, QStringLiteral("Notifications"), trailing, block);
            row->setObjectName(QStringLiteral("room_info_notifications"));
            connect(row, &AppInteraction::tapped, row, [&controller] { controller.toggle(); });
            return row;
        },
        [self](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            if (!self)
                return rows;
            const RoomNotificationLevel shown = self->level();
            for (RoomNotificationLevel level :
                 {RoomNotificationLevel::all, RoomNotificationLevel::mentions, RoomNotificationLevel::none}) {
                auto* row = new MenuRow(roomNotificationLevelLabel(level));
                row->setObjectName(QStringLiteral("room_info_level_") + roomNotificationLevelWire(level));
                row->setSelected(level == shown);
                if (level == shown)
                    row->setTrailing(MenuMark::ofGlyph(kCheckGlyph, 16));
                QObject::connect(row, &AppInteraction::tapped, row, [self, level, &controller] {
                    controller.close();
                    if (self)
                        spawn(self->setLevel(level), "room info: set the notification level");
                });
                rows << row;
            }
            return rows;
        },
        options, block);
    menu->setObjectName(QStringLiteral("room_info_level_menu"));
    column->addWidget(menu);
    return block;
}

QWidget* RoomInfoPanel::buildMembers()
{
    using namespace room_info_detail;
    QPointer<RoomInfoPanel> self(this);
    auto* body = new MembersBlock(*_state, _room.id, [self](const ChatParticipant& participant) {
        if (self)
            spawn(self->removeMember(participant), "room info: remove a member");
    });
    refreshMembers(body);
    auto* section = new CollapsibleSection(QStringLiteral("Members"), std::nullopt, true, body);
    section->setObjectName(QStringLiteral("room_info_members"));
    return section;
}

void RoomInfoPanel::refreshMembers(QWidget* content)
{
    using namespace room_info_detail;
    auto* block = content ? dynamic_cast<MembersBlock*>(content) : nullptr;
    if (!block && content)
        block = dynamic_cast<MembersBlock*>(content->findChild<QWidget*>(QStringLiteral("room_info_members_block")));
    if (!block || !_state)
        return;
    QList<ChatParticipant> people = participants();
    if (_state->contains(ownAssistantProvider)) {
        const ParticipantForViewer forViewer = _state->read(participantForViewerProvider).state();
        for (ChatParticipant& participant : people)
            participant = forViewer(participant);
    }
    const QString viewer = viewerId().value_or(QString());
    const bool admin = isAdmin();
    QList<MemberRowValue> values;
    for (const MemberEntry& entry : memberEntries(people, false)) {
        if (entry.kind != MemberEntry::Kind::Row)
            continue;
        MemberRowValue value;
        value.participant = entry.participant;
        value.withAssistant = entry.hasFoldedAssistant;
        value.own = !viewer.isEmpty() && entry.participant.id == viewer;
        value.canManage = admin && !value.own;
        value.removable = admin && !value.own && entry.participant.id != _room.createdBy;
        values << value;
    }
    block->setMembers(int(people.size()), std::move(values));
}

QWidget* RoomInfoPanel::buildMailContacts()
{
    using namespace room_info_detail;
    const QStringList addresses = _room.participantEmails.value_or(QStringList());
    auto* block = new TopBorderBlock;
    block->setObjectName(QStringLiteral("room_info_mail_contacts"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(QStringLiteral("Contacts (") + QString::number(addresses.size()) + QLatin1Char(')'),
                            [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::bodySm()).toFont(); },
                            mutedInk(), block));
    for (const QString& address : addresses) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new GlyphLabel(kMailGlyph, 14, [] { return currentTokens().ink(50); }, block));
        line->addWidget(label(address, smallFont(), mutedInk(), block), 1);
        column->addLayout(line);
    }
    return block;
}

QWidget* RoomInfoPanel::buildProcesses()
{
    QWidget* strip = buildProcessFollowsStrip(*_state, ProcessWork::forRoom(_room.id), _room.teamId, isAdmin(), nullptr);
    if (!strip)
        return nullptr;
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    strip->setParent(holder);
    line->addWidget(strip, 0, Qt::AlignLeft);
    line->addStretch(1);
    auto* section = new CollapsibleSection(QStringLiteral("Processes"), std::nullopt, false, holder, new AlphaTag(true));
    section->setObjectName(QStringLiteral("room_info_processes"));
    return section;
}

QWidget* RoomInfoPanel::buildMemory()
{
    const std::optional<ChatRoom> live = liveRoom();
    const std::optional<EmbedRoomInfo>& embed = live && live->embed ? live->embed : _room.embed;
    if (!embed)
        return nullptr;
    const auto openDocument = _options.openDocument;
    QPointer<RoomInfoPanel> self(this);
    auto* memory = new EmbedMemorySection(*embed, [self, openDocument](const QString& documentId) {
        if (self)
            self->close();
        if (openDocument)
            openDocument(documentId);
    });
    memory->setObjectName(QStringLiteral("room_info_memory"));
    return memory;
}

QWidget* RoomInfoPanel::buildGroupExits()
{
    using namespace room_info_detail;
    auto* block = new TopBorderBlock;
    block->setObjectName(QStringLiteral("room_info_exits"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    QPointer<RoomInfoPanel> self(this);
    Pressable* leave = dangerRow(kLeaveGlyph, QStringLiteral("Leave group"), block);
    leave->setObjectName(QStringLiteral("group_leave"));
    connect(leave, &AppInteraction::tapped, this, [self] {
        if (self)
            spawn(self->leaveGroup(), "room info: leave the group");
    });
    column->addWidget(leave);
    if (isAdmin()) {
        Pressable* remove = dangerRow(kDeleteGlyph, QStringLiteral("Delete group"), block);
        remove->setObjectName(QStringLiteral("group_delete"));
        connect(remove, &AppInteraction::tapped, this, [self] {
            if (self)
                spawn(self->deleteGroup(), "room info: delete the group");
        });
        column->addWidget(remove);
    }
    return block;
}

QCoro::Task<void> RoomInfoPanel::setLevel(RoomNotificationLevel next)
{
    if (next == level())
        co_return;
    QPointer<RoomInfoPanel> self(this);
    const std::optional<RoomNotificationLevel> oldChosen = _chosenLevel;
    const bool oldMuted = _isMuted;
    _chosenLevel = next;
    _isMuted = next == RoomNotificationLevel::none;
    render();
    const QString roomId = _room.id;
    bool failed = false;
    try {
        co_await room_info_detail::callsOf(_state, _options).setNotificationLevel(roomId, roomNotificationLevelWire(next));
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        self->_chosenLevel = oldChosen;
        self->_isMuted = oldMuted;
        self->render();
        self->notify(QStringLiteral("Failed to update notifications"));
        co_return;
    }
    self->notify(next == RoomNotificationLevel::none ? QStringLiteral("Muted") : roomNotificationLevelLabel(next));
    self->refreshRoomQuietly();
}

QCoro::Task<void> RoomInfoPanel::toggleMute()
{
    if (!viewerId() || _muteBusy)
        co_return;
    QPointer<RoomInfoPanel> self(this);
    const bool target = !_isMuted;
    _muteBusy = true;
    render();
    bool failed = false;
    try {
        co_await room_info_detail::callsOf(_state, _options).setMuted(_room.id, target);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        self->notify(QStringLiteral("Failed to update mute setting"));
    } else {
        self->_isMuted = target;
        self->notify(target ? QStringLiteral("Chat muted") : QStringLiteral("Chat unmuted"));
        self->refreshRoomQuietly();
    }
    self->_muteBusy = false;
    self->render();
}

QCoro::Task<void> RoomInfoPanel::changeGroupPhoto()
{
    if (!isAdmin() || _photoUploading)
        co_return;
    QPointer<RoomInfoPanel> self(this);
    const std::optional<QString> picked = co_await room_info_detail::pickOneImage(QPointer<QWidget>(this), _options);
    if (!picked || !self)
        co_return;
    self->_photoUploading = true;
    self->render();
    const QString roomId = self->_room.id;
    QPointer<StateContainer> state = self->_state;
    const RoomInfoCalls calls = room_info_detail::callsOf(self->_state, self->_options);
    std::optional<QString> url;
    try {
        url = co_await calls.uploadAvatar(roomId, *picked);
    } catch (...) {
        url.reset();
    }
    if (!self)
        co_return;
    if (url) {
        self->_localAvatarUrl = url;
        self->notify(QStringLiteral("Group photo updated"));
        if (ChatNotifier* chat = room_info_detail::chatOf(state))
            spawn(chat->roomList().loadChatRooms(), "room info: reload rooms after a new photo");
    } else {
        self->notify(QStringLiteral("Failed to update group photo"));
    }
    self->_photoUploading = false;
    self->render();
}

QCoro::Task<void> RoomInfoPanel::removeMember(ChatParticipant participant)
{
    QPointer<RoomInfoPanel> self(this);
    const bool confirmed = co_await room_info_detail::ask(
        QPointer<QWidget>(this), _options, QStringLiteral("Remove from group"),
        QStringLiteral("Remove ") + participant.name + QStringLiteral(" from this group?"), QStringLiteral("Remove"));
    if (!confirmed || !self)
        co_return;
    ChatNotifier* chat = room_info_detail::chatOf(self->_state);
    const QString roomId = self->_room.id;
    QString failure;
    try {
        if (!chat)
            throw std::runtime_error("No chat state");
        co_await chat->actions().roomCommands().removeMemberFromGroup(roomId, participant.id);
    } catch (...) {
        failure = exceptionText(std::current_exception());
        if (failure.isEmpty())
            failure = QStringLiteral("Unknown error");
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        self->notify(QStringLiteral("Removed ") + participant.name);
    else
        self->notify(QStringLiteral("Failed to remove member: ") + failure);
}

QCoro::Task<void> RoomInfoPanel::leaveGroup()
{
    co_await exitGroup(false);
}

QCoro::Task<void> RoomInfoPanel::deleteGroup()
{
    co_await exitGroup(true);
}

// Leaving and deleting end alike: once the user is out, the panel closes and the after-leaving action runs.
QCoro::Task<void> RoomInfoPanel::exitGroup(bool deleting)
{
    QPointer<RoomInfoPanel> self(this);
    QPointer<StateContainer> state = _state;
    if (!state)
        co_return;
    bool out = false;
    if (deleting)
        out = co_await confirmAndDeleteGroup(this, *state, _room, _options);
    else
        out = co_await confirmAndLeaveGroup(this, *state, _room, _options);
    if (!out || !self)
        co_return;
    const std::function<void()> onLeft = self->_options.onLeft;
    self->close();
    if (onLeft)
        onLeft();
}

void RoomInfoPanel::call()
{
    const auto onCall = _options.onCall;
    close();
    if (onCall)
        onCall(CallType::voice);
}

void RoomInfoPanel::search()
{
    const auto onSearch = _options.onSearch;
    close();
    if (onSearch)
        onSearch();
}

void RoomInfoPanel::viewProfile()
{
    const QString peer = peerId();
    QWidget* top = window();
    QPointer<RouterView> router = top ? top->findChild<RouterView*>() : nullptr;
    close();
    if (router && !peer.isEmpty())
        router->push(QStringLiteral("/player/") + encodeRouteId(peer));
}

void RoomInfoPanel::jumpTo(const QString& messageId)
{
    const auto onJump = _options.onJumpToMessage;
    close();
    if (onJump)
        onJump(messageId);
}

QCoro::Task<void> RoomInfoPanel::openRoom(QString roomId)
{
    QPointer<RoomInfoPanel> self(this);
    if (_options.openRoom)
        co_await _options.openRoom(std::move(roomId));
    else
        co_await room_info_detail::selectRoom(_state, std::move(roomId));
    if (self)
        self->close();
}

RoomGroupNameEditor::RoomGroupNameEditor(RoomInfoCalls calls, QString roomId, QString name, QWidget* mark,
                                         QWidget* parent)
    : QWidget(parent), _calls(std::move(calls)), _roomId(std::move(roomId)), _shown(name), _text(std::move(name)), _mark(mark)
{
    setObjectName(QStringLiteral("group_name_editor"));
    if (_mark)
        _mark->setParent(this);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    render();
}

bool RoomGroupNameEditor::canSave() const
{
    const QString trimmed = (_field ? _field->text() : _text).trimmed();
    return !trimmed.isEmpty() && trimmed != _shown;
}

void RoomGroupNameEditor::startEditing()
{
    _text = _shown;
    _editing = true;
    render();
    if (_field && _field->editor())
        _field->editor()->setFocus();
}

void RoomGroupNameEditor::cancel()
{
    _text = _shown;
    _editing = false;
    render();
}

void RoomGroupNameEditor::applySaveState()
{
    if (!_saveButton)
        return;
    _saveButton->setLoading(_saving);
    _saveButton->setInteractionEnabled(canSave() && !_saving);
}

void RoomGroupNameEditor::render()
{
    using namespace room_info_detail;
    if (_mark)
        _mark->setParent(this);
    _field = nullptr;
    _saveButton = nullptr;
    if (_mark)
        _column->removeWidget(_mark);
    discardLayoutItems(_column);
    QPointer<RoomGroupNameEditor> self(this);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addStretch(1);
    if (!_editing) {
        auto* name = label(_shown, [] { return AppleTypography::headingLgStyle().toFont(); }, primaryInk(), this);
        name->setObjectName(QStringLiteral("group_name_label"));
        name->setAlignment(Qt::AlignCenter);
        name->setWordWrap(true);
        line->addWidget(name, 0, Qt::AlignVCenter);
        if (_mark) {
            line->addWidget(_mark, 0, Qt::AlignVCenter);
            _mark->show();
        }
        auto* edit = new AppIconButton(kEditGlyph, QStringLiteral("Edit group name"), this);
        edit->setObjectName(QStringLiteral("group_name_edit"));
        edit->setBoxSize(28);
        edit->setIconSize(14);
        connect(edit, &AppInteraction::tapped, this, [self] {
            if (self)
                self->startEditing();
        });
        line->addWidget(edit, 0, Qt::AlignVCenter);
    } else {
        if (_mark)
            _mark->hide();
        _field = new AppInput(AppInputVariant::inline_, 1, this);
        _field->setObjectName(QStringLiteral("group_name_field"));
        _field->setHintText(QStringLiteral("Group name"));
        _field->setText(_text);
        _field->setMinimumWidth(160);
        connect(_field, &AppInput::textChanged, this, [self](const QString& text) {
            if (!self)
                return;
            self->_text = text;
            self->applySaveState();
        });
        connect(_field, &AppInput::submitted, this, [self](const QString&) {
            if (self)
                spawn(self->save(), "room info: rename the group");
        });
        line->addWidget(_field, 1);
        _saveButton = new AppIconButton(kCheckGlyph, QStringLiteral("Save group name"), this);
        _saveButton->setObjectName(QStringLiteral("group_name_save"));
        _saveButton->setBoxSize(28);
        connect(_saveButton, &AppInteraction::tapped, this, [self] {
            if (self)
                spawn(self->save(), "room info: rename the group");
        });
        line->addWidget(_saveButton);
        auto* cancelButton = new AppIconButton(kCancelGlyph, QStringLiteral("Cancel renaming"), this);
        cancelButton->setObjectName(QStringLiteral("group_name_cancel"));
        cancelButton->setBoxSize(28);
        connect(cancelButton, &AppInteraction::tapped, this, [self] {
            if (self)
                self->cancel();
        });
        line->addWidget(cancelButton);
        applySaveState();
    }
    line->addStretch(1);
    _column->addLayout(line);
}

QCoro::Task<void> RoomGroupNameEditor::save()
{
    if (!canSave() || _saving)
        co_return;
    QPointer<RoomGroupNameEditor> self(this);
    const QString name = (_field ? _field->text() : _text).trimmed();
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    _saving = true;
    applySaveState();
    const RoomInfoCalls calls = _calls;
    bool failed = false;
    try {
        co_await calls.rename(_roomId, name);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    self->_saving = false;
    if (failed) {
        room_info_detail::showSnack(snacks, QStringLiteral("Failed to update group name"));
        self->applySaveState();
        co_return;
    }
    self->_shown = name;
    self->_text = name;
    self->_editing = false;
    self->render();
    room_info_detail::showSnack(snacks, QStringLiteral("Group name updated"));
}

QCoro::Task<bool> confirmAndLeaveGroup(QWidget* context, StateContainer& state, ChatRoom room, RoomInfoOptions options)
{
    QPointer<StateContainer> guard(&state);
    const std::optional<QString> viewer = room_info_detail::viewerOf(guard);
    if (!viewer)
        co_return false;
    QPointer<QWidget> where(context);
    QPointer<SnackBarHost> snacks = context ? SnackBarHost::forWidget(context) : nullptr;
    const bool confirmed = co_await room_info_detail::ask(where, options, QStringLiteral("Leave this group?"),
                                                          QStringLiteral("You won't receive new messages."),
                                                          QStringLiteral("Leave"));
    if (!confirmed || !where || !guard)
        co_return false;
    try {
        co_await room_info_detail::callsOf(guard, options).leave(room.id, *viewer);
    } catch (...) {
        room_info_detail::showSnack(snacks, QStringLiteral("Failed to leave group"));
        co_return false;
    }
    if (ChatNotifier* chat = room_info_detail::chatOf(guard))
        chat->actions().roomCommands().markRoomLeft(room.id);
    co_return true;
}

QCoro::Task<bool> confirmAndDeleteGroup(QWidget* context, StateContainer& state, ChatRoom room, RoomInfoOptions options)
{
    QPointer<StateContainer> guard(&state);
    QPointer<QWidget> where(context);
    QPointer<SnackBarHost> snacks = context ? SnackBarHost::forWidget(context) : nullptr;
    const bool confirmed = co_await room_info_detail::ask(where, options, QStringLiteral("Delete this group permanently?"),
                                                          QStringLiteral("All messages will be lost."),
                                                          QStringLiteral("Delete"));
    if (!confirmed || !where || !guard)
        co_return false;
    try {
        co_await room_info_detail::callsOf(guard, options).deleteRoom(room.id);
    } catch (...) {
        room_info_detail::showSnack(snacks, QStringLiteral("Failed to delete group"));
        co_return false;
    }
    try {
        co_await room_info_detail::callsOf(guard, options).markStoredRoomDeleted(room.id, formatWireTime(Clock::instance().now()));
    } catch (...) {
        // The room leaves the state below; the stored row follows at the next list load.
        logCaughtFailure(logCategory("room_info"), "marking a deleted group's room", QtDebugMsg);
    }
    if (ChatNotifier* chat = room_info_detail::chatOf(guard))
        chat->actions().roomCommands().removeChatRoomFromState(room.id);
    co_return true;
}

namespace room_info_detail {

QWidget* sheetPage(StateContainer& state, const ChatRoom& room, const RoomInfoOptions& options, PanelRoute& route,
                   const QString& title)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    auto* heading = label(title, [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::title()).toFont(); },
                          primaryInk(), page);
    heading->setObjectName(QStringLiteral("room_info_title"));
    heading->setContentsMargins(16, 4, 48, 4);
    column->addWidget(heading);
    column->addWidget(new RoomInfoPanel(state, room, options, &route, page), 1);
    return page;
}

SheetBuilder sheetBuilder(QPointer<StateContainer> state, ChatRoom room, RoomInfoOptions options, QString title)
{
    return [state, room = std::move(room), options = std::move(options), title = std::move(title)](
               PanelRoute& route) -> QWidget* {
        if (!state)
            return nullptr;
        return sheetPage(*state, room, options, route, title);
    };
}

} // namespace room_info_detail

QCoro::Task<void> showRoomInfo(QWidget* context, StateContainer& state, ChatRoom room, RoomInfoOptions options)
{
    QPointer<StateContainer> guard(&state);
    ValueNotifier<std::optional<QString>>& hidden = state.read(roomLinkedColumnHiddenProvider);
    QPointer<ValueNotifier<std::optional<QString>>> hiddenGuard(&hidden);
    const std::optional<QString> remembered = hidden.state();
    std::optional<ChatRoom> selected;
    if (state.contains(chatProvider))
        selected = state.read(selectedChatProvider).state();
    const bool hide = !usesSheet(context) && remembered != room.id && selected && selected->id == room.id;
    if (hide)
        hidden.setState(room.id);
    const QString title
        = room.type == ChatRoomType::direct ? QStringLiteral("Contact info") : QStringLiteral("Group info");
    const QString roomId = room.id;
    std::exception_ptr failure;
    try {
        PanelRoute* route = openResponsiveSheet(
            context, room_info_detail::sheetBuilder(guard, std::move(room), std::move(options), title), title);
        if (route)
            co_await route->result();
    } catch (...) {
        failure = std::current_exception();
    }
    if (hide && hiddenGuard && hiddenGuard->state() == std::optional<QString>(roomId))
        hiddenGuard->setState(remembered);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tolvik
