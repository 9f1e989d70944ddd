#pragma once

#include "core/calls/call_handoff_rules.h"
#include "models/calls/call_deltas.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"
#include "utils/async/alive_token.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallSignalListener;
class CallStateSyncService;
class Preferences;
class SystemCallManager;
enum class CallEndCause;

// Keys in insertion order, at most `capacity`: a new key beyond it drops the oldest.
class BoundedKeySet
{
public:
    explicit BoundedKeySet(int capacity) : _capacity(capacity) {}
    // True when the key was new (it is kept now).
    bool insert(const QString& key);
    bool contains(const QString& key) const { return _keys.contains(key); }
    int length() const { return static_cast<int>(_order.size()); }

private:
    int _capacity;
    QSet<QString> _keys;
    std::deque<QString> _order;
};

// The system calls this device ended itself (canonical ids, the 16 latest).
class SelfEndedCallGuard : public BoundedKeySet
{
public:
    SelfEndedCallGuard() : BoundedKeySet(16) {}
};

// "calls.joined_elsewhere" replays: session id "#" seq, the 64 latest.
class JoinedElsewhereDedupe
{
public:
    bool isNew(const QString& sessionId, qint64 seq) { return _keys.insert(sessionId + u'#' + QString::number(seq)); }
    int length() const { return _keys.length(); }

private:
    BoundedKeySet _keys{64};
};

// A ring that expired counts as missed once per session.
class MissedCallGuard
{
public:
    bool claim(const QString& sessionId)
    {
        if (_claimed.contains(sessionId))
            return false;
        _claimed.insert(sessionId);
        return true;
    }

private:
    QSet<QString> _claimed;
};

namespace RingDeadline {
inline constexpr qint64 kDefaultMs = 45'000;
// The time left until the expiry when it lies ahead, else 45 s.
qint64 remainingMs(const std::optional<Instant>& expiry, Instant now);
} // namespace RingDeadline

// Ending a call this device placed and nobody answered must also cancel its ring (not for a remote end).
bool owesCancelOnEnd(CallEndCause cause, bool placedHere, const QString& sessionId, bool answered);

// While a ring is up, follows "calls.session" of its call and offers a dismissal when the call
// moved to a state that ends the ring here. The ring owner decides whether to take it.
class MultiDeviceRingWatcher
{
public:
    using Remover = std::function<void()>;
    using EventSource = std::function<Remover(std::function<void(const QString& kind, const Json& data)>)>;

    explicit MultiDeviceRingWatcher(EventSource events) : _events(std::move(events)) {}
    ~MultiDeviceRingWatcher() { cleanup(); }
    MultiDeviceRingWatcher(const MultiDeviceRingWatcher&) = delete;
    MultiDeviceRingWatcher& operator=(const MultiDeviceRingWatcher&) = delete;

    void watch(const QString& sessionId, std::function<void(const QString& status)> dismiss);
    void cleanup();
    bool isWatching(const QString& sessionId) const { return _watched.contains(sessionId); }
    void onEvent(const QString& kind, const Json& data);

    static bool shouldDismissRingForStatus(const std::optional<QString>& status);

private:
    EventSource _events;
    QHash<QString, std::function<void(const QString&)>> _watched;
    Remover _subscription;
};

// Releases a call active on this device when the same account joined it on another one
// ("calls.joined_elsewhere"): replays (the same session and seq) and this device's own joins do
// nothing, and the call screens hear the end of the call.
class CallJoinedElsewhereWatcher
{
public:
    struct Ports
    {
        MultiDeviceRingWatcher::EventSource events;
        // Whether the call (canonical id) is active here.
        std::function<bool(const QString& callId)> activeHere;
        // This installation's device id; empty when it cannot be read.
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<void(const QString& callId)> signalCallEnded;
    };

    explicit CallJoinedElsewhereWatcher(Ports ports) : _ports(std::move(ports)) {}
    ~CallJoinedElsewhereWatcher() { stop(); }
    CallJoinedElsewhereWatcher(const CallJoinedElsewhereWatcher&) = delete;
    CallJoinedElsewhereWatcher& operator=(const CallJoinedElsewhereWatcher&) = delete;

    void start();
    void stop();
    bool isStarted() const { return static_cast<bool>(_subscription); }
    void onEvent(const QString& kind, const Json& data);
    void release(const QString& callId, const QString& via);

    static bool shouldReleaseCall(const std::optional<QString>& joinedBy, const QString& thisDevice);

private:
    [[nodiscard]] QCoro::Task<void> releaseIfElsewhere(QString callId, std::optional<QString> joinedBy);

    Ports _ports;
    JoinedElsewhereDedupe _dedupe;
    MultiDeviceRingWatcher::Remover _subscription;
    AliveToken _alive;
};

// Routes one account's realtime call signals: busy signals (once per "signal_id") to the shell's
// callback with the user's high-water seq kept, ended or handled-elsewhere deltas and live
// phases to the ring owner.
class CallListenerBootstrap
{
public:
    using SignalCallback = std::function<void(const CallSignal&)>;

    CallListenerBootstrap(CallStateSyncService& state, CallSignalListener& signalListener, Preferences& preferences,
                          std::function<SystemCallManager*()> ringOwner);
    ~CallListenerBootstrap();
    CallListenerBootstrap(const CallListenerBootstrap&) = delete;
    CallListenerBootstrap& operator=(const CallListenerBootstrap&) = delete;

    // A second start for the same user only replaces the callback.
    void start(SignalCallback callback, const QString& userId);
    void stop();
    bool isStarted() const { return _userId.has_value(); }

    void handleSignal(const CallSignal& signal);
    void handleStateDelta(const CallStateDelta& delta);
    void handlePhaseDelta(const CallPhaseDelta& delta);

    static bool phaseSilencesTheRing(const QString& status);

private:
    void advanceWatermark(qint64 seq);

    CallStateSyncService& _state;
    CallSignalListener& _signalListener;
    Preferences& _preferences;
    std::function<SystemCallManager*()> _ringOwner;
    std::optional<QString> _userId;
    SignalCallback _callback;
    BoundedSignalDedup _dedup;
    QList<QMetaObject::Connection> _connections;
};

} // namespace tolvik
