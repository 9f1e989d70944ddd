#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>

namespace tolvik {

struct DomainSync;
class SyncRegistry;
class SyncStatusStore;

// Hydrates the registered sync domains from their local caches at start.
// Start-up waits only for the blocking domains, each at most 3 s and all
// together at most 5 s; the others hydrate in the background. Never throws:
// failures become status rows and telemetry.
class OfflineBootstrapService
{
public:
    static constexpr qint64 kHydrateTimeoutMs = 3000;
    static constexpr qint64 kBlockingBudgetMs = 5000;
    static constexpr const char* kTimedOutError = "hydration timed out";

    OfflineBootstrapService(SyncRegistry& registry, SyncStatusStore& status);

    // Hydrates the domains registered now, then marks the start-up bootstrap
    // complete on the AppReadyGate.
    [[nodiscard]] QCoro::Task<void> bootstrap();

    // One domain: status row, hydrate within 3 s, telemetry. A timed-out
    // hydration is not cancelled and may still finish later.
    // A status store gone meanwhile (its session ended) records nothing more.
    [[nodiscard]] static QCoro::Task<void> hydrateWithTimeout(DomainSync domain, QPointer<SyncStatusStore> status);

private:
    SyncRegistry& _registry;
    QPointer<SyncStatusStore> _status;
};

} // namespace tolvik
