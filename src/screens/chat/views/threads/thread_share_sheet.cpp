#include "screens/chat/views/threads/thread_share_sheet.h"

#include "core/config/app_constants.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/pending_rooms.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/chat/threads/thread_share_rules.h"
#include "models/chat/threads/thread_titles.h"
#include "models/room_access/room_access_rules.h"
#include "models/sharing/access_level.h"
#include "models/user/people_search_rules.h"
#include "providers/presence/presence_providers.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/threads/chat_thread_events.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/views/threads/open_thread_to_parent_panel.h"
#include "screens/chat/views/picking/share_picker_rows.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/access/access_ui.h"
#include "widgets/access/share_sheet_footer.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/address_avatar.h"
#include "screens/room_info/room_access/access_preview_panel.h"
#include "screens/room_info/room_access/room_member_level_control.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"
#include "widgets/display/principal_tag.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace thread_share_sheet_detail {

constexpr char32_t kGroupGlyph = 0xE1A4;   // users
constexpr char32_t kPrivateGlyph = 0xE10B; // lock
constexpr char32_t kCheckGlyph = 0xE06C;   // check
constexpr int kListMaxHeight = 380;

QColor inkOf(InkStep step)
{
    return currentTokens().ink(step);
}

// A centred spinner with a margin around it.
QWidget* centredSpinner(double size, int margin, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, margin, 0, margin);
    row->addStretch(1);
    row->addWidget(new Spinner(size, {}, box));
    row->addStretch(1);
    return box;
}

QWidget* noteText(const QString& text, const QString& key, QWidget* parent)
{
    ClampedText* note = accessInkText(text, 13, 400, InkStep::ink50, parent, 3);
    note->setObjectName(key);
    note->setContentsMargins(4, 6, 4, 6);
    return note;
}

