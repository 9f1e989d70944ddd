#include "providers/calls/call_page/call_page_state.h"

#include "core/calls/call_id.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/user/user.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_views.h"
#include "providers/state/state_container.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/time/iso_time.h"
#include "utils/json/json_read.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

QString jsonText(const Json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    if (it->is_string())
        return qStringFromUtf8(it->get_ref<const std::string&>());
    return displayText(*it);
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

QCoro::Task<void> waitMs(Scheduler& scheduler, qint64 ms)
{
    Completer<void> done;
    const TimerHandle timer = scheduler.singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

// A read that throws counts as no answer.
QCoro::Task<std::optional<Json>> readState(std::function<QCoro::Task<std::optional<Json>>(QString)> read, QString id)
{
    if (!read)
        co_return std::nullopt;
    try {
        auto reading = read(id);
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// The parts of a page whose window gave none: the leave intent, the surface and the ring-back.
std::unique_ptr<CallPageParts> partsOverPagePorts(CallPageState& page, const CallPageDeps& d)
{
    CallPagePartsDeps parts{CallPageTeardownDeps{d.clock, d.scheduler, d.registry},
                            CallPageRingDeps{d.clock, d.scheduler, d.userId},
                            CallPageParticipantsDeps{d.clock, d.scheduler, d.registry, d.userId}};
    parts.teardown.leaveCall = d.leaveCall;
    parts.teardown.endOverlayCall = d.closeSurface;
    parts.teardown.stopRingback = d.stopRingback;
    parts.teardown.analytics = d.analytics;
    parts.teardown.releaseEngine = [](std::shared_ptr<CallMediaEngine> engine) -> QCoro::Task<void> {
        co_await engine->leave();
    };
    parts.ring.stopRingback = d.stopRingback;
    parts.ring.endOverlayCall = d.closeSurface;
    parts.participants.fetchCallState = d.fetchCallState;
    return std::make_unique<CallPageParts>(page, std::move(parts));
}

} // namespace

QString formatCallClock(std::optional<Instant> start, Instant now)
{
    if (!start)
        return QStringLiteral("00:00");
    const qint64 seconds = std::max<qint64>(0, now.millisSince(*start) / 1000);
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

QString callOutcomeHeadline(const CallOutcome& outcome)
{
    const QString name = outcome.name.trimmed();
    switch (outcome.type) {
    case CallOutcomeType::noAnswer:
        return QStringLiteral("No answer");
    case CallOutcomeType::declined:
        if (outcome.calleeCount > 1)
            return QStringLiteral("Everyone rejected the call");
        return name.isEmpty() ? QStringLiteral("Call rejected") : name + QStringLiteral(" rejected the call");
    case CallOutcomeType::busy:
        return name.isEmpty() ? QStringLiteral("In another call") : name + QStringLiteral(" is in another call");
    }
    return {};
}

QString appLifecycleName(AppLifecycle state)
{
    switch (state) {
    case AppLifecycle::resumed:
        return QStringLiteral("resumed");
    case AppLifecycle::inactive:
        return QStringLiteral("inactive");
    case AppLifecycle::hidden:
        return QStringLiteral("hidden");
    case AppLifecycle::paused:
        return QStringLiteral("paused");
    case AppLifecycle::detached:
        return QStringLiteral("detached");
    }
    return {};
}

CallPageState::CallPageState(CallPageArgs args, CallPageDeps deps, QObject* parent)
    : QObject(parent)
    , _args(std::move(args))
    , _deps(std::move(deps))
    , _session(std::make_unique<CallPageSession>(*this, static_cast<CallPageSteps&>(*this)))
    , _engine(std::make_unique<CallPageEngine>(*this, static_cast<CallPageSteps&>(*this)))
    , _transports([this] { return _mounted && _r.joined && !_r.ended; },
                  [this] { spawn(_parts->participants().refreshRosterSnapshot(), "call page transport change"); })
{
    _r.sessionId = _args.callId;
    _r.videoOff = _args.callType != CallType::video;
    _r.joinRequested = _args.isOutgoingCall || _args.media.has_value();
    _parts = _deps.makeParts ? _deps.makeParts(*this) : partsOverPagePorts(*this, _deps);
    _media = std::make_unique<CallPageMediaControls>(*this, static_cast<CallPageSteps&>(*this), std::move(_deps.media));
    // The views' block.
    _chromeViews = std::make_unique<CallPageChromeViews>(*this);
    _callViews = std::make_unique<CallPageCallViews>(*this, *_chromeViews);
}

CallPageState::~CallPageState()
{
    dispose();
}

void CallPageState::start()
{
    if (_started)
        return;
    _started = true;
    _mounted = true;
    if (_deps.followConnectivity)
        _dropConnectivity = _deps.followConnectivity(
            [this](const ConnectivityResults& results) { _transports.onConnectivityChanged(results); });
    CallSessionRegistry& registry = _deps.registry;
    if (const auto startedAt = registry.startTime(_r.sessionId)) {
        _r.callStartedAt = startedAt;
        _r.durationText = formatCallClock(startedAt, _deps.clock.now());
        if (registry.sessions().contains(_r.sessionId) && !_durationTimer.isActive())
            startDurationTicker();
    }
    _r.screenSharing = registry.isScreenSharing(_r.sessionId);
    if (const auto videoOff = registry.videoState(_r.sessionId))
        _r.videoOff = *videoOff;
    _r.muted = registry.getMuteState(_r.sessionId);
    if (_args.isOutgoingCall) {
        _r.outgoingRinging = true;
        if (_deps.startRingback)
            _deps.startRingback();
    }
    // Turn 0 stands in for "after the first frame": the pre-join view is drawn once first.
    _afterFirstFrame = _deps.scheduler.singleShot(0, [this] {
        if (!_mounted || _r.joined)
            return;
        // An outgoing call without a session joins once the session exists.
        if (_args.isOutgoingCall && _r.sessionId.isEmpty()) {
            if (_deps.createSession)
                spawn(placeOutgoingCall(), "call page placement");
            else
                spawn(placeThroughRing(), "call page placement");
            return;
        }
        spawn(initializeMedia(), "call page media set-up");
    });
    spawn(_session->setupSessionStatusSubscription(), "call page session status");
    _parts->start();
    markChanged();
}

void CallPageState::dispose()
{
    if (!_mounted)
        return;
    // The controls tell nothing more: leaving the call below fails what they still wait on.
    _media->dispose();
    // The parts first: their release on dispose still needs the engine binding.
    _parts->dispose();
    // The views' block: a page ending in full screen takes the window out of it.
    _chromeViews->dispose();
    _mounted = false;
    _afterFirstFrame.cancel();
    _durationTimer.cancel();
    _changeTimer.cancel();
    if (auto drop = std::exchange(_dropConnectivity, nullptr))
        drop();
    _session->stop();
    _engine->stop();
    if (_r.outgoingRinging && !_r.minimized && _deps.stopRingback)
        _deps.stopRingback();
}

CallPagePhase CallPageState::phase() const
{
    if (_r.ended)
        return CallPagePhase::ended;
    if (_r.outcome)
        return CallPagePhase::outcome;
    if (!_r.joinRequested)
        return CallPagePhase::preJoin;
    if (_r.outgoingRinging)
        return CallPagePhase::ringing;
    if (roster().size() >= 2 || _r.screenSharing)
        return CallPagePhase::inCall;
    return CallPagePhase::waiting;
}

QString CallPageState::signedInName() const
{
    if (!_deps.userId || !_deps.email || _deps.email->isEmpty())
        return QStringLiteral("You");
    return _deps.email->section(QLatin1Char('@'), 0, 0);
}

QString CallPageState::callName() const
{
    if (_r.meetingTitle && !_r.meetingTitle->trimmed().isEmpty())
        return *_r.meetingTitle;
    if (_r.callRoomTitle && !_r.callRoomTitle->trimmed().isEmpty())
        return *_r.callRoomTitle;
    // A group room without a title is a "Group Call"; a direct room is named after its other person.
    const ChatRoom& room = _args.chatRoom;
    if (room.type != ChatRoomType::direct) {
        const QString title = room.name.value_or(QString()).trimmed();
        return title.isEmpty() ? QStringLiteral("Group Call") : title;
    }
    return ChatRoomExtensions::resolveDisplayName(room, _deps.userId, _args.participants, {});
}

QList<CallPerson> CallPageState::roster() const
{
    CallRosterSelf self;
    self.userId = _deps.userId;
    self.name = _r.localName.value_or(QString());
    self.signedInName = signedInName();
    self.avatarUrl = _r.localAvatarUrl;
    self.muted = _r.muted;
    self.speaking = !_r.muted && _r.localSpeaking;
    self.cameraOff = _r.videoOff;
    self.sharingScreen = _r.screenSharing;
    self.reconnecting = _r.reconnecting;
    return selectCallRoster(self, _r.heldUserIds, _ordering, _r.remotes, _r.seeds, _r.speakingIds);
}

bool CallPageState::hasActiveSession(const CallSessionRegistry& registry)
{
    return !registry.sessions().isEmpty();
}

void CallPageState::showCallToast(const QString& message, const QString& actionLabel, std::function<void()> action)
{
    if (!_mounted)
        return;
    CallToast toast;
    toast.id = QStringLiteral("call-%1").arg(_r.toastSeq++);
    toast.message = message;
    toast.actionLabel = actionLabel;
    toast.action = std::move(action);
    Q_EMIT toastShown(toast);
}

void CallPageState::toggleCallPeople()
{
    update([](CallPageRecord& r) {
        r.peopleOpen = !r.peopleOpen;
        if (r.peopleOpen)
            r.transcriptOpen = r.chatOpen = false;
    });
}

void CallPageState::toggleCallTranscript()
{
    update([](CallPageRecord& r) {
        r.transcriptOpen = !r.transcriptOpen;
        if (r.transcriptOpen)
            r.peopleOpen = r.chatOpen = false;
    });
}

void CallPageState::toggleCallChat()
{
    update([](CallPageRecord& r) {
        r.chatOpen = !r.chatOpen;
        if (r.chatOpen)
            r.peopleOpen = r.transcriptOpen = false;
    });
}

void CallPageState::startCallPressed()
{
    if (!_mounted || _r.connecting || _r.joined || _r.ended)
        return;
    spawn(initializeMedia(), "call page start call");
}

QCoro::Task<void> CallPageState::initializeMedia()
{
    if (_r.initializingRtc || _r.joined || _r.ended)
        co_return;
    update([](CallPageRecord& r) {
        r.initializingRtc = true;
        r.connecting = true;
        r.joinRequested = true;
        r.callStatus = QStringLiteral("Connecting...");
    });
    CallMediaJoinResult result;
    if (auto running = _engine->restoredEngine()) {
        // Reopening a call whose media runs on: no second join, no second start.
        result.joined = true;
        result.reusedEngine = true;
        result.engine = std::move(running);
    } else if (_deps.joinMedia) {
        const AliveGuard alive = _alive.guard();
        update([](CallPageRecord& r) { r.callStatus = QStringLiteral("Joining call..."); });
        try {
            auto joining = _deps.joinMedia(CallId::canonical(_r.sessionId));
            result = co_await std::move(joining);
        } catch (const std::exception&) {
            result = {};
        }
        if (!alive || !_mounted)
            co_return;
    }
    if (result.joined) {
        update([&result](CallPageRecord& r) {
            r.initializingRtc = false;
            r.connecting = false;
            r.joined = true;
            r.everConnected = true;
            r.callStatus = result.reusedEngine ? QStringLiteral("Connected to existing session")
                                               : QStringLiteral("Connected");
        });
        if (result.engine) {
            if (!_deps.registry.engine(_r.sessionId))
                _deps.registry.setEngine(_r.sessionId, callEnginePeers(result.engine));
            _deps.registry.sessions().add(_r.sessionId);
        }
        _engine->attach(result.engine);
        // The join's camera failed before the page followed the engine's events.
        if (result.cameraFailed && !_r.videoOff)
            _media->reportCameraFailed(*result.cameraFailed);
        // Saved for a rejoin after a restart; the end clears it.
        _parts->teardown().persistForRejoin();
        if (!result.reusedEngine && _deps.analytics)
            _deps.analytics(QStringLiteral("call_started"), Json{{"call_id", CallId::canonical(_r.sessionId).toStdString()}});
        co_return;
    }
    // Back to the pre-join view with the failure; the call's id is kept for another try.
    const QString failure = result.failure.isEmpty()
        ? QStringLiteral("Couldn't connect to the call. Check your connection and try again.")
        : result.failure;
    const QString dialog = result.failure.isEmpty() ? failure : result.dialogMessage;
    update([&failure](CallPageRecord& r) {
        r.initializingRtc = false;
        r.connecting = false;
        r.joined = false;
        r.joinRequested = false;
        r.callStatus = failure;
    });
    if (!dialog.isEmpty())
        Q_EMIT dialogRequested(QStringLiteral("Connection Issue"), dialog);
}

void CallPageState::appLifecycleChanged(AppLifecycle state)
{
    if (_deps.debugLine)
        _deps.debugLine(QStringLiteral("[call] app lifecycle changed during the call: ") + appLifecycleName(state));
    if (state == AppLifecycle::resumed && !_r.joined && !_r.initializingRtc && !_r.ended && _mounted
        && _deps.registry.sessions().contains(_r.sessionId) && _deps.registry.engine(_r.sessionId))
        spawn(initializeMedia(), "call page resume");
    if (state == AppLifecycle::detached && !_r.ended && !_r.sessionId.isEmpty() && _deps.leaveCall) {
        // The process goes away: the leave is sent and its outcome ignored.
        const QString id = CallId::canonical(_r.sessionId);
        auto leaving = [](std::function<QCoro::Task<void>(QString)> leave, QString callId) -> QCoro::Task<void> {
            try {
                auto task = leave(callId);
                co_await std::move(task);
            } catch (const std::exception&) {
            }
        };
        spawn(leaving(_deps.leaveCall, id), "call page leave on detach");
    }
}

void CallPageState::setMinimized(bool minimized)
{
    const bool restoring = _r.minimized && !minimized;
    // The bubble's camera button acts on the registry's engine; the restored page shows its answer.
    const std::optional<bool> videoOff = restoring ? _deps.registry.videoState(_r.sessionId) : std::nullopt;
    update([minimized, videoOff](CallPageRecord& r) {
        r.minimized = minimized;
        if (videoOff)
            r.videoOff = *videoOff;
    });
}

void CallPageState::beginCall()
{
    if (_r.callStartedAt)
        return;
    const Instant now = _deps.clock.now();
    _deps.registry.setStartTime(_r.sessionId, now);
    update([now](CallPageRecord& r) {
        r.callStartedAt = now;
        r.durationText = formatCallClock(now, now);
        if (r.outgoingRinging) {
            r.outgoingRinging = false;
            r.calleeAlerting = false;
        }
    });
    if (_deps.stopRingback)
        _deps.stopRingback();
    startDurationTicker();
    // A begun call is this page's to end.
    _parts->teardown().track();
}

void CallPageState::leave()
{
    if (_r.ended)
        return;
    _durationTimer.cancel();
    spawn(_parts->teardown().leaveChannel(CallEndCause::leaving, CallEndSurface::callScreen), "call page leave");
}

QCoro::Task<void> CallPageState::placeThroughRing()
{
    const AliveGuard alive = _alive.guard();
    const bool placed = co_await _parts->ring().createCallSessionInBackground();
    if (!placed || !alive || !_mounted || _r.ended)
        co_return;
    co_await initializeMedia();
}

// --- Least placement through a prepared session (a window without the ring's create); the
// media controls' toggles.

QCoro::Task<void> CallPageState::placeOutgoingCall()
{
    const AliveGuard alive = _alive.guard();
    std::optional<QString> created;
    try {
        auto creating = _deps.createSession();
        created = co_await std::move(creating);
    } catch (const std::exception&) {
        created.reset();
    }
    if (!alive || !_mounted || _r.ended)
        co_return;
    if (!created || created->isEmpty()) {
        leave();
        co_return;
    }
    const QString id = *created;
    update([&id](CallPageRecord& r) { r.sessionId = id; });
    co_await initializeMedia();
}

void CallPageState::toggleMute()
{
    if (_mounted && !_r.ended)
        _media->toggleMute();
}

void CallPageState::toggleCamera()
{
    if (_mounted && !_r.ended)
        _media->toggleVideo();
}

// --- End of the least placement and the media toggles.

void CallPageState::settleOutcome(CallOutcomeType type)
{
    _parts->ring().settleOutcome(type);
}

void CallPageState::update(const std::function<void(CallPageRecord&)>& change)
{
    change(_r);
    markChanged();
}

void CallPageState::markChanged()
{
    if (_changePending || !_mounted)
        return;
    _changePending = true;
    _changeTimer = _deps.scheduler.singleShot(0, [this] {
        _changePending = false;
        if (_mounted)
            Q_EMIT changed();
    });
}

void CallPageState::startDurationTicker()
{
    _durationTimer.cancel();
    _durationTimer = _deps.scheduler.periodic(1000, [this] { tickDuration(); });
}

void CallPageState::tickDuration()
{
    const QString text = formatCallClock(_r.callStartedAt, _deps.clock.now());
    if (text != _r.durationText)
        update([&text](CallPageRecord& r) { r.durationText = text; });
}

// --- session binding ---

CallPageSession::~CallPageSession()
{
    stop();
}

void CallPageSession::stop()
{
    if (auto drop = std::exchange(_dropEvents, nullptr))
        drop();
    if (auto drop = std::exchange(_dropReconnect, nullptr))
        drop();
}

qint64 CallPageSession::retryDelayMs(int attempt)
{
    switch (attempt) {
    case 1:
        return 400;
    case 2:
        return 1000;
    default:
        return 2000;
    }
}

bool CallPageSession::snapshotEnded(const Json& snapshot)
{
    return jsonText(snapshot, "status") == QLatin1String("ended") || JsonRead::has(snapshot, "ended_at");
}

QHash<QString, Json> CallPageSession::latestRowsByUser(const Json& snapshot)
{
    QHash<QString, Json> rows;
    if (!snapshot.is_object() || !snapshot.contains("participants") || !snapshot["participants"].is_array())
        return rows;
    for (const Json& row : snapshot["participants"]) {
        if (!row.is_object())
            continue;
        const QString userId = jsonText(row, "user_id");
        if (userId.isEmpty())
            continue;
        const auto kept = rows.constFind(userId);
        if (kept != rows.constEnd()) {
            const QString keptAt = jsonText(*kept, "joined_at");
            const QString newAt = jsonText(row, "joined_at");
            const auto keptInstant = parseIsoLenient(keptAt);
            const auto newInstant = parseIsoLenient(newAt);
            // Instants, so that "+02:00" and "Z" times order by when they were; text only as a fallback.
            const bool earlier = keptInstant && newInstant ? *newInstant < *keptInstant : newAt < keptAt;
            if (earlier)
                continue;
        }
        rows.insert(userId, row);
    }
    return rows;
}

QSet<QString> CallPageSession::activeUserIds(const QHash<QString, Json>& rows)
{
    QSet<QString> ids;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (!JsonRead::has(it.value(), "left_at"))
            ids.insert(it.key());
    }
    return ids;
}

QCoro::Task<void> CallPageSession::setupSessionStatusSubscription()
{
    const AliveGuard alive = _alive.guard();
    const QString id = CallId::canonical(_steps.writableRecord().sessionId);
    if (id.isEmpty())
        co_return;
    std::optional<Json> snapshot;
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        snapshot = co_await readState(_steps.deps().fetchCallState, id);
        if (!alive || !_page.isMounted())
            co_return;
        if (snapshot)
            break;
        if (attempt < kReadAttempts) {
            co_await waitMs(_steps.deps().scheduler, retryDelayMs(attempt));
            if (!alive || !_page.isMounted())
                co_return;
        }
    }
    if (!snapshot) {
        if (_steps.deps().debugLine)
            _steps.deps().debugLine(QStringLiteral("[call] no call state for %1 after %2 attempts - call-ended updates "
                                                 "will not arrive")
                                      .arg(id)
                                      .arg(kReadAttempts));
        co_return;
    }
    const Json state = *snapshot;
    Q_EMIT _page.sessionSnapshotTaken(state);
    if (!alive || !_page.isMounted())
        co_return;
    const QString pk = jsonText(state, "session_pk");
    const QString chatRoomId = jsonText(state, "chat_room_id");
    _page.update([&pk, &chatRoomId](CallPageRecord& r) {
        if (!pk.isEmpty())
            r.sessionPk = pk;
        if (!chatRoomId.isEmpty())
            r.callChatRoomId = chatRoomId;
    });
    if (snapshotEnded(state))
        co_return;
    const QSet<QString> present = activeUserIds(latestRowsByUser(state));
    const auto serverTime = parseIsoLenient(jsonText(state, "server_time"));
    _page.update([&present, serverTime](CallPageRecord& r) {
        r.sessionEndSeen = false;
        r.presentUserIds = present;
        r.lastServerTime = serverTime;
    });
    if (!_dropEvents && _steps.deps().followCallEvents) {
        _dropEvents = _steps.deps().followCallEvents([this, id](const QString& kind, const Json& data) {
            if (kind == QLatin1String("calls.session") && jsonText(data, "session_id") == id)
                onSessionSnapshot(data);
        });
    }
    if (!_dropReconnect && _steps.deps().onReconnect) {
        _dropReconnect = _steps.deps().onReconnect([this] { spawn(catchUpSessionSnapshot(), "call session catch-up"); });
    }
}

QCoro::Task<void> CallPageSession::catchUpSessionSnapshot()
{
    if (!_page.isMounted() || _steps.writableRecord().ended)
        co_return;
    const AliveGuard alive = _alive.guard();
    std::optional<Json> snapshot;
    try {
        auto reading = readState(_steps.deps().fetchCallState, CallId::canonical(_steps.writableRecord().sessionId));
        snapshot = co_await withTimeout(std::move(reading), kCatchUpTimeoutMs);
    } catch (const std::exception&) {
        co_return; // a time-out or a failed read: the next event or reconnect catches up
    }
    if (alive && snapshot)
        onSessionSnapshot(*snapshot);
}

void CallPageSession::onSessionSnapshot(const Json& snapshot)
{
    if (!_page.isMounted())
        return;
    CallPageRecord& r = _steps.writableRecord();
    if (const auto serverTime = parseIsoLenient(jsonText(snapshot, "server_time"))) {
        if (r.lastServerTime && *serverTime < *r.lastServerTime)
            return; // stale: an older snapshot overtaken on the way
        r.lastServerTime = serverTime;
    }
    Q_EMIT _page.sessionSnapshotTaken(snapshot);
    if (!_page.isMounted())
        return;
    const QHash<QString, Json> rows = latestRowsByUser(snapshot);
    applySessionRows(rows);
    const QSet<QString> present = activeUserIds(rows);
    bool somebodyLeft = false;
    for (const QString& was : std::as_const(r.presentUserIds))
        somebodyLeft = somebodyLeft || !present.contains(was);
    _page.update([&present](CallPageRecord& record) { record.presentUserIds = present; });
    // While joined the tiles and seeds follow the backend's rows.
    if (r.joined && !snapshotEnded(snapshot))
        _page.parts().participants().applyRosterSnapshot(snapshot, _steps.deps().clock.now());
    if (snapshotEnded(snapshot) && !r.sessionEndSeen) {
        r.sessionEndSeen = true;
        const QString reason = jsonText(snapshot, "end_reason");
        onSessionEnded(reason.isEmpty() ? std::nullopt : std::optional<QString>(reason),
                       static_cast<int>(present.size()));
    } else if (!snapshotEnded(snapshot) && somebodyLeft && present.isEmpty()) {
        spawn(afterEverybodyLeft(), "call page: nobody is present any more");
    }
}

bool CallPageSession::recordIsMeeting(const std::optional<Json>& record)
{
    return record && record->is_object() && record->contains("meeting") && (*record)["meeting"].is_object();
}

bool CallPageSession::analysisAssignedTo(const std::optional<Json>& record, const std::optional<QString>& userId)
{
    return userId && !userId->isEmpty() && record && jsonText(*record, "analysis_assigned_to") == *userId;
}

void CallPageSession::showAnalysisProgressIfMine(const std::optional<Json>& record)
{
    if (!_page.isMounted() || !analysisAssignedTo(record, _steps.deps().userId) || !_steps.deps().showAnalysisProgress)
        return;
    // After the current frame, as the page's other dialogs.
    const AliveGuard alive = _alive.guard();
    _steps.deps().scheduler.singleShot(0, [this, alive] {
        if (alive && _page.isMounted() && _steps.deps().showAnalysisProgress)
            _steps.deps().showAnalysisProgress();
    });
}

QCoro::Task<void> CallPageSession::afterEverybodyLeft()
{
    if (!_steps.deps().userId)
        co_return;
    const AliveGuard alive = _alive.guard();
    const std::optional<Json> record = co_await readState(_steps.deps().callRecord, CallId::canonical(_steps.writableRecord().sessionId));
    if (alive && !recordIsMeeting(record))
        showAnalysisProgressIfMine(record);
}

QCoro::Task<void> CallPageSession::afterSessionEnded(int presentCount)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<Json> record = co_await readState(_steps.deps().callRecord, CallId::canonical(_steps.writableRecord().sessionId));
    if (!alive || recordIsMeeting(record))
        co_return; // a scheduled meeting's page stays when its session ends
    if (presentCount == 0)
        showAnalysisProgressIfMine(record);
    if (_page.isMounted() && !_steps.writableRecord().ended && !_steps.writableRecord().outcome) {
        _steps.stopDurationTicker();
        co_await _page.parts().teardown().leaveChannel(CallEndCause::remoteEnded, CallEndSurface::remoteSignal);
    }
}

void CallPageSession::applySessionRows(const QHash<QString, Json>& rows)
{
    const std::optional<QString>& self = _steps.deps().userId;
    QSet<QString> held;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (self && it.key() == *self)
            continue;
        const Json& row = it.value();
        if (!JsonRead::has(row, "left_at") && row.is_object() && row.value("on_hold", Json(false)) == Json(true))
            held.insert(it.key());
    }
    if (held != _steps.writableRecord().heldUserIds)
        _page.update([&held](CallPageRecord& r) { r.heldUserIds = held; });
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (self && it.key() == *self)
            continue;
        const Json& row = it.value();
        QStringList parts;
        for (const char* key : {"is_muted", "on_hold", "media_identity", "display_name", "avatar_url", "left_at"})
            parts.append(jsonText(row, key));
        const QString signature = parts.join(QLatin1Char('|'));
        if (_steps.writableRecord().rowSignatures.value(it.key()) == signature && _steps.writableRecord().rowSignatures.contains(it.key()))
            continue;
        _page.update([&it, &signature](CallPageRecord& r) { r.rowSignatures.insert(it.key(), signature); });
    }
}

