#include "app_bootstrap/window/root_call_handoffs.h"

#include "services/calls/call_handoff_ports.h"
#include "services/calls/call_surfaces.h"
#include "services/calls/call_trace.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"

#include <qcoro/qcorotimer.h>

#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcCallHandoffs, "tolvik.app.calls")

// Runs one step, its failure ignored so the next step still runs.
QCoro::Task<void> rootCallStep(std::function<QCoro::Task<void>()> step, const char* what)
{
    if (!step)
        co_return;
    try {
        auto run = step();
        co_await std::move(run);
    } catch (...) {
        logCaughtFailure(lcCallHandoffs(), what, QtDebugMsg);
    }
}

std::function<QCoro::Task<void>()> rootCallForUser(const std::function<QCoro::Task<void>(QString)>& step,
                                                  const QString& userId)
{
    if (!step)
        return {};
    return [step, userId] { return step(userId); };
}

// The room a joined call shows: the listed room of that id, else a stand-in
// named after the chat room, or "call_<session>" without one.
ChatRoom rootCallRoomFor(const QList<ChatRoom>& rooms, const QString& roomId, const QString& sessionId,
                         const QString& createdBy)
{
    for (const ChatRoom& room : rooms) {
        if (!roomId.isEmpty() && room.id == roomId)
            return room;
    }
    return callPlaceholderRoom(roomId.isEmpty() ? QStringLiteral("call_") + sessionId : roomId, std::nullopt, createdBy);
}

} // namespace

RootCallHandoffs::RootCallHandoffs(Env env, QObject* parent)
    : QObject(parent), _env(std::move(env)), _inbox(_env.inbox)
{
}

RootCallHandoffs::~RootCallHandoffs()
{
    _alive.invalidate();
}

CallHandoffPorts& RootCallHandoffs::ports() const
{
    return _env.ports ? *_env.ports : CallHandoffPorts::installed();
}

void RootCallHandoffs::onAuthUser(const std::optional<QString>& next)
{
    const bool done = _env.bootstrapSucceeded && _env.bootstrapSucceeded();
    const CallRoutingAction action = CallRoutingRebind::decide(done, _bound, next);
    switch (action) {
    case CallRoutingAction::none:
        return;
    case CallRoutingAction::teardown:
        _bound.reset();
        spawn(teardown(), "call routing teardown");
        return;
    case CallRoutingAction::bind:
        _bound = next;
        if (_env.bind)
            _env.bind(*next);
        return;
    case CallRoutingAction::rebind:
        _bound = next;
        spawn(rebind(*next), "call routing rebind");
        return;
    }
}

QCoro::Task<void> RootCallHandoffs::teardown()
{
    CallHandoffPorts& p = ports();
    co_await rootCallStep(p.unsubscribeNotificationChannels, "unsubscribing notification channels");
    co_await rootCallStep(p.disposeRealtimeListener, "disposing the realtime listener");
    co_await rootCallStep(p.stopCallListener, "stopping the call listener");
}

QCoro::Task<void> RootCallHandoffs::rebind(QString userId)
{
    const AliveGuard alive = _alive.guard();
    CallHandoffPorts& p = ports();
    auto channels = rootCallStep(rootCallForUser(p.initNotificationChannels, userId), "notification channels for the new user");
    auto listener = rootCallStep(rootCallForUser(p.initRealtimeListener, userId), "realtime listener for the new user");
    co_await std::move(channels);
    co_await std::move(listener);
    co_await rootCallStep(rootCallForUser(p.registerForPush, userId), "push registration for the new user");
    // The call listener was stopped by the teardown: the new user gets it again.
    if (alive.isAlive() && _bound == userId)
        startCallListener(userId);
}

