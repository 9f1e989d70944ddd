#include "services/calls/call_hold_controller.h"

#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_engine.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

namespace {

const QLoggingCategory& callHoldLog() { return logCategory("calls.hold"); }

bool askHoldHook(const std::function<bool(const QString&)>& hook, const QString& sessionId)
{
    if (!hook)
        return false;
    try {
        return hook(sessionId);
    } catch (...) {
        logCaughtFailure(callHoldLog(), "asking a call's local media state", QtDebugMsg);
        return false;
    }
}

} // namespace

CallHoldController::CallHoldController(Deps deps) : _deps(std::move(deps)) {}

QString CallHoldController::heldKey(const QString& sessionId) const
{
    std::optional<QString> user;
    if (_deps.userId)
        user = _deps.userId();
    const QString owner = user && !user->isEmpty() ? *user : QStringLiteral("anon");
    return QString::fromLatin1(kHeldKeyPrefix) + owner + QLatin1Char('_') + sessionId;
}

std::optional<QString> CallHoldController::activeTolvikSessionId() const
{
    if (!_hooks.activeSessions)
        return std::nullopt;
    const QStringList active = _hooks.activeSessions();
    if (active.isEmpty())
        return std::nullopt;
    return active.first();
}

void CallHoldController::notify(const QString& sessionId, bool held)
{
    if (_deps.systemCallUi)
        spawn(_deps.systemCallUi(sessionId, held), "telling the system call UI of a hold");
    if (_deps.holdSignal)
        spawn(_deps.holdSignal(sessionId, held), "telling the other participants of a hold");
}

QCoro::Task<bool> CallHoldController::hold(QString sessionId)
{
    const AliveGuard self = _alive.guard();
    CallMediaEngine* engine = _hooks.engineOf ? _hooks.engineOf(sessionId) : nullptr;
    if (engine) {
        const bool cameraOn = askHoldHook(_hooks.cameraOn, sessionId);
        const bool micMuted = askHoldHook(_hooks.microphoneMuted, sessionId);
        const QPointer<CallMediaEngine> alive(engine);
        // A held call must never keep a live microphone: when muting fails the call stays active.
        const bool muted = co_await engine->setMicrophoneOn(false);
        if (!self)
            co_return false;
        if (!muted) {
            CallTraceOptions options;
            options.callId = sessionId;
            options.level = TraceLevel::error;
            options.errorCode = TraceErrorCode::media;
            options.errorMessage = QStringLiteral("microphone could not be muted");
            traceCall(QStringLiteral("media"), QStringLiteral("hold failed: the microphone stayed live"),
                      std::move(options));
            co_return false;
        }
        _cameraBeforeHold.insert(sessionId, cameraOn);
        _micMutedBeforeHold.insert(sessionId, micMuted);
        try {
            if (_hooks.holdAudio)
                co_await _hooks.holdAudio(sessionId, true);
            if (!self)
                co_return false;
            if (alive) {
                co_await alive->setCameraOn(false);
                if (alive)
                    co_await alive->setRemoteVideoEnabled(false);
            }
        } catch (...) {
            logCaughtFailure(callHoldLog(), "silencing a held call");
        }
        if (!self)
            co_return false;
    }
    _held.insert(sessionId);
    try {
        _deps.preferences.setBool(heldKey(sessionId), true);
    } catch (...) {
        logCaughtFailure(callHoldLog(), "marking a held call", QtDebugMsg);
    }
    notify(sessionId, true);
    co_return true;
}

QCoro::Task<bool> CallHoldController::resume(QString sessionId)
{
    // Only a held call comes back: resuming any other would turn its microphone on.
    if (!_held.contains(sessionId))
        co_return false;
    CallMediaEngine* engine = _hooks.engineOf ? _hooks.engineOf(sessionId) : nullptr;
    const bool micMuted = _micMutedBeforeHold.value(sessionId, false);
    const bool cameraOn = _cameraBeforeHold.value(sessionId, false);
    const AliveGuard self = _alive.guard();
    if (engine) {
        const QPointer<CallMediaEngine> alive(engine);
        try {
            bool going = true;
            if (!micMuted)
                going = co_await engine->setMicrophoneOn(true);
            if (going && _hooks.holdAudio && self)
                co_await _hooks.holdAudio(sessionId, false);
            if (going && alive && cameraOn)
                going = co_await alive->setCameraOn(true);
            if (going && alive)
                co_await alive->setRemoteVideoEnabled(true);
        } catch (...) {
            logCaughtFailure(callHoldLog(), "restoring a held call");
        }
        if (!self)
            co_return false;
    }
    _cameraBeforeHold.remove(sessionId);
    _micMutedBeforeHold.remove(sessionId);
    _held.remove(sessionId);
    try {
        _deps.preferences.remove(heldKey(sessionId));
    } catch (...) {
        logCaughtFailure(callHoldLog(), "unmarking a resumed call", QtDebugMsg);
    }
    notify(sessionId, false);
    co_return true;
}

QCoro::Task<void> CallHoldController::tearDownHeld(QString sessionId)
{
    const AliveGuard self = _alive.guard();
    if (CallMediaEngine* engine = _hooks.engineOf ? _hooks.engineOf(sessionId) : nullptr) {
        try {
            co_await engine->leave();
        } catch (...) {
            logCaughtFailure(callHoldLog(), "leaving a held call");
        }
    }
    if (self)
        clearOnEnd(sessionId);
}

void CallHoldController::clearOnEnd(const QString& sessionId)
{
    _cameraBeforeHold.remove(sessionId);
    _micMutedBeforeHold.remove(sessionId);
    _held.remove(sessionId);
    try {
        _deps.preferences.remove(heldKey(sessionId));
    } catch (...) {
        logCaughtFailure(callHoldLog(), "unmarking an ended call", QtDebugMsg);
    }
}

} // namespace tolvik
