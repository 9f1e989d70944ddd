#include "providers/chat/rooms/room_calls.h"

#include "models/chat/agents/call_facts.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/calls/call_surfaces.h"
#include "services/calls/call_trace.h"
#include "services/calls/supabase_call_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace {

RoomCallPorts roomCallDefaultPorts(StateContainer& state, RoomCallPorts ports)
{
    // Call intents are the window's account's; signed out nothing is asked or sent.
    StateContainer* container = &state;
    if (!ports.fetchParticipants) {
        ports.fetchParticipants = [container](QString roomId) -> QCoro::Task<QList<ChatParticipant>> {
            co_return co_await container->read(chatAccountCallsProvider).participants(std::move(roomId));
        };
    }
    if (!ports.resolveGroupCall) {
        ports.resolveGroupCall = [container](QString roomId) -> QCoro::Task<std::optional<GroupCallJoin>> {
            co_return co_await container->read(chatAccountCallsProvider).resolveGroupCall(std::move(roomId));
        };
    }
    if (!ports.fireSessionCreation) {
        ports.fireSessionCreation = [container](QString callId, CallType type, QString roomId, QStringList callees) {
            container->read(chatAccountCallsProvider)
                .fireSessionCreation(std::move(callId), type, std::move(roomId), std::move(callees));
        };
    }
    if (!ports.joinCallSession)
        ports.joinCallSession = [container](QString sessionId) -> QCoro::Task<bool> {
            co_return co_await container->read(chatAccountCallsProvider).joinCallSession(std::move(sessionId));
        };
    if (!ports.surfaces)
        ports.surfaces = [] { return CallSurfaces::installed(); };
    if (!ports.roomMeetings) {
        // The account signed in when the meetings are read.
        ports.roomMeetings = [container](QString roomId) -> QCoro::Task<QList<ScheduledCall>> {
            if (!container)
                co_return QList<ScheduledCall>();
            co_return co_await container->read(chatAccountCallsProvider).roomMeetings(std::move(roomId));
        };
    }
    if (!ports.gatewayOpenCount) {
        ports.gatewayOpenCount = [container] { return container->read(chatAccountCallsProvider).gatewayOpenCount(); };
    }
    if (!ports.followCallSessions) {
        ports.followCallSessions = [container](std::function<void()> changed) -> std::function<void()> {
            return container->read(chatAccountCallsProvider).followCallSessions(std::move(changed));
        };
    }
    if (!ports.subscribeMeetingEvents) {
        ports.subscribeMeetingEvents = [container](std::function<void(const Json&)> onData) -> std::function<void()> {
            return container->read(chatAccountCallsProvider).subscribeMeetingEvents(std::move(onData));
        };
    }
    return ports;
}

// The call surface's own failures are its to report; the placing only asks.
QCoro::Task<void> roomCallsShowCall(CallSurfaces* surfaces, CallStart call)
{
    try {
        co_await surfaces->startCall(std::move(call));
    } catch (const std::exception&) {
    }
}

// Trace fields, built outside the coroutines: GCC 12 miscompiles brace lists inside them.
Json roomCallsMediaFields(CallType type)
{
    return Json{{"media", callTypeName(type).toStdString()}};
}

Json roomCallsRefreshFields(qsizetype cached, const QString& detail)
{
    return Json{{"cached", cached}, {"detail", detail.toStdString()}};
}

Json roomCallsStartingFields(bool loading, bool starting)
{
    return Json{{"is_call_loading", loading}, {"is_navigating", starting}};
}

Json roomCallsJoinFields(const QString& sessionId)
{
    return Json{{"session_id", sessionId.toStdString()}};
}

Json roomCallsCreateFields(qsizetype callees, const QString& roomId, bool isGroup)
{
    return Json{{"callees", callees}, {"chat_room_id", roomId.toStdString()}, {"is_group", isGroup}};
}

QList<ScheduledCall> roomCallsVisibleMeetings(const QList<ScheduledCall>& meetings, Instant now)
{
    QList<ScheduledCall> visible;
    for (const ScheduledCall& meeting : meetings) {
        if (isMeetingBannerVisible(meeting, now))
            visible.append(meeting);
    }
    return visible;
}

} // namespace

