#include "services/agents/agent_service.h"

#include "core/config/app_constants.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/backend/backend_request.h"

#include <QUrl>
#include <QUrlQuery>

namespace tolvik {
namespace agent_service_detail {

// The refusal keeps the status; its message is the generic wording, not the body's.
BackendError usageRefusal(int status)
{
    BackendError error = BackendError::fromAnswer(status, Json());
    error.message = QStringLiteral("Request failed (%1)").arg(status);
    return error;
}

// No answer: the transport's own message, empty when it had none.
BackendError usageUnanswered(const TransportError& failure)
{
    BackendError error = BackendError::fromTransport(failure);
    error.message = failure.message();
    return error;
}


HttpRequest usageRequest(int days, const QString& token)
{
    HttpRequest request;
    request.method = "GET";
    QUrl url(AppConstants::backendUrl() + QStringLiteral("/api/v1/ai/usage"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("days"), QString::number(days));
    url.setQuery(query);
    request.url = url;
    request.connectTimeoutMs = AgentService::kUsageConnectTimeoutMs;
    request.receiveTimeoutMs = AgentService::kUsageReceiveTimeoutMs;
    request.bearerToken = token;
    request.setHeader("Accept", "application/json");
    return request;
}

} // namespace agent_service_detail

AiUsageRequestError::AiUsageRequestError(int status, Json body)
    : BackendApiException(agent_service_detail::usageRefusal(status), agent_service_detail::usageRefusal(status).message.toStdString())
    , _body(std::move(body))
{
}

AiUsageRequestError::AiUsageRequestError(const TransportError& failure)
    : BackendApiException(agent_service_detail::usageUnanswered(failure),
                          failure.message().isEmpty() ? std::string(transportErrorKindName(failure.kind()))
                                                      : failure.message().toStdString())
    , _kind(failure.kind())
{
}

AgentService::AgentService() : AgentService(AccessTokenSource()) {}

AgentService::AgentService(AccessTokenSource tokens)
    : _client(std::move(tokens), QStringLiteral("/api/v1"), kUsageReceiveTimeoutMs, kUsageConnectTimeoutMs)
{
}

QCoro::Task<Json> AgentService::getAIUsage(int days)
{
    const std::optional<QString> token = _client.currentToken();
    if (!token)
        throw BackendApiException::notAuthenticated();
    HttpResponse response;
    std::optional<TransportError> failure;
    try {
        response = co_await HttpTransport::instance().send(agent_service_detail::usageRequest(days, *token));
    } catch (const TransportError& error) {
        failure = error;
    }
    if (failure)
        throw AiUsageRequestError(*failure);
    // A large answer is parsed on the CPU pool.
    Json body = co_await decodeBackendBody(response.body);
    if (!response.isSuccess())
        throw AiUsageRequestError(response.status, std::move(body));
    if (!body.is_object())
        throw JsonFormatError("expected a JSON object");
    co_return std::move(body);
}

QCoro::Task<Json> AgentService::getAiFeatures()
{
    const Json answer = co_await _client.get(QStringLiteral("/settings/ai-features"));
    co_return jsonObject(answer);
}

QCoro::Task<std::optional<Json>> AgentService::setAiFeatureTier(QString key, std::optional<QString> tier)
{
    // Throws before sending when the key would leave its segment.
    const QString path = QStringLiteral("/settings/ai-features/") + BackendJsonClient::pathPart(key);
    Json body = Json::object();
    body["tier"] = tier ? Json(tier->toStdString()) : Json(nullptr);
    const Json answer = co_await _client.put(path, std::move(body));
    if (!answer.is_object())
        co_return std::nullopt;
    const auto feature = answer.find("feature");
    if (feature == answer.end() || !feature->is_object())
        co_return std::nullopt;
    co_return *feature;
}

QCoro::Task<Json> AgentService::getAiModeConfig()
{
    const Json answer = co_await _client.get(QStringLiteral("/settings/ai-mode"));
    co_return jsonObject(answer);
}

QCoro::Task<void> AgentService::setAiMode(std::optional<QString> mode, std::optional<QString> provider)
{
    Json body = Json::object();
    if (mode)
        body["mode"] = mode->toStdString();
    if (provider)
        body["provider"] = provider->toStdString();
    co_await _client.put(QStringLiteral("/settings/ai-mode"), std::move(body));
}

} // namespace tolvik
