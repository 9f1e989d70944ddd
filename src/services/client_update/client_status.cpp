#include "services/client_update/client_status.h"

#include "services/http/http_transport.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

BackendError clientStatusFailure(const HttpResponse& response)
{
    if (response.status != 200)
        return BackendError::fromResponse(response);
    BackendError error;
    error.kind = BackendErrorKind::server;
    error.status = response.status;
    error.code = QStringLiteral("http_200");
    error.message = QStringLiteral("The server's answer could not be read.");
    return error;
}

} // namespace

ClientStatusError::ClientStatusError(const HttpResponse& response)
    : BackendApiException(clientStatusFailure(response), response.status != 200
                                                             ? "client status " + std::to_string(response.status)
                                                             : std::string("client status: not a JSON object"))
{
}

QCoro::Task<ClientFloor> fetchClientStatus(QString backendUrl, HttpTransport* transport)
{
    while (backendUrl.endsWith(QLatin1Char('/')))
        backendUrl.chop(1);
    HttpRequest request;
    request.url = QUrl(backendUrl + QStringLiteral("/api/v1/client/status"));
    request.setHeader("Accept", "application/json");
    request.timeoutMs = kClientStatusTimeoutMs;
    HttpTransport& http = transport ? *transport : HttpTransport::instance();
    const HttpResponse response = co_await http.send(std::move(request));
    if (response.status != 200)
        throw ClientStatusError(response);
    const std::optional<Json> body = parseJson(QByteArrayView(response.body));
    if (!body || !body->is_object())
        throw ClientStatusError(response);
    ClientFloor floor;
    floor.minimumBuild = JsonRead::integer(*body, "minimum_build").value_or(0);
    floor.updateUrl = JsonRead::text(*body, "update_url");
    co_return floor;
}

std::optional<ClientFloor> clientFloorFromEvent(const Json& data, const QString& platform)
{
    if (JsonRead::text(data, "platform") != platform)
        return std::nullopt;
    const std::optional<qint64> minBuild = JsonRead::integer(data, "min_build");
    if (!minBuild)
        return std::nullopt;
    return ClientFloor{*minBuild, JsonRead::text(data, "update_url")};
}

} // namespace tolvik
