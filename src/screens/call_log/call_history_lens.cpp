#include "screens/call_log/call_history_lens.h"

#include "providers/notifications/account_notifications.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/chat_room_display_name.h"

#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/auth/signed_in_user.h"
#include "providers/call_log/call_history_actions.h"
#include "providers/call_log/call_history_notifier.h"
#include "providers/chat/rooms/call_notifier.h"
#include "providers/chat/rooms/chat_room_display_name.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/call_log/meeting_row_menu.h"
#include "screens/chat/room_side_slot.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "providers/state/window_owners.h"
#include "utils/time/clock.h"
#include "widgets/call_log/call_list_row.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/skeleton.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kCallHistoryLensPhone = 0xE133;   // phone
constexpr char32_t kCallHistoryLensMeeting = 0xE063; // calendar
constexpr int kCallHistoryLensSkeletonRows = 6;

const QString kLensOngoingHead = QStringLiteral("head-ongoing");
const QString kLensUpcomingHead = QStringLiteral("head-upcoming");
const QString kLensHistoryHead = QStringLiteral("head-history");
const QString kLensLoading = QStringLiteral("state-loading");
const QString kLensFailed = QStringLiteral("state-failed");
const QString kLensEmpty = QStringLiteral("state-empty");

QString callHistoryLensEmptyText(CallLensKind kind)
{
    switch (kind) {
    case CallLensKind::all:
        return QStringLiteral("No calls or meetings");
    case CallLensKind::calls:
        return QStringLiteral("No calls");
    case CallLensKind::meetings:
        return QStringLiteral("No meetings");
    }
    return QString();
}

// The placeholder rows while the first page of a lens is read.
class CallHistoryLensSkeleton : public QWidget
{
public:
    explicit CallHistoryLensSkeleton(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < kCallHistoryLensSkeletonRows; ++i)
            column->addWidget(new SkeletonListTile(40, CallListTile::kHeight, this));
    }
};

} // namespace

class CallHistoryLens::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(CallHistoryLens* lens) : _lens(lens) {}

    QString rowKind(const QString& key) const override
    {
        if (key.startsWith(QLatin1String("head-")))
            return QStringLiteral("head");
        if (key.startsWith(QLatin1String("upcoming-")))
            return QStringLiteral("upcoming");
        if (key.startsWith(QLatin1String("call-")))
            return QStringLiteral("call");
        return key;
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QLatin1String("head"))
            return new CallLensSectionHeader(QString(), parent);
        if (kind == QLatin1String("upcoming")) {
            // The meetings feature's own row where it is installed.
            const std::shared_ptr<const RoomSideViews> views = _lens->_state->read(roomSideViewsProvider).state();
            if (views && views->upcomingMeetingRow && views->bindUpcomingMeetingRow)
                return views->upcomingMeetingRow(*_lens->_state, parent);
            return new CallListTile(parent);
        }
        if (kind == QLatin1String("call"))
            return new CallListRow(parent);
        if (kind == kLensLoading)
            return new CallHistoryLensSkeleton(parent);
        return new QWidget(parent);
    }
    void bindRow(QWidget* row, const QString& key) override { _lens->bindRow(row, key); }

private:
    CallHistoryLens* _lens;
};

