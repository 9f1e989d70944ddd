#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class Clock;
class Scheduler;

// Why a call ends.
enum class CallEndCause { hungUp, leaving, remoteEnded, appTerminating };
// Where the end came from.
enum class CallEndSurface { callScreen, minimizedBar, systemCallUi, remoteSignal, timer, orphanSweep };
// What the backend is owed.
enum class CallEndIntent { hangUp, leave, none };
// What a call page releases when it goes without a teardown.
enum class CallDisposeRelease { nothing, ownEngine, strandedEngine };

QString callEndCauseText(CallEndCause cause);
QString callEndSurfaceText(CallEndSurface surface);
QString callEndIntentText(CallEndIntent intent);
// nothing when another page owns the call now; else the page's own engine, else a stranded one.
CallDisposeRelease callDisposeRelease(bool anotherPageOwnsCall, bool holdsEngine, bool registryHoldsEngine);

// What the owner of a call on this device (its call page) offers the teardown.
class CallResources
{
public:
    virtual ~CallResources() = default;
    // Closes the call surfaces and clears the call's per-session state.
    virtual void releaseNow() = 0;
    [[nodiscard]] virtual QCoro::Task<void> releaseMedia() = 0;
    // Work after the call: the after-call check, list refreshes.
    [[nodiscard]] virtual QCoro::Task<void> runFollowUp() = 0;
};

// The leftovers a call leaves on the device, each released by a step of its own; an empty one is
// a step with nothing to do on this platform.
struct CallTeardownArtifacts
{
    std::function<QCoro::Task<void>()> stopRingtone;
    std::function<QCoro::Task<void>(const QString& callId)> dismissSystemCall;
    std::function<QCoro::Task<void>()> stopForegroundService;
    std::function<QCoro::Task<void>()> leavePresence;
    std::function<void(const QString& callId)> dismissIncomingRing;
    std::function<void(const QString& callId)> rememberCallOver;
};

// The one owner of ending a call on this device (one per account): whoever ends a call asks
// here; while a call's teardown runs a second request only repeats the artifact steps. It sends
// the intent owed, releases the artifacts, then the owner's surfaces, media and follow-up, in that
// order; a failed step is traced and the next one runs, and each owner step is bounded (10 s) so
// one that never finishes cannot hold the others back.
class CallTeardownCoordinator
{
public:
    static constexpr qint64 kOwnerStepLimitMs = 10000;

    struct Options
    {
        Scheduler& scheduler;
        Clock& clock;
        // The intents, started and not awaited.
        std::function<QCoro::Task<void>(QString callId)> hangUp;
        std::function<QCoro::Task<void>(QString callId)> leave;
        CallTeardownArtifacts artifacts;
        // Sends the trace queue on; default: the call trace's flush.
        std::function<void()> flushTrace;
    };

    explicit CallTeardownCoordinator(Options options);
    ~CallTeardownCoordinator();
    CallTeardownCoordinator(const CallTeardownCoordinator&) = delete;
    CallTeardownCoordinator& operator=(const CallTeardownCoordinator&) = delete;

    // Records `owner` for the call, replacing an earlier one; an empty id is ignored. A teardown
    // keeps the owner it took until its steps are done.
    void track(const QString& callId, std::shared_ptr<CallResources> owner);
    bool isTracked(const QString& callId) const;
    bool isOwnedBy(const QString& callId, const CallResources* owner) const;
    // Removes the entry only when `owner` is the recorded one (a stale page never removes its successor).
    bool unregisterIfCurrent(const QString& callId, const CallResources* owner);
    bool isEnding(const QString& callId) const;

    [[nodiscard]] QCoro::Task<void> tearDown(CallEndCause cause, QString callId, CallEndSurface surface);
    // The intent owed, started without waiting.
    static CallEndIntent runIntent(CallEndCause cause, const std::function<QCoro::Task<void>(QString)>& hangUp,
                                   const std::function<QCoro::Task<void>(QString)>& leave, const QString& callId);
    // The artifact steps alone (the orphan sweep's too).
    void releaseArtifacts(const QString& callId);
    // Forgets every running teardown and every owner (sign-out).
    void reset();

private:
    struct State;
    [[nodiscard]] QCoro::Task<void> ownerStep(QString step, QString callId, std::function<QCoro::Task<void>()> work);

    Options _options;
    std::shared_ptr<State> _state;
};

} // namespace tolvik
