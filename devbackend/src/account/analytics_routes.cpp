// An analytics capture endpoint in the product-analytics service's forms:
// POST "/capture/" with one event, POST "/batch/" with {"api_key","batch":[...]}.
// Every event is recorded for tests to read.
#include "api_context.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

HttpResponse analyticsMissingKey()
{
    return HttpResponse::json(401, Json{{"type", "authentication_error"},
                                        {"code", "invalid_api_key"},
                                        {"detail", "Project API key invalid. You can find your project API key in your project settings."},
                                        {"attr", Json()}});
}

HttpResponse analyticsBadBody()
{
    return HttpResponse::json(400, Json{{"type", "validation_error"}, {"code", "invalid_payload"},
                                        {"detail", "Malformed request data"}, {"attr", Json()}});
}

QString analyticsKey(const RequestBody& body)
{
    QString key = jsonString(body, "api_key");
    return key.isEmpty() ? jsonString(body, "token") : key;
}

bool analyticsValidEvent(const Json& event)
{
    return event.is_object() && hasString(event, "event") && !jsonString(event, "event").isEmpty();
}

} // namespace

void registerAnalyticsRoutes(Router& router, ApiContext& context)
{
    auto capture = [&context](const HttpRequest& request) {
        const auto body = parseRequestBody(request);
        if (!body || !body->is_object())
            return analyticsBadBody();
        const QString key = analyticsKey(*body);
        if (key.isEmpty())
            return analyticsMissingKey();
        if (!analyticsValidEvent(*body))
            return analyticsBadBody();
        context.store.insertAnalyticsEvent(request.path, *body, nowMicros());
        return HttpResponse::json(200, Json{{"status", 1}});
    };
    auto batch = [&context](const HttpRequest& request) {
        const auto body = parseRequestBody(request);
        if (!body || !body->is_object())
            return analyticsBadBody();
        const QString key = analyticsKey(*body);
        if (key.isEmpty())
            return analyticsMissingKey();
        const auto events = body->find("batch");
        if (events == body->end() || !events->is_array())
            return analyticsBadBody();
        for (const Json& event : *events) {
            if (!analyticsValidEvent(event))
                return analyticsBadBody();
        }
        context.store.transaction([&] {
            for (Json event : *events) {
                event["api_key"] = toStd(key);
                context.store.insertAnalyticsEvent(request.path, event, nowMicros());
            }
        });
        return HttpResponse::json(200, Json{{"status", 1}});
    };
    router.add("POST", QStringLiteral("/capture"), capture);
    router.add("POST", QStringLiteral("/batch"), batch);
}

} // namespace tolvik::devbackend
