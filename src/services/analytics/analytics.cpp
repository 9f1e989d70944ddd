#include "services/analytics/analytics.h"

#include "services/analytics/noop_analytics.h"
#include "services/analytics/posthog_analytics.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace tolvik {

namespace {

struct AnalyticsRegistry
{
    NoopAnalytics noop;
    std::unique_ptr<Analytics> configured;
    // Earlier clients stay alive: callers may still hold a reference.
    std::vector<std::unique_ptr<Analytics>> retired;
    Analytics* override = nullptr;
    Analytics* installed = nullptr;
};

AnalyticsRegistry& analyticsRegistry()
{
    static AnalyticsRegistry registry;
    return registry;
}

} // namespace

void Analytics::capture(const QString& event)
{
    capture(event, Json::object());
}

void Analytics::captureExceptionEvent(const QString& errorType, const QString& message, const Json& properties)
{
    capture(QStringLiteral("$exception"), exceptionEventProperties(errorType, message, std::nullopt, properties));
}

Json exceptionEventProperties(const QString& errorType, const QString& message, const std::optional<QString>& stack,
                              const Json& properties)
{
    Json props{{"$exception_type", errorType.toStdString()}, {"$exception_message", message.toStdString()}};
    if (stack)
        props["$exception_stack_trace_raw"] = stack->toStdString();
    if (properties.is_object()) {
        for (auto it = properties.begin(); it != properties.end(); ++it)
            props[it.key()] = it.value();
    }
    return props;
}

Analytics& Analytics::instance()
{
    AnalyticsRegistry& registry = analyticsRegistry();
    if (registry.override)
        return *registry.override;
    if (registry.installed)
        return *registry.installed;
    if (registry.configured)
        return *registry.configured;
    return registry.noop;
}

void Analytics::configure(const QString& host, const QString& apiKey)
{
    AnalyticsRegistry& registry = analyticsRegistry();
    if (registry.configured)
        registry.retired.push_back(std::move(registry.configured));
    if (!host.trimmed().isEmpty() && !apiKey.trimmed().isEmpty())
        registry.configured = std::make_unique<PostHogAnalytics>(host.trimmed(), apiKey.trimmed());
}

void Analytics::install(Analytics* analytics)
{
    analyticsRegistry().installed = analytics;
}

void Analytics::uninstall(const Analytics* analytics)
{
    AnalyticsRegistry& registry = analyticsRegistry();
    if (analytics && registry.installed == analytics)
        registry.installed = nullptr;
}

void Analytics::setInstanceForTesting(Analytics* analytics)
{
    analyticsRegistry().override = analytics;
}

QCoro::Task<> NoopAnalytics::flush()
{
    co_return;
}

} // namespace tolvik