CallHistoryLens::CallHistoryLens(StateContainer& state, std::function<void(const QString& roomId)> openRoom,
                                 QWidget* parent)
    : ChatSidebarLensBody(parent), _state(&state), _openRoom(std::move(openRoom))
{
    setObjectName(QStringLiteral("call-history-lens"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 12, 4);
    _pills = new FilterPillRow(header);
    _pills->setObjectName(QStringLiteral("call-lens-pills"));
    _pills->setSemanticLabel(QStringLiteral("Call filters"));
    _pills->setHorizontalPadding(12);
    // The lens shown is chosen before the pills are made, so its pill starts selected.
    _pills->setValue(QVariant(int(history().state().kind)));
    _pills->setPills({{QVariant(int(CallLensKind::all)), QStringLiteral("All")},
                      {QVariant(int(CallLensKind::calls)), QStringLiteral("Calls")},
                      {QVariant(int(CallLensKind::meetings)), QStringLiteral("Meetings")}});
    connect(_pills, &FilterPillRow::valueChosen, this,
            [this](const QVariant& value) { history().setKind(CallLensKind(value.toInt())); });
    headerRow->addWidget(_pills, 1);
    _recordSlot = new QWidget(header);
    _recordSlot->setObjectName(QStringLiteral("call-lens-record-slot"));
    new QHBoxLayout(_recordSlot);
    _recordSlot->layout()->setContentsMargins(0, 0, 0, 0);
    // Meeting capture's control where it is installed; the call log knows no meetings screens.
    if (const std::shared_ptr<const RoomSideViews> views = state.read(roomSideViewsProvider).state();
        views && views->recordMeetingButton)
        _recordSlot->layout()->addWidget(views->recordMeetingButton(state, _recordSlot));
    headerRow->addWidget(_recordSlot);
    column->addWidget(header);
    _headerRow = headerRow;
    // Where the record button goes when the pills need the whole width.
    _recordRow = new QHBoxLayout();
    _recordRow->setContentsMargins(0, 0, 0, 0);
    _recordRow->addStretch(1);
    column->addLayout(_recordRow);

    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("call-history-list"));
    _list->viewport()->setAutoFillBackground(false);
    _list->viewport()->setBackgroundRole(QPalette::NoRole);
    _list->setDelegate(std::make_unique<Rows>(this));
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { pageIfNearEnd(); });
    connect(_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { pageIfNearEnd(); });
    column->addWidget(_list, 1);

    const auto again = [this](const auto&) { rebuild(); };
    listen(history(), this, again);
    listen(state.read(meetingsProvider), this, again);
    listen(state.read(roomsNotifierProvider), this, again);
    listen(state.read(callSessionIdProvider), this, again);
    // The people of the calls arrive after the rows: their names land in them.
    listen(state.read(userCacheProvider), this, again);
    followHistoryCallSurface(this, [this] { rebuild(); });
    rebuild();
}

CallHistoryLens::~CallHistoryLens() = default;

CallHistoryNotifier& CallHistoryLens::history() const
{
    return _state->read(callHistoryProvider);
}

QAbstractScrollArea* CallHistoryLens::scrollList() const
{
    return _list;
}

void CallHistoryLens::setTopInset(int inset)
{
    _topInset = inset;
    layout()->setContentsMargins(0, inset, 0, 0);
}

void CallHistoryLens::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRecordSlot();
}

void CallHistoryLens::placeRecordSlot()
{
    if (!_recordSlot || !_headerRow || !_recordRow)
        return;
    const QMargins margins = _headerRow->contentsMargins();
    const int needed = _pills->sizeHint().width() + _headerRow->spacing() + _recordSlot->sizeHint().width()
        + margins.left() + margins.right();
    // A clipped pill would hide under the row's scroll chevron and take no clicks.
    const bool beside = _recordSlot->sizeHint().width() == 0 || needed <= width();
    if (beside && _headerRow->indexOf(_recordSlot) < 0) {
        _recordRow->removeWidget(_recordSlot);
        _recordRow->setContentsMargins(0, 0, 0, 0);
        _headerRow->addWidget(_recordSlot);
        _recordSlot->show();
    } else if (!beside && _recordRow->indexOf(_recordSlot) < 0) {
        _headerRow->removeWidget(_recordSlot);
        _recordRow->setContentsMargins(12, 0, 12, 4);
        _recordRow->addWidget(_recordSlot);
        _recordSlot->show();
    }
}

void CallHistoryLens::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opening the lens after its first frame looks at every missed call.
    QPointer<CallHistoryLens> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || !self->_state)
            return;
        markMissedCallsSeen(*self->_state);
    });
}

