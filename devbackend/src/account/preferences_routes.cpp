// Synced preferences as the client's preferences store speaks them:
//   GET "/api/v1/users/me/preferences" answers {"preferences": {key: JSON value}}
//   PATCH "/api/v1/users/me/preferences" with {"preferences": {key: value, or null
//     to remove}} merges the given keys, answers the whole map, and publishes
//     "preferences.changed" {"preferences": {the changed keys}} on the user's inbox.
//   GET "/api/v1/users/me/analytics-sharing" answers the sharing summary:
//     {"sharing", "opted_in_at", "events_today"}, following "analytics.share".
#include "api_context.h"
#include "event_hub.h"
#include "store.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

Json preferencesRoutesMap(ApiContext& context, const QString& userId)
{
    Json values = Json::object();
    const Json stored = context.store.preferences(userId);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        values[it.key()] = it.value()["value"];
    return values;
}

} // namespace

void registerPreferencesRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/users/me/preferences"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"preferences", preferencesRoutesMap(context, user.userId)}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/users/me/preferences"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto changes = body->is_object() ? body->find("preferences") : body->end();
        if (!body->is_object() || changes == body->end() || !changes->is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("preferences"), QStringLiteral("Input should be a valid dictionary"),
                                            QStringLiteral("dict_type"));
        const qint64 now = nowMicros();
        context.store.transaction([&] {
            for (auto it = changes->begin(); it != changes->end(); ++it) {
                const QString key = fromStd(it.key());
                if (it.value().is_null())
                    context.store.removePreference(user.userId, key);
                else
                    context.store.setPreference(user.userId, key, it.value(), now);
            }
        });
        if (!changes->empty())
            context.hub.publishInbox(user.userId, QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                                     Json{{"preferences", *changes}});
        return HttpResponse::json(200, Json{{"preferences", preferencesRoutesMap(context, user.userId)}});
    }));

    router.add("GET", QStringLiteral("/api/v1/users/me/analytics-sharing"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        const Json stored = context.store.preferences(user.userId);
        bool sharing = true;
        Json since = Json();
        if (stored.contains("analytics.share")) {
            const Json& entry = stored["analytics.share"];
            sharing = !(entry["value"].is_boolean() && !entry["value"].get<bool>());
            if (sharing)
                since = toStd(isoFromMicros(entry["updated_at"].get<qint64>()));
        }
        return HttpResponse::json(200, Json{{"sharing", sharing}, {"opted_in_at", since}, {"events_today", 0}});
    }));
}

} // namespace tolvik::devbackend
