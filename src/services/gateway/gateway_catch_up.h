#pragma once

#include "models/chat/gateway/inbox_event.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tolvik {

class ChatGateway;
// A gateway's openings and reconnects as connect hooks; the gateway outlives the hook's user.
GatewayConnectHook gatewayOpenings(ChatGateway& gateway);
GatewayConnectHook gatewayReconnects(ChatGateway& gateway);
// A hook that never runs its callback: no account, so no gateway to open.
GatewayConnectHook gatewayNeverConnects();

// The part of a catch-up that does not depend on the event type: runs, spacing,
// spreading, the drain and the queue of held-back events. Shared with the drain
// coroutine so that a catch-up dropped during a fetch never leaves it dangling.
class GatewayCatchUpCore : public std::enable_shared_from_this<GatewayCatchUpCore>
{
public:
    using Fetch = std::function<QCoro::Task<void>()>;
    using ApplyOne = std::function<QCoro::Task<void>()>;
    // Draws a whole number of milliseconds in [0, bound).
    using Random = std::function<qint64(qint64 bound)>;

    GatewayCatchUpCore(Fetch fetch, qint64 minIntervalMs, qint64 jitterMs, Random random);

    // Registers with onConnect; runs at once when asked and not already run.
    void start(const GatewayConnectHook& onConnect, bool catchUpNow);
    void run(bool spread);
    void onEvent(ApplyOne applyOne);
    void dispose();

    bool isDisposed() const { return _disposed; }
    bool isDraining() const { return _inFlight; }
    bool hasPendingTimer() const { return _timer.isActive(); }
    std::size_t queuedEvents() const { return _queue.size(); }

private:
    [[nodiscard]] QCoro::Task<void> drain();
    [[nodiscard]] static QCoro::Task<void> applySafely(ApplyOne applyOne);

    Fetch _fetch;
    qint64 _minIntervalMs;
    qint64 _jitterMs;
    Random _random;
    TimerHandle _timer;
    std::optional<qint64> _lastFetchStartMicros; // monotonic
    std::deque<ApplyOne> _queue;
    bool _inFlight = false;
    bool _rerunRequested = false;
    bool _disposed = false;
    bool _registering = false;
    bool _ranWhileRegistering = false;
    std::function<void()> _releaseConnect;
};

// Refetches a feature's data after every opening of the gateway, spaces and
// spreads those refetches, and holds back live events while a fetch runs so
// they are applied on top of its result.
template<typename E>
class GatewayCatchUp
{
public:
    using Apply = std::function<QCoro::Task<void>(E)>;
    using Fetch = GatewayCatchUpCore::Fetch;
    // Subscribes a sink to the feature's event stream; returns the unsubscriber.
    using EventSource = std::function<std::function<void()>(std::function<void(E)>)>;

    struct Options
    {
        bool catchUpNow = true;
        qint64 jitterMs = 0;
        qint64 minIntervalMs = 0;
        GatewayConnectHook onConnect; // empty: no gateway (signed out), only events and runs asked for
        GatewayCatchUpCore::Random random; // empty: the global generator
    };

    GatewayCatchUp(Apply apply, Fetch fetch, EventSource events, Options options = {})
        : _core(std::make_shared<GatewayCatchUpCore>(std::move(fetch), options.minIntervalMs,
                                                     options.jitterMs, std::move(options.random)))
    {
        if (events) {
            std::weak_ptr<GatewayCatchUpCore> weak = _core;
            _releaseEvents = events([weak, apply = std::move(apply)](E event) {
                if (auto core = weak.lock())
                    core->onEvent([apply, event = std::move(event)]() { return apply(event); });
            });
        }
        _core->start(options.onConnect ? options.onConnect : gatewayNeverConnects(), options.catchUpNow);
    }
    ~GatewayCatchUp() { dispose(); }
    GatewayCatchUp(const GatewayCatchUp&) = delete;
    GatewayCatchUp& operator=(const GatewayCatchUp&) = delete;

    void run(bool spread = false) { _core->run(spread); }

    // Stops for good: a fetch in flight finishes, nothing is applied after it.
    void dispose()
    {
        _core->dispose();
        if (auto release = std::exchange(_releaseEvents, nullptr))
            release();
    }

    const GatewayCatchUpCore& core() const { return *_core; }

private:
    std::shared_ptr<GatewayCatchUpCore> _core;
    std::function<void()> _releaseEvents;
};

// A catch-up over a stream whose events only say that something changed: each
// event and each opening of the gateway refetch; nothing runs at once. The
// refetch may be dropped while it runs, so its coroutine must hold what it uses.
std::unique_ptr<GatewayCatchUp<int>> refetchOnChange(GatewayCatchUpCore::Fetch refetch,
                                                     GatewayCatchUp<int>::EventSource changes,
                                                     GatewayConnectHook onConnect);

} // namespace tolvik