RoomCalls::RoomCalls(StateContainer& state, RoomCallPorts ports, QObject* parent)
    : QObject(parent), _state(state), _ports(roomCallDefaultPorts(state, std::move(ports)))
{
    QPointer<RoomCalls> self(this);
    if (CallSurfaces* surfaces = this->surfaces()) {
        _lastOverlay = surfaces->overlayState();
        _stopOverlay = surfaces->addOverlayListener([self](CallOverlayState next) {
            if (self)
                self->handleCallOverlayChanged(next);
        });
    }
    // The sessions are let go after the surface closes, on the page's teardown: the call button
    // follows them, not only the surface.
    _stopSessions = _ports.followCallSessions([self] {
        if (self)
            Q_EMIT self->changed();
    });
    _stopMeetingEvents = _ports.subscribeMeetingEvents([self](const Json& data) {
        if (self)
            self->onMeetingEvent(data);
    });
    auto takeRequest = [this](const auto&) { placeRequestedCall(); };
    listen(_state.read(outgoingCallRequestProvider), this, takeRequest);
    listen(_state.read(selectedChatProvider), this, takeRequest);
    // A request left by the feature that opened this room.
    QTimer::singleShot(0, this, [this] { placeRequestedCall(); });
}

RoomCalls::~RoomCalls()
{
    _hideTimer.cancel();
    if (_stopOverlay)
        _stopOverlay();
    if (_stopSessions)
        _stopSessions();
    if (_stopMeetingEvents)
        _stopMeetingEvents();
}

CallSurfaces* RoomCalls::surfaces() const
{
    return _ports.surfaces();
}

bool RoomCalls::callInProgress() const
{
    if (_starting)
        return true;
    CallSurfaces* surfaces = this->surfaces();
    return surfaces && (surfaces->hasActiveSessions() || surfaces->overlayState() != CallOverlayState::none);
}

void RoomCalls::trace(const QString& message, const QString& callId, const Json& fields) const
{
    CallTrace::instance().trace(kTraceFeature, message, callId, fields);
}

QList<ChatParticipant> RoomCalls::cachedMembers(const QString& roomId) const
{
    if (!_state.contains(chatProvider))
        return {};
    return ChatNotifier::of(_state).state().getParticipantsForChat(roomId);
}

std::optional<QString> RoomCalls::signedInUserId() const
{
    return _state.read(chatViewerIdProvider).state();
}

void RoomCalls::initiateOutgoingCall(CallType type)
{
    spawn(placeCall(type), "place a call from the room");
}

