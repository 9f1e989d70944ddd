#pragma once

#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

namespace tolvik {

// Registers a "global" domain whose hydrate and refresh are a state holder's
// own members, replacing a predecessor's registration under the name (a
// holder made again). Once the holder is gone both do nothing; the refresh
// then reports failure.
template <typename H>
void registerHolderDomain(SyncRegistry& registry, const QString& name, SyncPriority priority, bool blocking,
                          H* holder, QCoro::Task<void> (H::*hydrate)(), QCoro::Task<bool> (H::*refresh)())
{
    QPointer<H> self(holder);
    auto hydrating = [self, hydrate]() -> QCoro::Task<void> {
        if (self)
            co_await (self.data()->*hydrate)();
    };
    auto refreshing = [self, refresh]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await (self.data()->*refresh)();
    };
    DomainSync domain = DomainSync::refreshingGlobal(name, priority, blocking, hydrating, refreshing);
    domain.hydrateTimeoutMs = DomainSync::kHydrateTimeoutMs;
    registry.unregister(name);
    registry.registerDomain(std::move(domain));
}

} // namespace tolvik
