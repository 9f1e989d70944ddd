#include "services/preferences/user_preferences_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "utils/json/json.h"

#include <utility>

namespace tolvik {

namespace {

BackendError preferenceRefusal(int status)
{
    BackendError error = BackendError::fromAnswer(status, Json());
    error.message = QStringLiteral("Preferences request refused (%1).").arg(status);
    return error;
}

} // namespace

PreferenceRefused::PreferenceRefused(int status)
    : BackendApiException(preferenceRefusal(status), preferenceRefusal(status).message.toStdString())
{
}

PreferencesRequestFailed::PreferencesRequestFailed(const QString& message) : std::runtime_error(message.toStdString()) {}

QString UserPreferencesService::endpoint()
{
    return AppConstants::backendUrl() + QStringLiteral("/api/v1/users/me/preferences");
}

Json UserPreferencesService::unwrap(int status, const QByteArray& body)
{
    if (status == 200) {
        const std::optional<Json> decoded = parseJson(QByteArrayView(body));
        if (decoded && decoded->is_object()) {
            const auto it = decoded->find("preferences");
            if (it != decoded->end() && it->is_object())
                return *it;
        }
        return Json::object();
    }
    if (status >= 400 && status <= 499 && status != 429)
        throw PreferenceRefused(status);
    throw PreferencesRequestFailed(QStringLiteral("Preferences request failed (%1).").arg(status));
}

QCoro::Task<Json> UserPreferencesService::fetch()
{
    return send(QByteArrayLiteral("GET"), QByteArray());
}

UserPreferencesService::UserPreferencesService(std::function<std::optional<QString>()> tokens)
    : _tokens(std::move(tokens))
{
}

QCoro::Task<Json> UserPreferencesService::patch(Json changes)
{
    const Json body{{"preferences", std::move(changes)}};
    return send(QByteArrayLiteral("PATCH"), toJsonBytes(body));
}

QCoro::Task<Json> UserPreferencesService::send(QByteArray method, QByteArray body)
{
    const std::optional<QString> token = _tokens ? _tokens() : std::nullopt;
    if (!token || token->isEmpty())
        throw PreferencesRequestFailed(QStringLiteral("Not signed in."));
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(endpoint());
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.body = std::move(body);
    request.bearerToken = *token;
    request.timeoutMs = kTimeoutMs;
    HttpResponse response;
    try {
        response = co_await HttpTransport::instance().send(std::move(request));
    } catch (const TransportError& error) {
        throw PreferencesRequestFailed(error.message());
    }
    co_return unwrap(response.status, response.body);
}

} // namespace tolvik
