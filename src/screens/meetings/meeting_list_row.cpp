#include "screens/meetings/meeting_list_row.h"

#include "core/features/app_feature.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/call_row_join.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/teams_list_notifier.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/meetings/meeting_details_panel.h"
#include "screens/meetings/meeting_invite_dialog.h"
#include "screens/meetings/meeting_room_picker.h"
#include "screens/meetings/schedule_panel.h"
#include "utils/async/spawn.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {
namespace {

constexpr char32_t kUpcomingMeetingRowGlyph = 0xE063; // calendar

} // namespace

ChatRoom meetingCallRoom(const ScheduledCall& meeting, Instant now)
{
    ChatRoom room;
    room.id = meeting.chatRoomId && !meeting.chatRoomId->isEmpty() ? *meeting.chatRoomId : meeting.id;
    room.name = meeting.title;
    room.type = ChatRoomType::meeting;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    room.participantIds = meeting.participants;
    room.createdBy = meeting.createdBy;
    room.createdAt = meeting.createdAt;
    room.updatedAt = meeting.updatedAt;
    room.lastMessageAt = now;
    return room;
}

MeetingListRow::MeetingListRow(StateContainer& state, ScheduledCall meeting, MeetingListRowOptions options,
                               QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _meeting(std::move(meeting))
    , _options(std::move(options))
    , _tile(new CallListTile(this))
{
    setObjectName(QStringLiteral("meetingListRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_tile);
    _joinPorts = callRowJoinPortsOf(state).meeting;
    connect(_tile, &CallListTile::tapped, this, [this] {
        if (_options.opensRoom && _meeting.chatRoomId)
            openRoom();
    });
    connect(_tile, &CallListTile::menuItemChosen, this, [this](const QString& id) {
        for (const MeetingRowEntry entry : _view.menu) {
            if (meetingRowEntryId(entry) == id)
                choose(entry);
        }
    });
    listen(_state.read(meetingsProvider), this, [this](const MeetingsState&) { render(); });
    listen(_state.read(chatRoomsProvider), this, [this](const ChatRoomList&) { render(); });
    listen(_state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)), this,
           [this](const FeaturePolicyDecision&) { render(); });
    render();
}

MeetingListRow::~MeetingListRow() = default;

void MeetingListRow::setMeeting(ScheduledCall meeting)
{
    _meeting = std::move(meeting);
    render();
}

std::optional<ChatRoom> MeetingListRow::room() const
{
    if (!_meeting.chatRoomId)
        return std::nullopt;
    if (const ChatRoom* found = _state.read(chatRoomsProvider).state().find(*_meeting.chatRoomId))
        return *found;
    return std::nullopt;
}

QStringList MeetingListRow::menuLabels() const
{
    QStringList labels;
    for (const MeetingRowEntry entry : _view.menu)
        labels.append(meetingRowEntryLabel(entry));
    return labels;
}

void MeetingListRow::render()
{
    const MeetingsState& meetings = _state.read(meetingsProvider).state();
    MeetingRowFacts facts;
    facts.pending = meetings.pendingIds.contains(_meeting.id);
    facts.failed = meetings.failedIds.contains(_meeting.id);
    facts.editFailed = meetings.failedEditIds.contains(_meeting.id);
    const std::optional<ChatRoom> listed = room();
    if (_options.allowEdit) {
        std::optional<QString> role;
        if (listed && listed->teamId && _state.contains(myTeamsProvider)) {
            const QMap<QString, QString>& roles = _state.read(myTeamsProvider).state().rolesByTeamId;
            if (const auto found = roles.constFind(*listed->teamId); found != roles.constEnd())
                role = *found;
        }
        facts.mayEdit = canEditMeeting(_meeting, _state.read(signedInUserIdProvider).state(), role);
    }
    facts.mayReschedule
        = facts.mayEdit && _state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available;
    facts.hideRoomName = _options.hideRoomName;
    if (listed) {
        MeetingRoomNames names(_state);
        const QString name = names.nameOf(*listed);
        if (!name.isEmpty())
            facts.roomName = name;
    }
    _view = meetingRowView(_meeting, facts, windowClock(_state).now());

    CallListTileInputs inputs;
    inputs.leading = CallListAvatar{kUpcomingMeetingRowGlyph, {}, std::nullopt, _view.live, true};
    inputs.title = _meeting.title;
    inputs.meta = {CallListMeta{0, _view.timeLine}};
    inputs.subtitle = _view.subtitle;
    inputs.tone = _view.live ? CallListTone::live : CallListTone::plain;
    inputs.tappable = _options.opensRoom && _meeting.chatRoomId.has_value();
    inputs.menuLabel = QStringLiteral("Meeting actions");
    for (const MeetingRowEntry entry : _view.menu) {
        CallListMenuItem item;
        item.id = meetingRowEntryId(entry);
        item.label = meetingRowEntryLabel(entry);
        item.destructive = entry == MeetingRowEntry::cancel || entry == MeetingRowEntry::discard;
        item.separator = entry == MeetingRowEntry::separator;
        inputs.menuItems.append(item);
    }
    _tile->setInputs(inputs);

    // The trailing controls are made again only when what they show changed.
    const QString trailingKey = QStringLiteral("%1%2%3%4|")
                                    .arg(_view.retrySchedule)
                                    .arg(_view.retryEdit)
                                    .arg(_view.joinShown)
                                    .arg(_view.joinPrimary)
        + _meeting.id + _meeting.title;
    const bool wanted = _view.retrySchedule || _view.retryEdit || _view.joinShown;
    if (trailingKey == _trailingKey && (_tile->trailing() != nullptr) == wanted)
        return;
    _trailingKey = trailingKey;
    auto* trailing = new QWidget();
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString id = _meeting.id;
    if (_view.retrySchedule) {
        auto* retry = new InlineRetryButton(QStringLiteral("Couldn't schedule this meeting"),
                                            QStringLiteral("Retry scheduling ") + _meeting.title, trailing);
        retry->setObjectName(QStringLiteral("meetingRowRetrySchedule"));
        connect(retry, &AppInteraction::tapped, this, [this, id] {
            spawn([](StateContainer* state, QString meetingId) -> QCoro::Task<void> {
                (void)co_await state->read(meetingsProvider).retrySchedule(std::move(meetingId));
            }(&_state, id), "retry scheduling a meeting");
        });
        row->addWidget(retry);
    }
    if (_view.retryEdit) {
        auto* retry = new InlineRetryButton(QStringLiteral("Couldn't save your changes"),
                                            QStringLiteral("Retry saving ") + _meeting.title, trailing);
        retry->setObjectName(QStringLiteral("meetingRowRetryEdit"));
        connect(retry, &AppInteraction::tapped, this, [this, id] {
            spawn([](StateContainer* state, QString meetingId) -> QCoro::Task<void> {
                (void)co_await state->read(meetingsProvider).retryUpdate(std::move(meetingId));
            }(&_state, id), "retry saving a meeting");
        });
        row->addWidget(retry);
    }
    _joinButton = nullptr;
    if (_view.joinShown) {
        auto* joinButton = new CallJoinButton(QStringLiteral("Join"), trailing);
        joinButton->setObjectName(QStringLiteral("meetingRowJoin"));
        joinButton->setPrimary(_view.joinPrimary);
        joinButton->setActionable(true);
        connect(joinButton, &CallJoinButton::joinRequested, this, [this] { spawn(join(), "join an upcoming meeting"); });
        row->addWidget(joinButton);
        _joinButton = joinButton;
    }
    const bool any = _view.retrySchedule || _view.retryEdit || _view.joinShown;
    if (any) {
        _tile->setTrailing(trailing);
    } else {
        delete trailing;
        _tile->setTrailing(nullptr);
    }
}

void MeetingListRow::notice(const QString& text, int ms)
{
    showSnackNotice(this, _notice, text, ms);
}

void MeetingListRow::choose(MeetingRowEntry entry)
{
    switch (entry) {
    case MeetingRowEntry::details:
        openDetails();
        return;
    case MeetingRowEntry::reschedule:
        spawn(reschedule(), "reschedule an upcoming meeting");
        return;
    case MeetingRowEntry::edit: {
        SchedulePanelRequest request;
        request.roomId = _meeting.chatRoomId.value_or(QString());
        request.meeting = _meeting;
        spawn(showSchedulePanel(window(), _state, std::move(request)), "edit an upcoming meeting");
        return;
    }
    case MeetingRowEntry::invite:
        if (_meeting.meetingLink)
            spawn(MeetingInviteDialog::show(window(), _state, _meeting.id, *_meeting.meetingLink, _meeting.title),
                  "invite to an upcoming meeting");
        return;
    case MeetingRowEntry::separator:
        return;
    case MeetingRowEntry::cancel:
        spawn(cancel(), "cancel an upcoming meeting");
        return;
    case MeetingRowEntry::discard:
        _state.read(meetingsProvider).discardSchedule(_meeting.id);
        return;
    }
}

QCoro::Task<void> MeetingListRow::join()
{
    if (_options.onLeave)
        _options.onLeave();
    QPointer<MeetingListRow> self(this);
    QPointer<QWidget> host = window();
    const NoticeSink sink = _notice;
    ScheduledMeetingJoinPorts ports = _joinPorts;
    const ScheduledCall meeting = _meeting;
    const Instant now = windowClock(_state).now();
    ports.roomOf = [meeting, now](const CallSession&) -> std::optional<ChatRoom> { return meetingCallRoom(meeting, now); };
    std::optional<QString> failure;
    ports.failed = [&failure](const QString& error) { failure = error; };
    // One join request; the answer carries the session and media the call opens with.
    co_await joinScheduledMeeting(host.data(), std::nullopt, meeting.id, std::move(ports));
    if (failure)
        showSnackNotice(host.data(), sink, QStringLiteral("Failed to join: Exception: ") + *failure, 4000);
}

void MeetingListRow::openRoom()
{
    if (!_meeting.chatRoomId)
        return;
    if (_options.onLeave)
        _options.onLeave();
    const ThreadNavigatorHooks hooks = ThreadNavigator(_state).hooks();
    QPointer<QWidget> context = window();
    if (hooks.goToChats)
        hooks.goToChats(context);
    if (hooks.selectChat)
        spawn(hooks.selectChat(*_meeting.chatRoomId), "open an upcoming meeting's room");
}

void MeetingListRow::openDetails()
{
    MeetingDetailsInputs inputs;
    inputs.meeting = _meeting;
    inputs.chatRoom = room();
    if (inputs.chatRoom)
        inputs.participants = _state.read(chatParticipantsByRoomProvider(inputs.chatRoom->id)).state();
    inputs.currentUserId = _state.read(signedInUserIdProvider).state();
    QPointer<QWidget> context = window();
    if (_options.onLeave)
        _options.onLeave();
    if (context)
        spawn(showMeetingDetails(context.data(), _state, std::move(inputs)), "meeting details from a row");
}

QCoro::Task<void> MeetingListRow::reschedule()
{
    QPointer<QWidget> host = window();
    const NoticeSink sink = _notice;
    if (_options.opensRoom)
        openRoom();
    else if (_options.onLeave)
        _options.onLeave();
    const std::optional<QString> message = co_await _state.read(meetingsProvider).proposeReschedule(_meeting);
    if (message)
        showSnackNotice(host.data(), sink, *message, 4000);
}

QCoro::Task<void> MeetingListRow::cancel()
{
    QPointer<QWidget> host = window();
    const NoticeSink sink = _notice;
    if (!co_await _state.read(meetingsProvider).cancelMeeting(_meeting.id))
        showSnackNotice(host.data(), sink, QStringLiteral("Failed to cancel meeting"), 4000);
}

MeetingRowsGroup::MeetingRowsGroup(StateContainer& state, QString heading, MeetingListRowOptions options, QWidget* parent,
                                   QString keyPrefix)
    : QWidget(parent)
    , _state(state)
    , _options(std::move(options))
    , _keyPrefix(std::move(keyPrefix))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!heading.isEmpty())
        column->addWidget(new CallLensSectionHeader(heading, this));
    _rows = new QVBoxLayout();
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addLayout(_rows);
    hide();
}

