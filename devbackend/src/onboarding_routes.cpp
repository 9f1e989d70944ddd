// The onboarding seed of a new account:
//   GET "/api/v1/onboarding/seed/status" answers {"seed_status": "not_started" |
//     "done"} for the caller.
//   POST "/api/v1/onboarding/seed" marks the caller's account seeded and
//     answers {"seed_status": "done"}; seeding twice changes nothing.
// The stand-in has no starter content of its own: the flag is the state.
#include "api_context.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString onboardingRoutesSeedKey(const QString& userId)
{
    return QStringLiteral("onboarding_seed:") + userId;
}

} // namespace

void registerOnboardingRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/onboarding/seed/status"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& auth) {
                   const std::optional<QString> state = context.store.meta(onboardingRoutesSeedKey(auth.userId));
                   const bool seeded = state && *state == QLatin1String("done");
                   return HttpResponse::json(200, Json{{"seed_status", seeded ? "done" : "not_started"}});
               }));
    router.add("POST", QStringLiteral("/api/v1/onboarding/seed"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& auth) {
                   context.store.setMeta(onboardingRoutesSeedKey(auth.userId), QStringLiteral("done"));
                   return HttpResponse::json(200, Json{{"seed_status", "done"}});
               }));
}

} // namespace tolvik::devbackend
