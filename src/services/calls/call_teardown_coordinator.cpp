#include "services/calls/call_teardown_coordinator.h"

#include "core/calls/call_id.h"
#include "services/calls/call_trace.h"
#include "utils/async/async_errors.h"
#include "utils/async/with_timeout.h"
#include "utils/time/clock.h"

#include <exception>

namespace tolvik {

namespace {

QString failureText(const std::exception_ptr& error)
{
    return exceptionText(error, QStringLiteral("unknown failure"));
}

void traceStepFailure(const QString& step, const QString& callId, const QString& detail)
{
    CallTraceOptions options;
    options.callId = callId;
    options.level = TraceLevel::warn;
    options.fields = Json{{"detail", detail.toStdString()}};
    traceCall(QStringLiteral("cleanup"), QStringLiteral("teardown step failed: ") + step, std::move(options));
}

void plainStep(const QString& step, const QString& callId, const std::function<void()>& work)
{
    if (!work)
        return;
    try {
        work();
    } catch (...) {
        traceStepFailure(step, callId, failureText(std::current_exception()));
    }
}

// Runs `work` to its end and traces a failure, whenever it comes.
QCoro::Task<void> detachedRun(QString step, QString callId, std::function<QCoro::Task<void>()> work)
{
    std::exception_ptr error;
    try {
        co_await work();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        traceStepFailure(step, callId, failureText(error));
}

void detachedStep(const QString& step, const QString& callId, std::function<QCoro::Task<void>()> work)
{
    if (!work)
        return;
    static_cast<void>(detachedRun(step, callId, std::move(work)));
}

QCoro::Task<void> intentRun(CallEndIntent intent, QCoro::Task<void> sent)
{
    std::exception_ptr error;
    try {
        co_await std::move(sent);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        CallTraceOptions options;
        options.level = TraceLevel::warn;
        options.fields = Json{{"detail", failureText(error).toStdString()}};
        traceCall(QStringLiteral("leave"),
                  callEndIntentText(intent) + QStringLiteral(" failed: the reconciler owns the fallback"),
                  std::move(options));
    }
}

} // namespace

QString callEndCauseText(CallEndCause cause)
{
    switch (cause) {
    case CallEndCause::hungUp:
        return QStringLiteral("hung_up");
    case CallEndCause::leaving:
        return QStringLiteral("leaving");
    case CallEndCause::remoteEnded:
        return QStringLiteral("remote_ended");
    case CallEndCause::appTerminating:
        return QStringLiteral("app_terminating");
    }
    return QStringLiteral("leaving");
}

QString callEndSurfaceText(CallEndSurface surface)
{
    switch (surface) {
    case CallEndSurface::callScreen:
        return QStringLiteral("call_screen");
    case CallEndSurface::minimizedBar:
        return QStringLiteral("minimized_bar");
    case CallEndSurface::systemCallUi:
        return QStringLiteral("system_call_ui");
    case CallEndSurface::remoteSignal:
        return QStringLiteral("remote_signal");
    case CallEndSurface::timer:
        return QStringLiteral("timer");
    case CallEndSurface::orphanSweep:
        return QStringLiteral("orphan_sweep");
    }
    return QStringLiteral("call_screen");
}

QString callEndIntentText(CallEndIntent intent)
{
    switch (intent) {
    case CallEndIntent::hangUp:
        return QStringLiteral("hangUp");
    case CallEndIntent::leave:
        return QStringLiteral("leave");
    case CallEndIntent::none:
        return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

CallDisposeRelease callDisposeRelease(bool anotherPageOwnsCall, bool holdsEngine, bool registryHoldsEngine)
{
    if (anotherPageOwnsCall)
        return CallDisposeRelease::nothing;
    if (holdsEngine)
        return CallDisposeRelease::ownEngine;
    return registryHoldsEngine ? CallDisposeRelease::strandedEngine : CallDisposeRelease::nothing;
}

struct CallTeardownCoordinator::State
{
    bool alive = true;
    // The running teardowns, each with the claim that may end it (a reset lets a new one claim).
    QHash<QString, quint64> ending;
    quint64 nextClaim = 0;
    QHash<QString, std::shared_ptr<CallResources>> owners;
};

CallTeardownCoordinator::CallTeardownCoordinator(Options options)
    : _options(std::move(options)), _state(std::make_shared<State>())
{
    if (!_options.flushTrace)
        _options.flushTrace = [] { flushCallTrace(); };
}

CallTeardownCoordinator::~CallTeardownCoordinator()
{
    _state->alive = false;
}

void CallTeardownCoordinator::track(const QString& callId, std::shared_ptr<CallResources> owner)
{
    const QString id = CallId::canonical(callId);
    if (id.isEmpty() || !owner)
        return;
    _state->owners.insert(id, std::move(owner));
}

bool CallTeardownCoordinator::isTracked(const QString& callId) const
{
    return _state->owners.contains(CallId::canonical(callId));
}

bool CallTeardownCoordinator::isOwnedBy(const QString& callId, const CallResources* owner) const
{
    const auto found = _state->owners.constFind(CallId::canonical(callId));
    return found != _state->owners.constEnd() && found->get() == owner;
}

bool CallTeardownCoordinator::unregisterIfCurrent(const QString& callId, const CallResources* owner)
{
    if (!isOwnedBy(callId, owner))
        return false;
    _state->owners.remove(CallId::canonical(callId));
    return true;
}

bool CallTeardownCoordinator::isEnding(const QString& callId) const
{
    return _state->ending.contains(CallId::canonical(callId));
}

void CallTeardownCoordinator::reset()
{
    _state->ending.clear();
    _state->owners.clear();
}

CallEndIntent CallTeardownCoordinator::runIntent(CallEndCause cause,
                                                 const std::function<QCoro::Task<void>(QString)>& hangUp,
                                                 const std::function<QCoro::Task<void>(QString)>& leave,
                                                 const QString& callId)
{
    CallEndIntent intent = CallEndIntent::leave;
    if (callId.isEmpty() || cause == CallEndCause::remoteEnded)
        intent = CallEndIntent::none;
    else if (cause == CallEndCause::hungUp)
        intent = CallEndIntent::hangUp;
    const std::function<QCoro::Task<void>(QString)>& operation = intent == CallEndIntent::hangUp ? hangUp : leave;
    if (intent != CallEndIntent::none && operation)
        static_cast<void>(intentRun(intent, operation(callId)));
    return intent;
}

void CallTeardownCoordinator::releaseArtifacts(const QString& callId)
{
    const CallTeardownArtifacts& artifacts = _options.artifacts;
    detachedStep(QStringLiteral("ringtone"), callId, artifacts.stopRingtone);
    if (artifacts.dismissSystemCall)
        detachedStep(QStringLiteral("callkit"), callId,
                     [dismiss = artifacts.dismissSystemCall, callId] { return dismiss(callId); });
    detachedStep(QStringLiteral("foreground_service"), callId, artifacts.stopForegroundService);
    detachedStep(QStringLiteral("presence"), callId, artifacts.leavePresence);
    if (artifacts.dismissIncomingRing)
        plainStep(QStringLiteral("ring"), callId, [&] { artifacts.dismissIncomingRing(callId); });
    if (artifacts.rememberCallOver)
        plainStep(QStringLiteral("call_over"), callId, [&] { artifacts.rememberCallOver(callId); });
}

QCoro::Task<void> CallTeardownCoordinator::ownerStep(QString step, QString callId,
                                                     std::function<QCoro::Task<void>()> work)
{
    // Bounded on the injected scheduler: a step that never ends is a failed step, and the next runs.
    Completer<void> completer;
    static_cast<void>(detail::forwardToCompleter<void>(work(), completer));
    TimerHandle timer;
    if (!completer.isDone())
        timer = _options.scheduler.singleShot(kOwnerStepLimitMs, [completer]() mutable {
            completer.fail(TimeoutError(kOwnerStepLimitMs));
        });
    const detail::TimeoutTimerGuard cancelTimer(std::move(timer));
    std::exception_ptr error;
    try {
        co_await completer.task();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        traceStepFailure(step, callId, failureText(error));
}

QCoro::Task<void> CallTeardownCoordinator::tearDown(CallEndCause cause, QString callId, CallEndSurface surface)
{
    const QString id = CallId::canonical(callId);
    const std::shared_ptr<State> state = _state;
    if (state->ending.contains(id)) {
        CallTraceOptions options;
        options.callId = id;
        options.fields = Json{{"surface", callEndSurfaceText(surface).toStdString()}};
        traceCall(QStringLiteral("end"), QStringLiteral("teardown ignored: this call is already ending"),
                  std::move(options));
        releaseArtifacts(id);
        co_return;
    }
    const quint64 claim = ++state->nextClaim;
    state->ending.insert(id, claim);
    const qint64 startedMicros = _options.clock.monotonicMicros();
    const std::shared_ptr<CallResources> owner = state->owners.take(id);
    {
        CallTraceOptions options;
        options.callId = id;
        options.fields = Json{{"cause", callEndCauseText(cause).toStdString()},
                              {"surface", callEndSurfaceText(surface).toStdString()},
                              {"tracked", owner != nullptr}};
        traceCall(QStringLiteral("end"), QStringLiteral("teardown claimed"), std::move(options));
    }

    plainStep(QStringLiteral("intent"), id, [&] {
        const CallEndIntent intent = runIntent(cause, _options.hangUp, _options.leave, id);
        CallTraceOptions options;
        options.callId = id;
        options.fields = Json{{"cause", callEndCauseText(cause).toStdString()}};
        const QString message = intent == CallEndIntent::hangUp ? QStringLiteral("call hung up")
                              : intent == CallEndIntent::leave  ? QStringLiteral("seat released")
                                                                : QStringLiteral("no intent owed");
        traceCall(QStringLiteral("leave"), message, std::move(options));
    });
    releaseArtifacts(id);
    if (owner) {
        plainStep(QStringLiteral("release_now"), id, [&] { owner->releaseNow(); });
        auto callback = [owner] { return owner->releaseMedia(); };
        co_await ownerStep(QStringLiteral("release_media"), id, std::move(callback));
        if (!state->alive)
            co_return;
        if (cause != CallEndCause::appTerminating) {
            auto job = [owner] { return owner->runFollowUp(); };
            co_await ownerStep(QStringLiteral("follow_up"), id, std::move(job));
            if (!state->alive)
                co_return;
        }
    }
    CallTraceOptions done;
    done.callId = id;
    done.step = QStringLiteral("teardown");
    done.durationMs = static_cast<double>((_options.clock.monotonicMicros() - startedMicros) / 1000);
    traceCall(QStringLiteral("end"), QStringLiteral("teardown done"), std::move(done));
    if (state->ending.value(id) == claim)
        state->ending.remove(id);
    _options.flushTrace();
}

} // namespace tolvik
