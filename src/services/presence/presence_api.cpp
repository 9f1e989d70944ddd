#include "services/presence/presence_api.h"

#include "core/config/app_constants.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

namespace tolvik {

PresenceApiException::PresenceApiException(const QString& message, std::optional<int> status)
    : BackendApiException(BackendError::of(status, status ? QStringLiteral("http_%1").arg(*status)
                                                          : QStringLiteral("not_sent"),
                                           message),
                          message.toStdString())
{
}

PresenceApi::PresenceApi(AccessToken accessToken, HttpTransport& transport)
    : _accessToken(std::move(accessToken)), _transport(transport)
{
}

QCoro::Task<void> PresenceApi::setChosenStatus(std::optional<ChosenStatus> status)
{
    const std::optional<QString> token = _accessToken ? _accessToken() : std::nullopt;
    if (!token || token->isEmpty())
        throw PresenceApiException(QStringLiteral("Not signed in."));
    const std::optional<QString> wire = chosenStatusWire(status);
    Json body = Json::object();
    body["status"] = wire ? Json(wire->toStdString()) : Json();

    HttpRequest request;
    request.method = QByteArrayLiteral("PUT");
    request.url = QUrl(AppConstants::backendUrl() + QStringLiteral("/api/v1/presence/status"));
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = QByteArray::fromStdString(body.dump());
    request.bearerToken = *token;
    const HttpResponse response = co_await _transport.send(std::move(request));
    if (!response.isSuccess()) {
        const int code = response.status;
        throw PresenceApiException(QStringLiteral("presence status update failed (%1): %2")
                                       .arg(code)
                                       .arg(QString::fromUtf8(response.body)),
                                   code);
    }
}

} // namespace tolvik