QCoro::Task<void> RoomCalls::placeCall(CallType type)
{
    QPointer<RoomCalls> self(this);
    if (callInProgress()) {
        trace(QStringLiteral("call button ignored: this device is already on a call"), QString(), Json::object());
        co_return;
    }
    const QString callId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    trace(QStringLiteral("caller pressed call"), callId, roomCallsMediaFields(type));
    const std::optional<ChatRoom> selected = _state.read(selectedChatProvider).state();
    if (!selected) {
        trace(QStringLiteral("call blocked: no chat is selected"), callId, Json::object());
        co_return;
    }
    const ChatRoom room = *selected;
    QList<ChatParticipant> members = cachedMembers(room.id);
    std::optional<QString> refreshFailure;
    try {
        QList<ChatParticipant> fetched = co_await _ports.fetchParticipants(room.id);
        if (self && !fetched.isEmpty()) {
            members = std::move(fetched);
            if (_state.contains(chatProvider))
                ChatNotifier::of(_state).rosters().setParticipants(room.id, members);
        }
    } catch (const std::exception& error) {
        refreshFailure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (refreshFailure) {
        trace(QStringLiteral("participant refresh failed, using cache"), callId,
              roomCallsRefreshFields(members.size(), *refreshFailure));
    }
    if (members.isEmpty()) {
        trace(QStringLiteral("call blocked: no participants after cache and network"), callId, Json::object());
        co_return;
    }
    const std::optional<QString> userId = signedInUserId();
    if (!userId) {
        trace(QStringLiteral("call blocked: not signed in"), callId, Json::object());
        co_return;
    }
    if (otherPeople(members, userId).isEmpty()) {
        trace(QStringLiteral("call blocked: no person in this room to ring"), callId, Json::object());
        co_return;
    }
    if (_starting) {
        trace(QStringLiteral("call blocked: another call is already starting"), callId,
              roomCallsStartingFields(_loading, _starting));
        co_return;
    }
    const bool isGroup = room.type == ChatRoomType::group || room.type == ChatRoomType::task;
    if (isGroup) {
        std::optional<GroupCallJoin> join;
        try {
            join = co_await _ports.resolveGroupCall(room.id);
        } catch (const std::exception&) {
            // Not knowing of a live call places a new one.
            join.reset();
        }
        if (!self)
            co_return;
        if (join) {
            trace(QStringLiteral("joining the live group call instead of placing a new one"), callId,
                  roomCallsJoinFields(join->sessionId));
            const bool joined = co_await joinExistingCall(*join);
            if (!self)
                co_return;
            if (joined)
                co_return;
            // A call the room still listed had ended: this press places a new one that rings.
            trace(QStringLiteral("the live group call had ended, placing a new one"), callId,
                  roomCallsJoinFields(join->sessionId));
            if (callInProgress()) {
                trace(QStringLiteral("call button ignored: this device is already on a call"), callId, Json::object());
                co_return;
            }
        }
    }
    QStringList callees;
    for (const ChatParticipant& member : std::as_const(members)) {
        if (!member.isAgent())
            callees.append(member.id);
    }
    trace(QStringLiteral("create dispatched"), callId,
          roomCallsCreateFields(callees.size() - 1, room.id, isGroup));
    _ports.fireSessionCreation(callId, type, room.id, callees);

    // From here to the end in one turn: no other placing can start in between.
    _starting = true;
    _presentedSessionId = QStringLiteral("pending_") + callTypeName(type) + QStringLiteral("_call");
    Q_EMIT changed();
    if (CallSurfaces* surfaces = this->surfaces()) {
        CallStart start;
        start.video = type == CallType::video;
        start.room = room;
        start.participants = members;
        start.isOutgoingCall = true;
        spawn(roomCallsShowCall(surfaces, std::move(start)), "show the outgoing call");
    }
    if (!self)
        co_return;
    _starting = false;
    _loading = false;
    _presentedSessionId.reset();
    Q_EMIT changed();
}

QCoro::Task<bool> RoomCalls::joinExistingCall(GroupCallJoin join)
{
    QPointer<RoomCalls> self(this);
    if (!signedInUserId())
        co_return true;
    const std::optional<ChatRoom> room = _state.read(selectedChatProvider).state();
    if (!room)
        co_return true;
    QList<ChatParticipant> members = cachedMembers(room->id);
    if (members.isEmpty())
        members = _state.read(chatParticipantsProvider).state();
    bool live = true;
    try {
        live = co_await _ports.joinCallSession(join.sessionId);
    } catch (const std::exception&) {
        // The call surface finds out whether the call is still there.
    }
    if (!self || !live)
        co_return live;
    CallSurfaces* surfaces = this->surfaces();
    if (!surfaces)
        co_return true;
    CallStart start;
    start.video = join.callType == QLatin1String("video");
    start.room = *room;
    start.participants = members;
    start.sessionId = join.sessionId;
    co_await roomCallsShowCall(surfaces, std::move(start));
    co_return true;
}

void RoomCalls::placeRequestedCall()
{
    auto& requests = _state.read(outgoingCallRequestProvider);
    const std::optional<OutgoingCallRequest> request = requests.state();
    if (!request)
        return;
    const std::optional<ChatRoom> selected = _state.read(selectedChatProvider).state();
    if (!selected || selected->id != request->roomId)
        return;
    requests.setState(std::nullopt);
    const CallType type = request->type;
    QTimer::singleShot(0, this, [this, type] { initiateOutgoingCall(type); });
}

void RoomCalls::handleCallOverlayChanged(CallOverlayState state)
{
    const std::optional<CallOverlayState> previous = _lastOverlay;
    _lastOverlay = state;
    const bool wasShown = previous == CallOverlayState::fullScreen || previous == CallOverlayState::minimized;
    // The call button follows whether a call is on; the ending call's sessions tell it again.
    if (previous != state)
        Q_EMIT changed();
    if (!wasShown || state != CallOverlayState::none)
        return;
    // Also when the call did not start here: the chat state must not keep a call that ended.
    if (_state.contains(chatProvider))
        ChatNotifier::of(_state).actions().conversations().clearActiveCall();
    _starting = false;
    _loading = false;
    _presentedSessionId.reset();
}

// ---- meetings ----

void RoomCalls::switchMeetingsRoom(const QString& roomId, bool readNow)
{
    _meetingsRoom = roomId;
    const auto known = _meetingsByRoom.constFind(roomId);
    setMeetingsForCurrentChat(known == _meetingsByRoom.cend() ? std::nullopt
                                                              : std::optional<QList<ScheduledCall>>(*known));
    scheduleMeetingsHideTimer();
    if (readNow)
        refreshMeetings();
}

void RoomCalls::refreshMeetings()
{
    if (!_meetingsRoom)
        return;
    const QString roomId = *_meetingsRoom;
    const auto loaded = _loadedUnder.constFind(roomId);
    if (loaded == _loadedUnder.cend() || *loaded != _ports.gatewayOpenCount())
        spawn(loadMeetingsForRoom(roomId), "room meetings");
}

QCoro::Task<void> RoomCalls::loadMeetingsForRoom(QString roomId)
{
    QPointer<RoomCalls> self(this);
    const int openCount = _ports.gatewayOpenCount();
    QList<ScheduledCall> meetings;
    bool failed = false;
    try {
        meetings = co_await _ports.roomMeetings(roomId);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // Nothing stored: the next opening of the room loads again.
        if (_meetingsRoom == roomId) {
            setMeetingsForCurrentChat(QList<ScheduledCall>{});
            scheduleMeetingsHideTimer();
        }
        co_return;
    }
    const QList<ScheduledCall> visible = roomCallsVisibleMeetings(meetings, Clock::instance().now());
    _meetingsByRoom.insert(roomId, visible);
    _loadedUnder.insert(roomId, openCount);
    if (_meetingsRoom == roomId) {
        setMeetingsForCurrentChat(visible);
        scheduleMeetingsHideTimer();
    }
}

void RoomCalls::onMeetingEvent(const Json& data)
{
    std::optional<ScheduledCall> read;
    try {
        read = ScheduledCall::fromJson(data);
    } catch (const std::exception&) {
        return;
    }
    if (!read->chatRoomId || read->chatRoomId->isEmpty())
        return;
    const QString roomId = *read->chatRoomId;
    const bool keep = isMeetingBannerVisible(*read, Clock::instance().now());
    const QList<ScheduledCall> stored = _meetingsByRoom.value(roomId);
    std::optional<ScheduledCall> known;
    for (const ScheduledCall& entry : stored) {
        if (entry.id == read->id)
            known = entry;
    }
    const ScheduledCall meeting = read->withKnownInvites(known);
    _meetingsByRoom.insert(roomId, upsertMeetingSorted(stored, meeting, keep));
    if (_meetingsRoom == roomId) {
        setMeetingsForCurrentChat(upsertMeetingSorted(_meetingsForCurrentChat.value_or(QList<ScheduledCall>{}), meeting, keep));
        scheduleMeetingsHideTimer();
    }
}

void RoomCalls::setMeetingsForCurrentChat(std::optional<QList<ScheduledCall>> meetings)
{
    if (meetings == _meetingsForCurrentChat)
        return;
    _meetingsForCurrentChat = std::move(meetings);
    Q_EMIT changed();
}

void RoomCalls::scheduleMeetingsHideTimer()
{
    _hideTimer.cancel();
    if (!_meetingsForCurrentChat || _meetingsForCurrentChat->isEmpty())
        return;
    const Instant now = Clock::instance().now();
    std::optional<Instant> next;
    for (const ScheduledCall& meeting : std::as_const(*_meetingsForCurrentChat)) {
        if (meeting.status != ScheduledCallStatus::scheduled && meeting.status != ScheduledCallStatus::started)
            continue;
        const Instant hideAt = meetingHideAt(meeting);
        if (hideAt > now && (!next || hideAt < *next))
            next = hideAt;
    }
    if (!next)
        return;
    QPointer<RoomCalls> self(this);
    // Rounded up: a timer that fires before the hide time would only re-arm.
    const qint64 delayMs = std::max<qint64>(0, (next->microsSince(now) + 999) / 1000);
    _hideTimer = Scheduler::instance().singleShot(delayMs, [self] {
        if (!self || !self->_meetingsRoom || !self->_meetingsForCurrentChat)
            return;
        const QList<ScheduledCall> visible
            = roomCallsVisibleMeetings(*self->_meetingsForCurrentChat, Clock::instance().now());
        self->_meetingsByRoom.insert(*self->_meetingsRoom, visible);
        self->setMeetingsForCurrentChat(visible);
        self->scheduleMeetingsHideTimer();
    });
}

// ---- live recordings ----

std::optional<ChatMessage> RoomCalls::recordingHome(const QList<ChatMessage>& messages) const
{
    QList<ChatMessage> live;
    for (const ChatMessage& message : messages) {
        if (message.messageType == MessageType::call && callFactsOf(message).recordingLive())
            live.append(message);
    }
    if (live.isEmpty())
        return std::nullopt;
    const RoomsByMessage threads = _state.read(threadsBySourceMessageProvider).state();
    return liveRecordingHomedIn(live, [&threads](const QString& id) { return threads.contains(id); });
}

std::optional<ChatMessage> RoomCalls::liveRecordingHome(const QList<ChatMessage>& messages)
{
    const std::optional<ChatRoom> selected = _state.read(selectedChatProvider).state();
    if (std::optional<ChatMessage> row = recordingHome(messages); row && selected) {
        _liveRecording = std::make_pair(selected->id, row->id);
        return row;
    }
    if (!_liveRecording || !selected || _liveRecording->first != selected->id)
        return std::nullopt;
    for (const ChatMessage& message : messages) {
        if (message.id == _liveRecording->second)
            return message;
    }
    return std::nullopt;
}

std::optional<ChatMessage> RoomCalls::threadRecordingRow(const ChatRoom& thread, const QList<ChatMessage>& messages,
                                                         const std::optional<ChatMessage>& heldAnchor)
{
    if (!thread.sourceMessageId)
        return std::nullopt;
    std::optional<ChatMessage> candidate = heldAnchor;
    if (!candidate) {
        for (const ChatMessage& message : messages) {
            if (message.id == *thread.sourceMessageId) {
                candidate = message;
                break;
            }
        }
    }
    if (!candidate || candidate->messageType != MessageType::call)
        return std::nullopt;
    const CallFacts facts = callFactsOf(*candidate);
    // A recording homed in the room belongs to the parent room, not its thread.
    if (facts.roomIsHome)
        return std::nullopt;
    if (facts.recordingLive())
        _threadRecording = candidate->id;
    if (_threadRecording == candidate->id)
        return candidate;
    return std::nullopt;
}

void RoomCalls::autoOpenNotepad(const ChatRoom& room, const std::optional<ChatMessage>& row, bool windowUsesSheets)
{
    if (!row || windowUsesSheets || _autoOpenedNotepads.contains(row->id))
        return;
    const CallFacts facts = callFactsOf(*row);
    if (!notepadOpensBeside(room, facts.notesDocumentId, facts.enhancedDocumentId))
        return;
    _autoOpenedNotepads.insert(row->id);
    QPointer<RoomCalls> self(this);
    const QString roomId = room.id;
    const ChatMessage opened = *row;
    QTimer::singleShot(0, this, [self, roomId, opened] {
        if (!self)
            return;
        StateContainer& state = self->_state;
        const std::optional<ChatRoom> selected = state.read(selectedChatProvider).state();
        if (!selected || selected->id != roomId)
            return;
        // The user's own side item stays: the notepad only fills an empty side.
        const std::optional<LiveTranscriptEntry> transcript = state.read(liveTranscriptPaneProvider).state();
        const std::optional<RoomColumnItem> linked = state.read(roomColumnItemProvider).state();
        if (state.read(secondaryChatNodeProvider).state() || state.read(threadsDirectoryOpenProvider).state()
            || state.read(dockedSchedulePanelProvider).state() || state.read(meetingDetailsProvider).state()
            || (transcript && transcript->roomId == roomId) || (linked && linked->roomId == roomId))
            return;
        state.read(meetingNotepadProvider).setState(MeetingNotepadEntry{roomId, opened});
    });
}

} // namespace tolvik
