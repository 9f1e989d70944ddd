#include "services/sync/prefetch_service.h"

#include "utils/async/async_errors.h"

#include "services/sync/sync_cursor_store.h"
#include "services/sync/sync_registry.h"
#include "services/sync/sync_status_store.h"
#include "services/sync/telemetry.h"
#include "utils/async/completer.h"
#include "utils/async/run_with_concurrency.h"
#include "utils/async/semaphore.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QPointer>

namespace tolvik {

struct PrefetchService::State
{
    QPointer<SyncStatusStore> status;
    // The service: a run that outlives it stores nothing more (the status store may outlive it,
    // and its rows and the cursors are the process's, not the account's).
    AliveGuard owner;
    std::shared_ptr<SyncCancelToken> current;
    Semaphore fetchPermits{kMaxFetches};
    std::map<QString, std::shared_ptr<Completer<void>>> inFlight;

    bool mayStore() const { return owner.isAlive(); }
    SyncStatusStore* statusStore() const { return mayStore() ? status.data() : nullptr; }
};

PrefetchService::PrefetchService(SyncRegistry& registry, SyncStatusStore& status)
    : _registry(registry), _state(std::make_shared<State>())
{
    _state->status = &status;
    _state->owner = _alive.guard();
}

PrefetchService::~PrefetchService()
{
    _alive.invalidate();
    if (_removeTeardown)
        _removeTeardown();
    resetForSignOut();
}

int PrefetchService::inFlight() const { return int(_state->inFlight.size()); }

void PrefetchService::resetForSignOut()
{
    if (_state->current)
        _state->current->cancelled = true;
    _state->current.reset();
}

QCoro::Task<void> PrefetchService::prefetchAll()
{
    const std::shared_ptr<State> state = _state;
    if (state->current)
        state->current->cancelled = true;
    auto token = std::make_shared<SyncCancelToken>();
    state->current = token;

    const std::vector<DomainSync> domains = _registry.byPriority();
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
                if (SyncStatusStore* status = state->statusStore())
                    co_await status->markError(domain.name, QStringLiteral("listScopes failed: ")
                                                                + exceptionText(listFailure));
            } catch (...) {
                logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as failed").arg(domain.name));
            }
            continue;
        }
        if (scopes.isEmpty())
            continue;
        try {
            auto run = runWithConcurrency(
                scopes,
                [state, domain, token](const SyncScope& scope) { return prefetchScopeIn(state, domain, scope, token); },
                kMaxFetches);
            co_await std::move(run);
        } catch (...) {
            // Scope runs record their own failures.
            logCaughtFailure(logCategory("sync"), "prefetching a domain's scopes", QtDebugMsg);
        }
    }
}

QCoro::Task<void> PrefetchService::prefetchScope(DomainSync domain, SyncScope scope,
                                                 std::shared_ptr<SyncCancelToken> token)
{
    return prefetchScopeIn(_state, std::move(domain), std::move(scope), std::move(token));
}

QCoro::Task<void> PrefetchService::prefetchScopeIn(std::shared_ptr<State> state, DomainSync domain, SyncScope scope,
                                                   std::shared_ptr<SyncCancelToken> token)
{
    if (token->cancelled)
        co_return;
    const QString name = domain.name;
    const QString scopeId = scope.id;
    const QString key = name + QLatin1Char(':') + scopeId;
    if (auto running = state->inFlight.find(key); running != state->inFlight.end()) {
        auto earlier = running->second->task();
        try {
            co_await std::move(earlier);
        } catch (...) {
            // The earlier run of this scope records its own outcome.
            logCaughtFailure(logCategory("sync"), "waiting for a scope's earlier run", QtDebugMsg);
        }
        co_return;
    }
    auto done = std::make_shared<Completer<void>>();
    state->inFlight.emplace(key, done);
    const qint64 started = Clock::instance().monotonicMicros();

    bool permitTaken = false;
    bool fresh = false;
    std::exception_ptr failure;
    try {
        std::optional<SyncCursor> cursor = co_await SyncCursorStore::read(name, scopeId);
        const Instant now = Clock::instance().now();
        fresh = cursor && cursor->lastSyncedAt && now.millisSince(*cursor->lastSyncedAt) < kFreshForMs;
        if (!fresh) {
            co_await state->fetchPermits.acquire();
            permitTaken = true;
            if (!token->cancelled) {
                try {
                    if (SyncStatusStore* status = state->statusStore())
                        co_await status->markSyncing(name);
                } catch (...) {
                    logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as syncing").arg(name));
                }
                if (!domain.fetchDelta)
                    throw std::logic_error("no fetchDelta step");
                DeltaResult result = co_await domain.fetchDelta(scope, cursor);
                // The account's stores may be gone with the service: the delta is dropped.
                if (domain.applyDelta && state->mayStore())
                    co_await domain.applyDelta(std::move(result.items));
                if (result.nextCursor && state->mayStore())
                    co_await SyncCursorStore::write(name, scopeId, *result.nextCursor);
                try {
                    if (SyncStatusStore* status = state->statusStore())
                        co_await status->markSuccess(name);
                } catch (...) {
                    logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as synced").arg(name));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (permitTaken)
        state->fetchPermits.release();

    // A skip for freshness counts as success; a fetch counts unless this run was overtaken.
    bool success = fresh || !token->cancelled;
    if (failure) {
        success = false;
        try {
            if (SyncStatusStore* status = state->statusStore())
                co_await status->markError(name, exceptionText(failure));
        } catch (...) {
            logCaughtFailure(logCategory("sync"), QStringLiteral("marking %1 as failed").arg(name));
        }
    }

    state->inFlight.erase(key);
    done->complete();
    Telemetry::recordPrefetch(name, scopeId, (Clock::instance().monotonicMicros() - started) / 1000, success);
}

} // namespace tolvik
