#pragma once

#include "services/sync/domain_sync.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace tolvik {

class AccountSession;
class Semaphore;
class SyncRegistry;
class SyncStatusStore;
template<typename T>
class Completer;

// A prefetch run's stop flag; a newer run sets it on the older one.
struct SyncCancelToken
{
    bool cancelled = false;
};

// Walks the sync domains in priority order and fetches one page per scope.
// Scopes fetched successfully within the last minute are skipped; at most
// three fetches of all runs are under way at once; two runs of the same scope
// never overlap. Never throws: failures become status rows and telemetry.
class PrefetchService
{
public:
    static constexpr qint64 kFreshForMs = 60'000;
    static constexpr int kMaxFetches = 3;

    PrefetchService(SyncRegistry& registry, SyncStatusStore& status);
    // The session's, over its registry; its run stops with the sync engine at sign-out.
    static PrefetchService& of(AccountSession& session);
    // A run under way starts nothing more and finishes the fetches it started on its own, storing
    // no cursor or status row for them.
    ~PrefetchService();
    PrefetchService(const PrefetchService&) = delete;
    PrefetchService& operator=(const PrefetchService&) = delete;

    // Cancels the previous run, then walks every domain; finishes when done or
    // when a newer run cancelled this one.
    [[nodiscard]] QCoro::Task<void> prefetchAll();
    [[nodiscard]]
    QCoro::Task<void> prefetchScope(DomainSync domain, SyncScope scope, std::shared_ptr<SyncCancelToken> token);

    // Sign-out: the run under way starts no further domain or scope.
    void resetForSignOut();

    // Scope runs now under way (their keys: "<domain>:<scope id>").
    int inFlight() const;

private:
    struct State;
    [[nodiscard]] static QCoro::Task<void> prefetchScopeIn(std::shared_ptr<State> state, DomainSync domain,
                                                           SyncScope scope, std::shared_ptr<SyncCancelToken> token);

    SyncRegistry& _registry;
    // Shared with the runs under way, which may outlive the service.
    std::shared_ptr<State> _state;
    std::function<void()> _removeTeardown;
    AliveToken _alive;
};

} // namespace tolvik