void CallHistoryLens::rebuild()
{
    if (!_state)
        return;
    const CallHistoryState& shown = history().state();
    _pills->setValue(QVariant(int(shown.kind)));
    QList<ScheduledCall> upcoming;
    if (shown.kind != CallLensKind::calls)
        upcoming = nextUpcomingMeetings(_state->read(meetingsProvider).state().upcoming, now());

    QStringList keys;
    _entries.clear();
    _upcoming.clear();
    if (!shown.ongoing.isEmpty()) {
        keys.append(kLensOngoingHead);
        for (const CallHistory& entry : shown.ongoing) {
            const QString key = QStringLiteral("call-ongoing-") + entry.id;
            keys.append(key);
            _entries.insert(key, entry);
        }
    }
    if (!upcoming.isEmpty()) {
        keys.append(kLensUpcomingHead);
        for (const ScheduledCall& meeting : upcoming) {
            const QString key = QStringLiteral("upcoming-") + meeting.id;
            keys.append(key);
            _upcoming.insert(key, meeting);
        }
    }
    if (!shown.fetched && shown.loading)
        keys.append(kLensLoading);
    else if (!shown.fetched && shown.failed)
        keys.append(kLensFailed);
    else if (shown.calls.isEmpty() && shown.ongoing.isEmpty() && upcoming.isEmpty())
        keys.append(kLensEmpty);
    else if (!shown.calls.isEmpty()) {
        keys.append(kLensHistoryHead);
        for (const CallHistory& entry : shown.calls) {
            const QString key = QStringLiteral("call-history-") + entry.id;
            keys.append(key);
            _entries.insert(key, entry);
        }
    }
    // The empty and error states change with the lens; they are bound again.
    QStringList changed = {kLensEmpty, kLensFailed};
    for (const QString& key : keys) {
        if (key.startsWith(QLatin1String("call-")) || key.startsWith(QLatin1String("upcoming-")))
            changed.append(key);
    }
    _keys = keys;
    _list->setKeys(keys);
    _list->keysChanged(changed);
    preloadPeople();
    pageIfNearEnd();
}

