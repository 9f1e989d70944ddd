#include "services/gateway/gateway_catch_up.h"

#include "services/gateway/chat_gateway_guard.h"
#include "utils/async/spawn.h"

#include <QRandomGenerator>

namespace tolvik {

GatewayCatchUpCore::GatewayCatchUpCore(Fetch fetch, qint64 minIntervalMs, qint64 jitterMs, Random random)
    : _fetch(std::move(fetch)), _minIntervalMs(minIntervalMs), _jitterMs(jitterMs), _random(std::move(random))
{
    if (!_random)
        _random = [](qint64 bound) { return static_cast<qint64>(QRandomGenerator::global()->bounded(static_cast<double>(bound))); };
}

void GatewayCatchUpCore::start(const GatewayConnectHook& onConnect, bool catchUpNow)
{
    std::weak_ptr<GatewayCatchUpCore> weak = weak_from_this();
    _registering = true;
    auto release = onConnect([weak] {
        auto core = weak.lock();
        if (!core)
            return;
        if (core->_registering) {
            // The gateway is already open: this first run is not spread.
            core->_ranWhileRegistering = true;
            core->run(false);
        } else {
            core->run(true);
        }
    });
    _registering = false;
    _releaseConnect = std::move(release);
    if (catchUpNow && !_ranWhileRegistering)
        run(false);
}

void GatewayCatchUpCore::run(bool spread)
{
    if (_disposed)
        return;
    if (_inFlight) {
        _rerunRequested = true;
        return;
    }
    if (_timer.isActive())
        return;
    qint64 delayMs = 0;
    if (_lastFetchStartMicros) {
        const qint64 sinceMs = (Clock::instance().monotonicMicros() - *_lastFetchStartMicros) / 1000;
        delayMs = std::max<qint64>(0, _minIntervalMs - sinceMs);
    }
    if (spread && _jitterMs > 0)
        delayMs += _random(_jitterMs);
    if (delayMs > 0) {
        std::weak_ptr<GatewayCatchUpCore> weak = weak_from_this();
        _timer = Scheduler::instance().singleShot(delayMs, [weak] {
            if (auto core = weak.lock()) {
                core->_timer = TimerHandle();
                core->run(false);
            }
        });
        return;
    }
    _inFlight = true;
    spawn(drain(), "gateway catch-up");
}

void GatewayCatchUpCore::onEvent(ApplyOne applyOne)
{
    if (_disposed)
        return;
    if (_inFlight) {
        _queue.push_back(std::move(applyOne));
        return;
    }
    spawn(applySafely(std::move(applyOne)), "gateway catch-up apply");
}

void GatewayCatchUpCore::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _timer.cancel();
    _timer = TimerHandle();
    _queue.clear();
    if (auto release = std::exchange(_releaseConnect, nullptr))
        runGatewayGuarded("catch-up connect release", release);
}

QCoro::Task<void> GatewayCatchUpCore::applySafely(ApplyOne applyOne)
{
    try {
        co_await applyOne();
    } catch (...) {
        reportGatewayError("catch-up apply", std::current_exception());
    }
}

QCoro::Task<void> GatewayCatchUpCore::drain()
{
    // Keeps the core alive while a fetch or an apply is awaited.
    auto self = shared_from_this();
    const bool spaced = _minIntervalMs > 0;
    while (!_disposed) {
        _rerunRequested = false;
        _lastFetchStartMicros = Clock::instance().monotonicMicros();
        try {
            co_await _fetch();
        } catch (...) {
            reportGatewayError("catch-up fetch", std::current_exception());
        }
        // An opening during the fetch: fetch again before applying anything.
        if (!spaced && _rerunRequested)
            continue;
        while (!_queue.empty() && !_disposed && (spaced || !_rerunRequested)) {
            auto next = std::move(_queue.front());
            _queue.pop_front();
            co_await applySafely(std::move(next));
        }
        if (spaced || !_rerunRequested)
            break;
    }
    _inFlight = false;
    if (spaced && _rerunRequested && !_disposed) {
        _rerunRequested = false;
        run(false);
    }
}

std::unique_ptr<GatewayCatchUp<int>> refetchOnChange(GatewayCatchUpCore::Fetch refetch,
                                                     GatewayCatchUp<int>::EventSource changes,
                                                     GatewayConnectHook onConnect)
{
    GatewayCatchUp<int>::Options options;
    options.catchUpNow = false;
    options.onConnect = std::move(onConnect);
    GatewayCatchUp<int>::Apply onTick = [refetch](int) { return refetch(); };
    return std::make_unique<GatewayCatchUp<int>>(std::move(onTick), std::move(refetch), std::move(changes),
                                                 std::move(options));
}

} // namespace tolvik
