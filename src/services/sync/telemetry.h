#pragma once

#include <QString>

namespace tolvik {

// The sync machinery's product-analytics events. Durations in whole
// milliseconds. Never throws: telemetry must not disturb the caller.
class Telemetry
{
public:
    Telemetry() = delete;

    static void recordBootstrapDuration(qint64 durationMs);
    static void recordDomainHydration(const QString& domain, qint64 durationMs, bool success);
    static void recordPrefetch(const QString& domain, const QString& scopeId, qint64 durationMs, bool success);
    // reason: "login", "workspace-switch" or "reconnect".
    static void recordCoordinatorTrigger(const QString& reason);
};

} // namespace tolvik
