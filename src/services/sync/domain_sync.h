#pragma once

#include "services/sync/sync_types.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

// What a feature registers to be hydrated at start and prefetched later.
// Every step is supplied by the feature; the sync machinery knows nothing of
// its records.
struct DomainSync
{
    static constexpr qint64 kHydrateTimeoutMs = 3000;

    QString name;
    SyncPriority priority = SyncPriority::normal;
    // Start-up waits for the hydration of blocking domains.
    bool blocking = false;
    qint64 hydrateTimeoutMs = kHydrateTimeoutMs;

    // Fills the feature's state from its local cache.
    std::function<QCoro::Task<void>()> hydrate;
    // The scopes to prefetch now (may be empty).
    std::function<QCoro::Task<QList<SyncScope>>()> listScopes;
    // Fetches one page for the scope from the stored cursor.
    std::function<QCoro::Task<DeltaResult>(SyncScope, std::optional<SyncCursor>)> fetchDelta;
    std::function<QCoro::Task<void>(std::vector<Json>)> applyDelta;

    // The shape every feature domain takes: the fetch runs the feature's own
    // refresh, which answers whether it succeeded. Success stores a cursor
    // stamped now; a refresh that reports failure fails the fetch with
    // DomainRefreshFailed, so it is recorded as a failure and the cursor stays.
    static DomainSync refreshing(QString name, SyncPriority priority, bool blocking,
                                 std::function<QCoro::Task<void>()> hydrate,
                                 std::function<QCoro::Task<QList<SyncScope>>()> listScopes,
                                 std::function<QCoro::Task<bool>(SyncScope)> refresh);
    // The same with one scope, "global", which the refresh covers whole.
    static DomainSync refreshingGlobal(QString name, SyncPriority priority, bool blocking,
                                       std::function<QCoro::Task<void>()> hydrate,
                                       std::function<QCoro::Task<bool>()> refresh);
};

// A feature's refresh answered "no success".
class DomainRefreshFailed : public std::runtime_error
{
public:
    explicit DomainRefreshFailed(const QString& domain);
};

} // namespace tolvik