void CallHistoryLens::bindRow(QWidget* row, const QString& key)
{
    if (auto* head = dynamic_cast<CallLensSectionHeader*>(row)) {
        head->setLabel(key == kLensOngoingHead    ? QStringLiteral("Ongoing")
                       : key == kLensUpcomingHead ? QStringLiteral("Upcoming")
                                                  : QStringLiteral("History"));
        return;
    }
    if (key.startsWith(QLatin1String("upcoming-")) && !dynamic_cast<CallListTile*>(row)) {
        if (const std::shared_ptr<const RoomSideViews> views = _state->read(roomSideViewsProvider).state();
            views && views->bindUpcomingMeetingRow)
            views->bindUpcomingMeetingRow(row, _upcoming.value(key));
        return;
    }
    if (auto* tile = dynamic_cast<CallListTile*>(row)) {
        const ScheduledCall meeting = _upcoming.value(key);
        CallListTileInputs inputs;
        inputs.leading = CallListAvatar{kCallHistoryLensMeeting, {}, std::nullopt, false, false};
        inputs.title = meeting.title;
        inputs.meta = {CallListMeta{0, meetingTimeLabel(meeting.scheduledStart, now())}};
        inputs.tone = CallListTone::waiting;
        inputs.tappable = meeting.chatRoomId.has_value();
        tile->setInputs(inputs);
        tile->disconnect(this);
        connect(tile, &CallListTile::tapped, this, [this, room = meeting.chatRoomId] {
            if (room && _openRoom)
                _openRoom(*room);
        });
        return;
    }
    if (auto* callRow = dynamic_cast<CallListRow*>(row)) {
        const CallHistory entry = _entries.value(key);
        std::optional<QString> viewer = _state->read(ownUserIdProvider).state();
        if (!viewer)
            viewer = sessionUserId(*_state);
        const ChatRoom* room
            = entry.chatRoomId ? _state->read(roomsNotifierProvider).state().chatRooms.find(*entry.chatRoomId) : nullptr;
        const std::optional<QString> windowCall = _state->read(callSessionIdProvider).state();
        const HistoryCallSurface surface = historyCallSurface();
        CallListRowContext context;
        context.viewerId = viewer.value_or(QString());
        context.roomListed = room != nullptr;
        // A direct call is named after the other person: the room's name as the chat list gives
        // it, else (a room not listed, a name not known yet) the other one the call rang.
        std::optional<QString> peerName;
        if (entry.chatRoomType != QLatin1String("group")) {
            for (const QString& id : entry.participantIds) {
                if (id == context.viewerId || id.isEmpty())
                    continue;
                if (const std::optional<User> peer = _state->read(userCacheProvider).state().find(id);
                    peer && !peer->displayName.isEmpty())
                    peerName = peer->displayName;
                break;
            }
        }
        if (room) {
            QString name = chatRoomDisplayName(*_state, *room, viewer);
            if (peerName && room->type == ChatRoomType::direct && name == ChatRoomExtensions::defaultTitle(room->type))
                name = *peerName;
            context.roomDisplayName = name;
        } else if (peerName) {
            context.roomDisplayName = peerName;
        }
        context.windowInCall = windowCall.has_value() || surface.inCall;
        if (windowCall)
            context.windowCallIds = {*windowCall};
        if (surface.minimised) {
            context.anotherMinimised = true;
            if (surface.minimisedSessionId)
                context.minimisedCallIds = {*surface.minimisedSessionId};
        }
        const std::optional<MeetingRowTarget> target = entry.meeting && !entry.sessionId
                                                           ? std::nullopt
                                                           : std::optional(MeetingRowTarget{entry.chatRoomId, entry.id});
        context.menuAvailable = !meetingRowMenu(*_state, entry.canDeleteForEveryone, target).isEmpty();
        context.meetingError = history().state().meetingErrors.value(entry.id);
        context.joining = _joining.contains(entry.id);
        context.now = now();
        callRow->setView(callListRowView(entry, context));
        callRow->disconnect(this);
        connect(callRow, &CallListRow::openRoomRequested, this, [this](const QString& roomId) {
            if (_openRoom)
                _openRoom(roomId);
        });
        connect(callRow, &CallListRow::joinRequested, this, [this, entry] { join(entry); });
        connect(callRow, &CallListRow::returnRequested, this, [] { restoreMinimisedCall(); });
        connect(callRow, &CallListRow::callBackRequested, this, [this, entry] { callBack(entry); });
        if (target) {
            connect(callRow, &CallListRow::removeRequested, this, [this, target = *target] {
                spawn(removeMeetingWithUndo(this, history(), target), "removing a call from the list");
            });
            connect(callRow, &CallListRow::deleteRequested, this, [this, target = *target] {
                spawn(confirmDeleteMeeting(this, history(), target), "deleting a meeting for everyone");
            });
        }
        return;
    }
    // The state rows: rebuilt as their lens needs.
    const auto clear = [row] {
        for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->deleteLater();
        delete row->layout();
    };
    if (key == kLensFailed || key == kLensEmpty) {
        clear();
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        auto* empty = new AppEmptyState(key == kLensFailed ? QStringLiteral("Couldn't load call history")
                                                           : callHistoryLensEmptyText(history().state().kind),
                                        AppEmptyStateVariant::compact, row);
        empty->setIcon(kCallHistoryLensPhone);
        if (key == kLensFailed) {
            auto* retry = new AppButton(QStringLiteral("Retry"));
            retry->setVariant(AppButtonVariant::ghost);
            retry->setObjectName(QStringLiteral("call-history-retry"));
            connect(retry, &AppButton::tapped, this, [this] { history().fetch(); });
            empty->setAction(retry);
        }
        column->addWidget(empty);
    }
}