void RootCallHandoffs::startCallListener(const QString& userId)
{
    if (!_env.startCallListener || userId.isEmpty())
        return;
    QPointer<RootCallHandoffs> self(this);
    try {
        _env.startCallListener(userId, [self](const CallSignal& signal) {
            if (self)
                self->relayCallSignal(signal);
        });
    } catch (...) {
        logCaughtFailure(lcCallHandoffs(), "starting the call listener");
    }
}

void RootCallHandoffs::relayCallSignal(const CallSignal& signal)
{
    if (signal.kind != CallSignalKind::busy || signal.sessionId.isEmpty())
        return;
    if (const auto& busy = ports().signalCallBusy)
        spawn(rootCallStep([busy, id = signal.sessionId] { return busy(id); }, "busy signal relay"), "busy relay");
}

CallSweepSignals RootCallHandoffs::callSweepSignals() const
{
    CallHandoffPorts& p = ports();
    CallSweepSignals signals;
    try {
        if (p.trackedSession)
            signals.trackedSession = p.trackedSession();
    } catch (...) {
        signals.trackedSession.reset();
    }
    signals.callPageActive = p.callPageActive && p.callPageActive();
    signals.voiceCallActive = p.voiceCallActive && p.voiceCallActive();
    if (p.answeredAt) {
        const Instant now = Clock::instance().now();
        const QHash<QString, Instant> answered = p.answeredAt();
        for (auto it = answered.cbegin(); it != answered.cend(); ++it) {
            if (now.millisSince(it.value()) <= kAnswerWindowMs)
                signals.answeredRecently.insert(it.key());
        }
    }
    return signals;
}

