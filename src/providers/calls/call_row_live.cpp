#include "providers/calls/call_row_live.h"

#include "core/calls/call_id.h"
#include "core/config/app_constants.h"
#include "providers/state/state_container.h"
#include "services/calls/http_call_signal_api.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QAnyStringView>
#include <QPointer>
#include <QUtf8StringView>

namespace tolvik {

namespace {

bool callRowLiveGroupRoom(const std::optional<ChatRoom>& room)
{
    return room && (room->type == ChatRoomType::group || room->type == ChatRoomType::task);
}

// Every card hears every session's events: one whose id is text naming another session is
// passed over before the whole snapshot is read (other forms are left to the snapshot's reading).
bool callRowLiveMayConcern(const Json& data, const std::optional<QString>& sessionId)
{
    const Json* id = JsonRead::field(data, "session_id");
    if (!id || !id->is_string() || !sessionId)
        return true;
    const std::string& text = id->get_ref<const std::string&>();
    return QAnyStringView::compare(QAnyStringView(*sessionId), QUtf8StringView(text.data(), qsizetype(text.size()))) == 0;
}

} // namespace

CallRowLiveNotifier::CallRowLiveNotifier(ChatMessage message, std::optional<ChatRoom> room, CallRowLivePorts ports,
                                         Clock& clock, Scheduler& scheduler)
    : StateNotifier(CallRowLive{})
    , _message(std::move(message))
    , _room(std::move(room))
    , _ports(std::move(ports))
    , _facts(callFactsOf(_message))
    , _clockSource(clock)
    , _scheduler(scheduler)
{
}

CallRowLiveNotifier::~CallRowLiveNotifier()
{
    _alive.invalidate();
    if (_dropEvents)
        std::exchange(_dropEvents, nullptr)();
    if (_dropRoomRead)
        std::exchange(_dropRoomRead, nullptr)();
    if (_dropReconnect)
        std::exchange(_dropReconnect, nullptr)();
    _clock.cancel();
    _boundaryTimer.cancel();
}

void CallRowLiveNotifier::start()
{
    if (_started)
        return;
    _started = true;
    CallRowLive first;
    if (_message.aiContext)
        first.sessionId = JsonRead::text(*_message.aiContext, "call_session_id");
    if (first.sessionId && _ports.takeLastLeft) {
        // The entry is consumed whether or not it makes the card live.
        if (const std::optional<LastLeftEntry> entry = _ports.takeLastLeft(*first.sessionId)) {
            if (std::optional<CallRowLive> seeded = seedCallRowLive(first, entry->otherActiveCount, _facts.meeting.has_value()))
                first = std::move(*seeded);
        }
    }
    setState(first);
    hydrateThroughRoom();
}

void CallRowLiveNotifier::hydrateThroughRoom()
{
    const QString roomId = _message.roomId.value_or(_room ? _room->id : QString());
    if (!state().sessionId || roomId.isEmpty() || state().seeded || !_ports.followRoomLiveCall) {
        spawn(hydrateAndFollow(), "reading a call card's session");
        return;
    }
    if (_facts.settled) {
        markEnded();
        return;
    }
    const AliveGuard alive = _alive.guard();
    _dropRoomRead = _ports.followRoomLiveCall(roomId, [this, alive](const RoomLiveCallRead& read) {
        if (alive)
            onRoomRead(read);
    });
}

void CallRowLiveNotifier::onRoomRead(const RoomLiveCallRead& read)
{
    const bool loading = !read.value && !read.error;
    if (loading || state().ended.has_value() || _hydrating)
        return;
    if (callRowNeedsState(read, _message.createdAt, _facts.sessionIds()))
        spawn(hydrateAndFollow(), "reading a call card's session");
    else
        markEnded();
}

QCoro::Task<void> CallRowLiveNotifier::hydrateAndFollow()
{
    const std::optional<QString> viewer = _ports.viewerId ? _ports.viewerId() : std::nullopt;
    if (!state().sessionId || !viewer || !_ports.readCallState || _hydrating)
        co_return;
    _hydrating = true;
    const AliveGuard alive = _alive.guard();
    const QString sessionId = *state().sessionId;
    CallStateAnswer answer;
    try {
        answer = co_await _ports.readCallState(sessionId);
    } catch (...) {
        logCaughtFailure(logCategory("calls.card"), "reading a call card's session");
        answer = CallStateAnswer::failedAnswer();
    }
    if (!alive)
        co_return;
    _hydrating = false;
    switch (answer.kind) {
    case CallStateAnswer::Kind::gone:
        markEnded();
        co_return;
    case CallStateAnswer::Kind::failed:
        // A blip is not an answer: the card keeps what its message says and asks again after
        // the next reconnect.
        followSession();
        co_return;
    case CallStateAnswer::Kind::snapshot:
        break;
    }
    const CallSessionSnapshot snapshot = CallSessionSnapshot::read(answer.snapshot);
    CallRowLive next = state();
    next.sessionKey = snapshot.sessionKey;
    next.groupRule = callRowLiveGroupRoom(_room) || snapshot.distinctUsers() > 2;
    setState(applyCallSnapshot(std::move(next), snapshot, *viewer, true));
    if (state().sessionKey && state().ended != true)
        followSession();
}

void CallRowLiveNotifier::followSession()
{
    const AliveGuard alive = _alive.guard();
    if (!_dropEvents && _ports.followCallEvents) {
        _dropEvents = _ports.followCallEvents([this, alive](const QString& kind, const Json& data) {
            if (!alive || kind != QLatin1String("calls.session") || !callRowLiveMayConcern(data, state().sessionId))
                return;
            const CallSessionSnapshot snapshot = CallSessionSnapshot::read(data);
            if (snapshot.sessionId == state().sessionId)
                apply(snapshot, false);
        });
    }
    if (!_dropReconnect && _ports.onReconnect) {
        _dropReconnect = _ports.onReconnect([this, alive] {
            if (alive)
                spawn(refetch(), "reading a call card's session again");
        });
    }
}

QCoro::Task<void> CallRowLiveNotifier::refetch()
{
    if (!state().sessionId || state().ended == true || !_ports.readCallState)
        co_return;
    // The first read has not answered yet (it failed): this is that read again.
    if (!state().ended.has_value() && !state().sessionKey) {
        co_await hydrateAndFollow();
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    CallStateAnswer answer;
    try {
        answer = co_await _ports.readCallState(*state().sessionId);
    } catch (...) {
        logCaughtFailure(logCategory("calls.card"), "reading a call card's session again", QtDebugMsg);
        co_return;
    }
    if (alive && answer.kind == CallStateAnswer::Kind::snapshot)
        apply(CallSessionSnapshot::read(answer.snapshot), false);
}

void CallRowLiveNotifier::apply(const CallSessionSnapshot& snapshot, bool hydration)
{
    const std::optional<QString> viewer = _ports.viewerId ? _ports.viewerId() : std::nullopt;
    if (!viewer)
        return;
    setState(applyCallSnapshot(state(), snapshot, *viewer, hydration));
}

void CallRowLiveNotifier::markEnded()
{
    setState(markCallRowEnded(state()));
}

std::optional<Instant> CallRowLiveNotifier::nextBoundary() const
{
    if (_facts.meeting && _facts.meeting->meetingStatus == QLatin1String("scheduled"))
        return _facts.meeting->scheduledStart;
    if (_facts.unnamedSpeakers >= 1)
        return _facts.speakersDraftUntil;
    return std::nullopt;
}

void CallRowLiveNotifier::syncTimers(CallRowState shown)
{
    const AliveGuard alive = _alive.guard();
    const bool running = shown == CallRowState::live || shown == CallRowState::joined;
    if (running && !_clock.isActive()) {
        _clock = _scheduler.periodic(1000, [this, alive] {
            if (alive && _onRebuild)
                _onRebuild();
        });
    } else if (!running) {
        _clock.cancel();
    }

    const std::optional<Instant> boundary = nextBoundary();
    if (boundary == _boundary)
        return;
    _boundaryTimer.cancel();
    _boundary = boundary;
    const Instant now = _clockSource.now();
    if (boundary && *boundary >= now) {
        const qint64 delayMs = (boundary->micros() - now.micros() + 999) / 1000;
        _boundaryTimer = _scheduler.singleShot(delayMs, [this, alive] {
            if (alive && _onRebuild)
                _onRebuild();
        });
    }
}

CallRowLivePorts callRowLivePortsOf(StateContainer& container)
{
    CallRowLivePorts ports;
    AccountSession* session = container.session();
    if (!session)
        return ports;
    auto signalApi = std::make_shared<HttpCallSignalApi>(HttpCallSignalApi::Options{
        session->process().transport,
        [freshToken = session->credentials().freshToken]() -> QCoro::Task<std::optional<QString>> {
            if (!freshToken)
                co_return std::nullopt;
            co_return co_await freshToken();
        },
        [] { return AppConstants::backendUrl(); }});
    ports.readCallState = [signalApi](QString sessionId) { return signalApi->readCallState(std::move(sessionId)); };
    ChatInboxRouter* router = &session->inboxRouter();
    ports.followCallEvents = [router](std::function<void(const QString&, const Json&)> sink) {
        return listenToInboxStream(*router, &ChatInboxRouter::calls,
                                   [sink](const InboxEvent& event) { sink(event.kind, event.data); });
    };
    ChatGateway* gateway = &session->gateway();
    ports.onReconnect = [gateway](std::function<void()> hook) -> std::function<void()> {
        return gateway->onReconnect(std::move(hook));
    };
    QPointer<StateContainer> scope = &container;
    ports.followRoomLiveCall = [scope](QString roomId,
                                       std::function<void(const RoomLiveCallRead&)> sink) -> std::function<void()> {
        if (!scope)
            return [] {};
        QPointer<RoomLiveCallNotifier> read = &scope->read(roomLiveCallProvider(roomId));
        // The connection keeps the room's read alive while the card follows it.
        auto* context = new QObject();
        QObject::connect(read, &StateNotifierBase::changed, context, [read, sink] {
            if (read)
                sink(read->state());
        });
        sink(read->state());
        return [context] { delete context; };
    };
    ports.takeLastLeft = [](const QString& sessionId) { return LastLeftSessionStore::take(CallId::canonical(sessionId)); };
    ports.viewerId = [userId = session->userId()]() -> std::optional<QString> { return userId; };
    return ports;
}

} // namespace tolvik
