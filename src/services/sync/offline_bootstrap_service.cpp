#include "services/sync/offline_bootstrap_service.h"

#include "utils/async/async_errors.h"

#include "core/startup/app_ready_gate.h"
#include "services/sync/sync_registry.h"
#include "services/sync/sync_status_store.h"
#include "services/sync/telemetry.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace offline_bootstrap_detail {

// Named (not anonymous): a coroutine frame of an exported function holds it.
struct BlockingHydrations
{
    int remaining = 0;
    Completer<void> allDone;
};

} // namespace offline_bootstrap_detail

namespace {

[[nodiscard]]
QCoro::Task<void> hydrateBlockingDomain(DomainSync domain, QPointer<SyncStatusStore> status,
                                        std::shared_ptr<offline_bootstrap_detail::BlockingHydrations> state)
{
    co_await OfflineBootstrapService::hydrateWithTimeout(std::move(domain), status);
    if (--state->remaining == 0)
        state->allDone.complete();
}

} // namespace

OfflineBootstrapService::OfflineBootstrapService(SyncRegistry& registry, SyncStatusStore& status)
    : _registry(registry), _status(&status)
{
}

QCoro::Task<void> OfflineBootstrapService::bootstrap()
{
    const qint64 started = Clock::instance().monotonicMicros();
    const std::vector<DomainSync> domains = _registry.all();
    std::vector<DomainSync> blocking;
    std::vector<DomainSync> background;
    for (const DomainSync& domain : domains)
        (domain.blocking ? blocking : background).push_back(domain);

    auto state = std::make_shared<offline_bootstrap_detail::BlockingHydrations>();
    state->remaining = int(blocking.size());
    if (blocking.empty())
        state->allDone.complete();
    for (DomainSync& domain : blocking)
        spawn(hydrateBlockingDomain(std::move(domain), _status, state), "blocking offline hydration");
    try {
        auto allBlocking = withTimeout(state->allDone.task(), kBlockingBudgetMs);
        co_await std::move(allBlocking);
    } catch (...) {
        // Out of time: start-up goes on while the hydrations keep running.
        logCaughtFailure(logCategory("sync"), "waiting for the blocking hydrations", QtDebugMsg);
    }

    for (DomainSync& domain : background)
        spawn(hydrateWithTimeout(std::move(domain), _status), "offline hydration");

    AppReadyGate::instance().markBootstrapComplete();
    Telemetry::recordBootstrapDuration((Clock::instance().monotonicMicros() - started) / 1000);
}

QCoro::Task<void> OfflineBootstrapService::hydrateWithTimeout(DomainSync domain, QPointer<SyncStatusStore> store)
{
    const qint64 started = Clock::instance().monotonicMicros();
    const QString name = domain.name;
    // The bookkeeping must not keep a feature from its own cache: its
    // failures are dropped and hydration goes on.
    try {
        if (store)
            co_await store->markSyncing(name);
    } catch (...) {
        logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as syncing").arg(name));
    }

    std::exception_ptr failure;
    bool timedOut = false;
    try {
        if (!domain.hydrate)
            throw std::logic_error("no hydrate step");
        auto hydration = withTimeout(domain.hydrate(), kHydrateTimeoutMs);
        co_await std::move(hydration);
    } catch (const TimeoutError&) {
        timedOut = true;
    } catch (...) {
        failure = std::current_exception();
    }

    const bool success = !timedOut && !failure;
    try {
        if (success && store) {
            co_await store->markSuccess(name);
        } else if (store) {
            const QString error = timedOut ? QString::fromLatin1(kTimedOutError) : exceptionText(failure);
            co_await store->markError(name, error);
        }
    } catch (...) {
        logCaughtFailure(logCategory("sync"), QStringLiteral("recording the hydration of %1").arg(name));
    }
    Telemetry::recordDomainHydration(name, (Clock::instance().monotonicMicros() - started) / 1000, success);
}

} // namespace tolvik