void CallHistoryLens::pageIfNearEnd()
{
    if (!_state || !history().state().hasMore)
        return;
    const QScrollBar* bar = _list->verticalScrollBar();
    if (std::max(0, bar->maximum() - bar->value()) < kPageAheadPx)
        history().loadMore();
}

void CallHistoryLens::preloadPeople()
{
    const CallHistoryState& shown = history().state();
    const UserCacheState& cache = _state->read(userCacheProvider).state();
    QStringList missing;
    const auto consider = [&](const QString& id) {
        if (id.isEmpty() || _requested.contains(id) || missing.contains(id) || cache.find(id))
            return;
        missing.append(id);
    };
    for (const QList<CallHistory>* list : {&shown.ongoing, &shown.calls}) {
        for (const CallHistory& entry : *list) {
            consider(entry.callerId);
            for (const QString& id : entry.participantIds)
                consider(id);
        }
    }
    if (missing.isEmpty())
        return;
    for (const QString& id : missing)
        _requested.insert(id);
    // After the frame, one request for all of them, and only while the lens still shows.
    QPointer<CallHistoryLens> self = this;
    QTimer::singleShot(0, this, [self, missing] {
        if (self && self->_state && self->isVisible())
            spawn(self->_state->read(userCacheProvider).preloadUsers(missing), "preloading the people of calls");
    });
}

void CallHistoryLens::join(const CallHistory& entry)
{
    if (_joining.contains(entry.id) || !_state)
        return;
    _joining.insert(entry.id);
    rebuild();
    ChatRoom room;
    if (entry.chatRoomId)
        if (const ChatRoom* listed = _state->read(roomsNotifierProvider).state().chatRooms.find(*entry.chatRoomId))
            room = *listed;
    if (room.id.isEmpty()) {
        // A call whose room this window does not hold: a room of its own for the call page.
        room.id = entry.chatRoomId.value_or(QStringLiteral("call_") + entry.sessionId.value_or(entry.id));
        room.name = entry.meeting ? entry.meeting->title : entry.chatRoomName.value_or(QString());
        room.createdBy = entry.callerId;
    }
    spawn(
        [](QPointer<CallHistoryLens> self, QString session, ChatRoom room, QString key) -> QCoro::Task<void> {
            bool opened = false;
            try {
                opened = co_await joinCallFromHistory(std::move(session), std::move(room));
            } catch (...) {
                logCaughtFailure(logCategory("calls.history"), "joining a call from the history", QtDebugMsg);
            }
            if (!self)
                co_return;
            self->_joining.remove(key);
            if (!opened)
                if (SnackBarHost* host = SnackBarHost::forWidget(self))
                    host->show(SnackBarRequest{QStringLiteral("Could not join the call")});
            self->rebuild();
        }(this, entry.sessionId.value_or(entry.id), room, entry.id),
        "joining a call from the history");
}

void CallHistoryLens::callBack(const CallHistory& entry)
{
    if (!_state || !entry.chatRoomId)
        return;
    const ChatRoom* room = _state->read(roomsNotifierProvider).state().chatRooms.find(*entry.chatRoomId);
    if (!room)
        return;
    // Placed by the room as its own call button places one (the call made, then rung): the room
    // opens and takes the request.
    _state->read(outgoingCallRequestProvider)
        .setState(OutgoingCallRequest{room->id, entry.callType == QLatin1String("video") ? CallType::video : CallType::voice});
    if (_openRoom)
        _openRoom(room->id);
}

Instant CallHistoryLens::now() const
{
    return windowClock(*_state).now();
}

void installCallsLens(StateContainer& state)
{
    auto views = std::make_shared<ChatSidebarViews>();
    views->callsLens = [](StateContainer& at, std::function<void(const QString&)> openRoom,
                          QWidget* parent) -> ChatSidebarLensBody* {
        return new CallHistoryLens(at, std::move(openRoom), parent);
    };
    state.read(chatSidebarViewsProvider).setState(std::move(views));
}

} // namespace tolvik