void MeetingRowsGroup::setMeetings(const QList<ScheduledCall>& meetings)
{
    QHash<QString, QPointer<MeetingListRow>> kept;
    for (const QPointer<MeetingListRow>& row : std::as_const(_built)) {
        if (row)
            kept.insert(row->objectName(), row);
    }
    QList<QPointer<MeetingListRow>> next;
    for (const ScheduledCall& meeting : meetings) {
        const QString key = _keyPrefix + meeting.id;
        MeetingListRow* row = kept.take(key);
        if (row) {
            row->setMeeting(meeting);
        } else {
            row = new MeetingListRow(_state, meeting, _options, this);
            row->setObjectName(key);
        }
        _rows->removeWidget(row);
        _rows->addWidget(row);
        next.append(row);
    }
    for (const QPointer<MeetingListRow>& gone : std::as_const(kept)) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
    _built = next;
    setVisible(!meetings.isEmpty());
    Q_EMIT meetingsChanged(int(meetings.size()));
}

QList<MeetingListRow*> MeetingRowsGroup::rows() const
{
    QList<MeetingListRow*> out;
    for (const QPointer<MeetingListRow>& row : _built) {
        if (row)
            out.append(row.data());
    }
    return out;
}

MeetingListRow* MeetingRowsGroup::rowFor(const QString& meetingId) const
{
    for (const QPointer<MeetingListRow>& row : _built) {
        if (row && row->meeting().id == meetingId)
            return row.data();
    }
    return nullptr;
}