// A staged chat or person: an optional group glyph, the name and a cross.
class StagedChip final : public QWidget
{
public:
    StagedChip(const QString& label, bool group, std::function<void()> onRemove, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(group ? 8 : 10, 3, onRemove ? 3 : 10, 3);
        row->setSpacing(4);
        if (group)
            row->addWidget(new GlyphLabel(kGroupGlyph, 14, [] { return inkOf(InkStep::ink60); }, this));
        auto* name = accessInkText(label, 13, 500, InkStep::ink80, this);
        name->setObjectName(QStringLiteral("thread-share-chip-label"));
        row->addWidget(name);
        if (onRemove) {
            auto* cross = new AppIconButton(glyphs::kX, QStringLiteral("Remove"), this);
            cross->setObjectName(QStringLiteral("thread-share-chip-remove"));
            cross->setBoxSize(20);
            cross->setIconSize(12);
            QObject::connect(cross, &AppInteraction::tapped, this, [onRemove] { onRemove(); });
            row->addWidget(cross);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(inkOf(InkStep::ink08));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// The general access trigger: the chosen option's glyph, its title and
// subtitle, and a chevron; a click toggles the menu.
class AccessTrigger final : public QWidget
{
public:
    AccessTrigger(const ThreadAccessOption& option, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("thread-share-access-trigger"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 6, 6, 6);
        row->setSpacing(10);
        row->addWidget(new GlyphLabel(option.icon, 20, [] { return inkOf(InkStep::ink70); }, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = accessInkText(option.title, 14, 500, InkStep::ink90, this);
        title->setObjectName(QStringLiteral("thread-share-access-title"));
        auto* subtitle = accessInkText(option.subtitle, 12, 400, InkStep::ink50, this, 2);
        subtitle->setObjectName(QStringLiteral("thread-share-access-subtitle"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        row->addWidget(new GlyphLabel(glyphs::kChevronDown, 16, [] { return inkOf(InkStep::ink50); }, this));
    }

    void tap()
    {
        if (_onTap)
            _onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
    }
    void enterEvent(QEnterEvent*) override
    {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        _hovered = false;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!_hovered)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(inkOf(InkStep::ink05));
        const double radius = currentTokens().radii.medium;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    std::function<void()> _onTap;
    bool _hovered = false;
};

QString failureText(const std::exception_ptr& failure)
{
    return exceptionText(failure);
}

QStringList idsOf(const QList<User>& people)
{
    QStringList ids;
    for (const User& user : people)
        ids.append(user.id);
    return ids;
}

} // namespace thread_share_sheet_detail

using thread_share_sheet_detail::AccessTrigger;
using thread_share_sheet_detail::StagedChip;

ThreadShareSheet::ThreadShareSheet(StateContainer& state, ThreadShareSheetConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("thread-share-sheet"));
    _people = new WorkspacePeopleSearch(this);
    QPointer<ThreadShareSheet> self(this);
    connect(_people, &PeopleSearchControllerBase::stateChanged, this, [self] {
        if (self)
            self->scheduleRebuild();
    });

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);

    _search = new AppSearchField(AppSearchFieldVariant::standard, this);
    _search->setObjectName(QStringLiteral("thread-share-search"));
    connect(_search, &AppSearchField::changed, this, [self](const QString& text) {
        if (self)
            self->setQuery(text);
    });

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("thread-share-list"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setMaximumHeight(thread_share_sheet_detail::kListMaxHeight);
    _scroll->viewport()->setAutoFillBackground(false);

    const auto again = [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    };
    listen(state.read(roomByIdProvider(_config.threadId)), this, again);
    listen(state.read(chatParticipantsByRoomProvider(_config.threadId)), this, again);
    listen(state.read(chatViewerIdProvider), this, again);
    listen(state.read(ownAssistantParticipantProvider), this, again);
    listen(state.read(participantForViewerProvider), this, again);
    listen(state.read(chatRoomsProvider), this, again);
    listen(state.read(personalTeamIdProvider), this, again);
    listen(state.read(messageCacheNotifierProvider), this, again);
    // A thread whose people were never fetched (no pane of it open) gets them now.
    if (state.read(chatParticipantsByRoomProvider(_config.threadId)).state().isEmpty() && state.contains(chatProvider))
        spawn(state.read(chatProvider).rosters().refreshParticipantsForChat(_config.threadId), "thread share people");
    if (_config.placements) {
        _placements = _config.placements;
        rebuild();
        return;
    }
    rebuild();
    spawn(loadPlacements(), "thread share placements");
}

ThreadShareSheet::~ThreadShareSheet()
{
    // No search answer may land after the sheet is gone.
    if (_people)
        _people->dispose();
}

const ThreadSharing& ThreadShareSheet::sharing() const
{
    return chatRequired(_config.sharing ? &*_config.sharing : nullptr, "thread sharing");
}

RoomAudienceCalls ThreadShareSheet::mail() const
{
    return _config.mail ? _config.mail->over(_state.data()) : RoomAudienceCalls(_state.data());
}

void ThreadShareSheet::follow(const QString& key, const std::function<void()>& watch)
{
    if (_followed.contains(key))
        return;
    _followed.insert(key);
    watch();
}

std::optional<ChatRoom> ThreadShareSheet::thread() const
{
    if (!_state)
        return std::nullopt;
    return _state->read(roomByIdProvider(_config.threadId)).state();
}

bool ThreadShareSheet::isSeparate() const
{
    const std::optional<ChatRoom> room = thread();
    return room && threadIsSeparate(*room);
}

QString ThreadShareSheet::titleText() const
{
    const std::optional<ChatRoom> room = thread();
    if (!room || !_state)
        return QStringLiteral("Thread");
    const QString held = heldThreadTitle(*room, _state->read(messageCacheNotifierProvider).state().messagesByChatId);
    return QStringLiteral("Thread: ") + threadShareTitle(held);
}

QString ThreadShareSheet::parentTitle() const
{
    const std::optional<ChatRoom> room = thread();
    const QString fallback = QStringLiteral("the room it is in");
    if (!room || !_state)
        return fallback;
    std::optional<QString> assistant;
    std::optional<ChatRoom> parent;
    if (room->parentRoomId) {
        assistant = _state->read(ownAssistantRoomTitleProvider(*room->parentRoomId)).state();
        parent = _state->read(roomByIdProvider(*room->parentRoomId)).state();
    }
    return threadShareParentTitle(*room, assistant, parent, fallback);
}

std::optional<QString> ThreadShareSheet::linkUrl() const
{
    const std::optional<ChatRoom> room = thread();
    // Without the app's settings there is no web address to give.
    if (!room || !AppConstants::isEnvironmentLoaded())
        return std::nullopt;
    return AppConstants::webBaseUrl() + threadSharePath(*room);
}

void ThreadShareSheet::scheduleRebuild()
{
    _rebuildLater.request();
}

void ThreadShareSheet::showSnack(const QString& text, qint64 durationMs)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{text, QString(), {}, durationMs});
}

// ---- search and staging ----

void ThreadShareSheet::setQuery(const QString& text)
{
    _query = text;
    const std::optional<ChatRoom> room = thread();
    if (_state) {
        const std::optional<QString> team =
            room ? threadShareTeamId(*room, _state->read(personalTeamIdProvider).state()) : std::nullopt;
        _people->searchWorkspace(*_state, text, team);
    }
    if (_search->text() != text)
        _search->setValue(text);
    scheduleRebuild();
}

void ThreadShareSheet::clearSearch()
{
    _query.clear();
    _search->setValue(QString());
    if (_state)
        _people->searchWorkspace(*_state, QString(), std::nullopt);
}

void ThreadShareSheet::stagePerson(const User& user)
{
    if (_sharing)
        return;
    for (const User& staged : std::as_const(_stagedPeople)) {
        if (staged.id == user.id)
            return;
    }
    _stagedPeople.append(user);
    clearSearch();
    spawn(price(), "thread share preview");
    scheduleRebuild();
}

void ThreadShareSheet::stageChat(const ChatRoom& room)
{
    if (_sharing || !_stagedPeople.isEmpty())
        return;
    _stagedChat = room;
    clearSearch();
    spawn(price(), "thread share preview");
    scheduleRebuild();
}

void ThreadShareSheet::unstagePerson(const QString& userId)
{
    if (_sharing)
        return;
    _stagedPeople.removeIf([&](const User& user) { return user.id == userId; });
    spawn(price(), "thread share preview");
    scheduleRebuild();
}

void ThreadShareSheet::unstageChat()
{
    if (_sharing)
        return;
    _stagedChat.reset();
    spawn(price(), "thread share preview");
    scheduleRebuild();
}

void ThreadShareSheet::cancelStaged()
{
    if (_sharing)
        return;
    _stagedChat.reset();
    _stagedPeople.clear();
    _preview.reset();
    _previewError.reset();
    // A preview still on its way belongs to nothing now.
    ++_priceRound;
    _pricing = false;
    scheduleRebuild();
}

QCoro::Task<void> ThreadShareSheet::price()
{
    const quint64 round = ++_priceRound;
    if (!hasStaged()) {
        _preview.reset();
        _previewError.reset();
        _pricing = false;
        scheduleRebuild();
        co_return;
    }
    const std::optional<QString> chatId = _stagedChat ? std::optional<QString>(_stagedChat->id) : std::nullopt;
    const QStringList userIds = thread_share_sheet_detail::idsOf(_stagedPeople);
    _preview.reset();
    _previewError.reset();
    _pricing = true;
    scheduleRebuild();
    QPointer<ThreadShareSheet> self(this);
    const ThreadSharing service = sharing();
    ThreadShareTarget target{chatId ? QStringList() : userIds, chatId};
    Json answer;
    std::exception_ptr failure;
    try {
        answer = co_await service.preview(_config.threadId, target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const std::optional<QString> nowChat = self->_stagedChat ? std::optional<QString>(self->_stagedChat->id)
                                                             : std::nullopt;
    // An answer for another choice than the one staged now is dropped; a newer
    // question, if any, ends pricing itself.
    const bool same = nowChat == chatId && thread_share_sheet_detail::idsOf(self->_stagedPeople) == userIds;
    if (same && round == self->_priceRound) {
        if (failure)
            self->_previewError = threadShareReason(thread_share_sheet_detail::failureText(failure));
        else
            self->_preview = AccessPreview::fromJson(answer);
    }
    if (round == self->_priceRound)
        self->_pricing = false;
    self->scheduleRebuild();
}

QCoro::Task<void> ThreadShareSheet::confirm()
{
    if (!mayConfirm())
        co_return;
    _sharing = true;
    scheduleRebuild();
    QPointer<ThreadShareSheet> self(this);
    const ThreadSharing service = sharing();
    // Read now: the report is made after the sheet may be gone.
    QPointer<ChatThreadEvents> events(_state ? &_state->read(chatThreadEventsProvider) : nullptr);
    const QString threadId = _config.threadId;
    const std::optional<QString> chatId = _stagedChat ? std::optional<QString>(_stagedChat->id) : std::nullopt;
    ThreadShareTarget target{chatId ? QStringList() : thread_share_sheet_detail::idsOf(_stagedPeople), chatId};
    Json answer;
    std::exception_ptr failure;
    try {
        answer = co_await service.share(threadId, target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (events)
        events->shared(!failure, threadId);
    if (!self)
        co_return;
    self->_sharing = false;
    if (failure) {
        self->showSnack(threadShareReason(thread_share_sheet_detail::failureText(failure)));
        self->scheduleRebuild();
        co_return;
    }
    self->_stagedChat.reset();
    self->_stagedPeople.clear();
    self->_preview.reset();
    self->_previewError.reset();
    self->showSnack(threadSharedSentence(answer));
    self->scheduleRebuild();
    spawn(self->loadPlacements(), "thread share placements");
    if (self->_state && self->_state->contains(chatProvider))
        spawn(self->_state->read(chatProvider).rosters().refreshParticipantsForChat(threadId),
              "thread share participants");
}

// ---- a private thread: direct adds ----

QCoro::Task<void> ThreadShareSheet::seat(User user)
{
    if (_sharing || _seatingId || !_state || !_state->contains(chatProvider))
        co_return;
    _seatingId = user.id;
    scheduleRebuild();
    QPointer<ThreadShareSheet> self(this);
    ChatNotifier& chat = _state->read(chatProvider);
    bool failed = false;
    try {
        co_await chat.actions().roomCommands().addMemberToGroup(_config.threadId, user.id);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        self->showSnack(QStringLiteral("Couldn't add ") + threadShareNameOf(user) + QLatin1Char('.'));
    else
        self->clearSearch();
    self->_seatingId.reset();
    self->scheduleRebuild();
}

QCoro::Task<void> ThreadShareSheet::seatEmail(QString address)
{
    if (_seatingId)
        co_return;
    _seatingId = address;
    scheduleRebuild();
    QPointer<ThreadShareSheet> self(this);
    const RoomAudienceCalls service = mail();
    const QString threadId = _config.threadId;
    GuestSeating seating;
    seating.emails = QStringList{address};
    bool failed = false;
    try {
        co_await service.addGuests(threadId, seating);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        self->showSnack(QStringLiteral("Couldn't add ") + address + QLatin1Char('.'));
    } else {
        self->clearSearch();
        if (self->_state && self->_state->contains(chatProvider))
            spawn(self->_state->read(chatProvider).rosters().refreshParticipantsForChat(threadId),
                  "thread share participants");
    }
    self->_seatingId.reset();
    self->scheduleRebuild();
}

QCoro::Task<void> ThreadShareSheet::remove(ChatParticipant participant)
{
    QPointer<ThreadShareSheet> self(this);
    const QString name = participant.name;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool confirmed =
        co_await confirmAdaptive(this, QStringLiteral("Remove from thread"),
                                 name + QStringLiteral(" stops receiving this conversation's messages."),
                                 QStringLiteral("Remove"), options);
    if (!confirmed || !self || !self->_state || !self->_state->contains(chatProvider))
        co_return;
    ChatNotifier& chat = self->_state->read(chatProvider);
    const QString threadId = self->_config.threadId;
    bool failed = false;
    try {
        co_await chat.actions().roomCommands().removeMemberFromGroup(threadId, participant.id);
    } catch (...) {
        failed = true;
    }
    if (self && failed)
        self->showSnack(QStringLiteral("Couldn't remove ") + name + QLatin1Char('.'));
}

// ---- where the thread is shared ----

QCoro::Task<void> ThreadShareSheet::loadPlacements()
{
    QPointer<ThreadShareSheet> self(this);
    const ThreadSharing service = sharing();
    const QString threadId = _config.threadId;
    _placementsError.reset();
    scheduleRebuild();
    QList<Json> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await service.placements(threadId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed load is not "shared nowhere": the last list stays with the failure under it.
    if (failure)
        self->_placementsError = thread_share_sheet_detail::failureText(failure);
    else
        self->_placements = loaded;
    self->scheduleRebuild();
}

QCoro::Task<void> ThreadShareSheet::unshare(Json placement)
{
    const auto id = placement.find("id");
    if (_unsharingId || id == placement.end() || !id->is_string())
        co_return;
    const QString placementId = id->get<QString>();
    _unsharingId = placementId;
    scheduleRebuild();
    QPointer<ThreadShareSheet> self(this);
    const ThreadSharing service = sharing();
    const QString threadId = _config.threadId;
    bool failed = false;
    try {
        const QStringList removed = co_await service.unshare(threadId, placementId);
        if (self)
            self->showSnack(threadUnsharedSentence(removed.size()));
        if (self)
            co_await self->loadPlacements();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        self->showSnack(QStringLiteral("Couldn't unshare this. Nothing was changed."), 4000);
    self->_unsharingId.reset();
    self->scheduleRebuild();
}

QCoro::Task<void> ThreadShareSheet::openToRoom()
{
    const std::optional<ChatRoom> room = thread();
    if (!room || !_state)
        co_return;
    co_await showOpenThreadToParentPanel(this, *_state, *room, _config.onOpenToParent);
}

QList<ThreadAccessOption> ThreadShareSheet::accessOptions() const
{
    const std::optional<ChatRoom> room = thread();
    if (!room || !_state)
        return {};
    const bool separate = threadIsSeparate(*room);
    const std::optional<bool> sole = viewerIsSoleHumanInThread(
        _state->read(chatParticipantsByRoomProvider(_config.threadId)).state(), _state->read(chatViewerIdProvider).state());
    const bool soleHuman = sole.value_or(false);
    const QString parent = parentTitle();
    QPointer<ThreadShareSheet> self(const_cast<ThreadShareSheet*>(this));
    ThreadAccessOption everyone;
    everyone.icon = thread_share_sheet_detail::kGroupGlyph;
    everyone.title = QStringLiteral("Everyone in ") + parent;
    everyone.subtitle = !separate || soleHuman ? QStringLiteral("Follows who is in ") + parent
                                               : QStringLiteral("Others are in this thread. Ask them first.");
    everyone.selected = !separate;
    if (separate && soleHuman) {
        everyone.onSelect = [self] {
            if (self)
                spawn(self->openToRoom(), "thread share open to room");
        };
    }
    ThreadAccessOption only;
    only.icon = thread_share_sheet_detail::kPrivateGlyph;
    only.title = QStringLiteral("Only people in this thread");
    only.subtitle = separate ? QStringLiteral("Only people added to it")
                             : QStringLiteral("A thread cannot be made private again");
    only.selected = separate;
    return {everyone, only};
}

// ---- layout ----

QList<User> ThreadShareSheet::listedPeople(const ChatRoom& room) const
{
    if (!_state)
        return {};
    QSet<QString> exclude;
    for (const ChatParticipant& participant : _state->read(chatParticipantsByRoomProvider(room.id)).state())
        exclude.insert(participant.id);
    if (const std::optional<QString> viewer = _state->read(chatViewerIdProvider).state())
        exclude.insert(*viewer);
    for (const User& user : _stagedPeople)
        exclude.insert(user.id);
    return visibleRoster(_people->state().results, exclude, threadIsSeparate(room));
}

void ThreadShareSheet::rebuild()
{
    if (!_state)
        return;
    const std::optional<ChatRoom> room = thread();
    QPointer<ThreadShareSheet> self(this);
    if (room && room->parentRoomId) {
        const QString parentId = *room->parentRoomId;
        follow(QStringLiteral("parent:") + parentId, [&] {
            const auto again = [self](const auto&) {
                if (self)
                    self->scheduleRebuild();
            };
            listen(_state->read(roomByIdProvider(parentId)), this, again);
            listen(_state->read(ownAssistantRoomTitleProvider(parentId)), this, again);
        });
    }

    // Everything below the persistent search field and footer is built anew.
    while (QLayoutItem* item = _column->takeAt(0)) {
        QWidget* widget = item->widget();
        if (widget && widget != _search && widget != _scroll && widget != _footer)
            widget->deleteLater();
        delete item;
    }
    if (_list) {
        _scroll->takeWidget();
        _list->deleteLater();
        _list = nullptr;
    }
    _accessMenu = nullptr;

    _titleRow = buildTitleRow(room);
    _column->addWidget(_titleRow);
    if (!room) {
        _search->hide();
        _scroll->hide();
        if (_footer)
            _footer->hide();
        setMinimumWidth(0);
        return;
    }
    const bool separate = threadIsSeparate(*room);
    _search->show();
    _search->setHintText(separate || !_stagedPeople.isEmpty() ? QStringLiteral("Add people")
                                                               : QStringLiteral("Add people or a chat"));
    _search->setEnabled(!_sharing && !_stagedChat);
    _column->addWidget(_search);

    _list = new QWidget;
    _list->setObjectName(QStringLiteral("thread-share-list-content"));
    auto* listColumn = new QVBoxLayout(_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(4);
    if (hasStaged())
        listColumn->addWidget(buildPendingShare());
    if (!_query.trimmed().isEmpty())
        addResults(listColumn, *room);
    addSeats(listColumn, *room);
    if (!separate)
        addSharedIn(listColumn);
    listColumn->addStretch(1);
    _scroll->setWidget(_list);
    _scroll->show();
    _scroll->setMinimumHeight(std::min(_list->sizeHint().height(), thread_share_sheet_detail::kListMaxHeight));
    _column->addWidget(_scroll, 1);

    _access = buildGeneralAccess();
    _column->addWidget(_access);

    const QString title = titleText();
    const std::optional<QString> url = linkUrl();
    const QString key = title + QLatin1Char('\n') + url.value_or(QString());
    if (!_footer || key != _footerKey) {
        if (_footer)
            _footer->deleteLater();
        ShareSheetFooterConfig footer;
        footer.url = url;
        footer.title = title;
        footer.share = _config.share;
        _footer = new ShareSheetFooter(std::move(footer), this);
        _footer->setObjectName(QStringLiteral("thread-share-footer"));
        _footerKey = key;
    }
    _footer->show();
    _column->addWidget(_footer);
    // The panel around the sheet follows its content's size: tell it the size changed.
    updateGeometry();
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* panel = qobject_cast<AdaptivePanel*>(up)) {
            QCoreApplication::postEvent(panel, new QEvent(QEvent::LayoutRequest));
            break;
        }
    }
}

QWidget* ThreadShareSheet::buildTitleRow(const std::optional<ChatRoom>& room)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("thread-share-title-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* title = accessInkText(titleText(), 17, 600, InkStep::ink90, row);
    title->setObjectName(QStringLiteral("thread-share-title"));
    line->addWidget(title, 1);
    if (room && !usesSheet(this) && _config.close) {
        auto* close = new AppIconButton(glyphs::kX, QStringLiteral("Close"), row);
        close->setObjectName(QStringLiteral("thread-share-close"));
        close->setBoxSize(28);
        close->setIconSize(16);
        const std::function<void()> onClose = _config.close;
        connect(close, &AppInteraction::tapped, row, [onClose] { onClose(); });
        line->addWidget(close);
    }
    return row;
}

QWidget* ThreadShareSheet::buildPendingShare()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("thread-share-pending"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(8);
    QPointer<ThreadShareSheet> self(this);
    auto* chips = new WrapRow(6, box);
    chips->fillWidth(300);
    chips->setObjectName(QStringLiteral("thread-share-chips"));
    if (_stagedChat) {
        const QString name = _stagedChat->name.value_or(QString()).isEmpty() ? QStringLiteral("Chat")
                                                                             : *_stagedChat->name;
        auto* chip = new StagedChip(name, true, _sharing ? std::function<void()>() : [self] {
            if (self)
                self->unstageChat();
        });
        chip->setObjectName(QStringLiteral("thread-share-chip-chat"));
        chips->add(chip);
    }
    for (const User& user : std::as_const(_stagedPeople)) {
        const QString id = user.id;
        auto* chip = new StagedChip(threadShareNameOf(user), false, _sharing ? std::function<void()>() : [self, id] {
            if (self)
                self->unstagePerson(id);
        });
        chip->setObjectName(QStringLiteral("thread-share-chip-") + id);
        chips->add(chip);
    }
    column->addWidget(chips);

    auto* preview = new AccessPreviewPanel(_state.data(), box);
    preview->setObjectName(QStringLiteral("thread-share-preview"));
    AccessPreviewPanelInputs inputs;
    inputs.preview = _preview;
    inputs.loading = _pricing;
    inputs.subjectLabel = QStringLiteral("this conversation");
    if (_stagedChat)
        inputs.audienceName = _stagedChat->name;
    inputs.directGrant = !_stagedChat;
    inputs.gainNote = QStringLiteral("Replies stay shared until you unshare.");
    inputs.errorText = _previewError;
    preview->setInputs(std::move(inputs));
    column->addWidget(preview);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* cancel = new AppButton(QStringLiteral("Cancel"), box);
    cancel->setObjectName(QStringLiteral("thread-share-cancel"));
    cancel->setVariant(AppButtonVariant::outline);
    cancel->setInteractionEnabled(!_sharing);
    connect(cancel, &AppButton::tapped, box, [self] {
        if (self)
            self->cancelStaged();
    });
    auto* confirm = new AppButton(QStringLiteral("Confirm"), box);
    confirm->setObjectName(QStringLiteral("thread-share-confirm"));
    confirm->setVariant(AppButtonVariant::primary);
    confirm->setLoading(_sharing);
    confirm->setInteractionEnabled(mayConfirm());
    connect(confirm, &AppButton::tapped, box, [self] {
        if (self)
            spawn(self->confirm(), "thread share confirm");
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);
    return box;
}

void ThreadShareSheet::addResults(QVBoxLayout* column, const ChatRoom& room)
{
    const bool separate = threadIsSeparate(room);
    const QList<ChatParticipant> participants = _state->read(chatParticipantsByRoomProvider(room.id)).state();
    if (separate && !threadShareViewerMayAdd(participants, _state->read(chatViewerIdProvider).state())) {
        column->addWidget(thread_share_sheet_detail::noteText(
            QStringLiteral("Only a member or admin of this thread can add people."),
            QStringLiteral("thread-share-may-not-add"), nullptr));
        return;
    }
    const QString needle = _query.trimmed().toLower();
    const QList<User> people = listedPeople(room);
    const std::optional<QString> address = threadShareAddressOffer(needle, separate, people);
    QList<ChatRoom> chats;
    if (!separate && _stagedPeople.isEmpty())
        chats = threadShareChatOffers(_state->read(chatRoomsProvider).state(), room, needle);
    const std::optional<QString> team = threadShareTeamId(room, _state->read(personalTeamIdProvider).state());
    QPointer<ThreadShareSheet> self(this);
    follow(QStringLiteral("workspace:") + team.value_or(QString()), [&] {
        listen(_state->read(workspaceNameProvider(team)), this, [self](const auto&) {
            if (self)
                self->scheduleRebuild();
        });
    });
    const std::optional<QString> workspace = _state->read(workspaceNameProvider(team)).state();

    for (const User& user : people) {
        PersonRowConfig config;
        config.name = threadShareNameOf(user);
        if (!user.isAgent())
            config.id = user.id;
        config.avatarUrl = user.avatarUrl;
        config.agent = user.isAgent();
        config.detail = personSearchDetail(user.standing, workspace,
                                           user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email));
        if (_seatingId == user.id)
            config.trailing.append(new Spinner(16));
        QString tag = QStringLiteral("Member");
        bool emphasised = false;
        if (user.isAgent()) {
            tag = QStringLiteral("Agent");
        } else if (user.standing == QStringLiteral("guest")) {
            tag = QStringLiteral("Guest");
            emphasised = true;
        } else if (user.standing == QStringLiteral("outside")) {
            tag = QStringLiteral("External");
            emphasised = true;
        }
        config.trailing.append(new PrincipalTag(tag, emphasised));
        config.onTap = [self, user, separate] {
            if (!self || self->_sharing || self->_seatingId)
                return;
            if (separate)
                spawn(self->seat(user), "thread share seat");
            else
                self->stagePerson(user);
        };
        auto* row = new PersonRow(std::move(config));
        row->setObjectName(QStringLiteral("thread_share_person_") + user.id);
        row->setInteractionEnabled(!_sharing && !_seatingId);
        column->addWidget(row);
    }
    if (address) {
        PersonRowConfig config;
        config.name = *address;
        config.avatar = new AddressAvatar;
        if (_seatingId == *address)
            config.trailing.append(new Spinner(16));
        config.trailing.append(new PrincipalTag(QStringLiteral("Email invite"), true));
        const QString invited = *address;
        config.onTap = [self, invited] {
            if (self && !self->_seatingId)
                spawn(self->seatEmail(invited), "thread share invite");
        };
        auto* row = new PersonRow(std::move(config));
        row->setObjectName(QStringLiteral("thread_share_address_") + *address);
        row->setInteractionEnabled(!_seatingId);
        column->addWidget(row);
    }
    for (const ChatRoom& chat : chats) {
        const QString name = chat.name.value_or(QString()).isEmpty() ? QStringLiteral("Chat") : *chat.name;
        PersonRowConfig config;
        config.name = name;
        config.avatar = sharePickerRoomAvatar(_state ? sharePickerProfileImages(*_state) : ProfileImageLoad(), chat.avatarUrl, name, chat);
        config.trailing.append(new PrincipalTag(QStringLiteral("Chat")));
        config.onTap = [self, chat] {
            if (self && !self->_sharing)
                self->stageChat(chat);
        };
        auto* row = new PersonRow(std::move(config));
        row->setObjectName(QStringLiteral("thread_share_chat_") + chat.id);
        row->setInteractionEnabled(!_sharing);
        column->addWidget(row);
    }
    if (people.isEmpty() && !address && chats.isEmpty()) {
        if (_people->state().loading) {
            column->addWidget(thread_share_sheet_detail::centredSpinner(16, 12, nullptr));
        } else {
            const bool long_ = _query.trimmed().size() >= 2;
            column->addWidget(thread_share_sheet_detail::noteText(
                long_ ? QStringLiteral("Nobody matched that.") : QStringLiteral("Type at least two letters to find someone."),
                QStringLiteral("thread-share-no-results"), nullptr));
        }
    }
}

void ThreadShareSheet::addSeats(QVBoxLayout* column, const ChatRoom& room)
{
    column->addWidget(new SectionLabel(QStringLiteral("People with access"), SectionLabelDensity::panel,
                                       currentTokens().ink(InkStep::ink40)));
    const QList<ChatParticipant> participants = _state->read(chatParticipantsByRoomProvider(room.id)).state();
    if (participants.isEmpty()) {
        column->addWidget(thread_share_sheet_detail::noteText(QStringLiteral("Loading who is in this thread…"),
                                                              QStringLiteral("thread-share-seats-loading"), nullptr));
        return;
    }
    const std::optional<QString> viewer = _state->read(chatViewerIdProvider).state();
    const std::optional<ChatParticipant> assistant = _state->read(ownAssistantParticipantProvider).state();
    const ParticipantForViewer forViewer = _state->read(participantForViewerProvider).state();
    const bool mayManage = viewerMayManageRoom(room, viewer);
    QPointer<ThreadShareSheet> self(this);
    const QList<ChatParticipant> ordered =
        threadShareSeatOrder(participants, viewer, assistant ? std::optional<QString>(assistant->id) : std::nullopt);
    for (const ChatParticipant& listed : ordered) {
        const ChatParticipant participant = forViewer(listed);
        const bool isYou = viewer && participant.id == *viewer;
        AccessRow row;
        row.id = participant.id;
        row.name = participant.name;
        row.level = roomAccessLevelFromWire(participant.accessLevel);
        if (!participant.isAgent())
            row.userId = participant.id;
        row.avatarUrl = participant.avatar;
        row.isYou = isYou;
        row.isAgent = participant.isAgent();
        row.isGuest = participant.isExternalMember();
        RoomMemberLevelControl::Config control;
        control.roomId = room.id;
        control.participant = participant;
        control.canManage = mayManage && !isYou;
        if (mayManage && !isYou) {
            control.onRemove = [self, participant] {
                if (self)
                    spawn(self->remove(participant), "thread share remove");
            };
        }
        control.removeLabel = QStringLiteral("Remove from thread");
        AccessRowTileConfig tile;
        tile.row = row;
        tile.presence = participant.isAgent() || !_state ? nullptr : &_state->read(userStatusesProvider);
        tile.levelControl = new RoomMemberLevelControl(*_state, std::move(control));
        auto* widget = new AccessRowTile(std::move(tile));
        widget->setObjectName(QStringLiteral("thread_share_seat_") + participant.id);
        widget->setEnabled(!_sharing);
        column->addWidget(widget);
    }
}

void ThreadShareSheet::addSharedIn(QVBoxLayout* column)
{
    column->addWidget(new SectionLabel(QStringLiteral("Shared in"), SectionLabelDensity::panel,
                                       currentTokens().ink(InkStep::ink40)));
    if (!_placements && !_placementsError) {
        column->addWidget(thread_share_sheet_detail::centredSpinner(16, 4, nullptr));
        return;
    }
    const QList<Json> listed = threadShareListedPlacements(_placements.value_or(QList<Json>()));
    QPointer<ThreadShareSheet> self(this);
    if (listed.isEmpty() && !_placementsError) {
        column->addWidget(thread_share_sheet_detail::noteText(QStringLiteral("Not shared anywhere else."),
                                                              QStringLiteral("thread-share-nowhere"), nullptr));
    }
    const QList<ChatRoom> rooms = _state->read(chatRoomsProvider).state();
    for (const Json& placement : listed) {
        const QString id = JsonRead::text(placement, "id").value_or(QString());
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("thread-share-placement-") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(10);
        line->addWidget(new GlyphLabel(thread_share_sheet_detail::kGroupGlyph, 18,
                                       [] { return thread_share_sheet_detail::inkOf(InkStep::ink60); }, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = accessInkText(threadSharePlacementTitle(placement, rooms), 14, 500, InkStep::ink90, row);
        title->setObjectName(QStringLiteral("thread-share-placement-title"));
        texts->addWidget(title);
        texts->addWidget(accessInkText(QStringLiteral("Shared here"), 12, 400, InkStep::ink50, row));
        line->addLayout(texts, 1);
        if (_unsharingId && *_unsharingId == id) {
            line->addWidget(new Spinner(16, {}, row));
        } else {
            auto* button = new SmallButton(QStringLiteral("Unshare"), SmallButtonTone::ghost, row);
            button->setObjectName(QStringLiteral("thread-share-unshare"));
            button->setInteractionEnabled(!_unsharingId);
            connect(button, &AppInteraction::tapped, row, [self, placement] {
                if (self)
                    spawn(self->unshare(placement), "thread share unshare");
            });
            line->addWidget(button);
        }
        column->addWidget(row);
    }
    if (_placementsError) {
        auto* retry = new RetryLine(QStringLiteral("Couldn't load where this thread is shared: ") + *_placementsError,
                                    [self] {
                                        if (self)
                                            spawn(self->loadPlacements(), "thread share placements");
                                    });
        retry->setObjectName(QStringLiteral("thread-share-placements-retry"));
        column->addWidget(retry);
    }
}

QWidget* ThreadShareSheet::buildGeneralAccess()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("thread-share-general-access"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SectionLabel(QStringLiteral("General access"), SectionLabelDensity::panel,
                                       currentTokens().ink(InkStep::ink40), box));
    QPointer<ThreadShareSheet> self(this);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 256;
    auto* menu = new AnchoredMenu(
        [self](AnchoredMenuController& controller) -> QWidget* {
            ThreadAccessOption chosen;
            if (self) {
                for (const ThreadAccessOption& option : self->accessOptions()) {
                    if (option.selected)
                        chosen = option;
                }
            }
            return new AccessTrigger(chosen, [&controller] { controller.toggle(); });
        },
        [self](AnchoredMenuController& controller) -> QList<QWidget*> {
            return self ? self->accessRows(controller) : QList<QWidget*>{};
        },
        options, box);
    menu->setObjectName(QStringLiteral("thread-share-access-menu"));
    _accessMenu = menu;
    column->addWidget(menu);
    return box;
}

QList<QWidget*> ThreadShareSheet::accessRows(AnchoredMenuController& controller)
{
    QList<QWidget*> rows;
    int index = 0;
    for (const ThreadAccessOption& option : accessOptions()) {
        auto* row = new MenuRow(option.title);
        row->setObjectName(QStringLiteral("thread-share-access-option-") + QString::number(index++));
        row->setSubtitle(option.subtitle);
        row->setLeading(MenuMark::ofGlyph(option.icon));
        row->setTrailing(MenuMark::ofGlyph(thread_share_sheet_detail::kCheckGlyph).asHidden(!option.selected));
        row->setSelected(option.selected);
        row->setRowEnabled(option.selected || static_cast<bool>(option.onSelect));
        const bool selected = option.selected;
        const std::function<void()> onSelect = option.onSelect;
        connect(row, &MenuRow::tapped, row, [&controller, selected, onSelect] {
            controller.close();
            if (!selected && onSelect)
                onSelect();
        });
        rows.append(row);
    }
    return rows;
}

QCoro::Task<void> showShareThreadSheet(QWidget* context, StateContainer& state,
                                       std::function<QCoro::Task<void>()> onOpenToParent, QString threadId)
{
    QPointer<StateContainer> container(&state);
    const bool known = state.read(roomByIdProvider(threadId)).state().has_value();
    PanelBuilder builder = [container, onOpenToParent, threadId, known](PanelRoute& route) -> QWidget* {
        std::optional<ThreadSharing> sharing = container ? threadSharingOf(*container) : std::nullopt;
        if (!sharing || !known) {
            auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Thread")), nullptr, {}, 360, 0,
                                            false, true);
            panel->setObjectName(QStringLiteral("thread-share-panel"));
            return panel;
        }
        ThreadShareSheetConfig config;
        config.sharing = std::move(sharing);
        config.threadId = threadId;
        config.onOpenToParent = onOpenToParent;
        QPointer<PanelRoute> at(&route);
        config.close = [at] {
            if (at)
                at->dismiss();
        };
        auto* sheet = new ThreadShareSheet(*container, std::move(config));
        auto* panel = new AdaptivePanel(nullptr, sheet, {}, 440, 0, false, true);
        panel->setObjectName(QStringLiteral("thread-share-panel"));
        return panel;
    };
    AdaptivePanelOptions options;
    options.followContentSize = true;
    co_await showAdaptivePanel<bool>(context, std::move(builder), options);
}

} // namespace tolvik
