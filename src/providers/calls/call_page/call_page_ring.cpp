#include "providers/calls/call_page/call_page_ring.h"

#include "core/calls/call_id.h"
#include "models/calls/call_deltas.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_ring_watchers.h"
#include "services/calls/supabase_call_service.h"
#include "utils/async/spawn.h"

#include <exception>
#include <utility>

namespace tolvik {

namespace {

QList<ChatParticipant> callablePeople(const QList<ChatParticipant>& participants, const std::optional<QString>& selfId)
{
    QList<ChatParticipant> others;
    for (const ChatParticipant& person : participants) {
        if (person.isAgent() || (selfId && person.id == *selfId))
            continue;
        others.append(person);
    }
    return others;
}

Json errorFields(const char* code, const QString& detail = {})
{
    Json fields = {{"level", "error"}, {"error_code", code}};
    if (!detail.isEmpty())
        fields["detail"] = detail.toStdString();
    return fields;
}

} // namespace

OutgoingCallee outgoingCalleeOf(const ChatRoom& room, const QList<ChatParticipant>& participants,
                                const std::optional<QString>& selfId)
{
    const QList<ChatParticipant> others = callablePeople(participants, selfId);
    OutgoingCallee callee;
    callee.count = std::max<int>(1, static_cast<int>(others.size()));
    const QString title = room.name.value_or(QString()).trimmed();
    if (room.type == ChatRoomType::direct) {
        const QString name = others.isEmpty() ? QString() : others.first().name.trimmed();
        callee.name = !name.isEmpty() ? name : !title.isEmpty() ? title : QStringLiteral("Unknown");
        if (!others.isEmpty()) {
            callee.userId = others.first().id;
            callee.avatarUrl = others.first().avatar;
        }
        return callee;
    }
    callee.name = title.isEmpty() ? QStringLiteral("Group Call") : title;
    return callee;
}

QStringList calleeIdsOf(const QList<ChatParticipant>& participants, const std::optional<QString>& selfId)
{
    QStringList ids;
    for (const ChatParticipant& person : callablePeople(participants, selfId))
        ids.append(person.id);
    return ids;
}

CallPageRing::CallPageRing(CallPageState& page, CallPageRingDeps deps) : _page(page), _deps(std::move(deps)) {}

CallPageRing::~CallPageRing()
{
    dispose();
}

void CallPageRing::start()
{
    if (!_page.args().isOutgoingCall)
        return;
    // The page's own start plays the ring-back tone; this part watches the creation.
    _createWatchdog.cancel();
    _createWatchdog = _deps.scheduler.singleShot(kCreateSlowMs, [this] {
        if (_page.isMounted() && _page.record().sessionId.isEmpty())
            _page.update([](CallPageRecord& r) { r.createSlow = true; });
    });
}

void CallPageRing::dispose()
{
    _deadline.cancel();
    _createWatchdog.cancel();
}

void CallPageRing::flush()
{
    if (_deps.flushTrace)
        _deps.flushTrace();
}

void CallPageRing::traceLine(const QString& feature, const QString& message, const Json& fields)
{
    if (_deps.trace)
        _deps.trace(feature, message, fields);
}

OutgoingCallee CallPageRing::outgoingCallee() const
{
    return outgoingCalleeOf(_page.args().chatRoom, _page.args().participants, _deps.userId);
}

QCoro::Task<bool> CallPageRing::createCallSessionInBackground()
{
    if (_creating)
        co_return false;
    _creating = true;
    const AliveGuard alive = _alive.guard();
    struct Done
    {
        CallPageRing* ring;
        AliveGuard alive;
        ~Done()
        {
            if (alive)
                ring->_creating = false;
        }
    } done{this, alive};

    // The refusal texts outlive the page: the ring's cancel may close it.
    const auto snackBar = _deps.snackBar;
    const auto tell = [snackBar](const QString& message) {
        if (snackBar)
            snackBar(message, kRefusalSnackMs);
    };
    if (!_deps.userId) {
        co_await cancelOutgoingRinging();
        co_return false;
    }
    const QStringList callees = calleeIdsOf(_page.args().participants, _deps.userId);
    if (callees.isEmpty()) {
        traceLine(QStringLiteral("place"), QStringLiteral("create abandoned: nobody to call"), errorFields("state"));
        co_await cancelOutgoingRinging();
        co_return false;
    }
    std::optional<CallSession> session;
    bool replayed = false;
    QString failure;
    bool busy = false;
    bool failed = false;
    try {
        if (_deps.consumePendingSession) {
            auto pending = _deps.consumePendingSession();
            session = co_await std::move(pending);
            replayed = session.has_value();
        }
        if (!session && _deps.createCall) {
            const QString newId = _deps.newCallId ? _deps.newCallId() : QString();
            auto creating = _deps.createCall(newId, _page.args().callType, _page.args().chatRoom.id, callees);
            session = co_await std::move(creating);
        }
    } catch (const UserBusyException&) {
        busy = true;
    } catch (const std::exception& error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return false;
    if (busy) {
        traceLine(QStringLiteral("place"), QStringLiteral("create refused: caller is already in a call"),
                  errorFields("state"));
        flush();
        co_await cancelOutgoingRinging();
        tell(QStringLiteral("You are already in a call"));
        co_return false;
    }
    if (failed) {
        Json fields = errorFields("unknown", failure);
        fields["error_message"] = failure.toStdString();
        traceLine(QStringLiteral("place"), QStringLiteral("create failed"), fields);
        flush();
        co_await cancelOutgoingRinging();
        const QString lower = failure.toLower();
        tell(lower.contains(QLatin1String("already in another call")) || lower.contains(QLatin1String("busy"))
                      ? QStringLiteral("The person you are calling is in another call")
                      : QStringLiteral("Failed to start call. Please try again."));
        co_return false;
    }
    if (!session) {
        traceLine(QStringLiteral("place"), QStringLiteral("create produced nothing, nobody will be rung"),
                  errorFields("state"));
        flush();
        co_await cancelOutgoingRinging();
        co_return false;
    }
    _createWatchdog.cancel();
    const CallSession created = *session;
    _page.update([&created](CallPageRecord& r) {
        r.callSession = created;
        r.sessionId = created.sessionId;
        r.createSlow = false;
    });
    traceLine(QStringLiteral("place"), QStringLiteral("create resolved"),
              Json{{"room", created.roomName.value_or(QString()).toStdString()}, {"replayed_pending", replayed}});
    const QString id = created.sessionId;
    if (_page.args().isOutgoingCall && !id.isEmpty() && _deps.ringCallees) {
        auto ring = _deps.ringCallees(id);
        traceLine(QStringLiteral("ring"), QStringLiteral("ringing callees while the caller joins"));
        spawn(settleRing(std::move(ring)), "call page ring");
    }
    if (_page.isMounted()) {
        if (_deps.setActiveCallSession)
            _deps.setActiveCallSession(id);
        if (_deps.resubscribeSession)
            _deps.resubscribeSession();
    }
    co_return true;
}

QCoro::Task<void> CallPageRing::settleRing(QCoro::Task<std::optional<CallRingOutcome>> ring)
{
    const AliveGuard alive = _alive.guard();
    std::optional<CallRingOutcome> outcome;
    try {
        outcome = co_await std::move(ring);
    } catch (const std::exception&) {
        outcome.reset(); // a lost reply: the channel tells what happens; the deadline still runs
    }
    if (!alive)
        co_return;
    const std::optional<Instant> expiry = outcome ? outcome->expiresAt : std::nullopt;
    traceLine(QStringLiteral("ring"), outcome ? QStringLiteral("ring accepted")
                                              : QStringLiteral("ring reply lost, awaiting the channel"));
    armRingDeadline(expiry);
}

void CallPageRing::armRingDeadline(std::optional<Instant> expiry)
{
    if (!_page.isMounted())
        return;
    // Whoever answered meanwhile shows up in the roster, ringing or not.
    spawn(_page.parts().participants().refreshRosterSnapshot(), "call roster refresh after the ring");
    if (!_page.record().outgoingRinging)
        return;
    _deadline.cancel();
    const qint64 ms = RingDeadline::remainingMs(expiry, _deps.clock.now());
    _deadline = _deps.scheduler.singleShot(ms, [this] {
        if (_page.isMounted() && _page.record().outgoingRinging)
            handleRingingTimeout();
    });
}

void CallPageRing::onCalleeRinging(const CallRingingDelta& delta)
{
    if (!_page.isMounted() || !_page.record().outgoingRinging
        || CallId::canonical(delta.sessionId) != CallId::canonical(_page.record().sessionId))
        return;
    traceLine(QStringLiteral("ring"), QStringLiteral("a callee device confirmed it is alerting"));
    if (_deps.startRingback)
        _deps.startRingback();
    if (!_page.record().calleeAlerting)
        _page.update([](CallPageRecord& r) { r.calleeAlerting = true; });
}

void CallPageRing::onCallDeclined(const CallDeclinedDelta& delta)
{
    if (!_page.record().outgoingRinging)
        return;
    const QString own = CallId::canonical(_page.record().sessionId);
    if (!own.isEmpty() && CallId::canonical(delta.sessionId) == own)
        settleOutcome(CallOutcomeType::declined);
}

void CallPageRing::onCalleeBusy(const QString& callId)
{
    const CallPageRecord& r = _page.record();
    if (!_page.args().isOutgoingCall || !r.outgoingRinging || r.outcome || callId.isEmpty() || callId != r.sessionId
        || !_page.isMounted())
        return;
    traceLine(QStringLiteral("decline"), QStringLiteral("callee is busy"));
    settleOutcome(CallOutcomeType::busy);
}

void CallPageRing::onCallEndedRemotely(const QString& callId)
{
    const CallPageRecord& r = _page.record();
    if (!_page.isMounted() || callId.isEmpty() || callId != r.sessionId || r.ended || r.outcome)
        return;
    const auto leave = _deps.leaveChannel;
    if (leave)
        spawn(leave(CallEndCause::remoteEnded, CallEndSurface::remoteSignal), "call page remote end");
}

void CallPageRing::onHoldDelta(const CallHoldDelta& delta)
{
    if (!_page.isMounted())
        return;
    const CallPageRecord& r = _page.record();
    const QString own = CallId::canonical(r.sessionId);
    const bool ours = (!own.isEmpty() && CallId::canonical(delta.sessionId) == own)
        || (r.sessionPk && !r.sessionPk->isEmpty() && delta.sessionId == *r.sessionPk);
    if (!ours)
        return;
    if (delta.held == r.heldUserIds.contains(delta.fromUserId))
        return;
    _page.update([&delta](CallPageRecord& record) {
        if (delta.held)
            record.heldUserIds.insert(delta.fromUserId);
        else
            record.heldUserIds.remove(delta.fromUserId);
    });
}

void CallPageRing::settleOutcome(CallOutcomeType type)
{
    if (_deps.stopRingback)
        _deps.stopRingback();
    _deadline.cancel();
    if (!_page.isMounted() || _page.record().outcome || _page.record().ended)
        return;
    const OutgoingCallee callee = outgoingCallee();
    CallOutcome outcome;
    outcome.type = type;
    outcome.name = callee.name;
    outcome.userId = callee.userId;
    outcome.avatarUrl = callee.avatarUrl;
    outcome.calleeCount = callee.count;
    _page.update([&outcome](CallPageRecord& r) {
        r.outgoingRinging = false;
        r.calleeAlerting = false;
        r.outcome = outcome;
    });
    // Minimised while it rang: the outcome comes up in full, not a pill ticking "00:00" over a
    // call that is over.
    if (_page.record().minimized) {
        _page.setMinimized(false);
        if (_deps.restoreOverlay)
            _deps.restoreOverlay();
    }
}

void CallPageRing::handleRingingTimeout()
{
    traceLine(QStringLiteral("missed"), QStringLiteral("caller ring deadline elapsed with no answer"));
    if (_deps.flushTrace)
        _deps.flushTrace();
    settleOutcome(CallOutcomeType::noAnswer);
}

QCoro::Task<void> CallPageRing::cancelOutgoingRinging(CallEndCause cause)
{
    if (_deps.stopRingback)
        _deps.stopRingback();
    _deadline.cancel();
    if (_page.isMounted())
        _page.update([](CallPageRecord& r) {
            r.outgoingRinging = false;
            r.calleeAlerting = false;
        });
    co_await endAndLeave(cause);
}

QCoro::Task<void> CallPageRing::endNoAnswer()
{
    co_await endAndLeave(CallEndCause::leaving);
}

QCoro::Task<void> CallPageRing::endAndLeave(CallEndCause cause)
{
    const AliveGuard alive = _alive.guard();
    const auto endOverlay = _deps.endOverlayCall;
    const auto leave = _deps.leaveChannel; // a copy: the part may go while it runs
    if (!leave) {
        if (endOverlay)
            endOverlay();
        co_return;
    }
    // The leave is started first: it sends what the call is owed before its first wait, and
    // ending the overlay may take the page and this part with it. A leave that already closed
    // the overlay took the page too.
    auto leaving = leave(cause, CallEndSurface::callScreen);
    if (alive && endOverlay)
        endOverlay();
    co_await std::move(leaving);
}

void CallPageRing::callAgain()
{
    CallAgainRequest request;
    request.callType = _page.args().callType;
    request.chatRoom = _page.args().chatRoom;
    request.participants = _page.args().participants;
    const auto startCall = _deps.startCall;
    if (_deps.endOverlayCall)
        _deps.endOverlayCall();
    if (startCall)
        startCall(request);
}

QCoro::Task<void> CallPageRing::recordVoiceMessage()
{
    const AliveGuard alive = _alive.guard();
    const CallVoiceRecorder& recorder = _deps.recorder;
    if (!_page.record().recordingVoiceMessage) {
        if (!recorder.requestPermission || !recorder.start)
            co_return;
        auto asking = recorder.requestPermission();
        const bool granted = co_await std::move(asking);
        if (!granted || !alive)
            co_return;
        auto starting = recorder.start();
        const bool started = co_await std::move(starting);
        if (started && alive && _page.isMounted())
            _page.update([](CallPageRecord& r) { r.recordingVoiceMessage = true; });
        co_return;
    }
    const QString authorId = _deps.userId.value_or(QString());
    if (_page.isMounted())
        _page.update([](CallPageRecord& r) { r.recordingVoiceMessage = false; });
    if (!recorder.stop)
        co_return;
    auto stopping = recorder.stop();
    const std::optional<QString> path = co_await std::move(stopping);
    if (!alive || !path || path->isEmpty())
        co_return;
    CallVoiceMessage message;
    message.roomId = _page.record().callChatRoomId.value_or(_page.args().chatRoom.id);
    message.authorId = authorId;
    message.filePath = *path;
    message.fileName = path->section(QLatin1Char('/'), -1);
    message.fileSize = recorder.fileSize ? recorder.fileSize(*path) : 0;
    message.durationSeconds = recorder.recordedDurationMs ? recorder.recordedDurationMs() / 1000 : 0;
    message.text = QStringLiteral("🎙️ Audio message");
    try {
        if (_deps.selectRoom) {
            auto selecting = _deps.selectRoom(message.roomId);
            co_await std::move(selecting);
        }
        if (_deps.sendVoiceMessage) {
            auto sending = _deps.sendVoiceMessage(message);
            co_await std::move(sending);
        }
    } catch (const std::exception&) {
        // Not shown: the message is the outbox's to retry; the call closes all the same.
    }
    if (!alive)
        co_return;
    co_await endNoAnswer();
}

} // namespace tolvik
