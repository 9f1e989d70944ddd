#include "services/sync/telemetry.h"

#include "services/analytics/analytics.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

namespace tolvik {

namespace {

void captureSyncEvent(const char* event, Json properties)
{
    try {
        Analytics::instance().capture(QString::fromLatin1(event), properties);
    } catch (...) {
        logCaughtFailure(logCategory("sync"), QStringLiteral("capturing %1").arg(QLatin1String(event)));
    }
}

} // namespace

void Telemetry::recordBootstrapDuration(qint64 durationMs)
{
    captureSyncEvent("offline_bootstrap_duration_ms", Json{{"duration_ms", durationMs}});
}

void Telemetry::recordDomainHydration(const QString& domain, qint64 durationMs, bool success)
{
    captureSyncEvent("offline_domain_hydration_duration_ms",
                     Json{{"domain", domain}, {"duration_ms", durationMs}, {"success", success}});
}

void Telemetry::recordPrefetch(const QString& domain, const QString& scopeId, qint64 durationMs, bool success)
{
    captureSyncEvent("offline_prefetch_duration_ms",
                     Json{{"domain", domain}, {"scope_id", scopeId}, {"duration_ms", durationMs}, {"success", success}});
}

void Telemetry::recordCoordinatorTrigger(const QString& reason)
{
    captureSyncEvent("offline_coordinator_trigger_total", Json{{"reason", reason}});
}

} // namespace tolvik
