#pragma once

#include <qcoro/qcorotask.h>

namespace tolvik {

struct DomainSync;
class SyncRegistry;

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

    // Over the registry of the account whose domains hydrate; none: the process's.
    explicit OfflineBootstrapService(SyncRegistry* registry = nullptr);

    // Hydrates the domains registered now, then marks the start-up bootstrap
    // complete on the AppReadyGate.
    [[nodiscard]] QCoro::Task<void> bootstrap();

    // One domain: status row, hydrate within 3 s, telemetry. A timed-out
    // hydration is not cancelled and may still finish later.
    [[nodiscard]] static QCoro::Task<void> hydrateWithTimeout(DomainSync domain);

private:
    SyncRegistry* _registry;
};

} // namespace tolvik