UpcomingMeetingsGroup::UpcomingMeetingsGroup(StateContainer& state, QWidget* parent)
    : MeetingRowsGroup(state, QStringLiteral("Upcoming"), MeetingListRowOptions{}, parent)
{
    setObjectName(QStringLiteral("upcomingMeetingsGroup"));
    listen(state.read(meetingsProvider), this, [this](const MeetingsState&) { refresh(); });
    refresh();
}

void UpcomingMeetingsGroup::refresh()
{
    setMeetings(nextUpcomingMeetings(state().read(meetingsProvider).state().upcoming, windowClock(state()).now()));
}

ScheduleDialogUpcoming::ScheduleDialogUpcoming(StateContainer& state, std::function<void()> onLeave, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scheduleDialogUpcoming"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _list = new QScrollArea;
    _list->setObjectName(QStringLiteral("schedule-dialog-upcoming"));
    _list->setWidgetResizable(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _group = new MeetingRowsGroup(state, QString(), MeetingListRowOptions{true, false, false, std::move(onLeave)}, _list,
                                  QStringLiteral("dialog-meeting-"));
    _list->setWidget(_group);
    hide();
}

void ScheduleDialogUpcoming::setMeetings(const QList<ScheduledCall>& meetings)
{
    _group->setMeetings(meetings);
    const int count = int(meetings.size());
    if (count != _count) {
        // The title's count is drawn once: a new count makes a new section, keeping the open choice.
        const bool open = !_section || _section->isOpen();
        if (_section) {
            _list->setParent(this); // the section takes its body with it
            _list->hide();
            _section->hide();
            _section->deleteLater();
            _section = nullptr;
        }
        if (count > 0) {
            _section = new CollapsibleSection(QStringLiteral("Upcoming"), count, open, _list, nullptr, this);
            _column->addWidget(_section);
        }
        _count = count;
    }
    setVisible(count > 0);
    fitList();
}

void ScheduleDialogUpcoming::fitList()
{
    _group->adjustSize();
    _list->setFixedHeight(std::min(_group->sizeHint().height(), kMaxListHeight));
}

} // namespace tolvik