QCoro::Task<void> RootCallHandoffs::cleanupOrphanedCallParticipation()
{
    const qint64 now = Clock::instance().monotonicMicros();
    if (_sweepRunning || (_lastSweepStartMicros && now - *_lastSweepStartMicros < kSweepSpacingMs * 1000))
        co_return;
    CallHandoffPorts& p = ports();
    if (!p.signedIn || !p.signedIn())
        co_return;
    if (const std::optional<CallSweepBlock> block = CallOrphanSweep::blocks(callSweepSignals())) {
        CallTrace::instance().trace(QStringLiteral("cleanup"), QStringLiteral("orphan sweep skipped: this device has a live call"),
                                    QString(),
                                    Json{{"step", "orphan_sweep_skipped"}, {"block", callSweepBlockName(*block).toStdString()}});
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    _sweepRunning = true;
    _lastSweepStartMicros = now;
    try {
        if (p.cleanupOrphanedCallParticipation) {
            QPointer<RootCallHandoffs> self(this);
            auto sweep = p.cleanupOrphanedCallParticipation([self] { return self ? self->callSweepSignals() : CallSweepSignals{}; });
            const OrphanSweepOutcome outcome = co_await std::move(sweep);
            if (!alive.isAlive())
                co_return;
            for (const OrphanedCallInfo& call : outcome.left) {
                if (call.otherActiveParticipants > 0 && p.rememberLastLeft)
                    p.rememberLastLeft(call.callId, call.otherActiveParticipants, Clock::instance().now());
                if (p.releaseCallArtifacts) {
                    auto release = p.releaseCallArtifacts(call.callId);
                    co_await std::move(release);
                }
            }
            for (const OrphanedCallInfo& call : outcome.heldElsewhere) {
                if (call.endedAt || call.status != u"ongoing" || _offeredSessions.contains(call.callId))
                    continue;
                _offeredSessions.insert(call.callId);
                spawn(offerCallJoin(call.callId, QStringLiteral("Join here"), call.chatRoomId,
                                    QStringLiteral("You are in a call on another device.")),
                      "join offer");
            }
        }
    } catch (...) {
        CallTrace::instance().trace(QStringLiteral("cleanup"), QStringLiteral("orphan sweep failed"), QString(),
                                    Json{{"step", "orphan_sweep_failed"}, {"level", "error"}, {"code", "state"},
                                         {"error", exceptionText(std::current_exception()).toStdString()}});
    }
    if (alive.isAlive())
        _sweepRunning = false;
}

QCoro::Task<QPointer<QWidget>> RootCallHandoffs::shownNavigatorContext()
{
    const AliveGuard alive = _alive.guard();
    if (_env.started) {
        auto started = _env.started();
        if (!co_await std::move(started))
            co_return QPointer<QWidget>();
    }
    for (int frame = 0; frame < kNavigatorFrames && alive.isAlive(); ++frame) {
        if (QWidget* context = _env.navigatorContext ? _env.navigatorContext() : nullptr)
            co_return QPointer<QWidget>(context);
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(std::chrono::milliseconds(16));
        co_await turn;
    }
    co_return QPointer<QWidget>();
}

void RootCallHandoffs::watchHost(SnackBarHost* host)
{
    if (!host || _watchedHosts.contains(host))
        return;
    _watchedHosts.insert(host);
    connect(host, &QObject::destroyed, this, [this, host] { _watchedHosts.remove(host); });
    connect(host, &SnackBarHost::snackBarShown, this, [this, host](quint64 id) {
        for (auto it = _openOffers.cbegin(); it != _openOffers.cend(); ++it) {
            if (it->noticeId == id && it->host == host) {
                _visibleOffers.insert(it.key());
                return;
            }
        }
        // A replaced or closed offer closes itself as soon as it shows.
        if (_closedNotices.contains(id)) {
            _closedNotices.remove(id);
            if (host->currentId() == id)
                host->dismissCurrent();
        }
    });
    connect(host, &SnackBarHost::snackBarDismissed, this, [this, host](quint64 id, SnackBarHost::DismissReason) {
        _closedNotices.remove(id);
        for (auto it = _openOffers.begin(); it != _openOffers.end(); ++it) {
            if (it->noticeId == id && it->host == host) {
                _visibleOffers.remove(it.key());
                _openOffers.erase(it);
                return;
            }
        }
    });
}

QCoro::Task<void> RootCallHandoffs::offerCallJoin(QString sessionId, QString actionLabel,
                                                  std::optional<QString> chatRoomId, QString message)
{
    const AliveGuard alive = _alive.guard();
    auto waitContext = shownNavigatorContext();
    const QPointer<QWidget> context = co_await std::move(waitContext);
    if (!alive.isAlive())
        co_return;
    SnackBarHost* host = context ? SnackBarHost::forWidget(context) : nullptr;
    if (!host) {
        CallTrace::instance().trace(QStringLiteral("cleanup"),
                                    QStringLiteral("join offer dropped: the app never came on screen"), sessionId,
                                    Json{{"step", "join_offer_no_navigator"}, {"level", "warn"}});
        co_return;
    }
    closeJoinOffer(sessionId);
    watchHost(host);
    QPointer<RootCallHandoffs> self(this);
    SnackBarRequest notice;
    notice.text = message;
    notice.actionLabel = actionLabel;
    notice.durationMs = kOfferDurationMs;
    notice.onAction = [self, sessionId, chatRoomId] {
        if (self)
            spawn(self->joinCallHere(sessionId, chatRoomId), "join the call here");
    };
    const quint64 id = host->show(std::move(notice));
    _openOffers.insert(sessionId, Offer{id, host});
    if (host->currentId() == id && host->isShowing())
        _visibleOffers.insert(sessionId);
    if (!_subscribed) {
        _subscribed = true;
        listenToInbox(_inbox);
    }
}

void RootCallHandoffs::listenToInbox(ChatInboxRouter* inbox)
{
    _inbox = inbox;
    // Until the first offer nothing listens; from then on the offers follow the account's router.
    if (!_subscribed)
        return;
    QObject::disconnect(_fromInbox);
    _fromInbox = {};
    if (inbox)
        _fromInbox = connect(inbox, &ChatInboxRouter::calls, this,
                             [this](const InboxEvent& event) { onJoinOfferEvent(event); });
}

void RootCallHandoffs::closeJoinOffer(const QString& sessionId)
{
    const auto it = _openOffers.constFind(sessionId);
    if (it == _openOffers.cend())
        return;
    const Offer offer = *it;
    _openOffers.erase(it);
    if (_visibleOffers.remove(sessionId)) {
        if (offer.host && offer.host->currentId() == offer.noticeId)
            offer.host->dismissCurrent();
    } else {
        _closedNotices.insert(offer.noticeId);
    }
}

void RootCallHandoffs::onJoinOfferEvent(const InboxEvent& event)
{
    if (_openOffers.isEmpty())
        return;
    const std::optional<QString> userId = _env.signedInUserId ? _env.signedInUserId() : std::nullopt;
    if (!userId)
        return;
    if (const std::optional<QString> settled = CallOrphanSweep::settledJoinOffer(event.kind, event.data, *userId))
        closeJoinOffer(*settled);
}

void RootCallHandoffs::onCallPageSession(const std::optional<QString>& sessionId)
{
    if (sessionId)
        closeJoinOffer(*sessionId);
}

void RootCallHandoffs::onCallOverlay(const std::optional<QString>& sessionId)
{
    if (sessionId)
        closeJoinOffer(*sessionId);
}

QCoro::Task<void> RootCallHandoffs::joinCallHere(QString sessionId, std::optional<QString> chatRoomId)
{
    const AliveGuard alive = _alive.guard();
    if (!_env.navigatorContext || !_env.navigatorContext())
        co_return;
    const QList<ChatRoom> rooms = _env.rooms ? _env.rooms() : QList<ChatRoom>{};
    const QString createdBy = _env.signedInUserId ? _env.signedInUserId().value_or(QString()) : QString();
    bool opened = false;
    try {
        CallSurfaces* surfaces = CallSurfaces::installed();
        if (surfaces) {
            std::function<ChatRoom(const QString&)> roomFor = [rooms, sessionId, createdBy, chatRoomId](const QString& roomId) {
                return rootCallRoomFor(rooms, roomId.isEmpty() ? chatRoomId.value_or(QString()) : roomId, sessionId,
                                       createdBy);
            };
            auto join = surfaces->joinLiveCall(sessionId, std::move(roomFor));
            opened = co_await std::move(join);
        }
    } catch (...) {
        opened = false;
    }
    if (alive.isAlive() && !opened)
        sayCallJoinFailed();
}

void RootCallHandoffs::sayCallJoinFailed()
{
    QWidget* context = _env.navigatorContext ? _env.navigatorContext() : nullptr;
    if (SnackBarHost* host = context ? SnackBarHost::forWidget(context) : nullptr)
        host->show({QStringLiteral("Could not join the call"), {}, {}, 4000});
}

QCoro::Task<void> RootCallHandoffs::offerPendingRejoin()
{
    const auto& consume = ports().consumePendingRejoin;
    if (!consume)
        co_return;
    std::optional<Json> pending;
    try {
        pending = consume();
    } catch (...) {
        logCaughtFailure(lcCallHandoffs(), "reading the pending rejoin", QtDebugMsg);
    }
    if (!pending || !pending->is_object() || !(*pending)["session_id"].is_string())
        co_return;
    const QString sessionId = QString::fromStdString((*pending)["session_id"].get<std::string>());
    if (sessionId.isEmpty())
        co_return;
    std::optional<QString> roomId;
    if (pending->contains("chat_room_id") && (*pending)["chat_room_id"].is_string())
        roomId = QString::fromStdString((*pending)["chat_room_id"].get<std::string>());
    _offeredSessions.insert(sessionId);
    auto offer = offerCallJoin(sessionId, QStringLiteral("Rejoin"), roomId, QStringLiteral("You had an active call. Rejoin?"));
    co_await std::move(offer);
}

} // namespace tolvik
