#include "api_context.h"

#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

Router::Handler withBearer(ApiContext& context, AuthedHandler handler)
{
    return [&context, handler = std::move(handler)](const HttpRequest& request) -> HttpResponse {
        const QByteArray token = request.bearerToken();
        if (token.isEmpty()) {
            HttpResponse refusal = HttpResponse::detailForm(401, QStringLiteral("not_authenticated"), QStringLiteral("Not authenticated."));
            refusal.addHeader("WWW-Authenticate", "Bearer");
            return refusal;
        }
        const auto user = context.auth.verifyAccessToken(token);
        if (!user) {
            HttpResponse refusal = HttpResponse::detailForm(401, QStringLiteral("invalid_token"),
                                                            QStringLiteral("Your session has expired. Please sign in again."));
            refusal.addHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
            return refusal;
        }
        return handler(request, *user);
    };
}

std::optional<RequestBody> requestJson(const HttpRequest& request, HttpResponse* refusal)
{
    if (request.body.trimmed().isEmpty())
        return RequestBody(Json::object(), request.bodyReads);
    auto parsed = parseJson(request.body);
    if (!parsed) {
        *refusal = HttpResponse::json(422, Json{{"detail", Json::array({Json{{"loc", Json::array({"body"})},
                                                                         {"msg", "JSON decode error"},
                                                                         {"type", "json_invalid"}}})}});
        return std::nullopt;
    }
    return RequestBody(std::move(*parsed), request.bodyReads);
}

std::optional<RequestBody> parseRequestBody(const HttpRequest& request)
{
    std::optional<Json> parsed = parseJson(request.body);
    if (!parsed)
        return std::nullopt;
    return RequestBody(std::move(*parsed), request.bodyReads);
}

std::optional<RequestBody> requestObject(const HttpRequest& request, HttpResponse* refusal)
{
    auto body = requestJson(request, refusal);
    if (!body)
        return std::nullopt;
    if (!body->is_object()) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("body"), QStringLiteral("Input should be an object"),
                                            QStringLiteral("dict_type"));
        return std::nullopt;
    }
    return body;
}

int queryInt(const HttpRequest& request, const QString& key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = request.queryValue(key).toInt(&ok);
    return ok ? qBound(low, value, high) : fallback;
}

QString standInWebBase(const ApiContext& context)
{
    QString base = context.settings.webBaseUrl;
    if (base.isEmpty() && context.ownAddress)
        base = context.ownAddress();
    if (base.isEmpty())
        base = QStringLiteral("http://127.0.0.1");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

bool standInForeignTeam(Store& store, const QString& teamId, const QString& userId)
{
    return !teamId.isEmpty() && store.team(teamId) && !store.isTeamMember(teamId, userId);
}

QString standInWebLink(const ApiContext& context, const QString& path)
{
    return standInWebBase(context) + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

qint64 nowMicros()
{
    return Clock::instance().now().micros();
}

} // namespace tolvik::devbackend
