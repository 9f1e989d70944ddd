// The hosted sign-in service's REST forms under "/auth/v1".
#include "api_context.h"
#include "gateway.h"
#include "signin_extra_routes.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

// Every call needs the project's public key, as the hosted gateway demands.
std::optional<HttpResponse> authCheckApiKey(const ApiContext& context, const HttpRequest& request)
{
    QByteArray key = request.header("apikey");
    if (key.isEmpty())
        key = request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty())
        return HttpResponse::json(401, Json{{"message", "No API key found in request"},
                                            {"hint", "No `apikey` request header or url param was found."}});
    if (key != context.settings.anonKey.toUtf8())
        return HttpResponse::json(401, Json{{"message", "Invalid API key"},
                                            {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
    return std::nullopt;
}

HttpResponse authErrorResponse(const AuthError& error)
{
    return HttpResponse::json(error.status, error.body());
}

HttpResponse authOutcome(const AuthService::Outcome& outcome)
{
    if (outcome.error)
        return authErrorResponse(*outcome.error);
    return HttpResponse::json(200, *outcome.session);
}

using AuthRouteHandler = std::function<HttpResponse(const HttpRequest&)>;

Router::Handler authKeyed(ApiContext& context, AuthRouteHandler handler)
{
    return [&context, handler = std::move(handler)](const HttpRequest& request) {
        if (auto refusal = authCheckApiKey(context, request))
            return *refusal;
        return handler(request);
    };
}

// A route that needs the user's access token as well as the key.
Router::Handler authUser(ApiContext& context, AuthedHandler handler)
{
    return authKeyed(context, [&context, handler = std::move(handler)](const HttpRequest& request) {
        const QByteArray token = request.bearerToken();
        if (token.isEmpty())
            return authErrorResponse(AuthError{401, QStringLiteral("no_authorization"),
                                               QStringLiteral("This endpoint requires a Bearer token"), {}, {}});
        const auto user = context.auth.verifyAccessToken(token);
        if (!user)
            return authErrorResponse(AuthError{403, QStringLiteral("bad_jwt"),
                                               QStringLiteral("invalid JWT: unable to parse or verify signature, token is expired"),
                                               {}, {}});
        return handler(request, *user);
    });
}

HttpResponse authBadJson()
{
    return authErrorResponse(AuthError{400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"), {}, {}});
}

} // namespace

void registerAuthRoutes(Router& router, ApiContext& context)
{
    // What the sign-in code reaches next to the hosted service's own routes.
    registerPasskeyRoutes(router, context);
    registerGoogleConnectionRoutes(router, context);

    router.add("POST", QStringLiteral("/auth/v1/token"), authKeyed(context, [&context](const HttpRequest& request) {
        const auto body = parseRequestBody(request);
        if (!body || !body->is_object())
            return authBadJson();
        const QString grant = request.queryValue(QStringLiteral("grant_type"));
        if (grant == QLatin1String("password"))
            return authOutcome(context.auth.signInWithPassword(jsonString(*body, "email"), jsonString(*body, "password")));
        if (grant == QLatin1String("refresh_token"))
            return authOutcome(context.auth.refresh(jsonString(*body, "refresh_token")));
        return authErrorResponse(AuthError{400, QStringLiteral("unsupported_grant_type"),
                                           QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type"), {}});
    }));

    router.add("POST", QStringLiteral("/auth/v1/signup"), authKeyed(context, [&context](const HttpRequest& request) {
        const auto body = parseRequestBody(request);
        if (!body || !body->is_object())
            return authBadJson();
        const auto data = body->find("data");
        const Json metadata = data != body->end() && data->is_object() ? *data : Json::object();
        return authOutcome(context.auth.signUp(jsonString(*body, "email"), jsonString(*body, "password"), metadata));
    }));

    // The answer never tells whether the address has an account.
    router.add("POST", QStringLiteral("/auth/v1/recover"), authKeyed(context, [](const HttpRequest& request) {
        const auto body = parseRequestBody(request);
        if (!body || !body->is_object())
            return authBadJson();
        if (!AuthService::plausibleEmail(jsonString(*body, "email").trimmed()))
            return authErrorResponse(AuthError{400, QStringLiteral("validation_failed"),
                                               QStringLiteral("Unable to validate email address: invalid format"), {}, {}});
        return HttpResponse::json(200, Json::object());
    }));

    router.add("GET", QStringLiteral("/auth/v1/user"), authUser(context, [&context](const HttpRequest&, const AuthContext& user) {
        const auto record = context.store.userById(user.userId);
        return HttpResponse::json(200, context.auth.userJson(*record));
    }));

    router.add("PUT", QStringLiteral("/auth/v1/user"), authUser(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const auto body = parseRequestBody(request);
        if (!body || !body->is_object())
            return authBadJson();
        const auto result = context.auth.updateUser(user.userId, *body);
        if (const auto* error = std::get_if<AuthError>(&result))
            return authErrorResponse(*error);
        return HttpResponse::json(200, context.auth.userJson(std::get<UserRecord>(result)));
    }));

    router.add("POST", QStringLiteral("/auth/v1/logout"), authUser(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString scope = request.queryValue(QStringLiteral("scope"));
        context.auth.logout(user, scope.isEmpty() ? QStringLiteral("global") : scope);
        context.gateway.closeEndedSessions(user.userId);
        return HttpResponse::noContent();
    }));
}

} // namespace tolvik::devbackend
