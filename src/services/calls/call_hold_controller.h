#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

class CallMediaEngine;
class Preferences;

// The one held call that waits to be resumed.
class HoldResumeStore
{
public:
    std::optional<QString> heldSessionId;
    // The id, once; the store is empty after.
    std::optional<QString> consumeHeld() { return std::exchange(heldSessionId, std::nullopt); }
    void clearHeld() { heldSessionId.reset(); }
};

// How the hold controller reaches a call without knowing the call page; the
// call session registry fills them. An empty hook answers as no call would.
struct CallHoldHooks
{
    std::function<CallMediaEngine*(const QString& sessionId)> engineOf;
    // The local camera is on.
    std::function<bool(const QString& sessionId)> cameraOn;
    // The local microphone is muted.
    std::function<bool(const QString& sessionId)> microphoneMuted;
    // Silences (or restores) every remote participant of the session.
    std::function<QCoro::Task<void>(QString sessionId, bool held)> holdAudio;
    // The sessions active in this process.
    std::function<QStringList()> activeSessions;
};

// Puts one call session on hold and back: microphone off, every participant
// at 0, camera off, remote video off, then the "callHeld_" mark, the system
// call UI and the other participants are told.
class CallHoldController
{
public:
    struct Deps
    {
        Preferences& preferences;
        // The signed-in user's id; none writes the mark as "anon".
        std::function<std::optional<QString>()> userId;
        // Tells the system call UI ("tolvik/callkit_hold"), unawaited; empty skips it.
        std::function<QCoro::Task<void>(QString sessionId, bool held)> systemCallUi;
        // Tells the other participants (the "hold" intent), unawaited; empty skips it.
        std::function<QCoro::Task<void>(QString sessionId, bool held)> holdSignal;
    };

    static constexpr const char* kHeldKeyPrefix = "callHeld_";

    explicit CallHoldController(Deps deps);

    void wire(CallHoldHooks hooks) { _hooks = std::move(hooks); }
    HoldResumeStore& resumeStore() { return _resumeStore; }

    // False when the microphone could not be muted: then nothing is held,
    // written or told, and the call stays active.
    [[nodiscard]] QCoro::Task<bool> hold(QString sessionId);
    // Only a held session is resumed; any other is left as it is (false).
    [[nodiscard]] QCoro::Task<bool> resume(QString sessionId);
    [[nodiscard]] QCoro::Task<void> tearDownHeld(QString sessionId);
    // Forgets the hold without touching media or telling anyone.
    void clearOnEnd(const QString& sessionId);
    bool isHeld(const QString& sessionId) const { return _held.contains(sessionId); }
    // The first active session, or none.
    std::optional<QString> activeTolvikSessionId() const;

    QString heldKey(const QString& sessionId) const;

private:
    void notify(const QString& sessionId, bool held);

    Deps _deps;
    CallHoldHooks _hooks;
    HoldResumeStore _resumeStore;
    QSet<QString> _held;
    QHash<QString, bool> _cameraBeforeHold;
    QHash<QString, bool> _micMutedBeforeHold;
    AliveToken _alive;
};

} // namespace tolvik