void CallPageSession::onSessionEnded(const std::optional<QString>& endReason, int presentCount)
{
    if (_steps.writableRecord().outgoingRinging) {
        _page.parts().ring().settleOutcome(endReason == QStringLiteral("no_answer_timeout")
                                               ? CallOutcomeType::noAnswer
                                               : CallOutcomeType::declined);
        return;
    }
    // A shown outcome ("rejected the call", "No answer") stays until the caller closes it; that
    // close is the page's leave.
    if (_steps.writableRecord().outcome)
        return;
    if (_page.isMounted() && !_steps.writableRecord().ended)
        spawn(afterSessionEnded(presentCount), "call page remote end");
}

QCoro::Task<void> CallPageSession::startCallSession()
{
    CallPageRecord& r = _steps.writableRecord();
    if (r.sessionFetchStarted)
        co_return;
    r.sessionFetchStarted = true;
    if (!_steps.deps().userId)
        co_return;
    const QString id = CallId::canonical(r.sessionId);
    if (r.callSession && !r.callSession->id.isEmpty() && CallId::canonical(r.callSession->sessionId) == id)
        co_return;
    const AliveGuard alive = _alive.guard();
    const std::optional<Json> row = co_await readState(_steps.deps().callRecord, id);
    if (!alive)
        co_return;
    if (!row) {
        _steps.writableRecord().sessionFetchStarted = false;
        co_return;
    }
    if (_steps.writableRecord().callSession)
        co_return;
    try {
        const CallSession session = CallSession::fromSnapshot(*row, _steps.deps().clock.now(), _page.args().media);
        _page.update([&session](CallPageRecord& record) { record.callSession = session; });
    } catch (const std::invalid_argument&) {
        _steps.writableRecord().sessionFetchStarted = false; // a malformed record counts as no answer
    }
}

void followCallPageRemotes(CallPageState& state, std::function<void(const QString& sessionId)> changed)
{
    state.registry().setRemotesChanged(std::move(changed));
}

} // namespace tolvik
