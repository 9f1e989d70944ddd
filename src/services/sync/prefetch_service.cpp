#include "services/sync/prefetch_service.h"

#include "utils/async/async_errors.h"

#include "services/sync/run_with_concurrency.h"
#include "services/sync/semaphore.h"
#include "services/sync/sync_cursor_store.h"
#include "services/sync/sync_registry.h"
#include "services/sync/sync_status_store.h"
#include "services/sync/telemetry.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

namespace tolvik {

PrefetchService& PrefetchService::instance()
{
    static PrefetchService service;
    return service;
}

PrefetchService::PrefetchService(SyncRegistry* registry)
    : _registry(registry ? registry : &SyncRegistry::instance()), _fetchPermits(std::make_unique<Semaphore>(kMaxFetches))
{
}

PrefetchService::~PrefetchService() = default;

void PrefetchService::resetForSignOut()
{
    if (_current)
        _current->cancelled = true;
    _current.reset();
}

QCoro::Task<void> PrefetchService::prefetchAll()
{
    if (_current)
        _current->cancelled = true;
    auto token = std::make_shared<SyncCancelToken>();
    _current = token;

    const std::vector<DomainSync> domains = _registry->byPriority();
    for (const DomainSync& domain : domains) {
        if (token->cancelled)
            co_return;
        QList<SyncScope> scopes;
        std::exception_ptr listFailure;
        try {
            if (!domain.listScopes)
                throw std::logic_error("no listScopes step");
            scopes = co_await domain.listScopes();
        } catch (...) {
            listFailure = std::current_exception();
        }
        if (listFailure) {
            try {
                co_await SyncStatusStore::markError(domain.name,
                                                    QStringLiteral("listScopes failed: ") + exceptionText(listFailure));
            } catch (...) {
                logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as failed").arg(domain.name));
            }
            continue;
        }
        if (scopes.isEmpty())
            continue;
        try {
            auto run = runWithConcurrency(
                scopes, [this, domain, token](const SyncScope& scope) { return prefetchScope(domain, scope, token); },
                kMaxFetches);
            co_await std::move(run);
        } catch (...) {
            // Scope runs record their own failures.
        }
    }
}

QCoro::Task<void> PrefetchService::prefetchScope(DomainSync domain, SyncScope scope,
                                                 std::shared_ptr<SyncCancelToken> token)
{
    if (token->cancelled)
        co_return;
    const QString name = domain.name;
    const QString scopeId = scope.id;
    const QString key = name + QLatin1Char(':') + scopeId;
    if (auto running = _inFlight.find(key); running != _inFlight.end()) {
        auto earlier = running->second->task();
        try {
            co_await std::move(earlier);
        } catch (...) {
            // The earlier run of this scope records its own outcome.
        }
        co_return;
    }
    auto done = std::make_shared<Completer<void>>();
    _inFlight.emplace(key, done);
    const qint64 started = Clock::instance().monotonicMicros();

    bool permitTaken = false;
    bool fresh = false;
    std::exception_ptr failure;
    try {
        std::optional<SyncCursor> cursor = co_await SyncCursorStore::read(name, scopeId);
        const Instant now = Clock::instance().now();
        fresh = cursor && cursor->lastSyncedAt && now.millisSince(*cursor->lastSyncedAt) < kFreshForMs;
        if (!fresh) {
            co_await _fetchPermits->acquire();
            permitTaken = true;
            if (!token->cancelled) {
                try {
                    co_await SyncStatusStore::markSyncing(name);
                } catch (...) {
                    logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as syncing").arg(name));
                }
                if (!domain.fetchDelta)
                    throw std::logic_error("no fetchDelta step");
                DeltaResult result = co_await domain.fetchDelta(scope, cursor);
                if (domain.applyDelta)
                    co_await domain.applyDelta(std::move(result.items));
                if (result.nextCursor)
                    co_await SyncCursorStore::write(name, scopeId, *result.nextCursor);
                try {
                    co_await SyncStatusStore::markSuccess(name);
                } catch (...) {
                    logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as synced").arg(name));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (permitTaken)
        _fetchPermits->release();

    // A skip for freshness counts as success; a fetch counts unless this run was overtaken.
    bool success = fresh || !token->cancelled;
    if (failure) {
        success = false;
        try {
            co_await SyncStatusStore::markError(name, exceptionText(failure));
        } catch (...) {
            logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as failed").arg(name));
        }
    }

    _inFlight.erase(key);
    done->complete();
    Telemetry::recordPrefetch(name, scopeId, (Clock::instance().monotonicMicros() - started) / 1000, success);
}

} // namespace tolvik
