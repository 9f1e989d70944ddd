#pragma once

#include "services/sync/domain_sync.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <map>
#include <memory>

namespace tolvik {

class Semaphore;
class SyncRegistry;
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

    static PrefetchService& instance();
    explicit PrefetchService(SyncRegistry* registry = nullptr);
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
    int inFlight() const { return int(_inFlight.size()); }

private:
    SyncRegistry* _registry;
    std::shared_ptr<SyncCancelToken> _current;
    std::unique_ptr<Semaphore> _fetchPermits;
    std::map<QString, std::shared_ptr<Completer<void>>> _inFlight;
};

} // namespace tolvik
